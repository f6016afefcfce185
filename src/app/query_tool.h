// The query tool behind the main window: its handlers, the run log, the buttons' running and
// restore steps, the thread start of the query chains, copy and export.
//
// For a chain routine: a routine is a ThreadRoutine, handed the tool it runs for; a worker that
// also needs the service addresses is bound to them with with_endpoints(). A routine reads and
// writes the window through tool.window() and the query globals through tool.state(), logs
// with tool.append_log_line(), starts its successor with tool.thread_start(next) as its last
// action, and ends a query that starts no successor with tool.restore_step(). All of these may
// be called from any thread; once "停止" has stopped the routine's chain they have no effect.
//
//     void query_single_video(QueryTool& tool, const Endpoints& endpoints) {
//         const std::string link = tool.window().edit_content(Unit::编辑框_id_uid);
//         ...
//         tool.append_log_line("获取完成"_gbk);
//         tool.restore_step();
//     }
//
// The first routine of every chain is the dispatcher given to the constructor; main() gives the
// real one, tests give chains of their own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "app/query_state.h"
#include "app/window_port.h"

namespace vantoq::app {

class QueryTool;
using ThreadRoutine = std::function<void(QueryTool&)>;

class QueryTool {
public:
    QueryTool(WindowPort& window, ThreadRoutine dispatcher);
    // Waits for the threads the tool started. The program never gets here (it ends with the
    // process); tests do, once their chains have ended or been stopped.
    ~QueryTool();
    QueryTool(const QueryTool&) = delete;
    QueryTool& operator=(const QueryTool&) = delete;

    WindowPort& window() { return window_; }
    QueryState& state() { return state_; }

    // Appends a LogLine with the current time to 编辑框1.
    void append_log_line(const std::string& message);
    // The stop button enabled, then the query button disabled.
    void running_step();
    // The stop button disabled, then the query button enabled.
    void restore_step();

    // Starts `routine` on a thread of its own as the next thread of the calling thread's query
    // chain, or of a new chain when called off any chain (the window's thread), and stores its
    // handle in worker_thread_handle. Starts nothing for a stopped chain. False when no thread
    // was started.
    bool thread_start(ThreadRoutine routine);

    // The window's events; on the window's thread.
    void on_main_window_created();
    void on_query_clicked();
    void on_stop_clicked();
    void on_list_view_right_click();
    void on_copy_video_address();
    void on_copy_cover_address();
    void on_export_all();

    // The export's thread routine: appends the play address of each of the list's first
    // `row_count` rows to the file, one line each. Exports run one at a time.
    void export_video_addresses(const std::filesystem::path& file, int32_t row_count);

private:
    bool start_thread(ThreadRoutine routine, StopToken chain);
    void copy_cell(int32_t column, const std::string& success_message);

    WindowPort& window_;
    ThreadRoutine dispatcher_;
    QueryState state_;
    CommonDialog 通用对话框1_;
    std::mutex export_mutex_;

    std::mutex threads_mutex_;
    std::condition_variable threads_ended_;
    int running_threads_ = 0;
};

// Run once at start-up, before the main window is made; returns 0, which nothing looks at.
int start_routine();
void test_routine();

}  // namespace vantoq::app
