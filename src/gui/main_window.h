// The main window in Qt Widgets, as the query tool's window port.
//
// Every port call from another thread is carried over to the window's thread, so widgets are only
// ever touched there.
#pragma once

#include <QWidget>
#include <map>

#include "app/query_tool.h"
#include "app/window_port.h"

// Forward declarations are enough while this header holds only pointers to these classes; a file
// that calls into them needs their own headers.
class QMenu;
class QTableView;
class QTimer;

namespace vantoq::gui {

class VideoListModel;

class MainWindow : public QWidget, public app::WindowPort {
public:
    MainWindow();
    ~MainWindow() override;

    // Hands the window's events to the tool's handlers.
    void attach(app::QueryTool& tool);

    // Throws std::out_of_range for a unit with no entry in units_, where operator[] would insert a
    // null pointer.
    QWidget* unit(app::Unit unit) const { return units_.at(unit); }
    QMenu* export_menu() const { return export_menu_; }

protected:
    // Qt calls this at every showing, not just the first, so work meant to happen once needs its
    // own guard.
    void showEvent(QShowEvent* event) override;
    // Returning true ends the event here, so that the watched object does not get it.
    bool eventFilter(QObject* watched, QEvent* event) override;

    void run_on_window_thread(const std::function<void()>& call) override;
    // The call is taken by value because it may run after the caller has returned; whatever it
    // captures by reference must still exist then.
    void post_to_window_thread(std::function<void()> call) override;

    void do_unit_set_focus(app::Unit unit) override;
    bool do_unit_disabled(app::Unit unit) override;
    void do_set_unit_disabled(app::Unit unit, bool disabled) override;
    void do_edit_append_text(app::Unit edit, const std::string& text) override;
    std::string do_edit_content(app::Unit edit) override;
    int32_t do_edit_selection_length(app::Unit edit) override;
    void do_set_edit_selection_length(app::Unit edit, int32_t length) override;
    int32_t do_combo_current_selection(app::Unit combo) override;
    void do_list_clear(app::Unit list) override;
    void do_list_append_rows(app::Unit list, std::vector<app::VideoRow> rows) override;
    std::string do_list_get_cell(app::Unit list, int32_t row, int32_t column) override;
    int32_t do_list_row_count(app::Unit list) override;
    int32_t do_list_selected_row(app::Unit list) override;
    void do_show_popup_menu() override;
    bool do_clipboard_set_text(const std::string& text) override;
    bool do_common_dialog_show(app::CommonDialog& dialog) override;
    std::filesystem::path do_program_directory() override;

private:
    void build_units();
    void build_list();
    void build_menu();
    void fit_outer_size();
    void pace_list_painting();

    std::map<app::Unit, QWidget*> units_;
    VideoListModel* list_model_ = nullptr;
    QTableView* list_ = nullptr;
    QMenu* export_menu_ = nullptr;
    QTimer* list_paint_pause_ = nullptr;
    // The constructor takes no tool, so this is null at first and must not be followed before one
    // is attached.
    app::QueryTool* tool_ = nullptr;
};

}  // namespace vantoq::gui
