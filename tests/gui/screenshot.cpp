// Renders the main window, with a few rows and log lines in it, to the PNG file named by the
// first argument.
#include <QApplication>
#include <QPixmap>
#include <cstdio>

#include "app/query_tool.h"
#include "gui/main_window.h"
#include "util/gbk_literal.h"

using namespace vantoq;
using namespace vantoq::util::literals;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.png\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    gui::MainWindow window;
    app::QueryTool tool(window, [](app::QueryTool&) {});
    window.attach(tool);
    window.show();
    tool.on_main_window_created();
    tool.append_log_line("获取方式：账号ID"_gbk);
    tool.append_log_line("开始查询"_gbk);
    for (int i = 1; i <= 3; ++i) {
        const std::string id = "68" + std::to_string(1000000 + i);
        window.list_append_row(app::Unit::超级列表框1,
                               {std::to_string(i), id, "周末去海边看日出"_gbk,
                                "https://p3.example/cover/" + id, "https://v3.example/play/" + id});
    }
    // Any call after the rows lands them.
    window.list_row_count(app::Unit::超级列表框1);
    // The list paints again once rows stop arriving.
    QWidget* list = window.unit(app::Unit::超级列表框1);
    while (!list->updatesEnabled()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
