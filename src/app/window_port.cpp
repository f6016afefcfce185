#include "app/window_port.h"

#include "app/query_state.h"

namespace vantoq::app {

// The chain is taken on the calling thread and looked at again on the window's thread, where
// "停止" runs: a call that was already waiting when the stop came is dropped all the same.
template <typename Result, typename Operation>
Result WindowPort::carry_out(Operation operation, Result dropped) {
    const StopToken chain = current_chain();
    if (chain.stop_requested()) {
        return dropped;
    }
    Result result = dropped;
    run_on_window_thread([&] {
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

int32_t WindowPort::list_insert_row(Unit list) {
    return carry_out([&] { return do_list_insert_row(list); }, -1);
}

void WindowPort::list_set_cell(Unit list, int32_t row, int32_t column, const std::string& text) {
    carry_out([&] { do_list_set_cell(list, row, column, text); });
}

void WindowPort::list_ensure_visible(Unit list, int32_t row) {
    carry_out([&] { do_list_ensure_visible(list, row); });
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
