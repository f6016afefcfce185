// Appends 10,000 rows to the result list through the window port from a worker thread, as a
// query does, and reports the longest stall of the window's event loop and the heap taken per
// row.
#include <malloc.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <thread>

#include "app/query_tool.h"
#include "gui/main_window.h"
#include "util/gbk_literal.h"

using namespace vantoq;
using namespace vantoq::util::literals;
using app::Unit;

namespace {

constexpr int kRows = 10000;

std::size_t heap_in_use() {
    return mallinfo2().uordblks;
}

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

void append_rows(app::WindowPort& window) {
    const std::string description = "周末去海边看日出，风很大但是很值得 #旅行 #日出"_gbk;
    for (int i = 1; i <= kRows; ++i) {
        const std::string id = std::to_string(6800000000000000000LL + i);
        const int32_t row = window.list_insert_row(Unit::超级列表框1);
        window.list_set_cell(Unit::超级列表框1, row, 0, std::to_string(row + 1));
        window.list_set_cell(Unit::超级列表框1, row, 1, id);
        window.list_set_cell(Unit::超级列表框1, row, 2, description);
        window.list_set_cell(Unit::超级列表框1, row, 3,
                             "https://p3.example.com/obj/tos-cn-i-0000/" + id + "~tplv-dy.webp");
        window.list_set_cell(Unit::超级列表框1, row, 4,
                             "https://v3.example.com/video/tos/cn/tos-cn-ve-0015/" + id +
                                 "/?mime_type=video_mp4&ratio=720p");
        window.list_ensure_visible(Unit::超级列表框1, row);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    gui::MainWindow window;
    app::QueryTool tool(window, [](app::QueryTool&) {});
    window.attach(tool);
    window.show();
    QApplication::processEvents();

    const std::size_t heap_before = heap_in_use();
    QElapsedTimer since_tick;
    qint64 longest_stall_ns = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest_stall_ns = std::max(longest_stall_ns, since_tick.nsecsElapsed());
        since_tick.restart();
    });

    PaintCounter list_paints;
    static_cast<QAbstractScrollArea*>(window.unit(Unit::超级列表框1))
        ->viewport()
        ->installEventFilter(&list_paints);
    QElapsedTimer run;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        append_rows(window);
        done = true;
        QMetaObject::invokeMethod(&application, &QApplication::quit, Qt::QueuedConnection);
    });
    run.start();
    since_tick.start();
    tick.start(1);
    QApplication::exec();
    worker.join();
    const double seconds = run.nsecsElapsed() / 1e9;
    const std::size_t heap_after = heap_in_use();

    std::printf("rows: %d in %.2f s (%.1f us a row, 7 port calls each)\n", kRows, seconds,
                seconds * 1e6 / kRows);
    std::printf("longest event-loop stall: %.2f ms (1 ms timer)\n", longest_stall_ns / 1e6);
    std::printf("list paints: %d\n", list_paints.paints);
    std::printf("heap per row: %.0f bytes\n",
                static_cast<double>(heap_after - heap_before) / kRows);
    return done ? 0 : 1;
}
