#include "app/window_port.h"

#include <utility>

namespace vantoq::app {

// The chain is taken on the calling thread and looked at again on the window's thread, where
// "停止" runs: a call that was already waiting when the stop came is dropped all the same.
// Rows posted before the call land first, so that the call sees them.
template <typename Result, typename Operation>
Result WindowPort::carry_out(Operation operation, Result dropped) {
    const StopToken chain = current_chain();
    if (chain.stop_requested()) {
        return dropped;
    }
    Result result = dropped;
    run_on_window_thread([&] {
        land_posted_rows();
        if (!chain.stop_requested()) {
            result = operation();
        }
    });
    return result;
}

template <typename Operation>
void WindowPort::carry_out(Operation operation) {
    carry_out(
        [&] {
            operation();
            return true;
        },
        false);
}

void WindowPort::unit_set_focus(Unit unit) {
    carry_out([&] { do_unit_set_focus(unit); });
}

bool WindowPort::unit_disabled(Unit unit) {
    return carry_out([&] { return do_unit_disabled(unit); }, false);
}

void WindowPort::set_unit_disabled(Unit unit, bool disabled) {
    carry_out([&] { do_set_unit_disabled(unit, disabled); });
}

void WindowPort::edit_append_text(Unit edit, const std::string& text) {
    carry_out([&] { do_edit_append_text(edit, text); });
}

std::string WindowPort::edit_content(Unit edit) {
    return carry_out([&] { return do_edit_content(edit); }, std::string());
}

int32_t WindowPort::edit_selection_length(Unit edit) {
    return carry_out([&] { return do_edit_selection_length(edit); }, 0);
}

void WindowPort::set_edit_selection_length(Unit edit, int32_t length) {
    carry_out([&] { do_set_edit_selection_length(edit, length); });
}

int32_t WindowPort::combo_current_selection(Unit combo) {
    return carry_out([&] { return do_combo_current_selection(combo); }, -1);
}

void WindowPort::list_clear(Unit list) {
    carry_out([&] { do_list_clear(list); });
}

// Only the first row of a run asks the window to land them: the rows posted until it does go with
// it, as one insertion into the list.
void WindowPort::list_append_row(Unit list, VideoRow row) {
    const StopToken& chain = current_chain();
    if (chain.stop_requested()) {
        return;
    }
    std::size_t posted = 0;
    {
        std::lock_guard lock(posted_mutex_);
        posted_rows_.push_back({chain, list, std::move(row)});
        posted = posted_rows_.size();
    }
    if (posted == 1) {
        post_to_window_thread([this] { land_posted_rows(); });
    } else if (posted >= kMostRowsAhead) {
        run_on_window_thread([this] { land_posted_rows(); });
    }
}

// On the window's thread, where "停止" runs: a row whose chain was stopped after posting it is
// dropped here.
void WindowPort::land_posted_rows() {
    std::vector<PostedRow> posted;
    {
        std::lock_guard lock(posted_mutex_);
        posted.swap(posted_rows_);
    }
    std::vector<VideoRow> batch;
    for (std::size_t i = 0; i < posted.size(); ++i) {
        if (!posted[i].chain.stop_requested()) {
            batch.push_back(std::move(posted[i].row));
        }
        const bool last_for_list = i + 1 == posted.size() || posted[i + 1].list != posted[i].list;
        if (last_for_list && !batch.empty()) {
            do_list_append_rows(posted[i].list, std::exchange(batch, {}));
        }
    }
}

std::string WindowPort::list_get_cell(Unit list, int32_t row, int32_t column) {
    return carry_out([&] { return do_list_get_cell(list, row, column); }, std::string());
}

int32_t WindowPort::list_row_count(Unit list) {
    return carry_out([&] { return do_list_row_count(list); }, 0);
}

int32_t WindowPort::list_selected_row(Unit list) {
    return carry_out([&] { return do_list_selected_row(list); }, -1);
}

void WindowPort::show_popup_menu() {
    carry_out([&] { do_show_popup_menu(); });
}

bool WindowPort::clipboard_set_text(const std::string& text) {
    return carry_out([&] { return do_clipboard_set_text(text); }, false);
}

bool WindowPort::common_dialog_show(CommonDialog& dialog) {
    return carry_out([&] { return do_common_dialog_show(dialog); }, false);
}

std::filesystem::path WindowPort::program_directory() {
    return carry_out([&] { return do_program_directory(); }, std::filesystem::path());
}

}  // namespace vantoq::app
