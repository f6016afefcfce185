// The window as the query tool sees it: the main window's units and the few platform services
// (clipboard, save dialog, program directory) that the handlers and the chain routines use.
//
// For a chain routine: call these operations from any thread, in any order, exactly as a
// handler on the window's thread would. Each call is carried out whole on the window's thread
// while the calling thread waits, in the order the calls were made. The one exception is
// list_append_row(), which hands its row over and returns at once: the row lands before any
// call made after it is carried out, so to the caller and to every other thread it is as if
// the row had been appended there and then. Once the chain of the calling thread has been
// stopped ("停止"), every call is dropped, including one already waiting for the window's
// thread and a row not yet landed when the stop came: a dropped call changes nothing and reads
// as the empty value (empty text, 0, false, -1 for a row index). So a stopped chain may run on
// to its end without care; it only has to leave loops that would otherwise never end (see
// chain_stop_requested() in app/query_state.h).
//
// Texts are GBK; paths are std::filesystem::paths, named as the file system names them, so that
// a folder name GBK cannot hold still works. An implementation provides run_on_window_thread(),
// post_to_window_thread() and the do_* operations, which are only ever called on the window's
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/query_state.h"
#include "app/video_row.h"

namespace vantoq::app {

// The main window's units, by their names on the form.
enum class Unit {
    分组框1,
    标签1,
    编辑框_id_uid,
    标签2,
    组合框_类型,
    按钮1,
    按钮2,
    分组框4,
    编辑框1,
    分组框2,
    超级列表框1,
    分组框3,
    标签_uid,
    标签_昵称,
    标签_性别,

    // The two buttons again, by their roles, for code that acts on the role.
    QueryButton = 按钮1,  // "查询"
    StopButton = 按钮2,   // "停止"
};

// The properties of the common file dialog 通用对话框1.
struct CommonDialog {
    int32_t dialog_type = 0;  // 0 an open dialog, 1 a save dialog
    // The name proposed when the dialog is shown.
    std::string dialog_file_name;
    // Label and pattern pairs, all separated by "|": "TXT|*.txt".
    std::string dialog_filter;
    std::filesystem::path dialog_initial_directory;
    // After a confirmation: the full path of the chosen file.
    std::filesystem::path dialog_chosen_path;
};

class WindowPort {
public:
    virtual ~WindowPort() = default;

    void unit_set_focus(Unit unit);
    bool unit_disabled(Unit unit);
    void set_unit_disabled(Unit unit, bool disabled);

    // Adds the text at the end of the edit box and scrolls it into view.
    void edit_append_text(Unit edit, const std::string& text);
    // The box's whole text, as typed.
    std::string edit_content(Unit edit);
    // The length of the selection in bytes.
    int32_t edit_selection_length(Unit edit);
    // Selects that many bytes from the start of the selection; -1 selects the whole text.
    void set_edit_selection_length(Unit edit, int32_t length);

    // The index of the chosen item, -1 when none.
    int32_t combo_current_selection(Unit combo);

    void list_clear(Unit list);
    // Appends the row at the end and scrolls it into view, without waiting for the window unless
    // kMostRowsAhead rows already wait for it: then the caller waits until they have landed, so
    // that no landing grows long enough to stall the window.
    void list_append_row(Unit list, VideoRow row);
    static constexpr std::size_t kMostRowsAhead = 1000;
    // The row's text in the column (VideoRow::cell); the empty text for a row or column that does
    // not exist, row -1 included.
    std::string list_get_cell(Unit list, int32_t row, int32_t column);
    int32_t list_row_count(Unit list);
    // The first selected row from 0, -1 when none.
    int32_t list_selected_row(Unit list);

    // Pops up the items of the hidden menu "导出" at the mouse cursor, 3 pixels right and down,
    // and returns when the menu has closed; a chosen item runs its handler before that.
    void show_popup_menu();

    // Plain text; false when the clipboard could not take it.
    bool clipboard_set_text(const std::string& text);
    // Shows the dialog and waits; true when the user confirmed a file, which is then in
    // dialog.dialog_chosen_path.
    bool common_dialog_show(CommonDialog& dialog);
    // The directory of the program file, without a trailing "/".
    std::filesystem::path program_directory();

protected:
    // Runs `call` on the window's thread and returns when it has run; on the window's thread
    // itself it runs at once. Calls run one at a time, in the order they were made.
    virtual void run_on_window_thread(const std::function<void()>& call) = 0;
    // Runs `call` on the window's thread later and returns at once.
    virtual void post_to_window_thread(std::function<void()> call) = 0;

    virtual void do_unit_set_focus(Unit unit) = 0;
    virtual bool do_unit_disabled(Unit unit) = 0;
    virtual void do_set_unit_disabled(Unit unit, bool disabled) = 0;
    virtual void do_edit_append_text(Unit edit, const std::string& text) = 0;
    virtual std::string do_edit_content(Unit edit) = 0;
    virtual int32_t do_edit_selection_length(Unit edit) = 0;
    virtual void do_set_edit_selection_length(Unit edit, int32_t length) = 0;
    virtual int32_t do_combo_current_selection(Unit combo) = 0;
    virtual void do_list_clear(Unit list) = 0;
    // Appends the rows in order and scrolls the last one into view.
    virtual void do_list_append_rows(Unit list, std::vector<VideoRow> rows) = 0;
    virtual std::string do_list_get_cell(Unit list, int32_t row, int32_t column) = 0;
    virtual int32_t do_list_row_count(Unit list) = 0;
    virtual int32_t do_list_selected_row(Unit list) = 0;
    virtual void do_show_popup_menu() = 0;
    virtual bool do_clipboard_set_text(const std::string& text) = 0;
    virtual bool do_common_dialog_show(CommonDialog& dialog) = 0;
    virtual std::filesystem::path do_program_directory() = 0;

private:
    struct PostedRow {
        StopToken chain;
        Unit list;
        VideoRow row;
    };

    template <typename Result, typename Operation>
    Result carry_out(Operation operation, Result dropped);
    template <typename Operation>
    void carry_out(Operation operation);
    void land_posted_rows();

    std::mutex posted_mutex_;
    std::vector<PostedRow> posted_rows_;
};

}  // namespace vantoq::app
