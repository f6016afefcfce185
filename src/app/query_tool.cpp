/*
 * Connects the window's events to threads. A query click starts the dispatcher through
 * thread_start(), which goes by way of QueryState so that the stop button can find the chain; an
 * export goes straight to start_thread() with the token of no chain. Both kinds of thread are
 * detached and counted in running_threads_, and the destructor waits for that count to reach zero.
 */
#include "app/query_tool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <thread>

#include "app/log_line.h"
#include "app/video_row.h"
#include "util/gbk_literal.h"
#include "util/text.h"
#include "web/transfer.h"

namespace vantoq::app {

using namespace util::literals;

namespace {

// Taken from the VideoRow members, so that copy and export need no column numbers of their own.
constexpr int32_t kCoverAddressColumn = video_column(&VideoRow::cover_address);
constexpr int32_t kPlayAddressColumn = video_column(&VideoRow::play_address);

// Opened, appended to and closed again for every line, so that whatever ends the program leaves
// the file complete up to the last line written. A line written only in part (the disk filled
// up) is taken back out, so that the file never ends in half a line.
bool append_to_file(const std::filesystem::path& path, std::string_view line) {
    const int file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (file < 0) {
        return false;
    }
    // The length to go back to if the write fails halfway. It is -1 when it cannot be told, and
    // then nothing is cut off.
    const off_t size_before = ::lseek(file, 0, SEEK_END);
    bool written = true;
    while (!line.empty()) {
        const ssize_t count = ::write(file, line.data(), line.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A count of 0 is treated as a failure too, or the loop could go round forever without
        // progress.
        if (count <= 0) {
            written = false;
            break;
        }
        // write() may take only part of the line; the next round sends the rest.
        line.remove_prefix(static_cast<std::size_t>(count));
    }
    if (!written && size_before >= 0) {
        while (::ftruncate(file, size_before) != 0 && errno == EINTR) {
        }
    }
    // An error reported by close() counts as a failed line as well, though the text is not taken
    // back out then.
    return ::close(file) == 0 && written;
}

}  // namespace

QueryTool::QueryTool(WindowPort& window, ThreadRoutine dispatcher)
    : window_(window), dispatcher_(std::move(dispatcher)) {}

QueryTool::~QueryTool() {
    std::unique_lock lock(threads_mutex_);
    threads_ended_.wait(lock, [&] { return running_threads_ == 0; });
}

void QueryTool::append_log_line(const std::string& message) {
    window_.edit_append_text(Unit::编辑框1, LogLine::now(message).text());
}

void QueryTool::running_step() {
    window_.set_unit_disabled(Unit::StopButton, false);
    window_.set_unit_disabled(Unit::QueryButton, true);
}

void QueryTool::restore_step() {
    window_.set_unit_disabled(Unit::StopButton, true);
    window_.set_unit_disabled(Unit::QueryButton, false);
}

bool QueryTool::thread_start(ThreadRoutine routine) {
    return state_.start_worker_thread(
        [&](const StopToken& chain) { return start_thread(std::move(routine), chain); });
}

bool QueryTool::start_thread(ThreadRoutine routine, StopToken chain) {
    {
        // Counted before the thread exists, so the destructor cannot see zero while a thread is
        // just starting.
        std::lock_guard lock(threads_mutex_);
        ++running_threads_;
    }
    try {
        std::thread([this, routine = std::move(routine), chain = std::move(chain)]() mutable {
            {
                // Must come before the routine runs: its window calls, state writes and
                // thread_start() all look up the chain of the calling thread.
                join_chain(chain);
                std::optional<web::CancelScope> cancel;
                if (chain.names_chain()) {
                    cancel.emplace(chain.flag());
                }
                routine(*this);
                // Destroys what the routine captured while this thread is still counted. Once the
                // count is zero the tool may be gone, so nothing of the routine may outlive it.
                routine = nullptr;
            }
            // Notified with the lock held: the destructor cannot return from its wait, and destroy
            // the condition variable, until this thread has let go of the mutex.
            std::lock_guard lock(threads_mutex_);
            if (--running_threads_ == 0) {
                threads_ended_.notify_all();
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread came into being to count itself down, so the count is taken back here.
        std::lock_guard lock(threads_mutex_);
        --running_threads_;
        return false;
    }
    return true;
}

void QueryTool::on_main_window_created() {
    window_.unit_set_focus(Unit::编辑框_id_uid);
    window_.set_edit_selection_length(Unit::编辑框_id_uid, -1);
    append_log_line("启动成功"_gbk);
}

void QueryTool::on_query_clicked() {
    window_.list_clear(Unit::超级列表框1);
    running_step();
    thread_start(dispatcher_);
}

void QueryTool::on_stop_clicked() {
    if (terminate_thread(state_.worker_thread_handle())) {
        // The window's thread belongs to no chain, so this line and restore_step() still take
        // effect after the stop.
        append_log_line("已停止"_gbk);
    } else {
        terminate_thread(state_.worker_thread_handle());
        append_log_line("正在停止"_gbk);
    }
    restore_step();
}

void QueryTool::on_list_view_right_click() {
    window_.show_popup_menu();
}

void QueryTool::on_copy_video_address() {
    copy_cell(kPlayAddressColumn, "复制视频地址成功"_gbk);
}

void QueryTool::on_copy_cover_address() {
    copy_cell(kCoverAddressColumn, "复制图片地址成功"_gbk);
}

void QueryTool::copy_cell(int32_t column, const std::string& success_message) {
    const int32_t row = window_.list_selected_row(Unit::超级列表框1);
    if (window_.clipboard_set_text(window_.list_get_cell(Unit::超级列表框1, row, column))) {
        append_log_line(success_message);
    }
}

void QueryTool::on_export_all() {
    通用对话框1_.dialog_initial_directory = window_.program_directory();
    通用对话框1_.dialog_filter = "TXT|*.txt";
    通用对话框1_.dialog_type = 1;
    const std::string input = window_.edit_content(Unit::编辑框_id_uid);
    // An account ID names the file, so "abc" suggests "abc.txt"; a link contains slashes and gets
    // a fixed name instead.
    通用对话框1_.dialog_file_name =
        util::find_text(input, "//") == -1 ? input + ".txt" : "导出.txt"_gbk;
    if (!window_.common_dialog_show(通用对话框1_)) {
        return;
    }
    // Counted here, when the user confirmed: an export that first waits for another one
    // still leaves out the rows added meanwhile.
    const int32_t row_count = window_.list_row_count(Unit::超级列表框1);
    // The path and the count are copied into the routine, so a later export dialog cannot change
    // them. With the token of no chain, the stop button does not end an export.
    start_thread([file = 通用对话框1_.dialog_chosen_path,
                  row_count](QueryTool& tool) { tool.export_video_addresses(file, row_count); },
                 StopToken());
}

// A line that cannot be written is skipped and the next row tried; the count of such lines is
// reported in place of success.
void QueryTool::export_video_addresses(const std::filesystem::path& file, int32_t row_count) {
    int64_t failed = 0;
    {
        std::lock_guard lock(export_mutex_);
        for (int32_t row = 0; row < row_count; ++row) {
            const std::string line =
                window_.list_get_cell(Unit::超级列表框1, row, kPlayAddressColumn) + "\r\n";
            if (!append_to_file(file, line)) {
                ++failed;
            }
        }
    }
    // Logged after the export lock is released, so the next export need not wait for the window.
    append_log_line(failed == 0 ? "导出完成"_gbk : "导出失败："_gbk + util::to_text(failed));
}

void test_routine() {}

int start_routine() {
    test_routine();
    return 0;
}

}  // namespace vantoq::app
