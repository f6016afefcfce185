// A recording stand-in for the main window, for tests that run the query tool headless.
//
// For a chain test: make a FakeWindow, a QueryTool over it with the chain's dispatcher, set the
// input with set_edit_content(), call tool.on_query_clicked() on the test's thread (which plays
// the window's thread), then wait_until() the query has ended, e.g.
//
//     fake.wait_until([&] { return !fake.disabled(Unit::QueryButton); });
//
// and look at log_messages(), rows() and calls(). Declare the FakeWindow before the QueryTool,
// so that the tool, which waits for its threads, goes first.
//
// The fake's "window thread" is a lock: every call runs whole under it, one at a time, as the
// real window runs them on its thread. hold_window() takes it, so that a test can make calls
// wait (wait_until_calls_pending() sees them) and, say, press "停止" while they do. A posted call
// (the landing of an appended row) runs at once under it too, unless hold_posted_calls() keeps it
// back as a window busy with other events would.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/video_row.h"
#include "app/window_port.h"
#include "util/encoding.h"

namespace vantoq::app::testing {

class FakeWindow : public WindowPort {
public:
    // --- set-up; the texts are GBK, like everything the port carries
    void set_edit_content(Unit edit, std::string text) {
        std::lock_guard lock(mutex_);
        edits_[edit] = std::move(text);
    }
    void set_combo_selection(int32_t index) {
        std::lock_guard lock(mutex_);
        combo_selection_ = index;
    }
    void select_row(int32_t row) {
        std::lock_guard lock(mutex_);
        selected_row_ = row;
    }
    void add_row(VideoRow row) {
        std::lock_guard lock(mutex_);
        rows_.push_back(std::move(row));
    }
    void set_clipboard_works(bool works) {
        std::lock_guard lock(mutex_);
        clipboard_works_ = works;
    }
    // Answers the save dialog: return true to confirm, after setting dialog_chosen_path.
    void set_dialog_answer(std::function<bool(CommonDialog&)> answer) {
        std::lock_guard lock(mutex_);
        dialog_answer_ = std::move(answer);
    }
    // Posted calls wait from now on until release_posted_calls() runs them.
    void hold_posted_calls() {
        std::lock_guard lock(mutex_);
        posted_calls_held_ = true;
    }
    void release_posted_calls() {
        std::vector<std::function<void()>> held;
        {
            std::lock_guard lock(mutex_);
            posted_calls_held_ = false;
            held.swap(held_posted_calls_);
        }
        for (const auto& call : held) {
            run_on_window_thread(call);
        }
    }
    // Runs after every call, on the calling thread, while it still holds the window.
    void set_after_call(std::function<void()> after_call) {
        std::lock_guard lock(mutex_);
        after_call_ = std::move(after_call);
    }

    // --- inspection
    bool disabled(Unit unit) const {
        std::lock_guard lock(mutex_);
        return is_disabled(unit);
    }
    std::string edit_text(Unit edit) const {
        std::lock_guard lock(mutex_);
        auto found = edits_.find(edit);
        return found == edits_.end() ? std::string() : found->second;
    }
    // The log's messages as UTF-8, without their time stamps.
    std::vector<std::string> log_messages() const {
        const std::string log = util::gbk_to_utf8(edit_text(Unit::编辑框1));
        std::vector<std::string> messages;
        const std::string close = "】";
        for (std::size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            const std::string line = log.substr(start, end - start);
            const std::size_t stamp_end = line.find(close);
            messages.push_back(
                stamp_end == std::string::npos ? line : line.substr(stamp_end + close.size()));
        }
        return messages;
    }
    std::vector<VideoRow> rows() const {
        std::lock_guard lock(mutex_);
        return rows_;
    }
    std::string clipboard() const {
        std::lock_guard lock(mutex_);
        return clipboard_;
    }
    // Every call carried out, in order, e.g. "set_unit_disabled(按钮2,0)"; texts as UTF-8.
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::optional<CommonDialog> last_dialog() const {
        std::lock_guard lock(mutex_);
        return last_dialog_;
    }
    Unit focus() const {
        std::lock_guard lock(mutex_);
        return focus_;
    }
    // Waits until that many calls wait for the window, which hold_window() keeps busy.
    bool wait_until_calls_pending(int count,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(pending_mutex_);
        return pending_changed_.wait_for(lock, timeout, [&] { return pending_calls_ >= count; });
    }

    // Waits until `done` holds after some call; false on timeout. Not while holding the window.
    template <typename Done>
    bool wait_until(Done done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, done);
    }
    std::unique_lock<std::recursive_mutex> hold_window() { return std::unique_lock(mutex_); }

protected:
    void run_on_window_thread(const std::function<void()>& call) override {
        const auto window = take_window();
        run_held(call);
    }
    void post_to_window_thread(std::function<void()> call) override {
        const auto window = take_window();
        if (posted_calls_held_) {
            held_posted_calls_.push_back(std::move(call));
        } else {
            run_held(call);
        }
    }

    void do_unit_set_focus(Unit unit) override {
        focus_ = unit;
        record("unit_set_focus", name(unit));
    }
    bool do_unit_disabled(Unit unit) override { return is_disabled(unit); }
    void do_set_unit_disabled(Unit unit, bool disabled) override {
        disabled_[unit] = disabled;
        record("set_unit_disabled", name(unit) + "," + std::to_string(disabled));
    }
    void do_edit_append_text(Unit edit, const std::string& text) override {
        edits_[edit] += text;
        record("edit_append_text", name(edit) + "," + util::gbk_to_utf8(text));
    }
    std::string do_edit_content(Unit edit) override { return edits_[edit]; }
    int32_t do_edit_selection_length(Unit edit) override { return selections_[edit]; }
    void do_set_edit_selection_length(Unit edit, int32_t length) override {
        const auto size = static_cast<int32_t>(edits_[edit].size());
        selections_[edit] = length < 0 || length > size ? size : length;
        record("set_edit_selection_length", name(edit) + "," + std::to_string(length));
    }
    int32_t do_combo_current_selection(Unit) override { return combo_selection_; }
    void do_list_clear(Unit) override {
        rows_.clear();
        selected_row_ = -1;
        record("list_clear", "");
    }
    void do_list_append_rows(Unit, std::vector<VideoRow> rows) override {
        for (VideoRow& row : rows) {
            record("list_append_row", util::gbk_to_utf8(joined_cells(row)));
            rows_.push_back(std::move(row));
        }
    }
    std::string do_list_get_cell(Unit, int32_t row, int32_t column) override {
        const bool has_row = row >= 0 && row < static_cast<int32_t>(rows_.size());
        const std::string* cell = has_row ? rows_[row].cell(column) : nullptr;
        return cell ? *cell : std::string();
    }
    int32_t do_list_row_count(Unit) override { return static_cast<int32_t>(rows_.size()); }
    int32_t do_list_selected_row(Unit) override { return selected_row_; }
    void do_show_popup_menu() override { record("show_popup_menu", ""); }
    bool do_clipboard_set_text(const std::string& text) override {
        record("clipboard_set_text", util::gbk_to_utf8(text));
        if (clipboard_works_) {
            clipboard_ = text;
        }
        return clipboard_works_;
    }
    bool do_common_dialog_show(CommonDialog& dialog) override {
        last_dialog_ = dialog;
        record("common_dialog_show", util::gbk_to_utf8(dialog.dialog_file_name));
        return dialog_answer_ && dialog_answer_(dialog);
    }
    std::filesystem::path do_program_directory() override { return program_directory_; }

private:
    static std::string joined_cells(const VideoRow& row) {
        std::string joined = row.row_number;
        for (int32_t column = 1; column < kVideoColumnCount; ++column) {
            joined += "," + *row.cell(column);
        }
        return joined;
    }
    static std::string name(Unit unit) {
        static const std::map<Unit, std::string> names = {
            {Unit::分组框1, "分组框1"},
            {Unit::标签1, "标签1"},
            {Unit::编辑框_id_uid, "编辑框_id_uid"},
            {Unit::标签2, "标签2"},
            {Unit::组合框_类型, "组合框_类型"},
            {Unit::按钮1, "按钮1"},
            {Unit::按钮2, "按钮2"},
            {Unit::分组框4, "分组框4"},
            {Unit::编辑框1, "编辑框1"},
            {Unit::分组框2, "分组框2"},
            {Unit::超级列表框1, "超级列表框1"},
            {Unit::分组框3, "分组框3"},
            {Unit::标签_uid, "标签_uid"},
            {Unit::标签_昵称, "标签_昵称"},
            {Unit::标签_性别, "标签_性别"},
        };
        return names.at(unit);
    }
    bool is_disabled(Unit unit) const {
        auto found = disabled_.find(unit);
        return found == disabled_.end() ? unit == Unit::StopButton : found->second;
    }
    std::unique_lock<std::recursive_mutex> take_window() {
        count_pending(+1);
        std::unique_lock lock(mutex_);
        count_pending(-1);
        return lock;
    }
    void run_held(const std::function<void()>& call) {
        call();
        if (after_call_) {
            after_call_();
        }
        changed_.notify_all();
    }
    void count_pending(int change) {
        std::lock_guard lock(pending_mutex_);
        pending_calls_ += change;
        pending_changed_.notify_all();
    }
    void record(const std::string& operation, const std::string& arguments) {
        calls_.push_back(operation + "(" + arguments + ")");
    }

    mutable std::recursive_mutex mutex_;
    std::condition_variable_any changed_;
    std::mutex pending_mutex_;
    std::condition_variable pending_changed_;
    int pending_calls_ = 0;

    std::map<Unit, bool> disabled_;
    std::map<Unit, std::string> edits_ = {{Unit::编辑框_id_uid, "douyin"}};
    std::map<Unit, int32_t> selections_;
    Unit focus_ = Unit::按钮1;
    int32_t combo_selection_ = 0;
    std::vector<VideoRow> rows_;
    int32_t selected_row_ = -1;
    std::string clipboard_;
    bool clipboard_works_ = true;
    std::function<bool(CommonDialog&)> dialog_answer_;
    std::optional<CommonDialog> last_dialog_;
    std::function<void()> after_call_;
    bool posted_calls_held_ = false;
    std::vector<std::function<void()>> held_posted_calls_;
    std::filesystem::path program_directory_ = "/opt/vantoq";
    std::vector<std::string> calls_;
};

}  // namespace vantoq::app::testing

namespace vantoq::app {

// A row in a test's message: its cells as UTF-8.
inline void PrintTo(const VideoRow& row, std::ostream* out) {
    *out << "{";
    for (int32_t column = 0; column < kVideoColumnCount; ++column) {
        *out << (column == 0 ? "\"" : ", \"") << util::gbk_to_utf8(*row.cell(column)) << "\"";
    }
    *out << "}";
}

}  // namespace vantoq::app
