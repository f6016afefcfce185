// Rows through the window port from a worker thread, as a query adds them, against the cost of
// one blocking hand-over of a trivial call measured in the same run. For 10,000 and 100,000 rows
// it reports the time until the last row has landed in the list, per row and in hand-overs, the
// longest stall of the window's event loop and the heap taken per row.
#include <malloc.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/query_tool.h"
#include "gui/main_window.h"
#include "util/gbk_literal.h"

using namespace vantoq;
using namespace vantoq::util::literals;
using app::Unit;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kHandOvers = 2000;
constexpr int kAfterglowMs = 100;
constexpr int kRowCounts[] = {10000, 100000};

// Large blocks, such as the list's row vector, are mapped rather than taken from the heap.
std::size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

struct Run {
    double seconds = 0;           // as the worker saw it
    double longest_stall_ms = 0;  // between ticks of a 1 ms timer on the window's thread
    int list_paints = 0;
};

// Runs `work` on a worker thread while the window's event loop runs, and watches the loop.
template <typename Work>
Run run_beside_the_window(gui::MainWindow& window, Work work) {
    PaintCounter paints;
    auto* viewport = static_cast<QAbstractScrollArea*>(window.unit(Unit::超级列表框1))->viewport();
    viewport->installEventFilter(&paints);
    Clock::time_point last_tick = Clock::now();
    Clock::duration longest_stall{};
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        longest_stall = std::max(longest_stall, now - last_tick);
        last_tick = now;
    });
    tick.start(1);

    Run run;
    QEventLoop loop;
    std::thread worker([&] {
        const Clock::time_point start = Clock::now();
        work();
        run.seconds = seconds_since(start);
        // The loop runs on a little, so that the list's paint after the last rows is watched too.
        QMetaObject::invokeMethod(
            &loop, [&] { QTimer::singleShot(kAfterglowMs, &loop, &QEventLoop::quit); },
            Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    viewport->removeEventFilter(&paints);
    run.longest_stall_ms = std::chrono::duration<double, std::milli>(longest_stall).count();
    run.list_paints = paints.paints;
    return run;
}

double median_hand_over_us(gui::MainWindow& window) {
    std::vector<double> samples;
    run_beside_the_window(window, [&] {
        for (int i = 0; i < kHandOvers; ++i) {
            const Clock::time_point start = Clock::now();
            window.list_row_count(Unit::超级列表框1);
            samples.push_back(seconds_since(start) * 1e6);
        }
    });
    std::nth_element(samples.begin(), samples.begin() + kHandOvers / 2, samples.end());
    return samples[kHandOvers / 2];
}

// What a query hands over: the row's number, a 19-digit ID, a Chinese description and two
// addresses.
void append_rows(app::WindowPort& window, int count) {
    const std::string description = "周末去海边看日出，风很大但是很值得 #旅行 #日出"_gbk;
    for (int i = 1; i <= count; ++i) {
        const std::string id = std::to_string(6800000000000000000LL + i);
        window.list_append_row(Unit::超级列表框1,
                               {std::to_string(i), id, description,
                                "https://p3.example.com/obj/tos-cn-i-0000/" + id + "~tplv-dy.webp",
                                "https://v3.example.com/video/tos/cn/tos-cn-ve-0015/" + id +
                                    "/?mime_type=video_mp4&ratio=720p"});
    }
    // A call after the rows returns once they have all landed.
    window.list_row_count(Unit::超级列表框1);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    gui::MainWindow window;
    app::QueryTool tool(window, [](app::QueryTool&) {});
    window.attach(tool);
    window.show();
    QApplication::processEvents();

    const double hand_over_us = median_hand_over_us(window);
    std::printf("blocking hand-over of a trivial call: %.1f us (median of %d)\n", hand_over_us,
                kHandOvers);
    bool all_landed = true;
    for (const int rows : kRowCounts) {
        window.list_clear(Unit::超级列表框1);
        const std::size_t heap_before = heap_in_use();
        const Run run = run_beside_the_window(window, [&] { append_rows(window, rows); });
        const std::size_t heap_after = heap_in_use();
        all_landed = all_landed && window.list_row_count(Unit::超级列表框1) == rows;
        const double row_us = run.seconds * 1e6 / rows;
        std::printf(
            "%d rows: %.3f s, %.2f us a row = %.3f hand-overs; longest event-loop stall %.2f ms; "
            "%d list paints; heap %.0f bytes a row\n",
            rows, run.seconds, row_us, row_us / hand_over_us, run.longest_stall_ms, run.list_paints,
            static_cast<double>(heap_after - heap_before) / rows);
    }
    return all_landed ? 0 : 1;
}
