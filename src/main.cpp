// Vantoq: lists the videos of a short-video service in one window.
#include <QApplication>
#include <cstdlib>

#include "app/query_tool.h"
#include "gui/main_window.h"

namespace {

// The first routine of every query chain.
vantoq::app::ThreadRoutine dispatcher() {
    return [](vantoq::app::QueryTool& tool) { tool.restore_step(); };
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    vantoq::app::start_routine();

    vantoq::gui::MainWindow window;
    vantoq::app::QueryTool tool(window, dispatcher());
    window.attach(tool);
    window.show();
    tool.on_main_window_created();

    const int status = QApplication::exec();
    // Ends query and export threads where they stand; nothing they use is ever torn down.
    std::quick_exit(status);
}
