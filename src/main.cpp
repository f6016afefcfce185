// Vantoq: lists the videos of a short-video service in one window.
#include <QApplication>
#include <cstdlib>

#include "app/dispatch.h"
#include "app/query_tool.h"
#include "endpoint_settings.h"
#include "gui/main_window.h"
#include "util/leak_check.h"
#include "web/ca_trust.h"

namespace {

// The first routine of every query chain, speaking to the services this build names.
vantoq::app::ThreadRoutine dispatcher() {
    return vantoq::app::query_dispatcher(
        {vantoq::settings::kWebApiHost, vantoq::settings::kUserInfoHost,
         vantoq::settings::kPlayApiHost, vantoq::settings::kSignatureServiceUrl});
}

}  // namespace

int main(int argc, char** argv) {
    vantoq::util::check_leaks_at_quick_exit();
    QApplication application(argc, argv);
    vantoq::app::start_routine();
    vantoq::web::set_extra_ca_file(vantoq::settings::kCaFile);

    vantoq::gui::MainWindow window;
    vantoq::app::QueryTool tool(window, dispatcher());
    window.attach(tool);
    window.show();
    tool.on_main_window_created();

    const int status = QApplication::exec();
    // Ends query and export threads where they stand; nothing they use is ever torn down.
    std::quick_exit(status);
}
