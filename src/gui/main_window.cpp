#include "gui/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <array>
#include <condition_variable>
#include <mutex>

#include "app/video_row.h"
#include "gui/qt_text.h"
#include "gui/video_list_model.h"
#include "util/gbk_literal.h"

namespace vantoq::gui {

using app::Unit;
using namespace util::literals;

namespace {

constexpr QSize kOuterSize(704, 461);
// What the frame takes when the window system does not say: a fixed border and a caption.
constexpr QMargins kClassicFrame(3, 26, 3, 3);
constexpr int kListPaintPauseMs = 40;
// In pixels, one for each column of the list.
constexpr std::array<int, app::kVideoColumnCount> kListColumnWidths = {50, 140, 180, 150, 150};

template <typename Widget>
Widget* place(Widget* widget, const std::string& name, QRect geometry) {
    widget->setObjectName(from_gbk(name));
    widget->setGeometry(geometry);
    return widget;
}

QLabel* bordered(QLabel* label, Qt::Alignment alignment) {
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
    label->setAlignment(alignment);
    return label;
}

QFont button_font() {
    QFont font(from_gbk("隶书"_gbk));
    font.setPixelSize(24);
    font.setBold(true);
    return font;
}

// "TXT|*.txt|..." as Qt writes its filters: "TXT (*.txt)".
QStringList name_filters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters << parts[i] + " (" + parts[i + 1] + ")";
    }
    return filters;
}

// How many UTF-16 units of `text` make up `bytes` bytes of its GBK form, whole characters only:
// each character counts as many bytes as it converts to, so "€" and an emoji count one.
int units_in_gbk_bytes(const QString& text, int bytes) {
    int units = 0;
    while (units < text.size()) {
        const int width = text[units].isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
        bytes -= static_cast<int>(to_gbk(text.mid(units, width)).size());
        if (bytes < 0) {
            break;
        }
        units += width;
    }
    return units;
}

QString selected_text(QWidget* edit) {
    if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        return line->selectedText();
    }
    if (auto* box = qobject_cast<QPlainTextEdit*>(edit)) {
        return box->textCursor().selectedText();
    }
    return {};
}

}  // namespace

MainWindow::MainWindow() {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(from_gbk("Vantoq[作品/喜欢/话题/音乐]"_gbk));
    build_units();
    build_list();
    build_menu();
    fit_outer_size();
    const QRect area = screen()->availableGeometry();
    move(area.center() - QPoint(kOuterSize.width() / 2, kOuterSize.height() / 2));
}

MainWindow::~MainWindow() = default;

void MainWindow::build_units() {
    auto* box1 = place(new QGroupBox(this), "分组框1"_gbk, {3, 4, 365, 88});
    units_[Unit::分组框1] = box1;
    units_[Unit::标签1] = bordered(
        place(new QLabel(from_gbk("ID/UID/链接："_gbk), box1), "标签1"_gbk, {16, 20, 104, 24}),
        Qt::AlignCenter);
    auto* input =
        place(new QLineEdit(from_gbk("douyin"_gbk), box1), "编辑框_id_uid"_gbk, {128, 20, 229, 24});
    input->setAlignment(Qt::AlignCenter);
    units_[Unit::编辑框_id_uid] = input;
    units_[Unit::标签2] =
        bordered(place(new QLabel(from_gbk("获取类型："_gbk), box1), "标签2"_gbk, {17, 56, 68, 20}),
                 Qt::AlignRight | Qt::AlignVCenter);
    auto* kind = place(new QComboBox(box1), "组合框_类型"_gbk, {102, 56, 85, 20});
    kind->addItems({from_gbk("作品"_gbk), from_gbk("喜欢"_gbk)});
    units_[Unit::组合框_类型] = kind;
    auto* query =
        place(new QPushButton(from_gbk("查询"_gbk), box1), "按钮1"_gbk, {204, 49, 72, 32});
    auto* stop = place(new QPushButton(from_gbk("停止"_gbk), box1), "按钮2"_gbk, {284, 49, 72, 32});
    for (QPushButton* button : {query, stop}) {
        button->setFont(button_font());
        button->setAutoDefault(false);
    }
    stop->setEnabled(false);
    units_[Unit::按钮1] = query;
    units_[Unit::按钮2] = stop;

    auto* box4 =
        place(new QGroupBox(from_gbk("运行日志："_gbk), this), "分组框4"_gbk, {376, 4, 320, 88});
    units_[Unit::分组框4] = box4;
    auto* log = place(new QPlainTextEdit(box4), "编辑框1"_gbk, {3, 19, 309, 64});
    log->setLineWrapMode(QPlainTextEdit::NoWrap);
    log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The log only grows; an undo history of every line would grow with it.
    log->setUndoRedoEnabled(false);
    units_[Unit::编辑框1] = log;

    units_[Unit::分组框2] =
        place(new QGroupBox(from_gbk("查询结果"_gbk), this), "分组框2"_gbk, {2, 96, 694, 336});

    auto* box3 =
        place(new QGroupBox(from_gbk("用户信息"_gbk), this), "分组框3"_gbk, {1005, 52, 155, 88});
    box3->hide();
    units_[Unit::分组框3] = box3;
    const auto hidden_label = [&](Unit unit, const std::string& name, const std::string& text,
                                  QRect geometry) {
        auto* label = place(new QLabel(from_gbk(text), box3), name, geometry);
        label->setAlignment(Qt::AlignCenter);
        units_[unit] = label;
    };
    hidden_label(Unit::标签_uid, "标签_uid"_gbk, "UID", {4, 20, 96, 24});
    hidden_label(Unit::标签_昵称, "标签_昵称"_gbk, "昵称"_gbk, {4, 57, 144, 24});
    hidden_label(Unit::标签_性别, "标签_性别"_gbk, "性别"_gbk, {107, 20, 32, 24});
}

void MainWindow::build_list() {
    list_model_ = new VideoListModel(this);
    list_ = place(new QTableView(units_[Unit::分组框2]), "超级列表框1"_gbk, {8, 16, 678, 312});
    list_->setModel(list_model_);
    list_->setFrameStyle(QFrame::Box | QFrame::Plain);
    list_->setLineWidth(1);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSortingEnabled(false);
    list_->setShowGrid(true);
    list_->setWordWrap(false);
    list_->setTabKeyNavigation(false);
    QPalette colours = list_->palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    // An item view paints in the inactive colours whenever it lacks the focus, so there the
    // selection takes the colours of an unselected row.
    colours.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    list_->setPalette(colours);

    // Fixed row heights keep a long list's layout and scrolling independent of its length.
    QHeaderView* rows = list_->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(list_->fontMetrics().height() + 4);
    QHeaderView* header = list_->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    for (int column = 0; column < app::kVideoColumnCount; ++column) {
        header->resizeSection(column, kListColumnWidths[column]);
    }
    units_[Unit::超级列表框1] = list_;
    list_paint_pause_ = new QTimer(this);
    list_paint_pause_->setSingleShot(true);
    list_paint_pause_->setInterval(kListPaintPauseMs);
    connect(list_paint_pause_, &QTimer::timeout, list_, [this] { list_->setUpdatesEnabled(true); });
    list_->viewport()->installEventFilter(this);
}

void MainWindow::build_menu() {
    export_menu_ = new QMenu(from_gbk("导出"_gbk), this);
    export_menu_->setObjectName(from_gbk("导出"_gbk));
    export_menu_->menuAction()->setVisible(false);
    export_menu_->menuAction()->setEnabled(false);
    export_menu_->addAction(from_gbk("导出全部视频"_gbk));
    export_menu_->addAction(from_gbk("复制视频地址"_gbk));
    export_menu_->addAction(from_gbk("复制动图地址"_gbk));
}

void MainWindow::attach(app::QueryTool& tool) {
    tool_ = &tool;
    const auto button = [this](Unit unit) { return static_cast<QPushButton*>(this->unit(unit)); };
    connect(button(Unit::按钮1), &QPushButton::clicked, this,
            [this] { tool_->on_query_clicked(); });
    connect(button(Unit::按钮2), &QPushButton::clicked, this, [this] { tool_->on_stop_clicked(); });
    const QList<QAction*> items = export_menu_->actions();
    connect(items[0], &QAction::triggered, this, [this] { tool_->on_export_all(); });
    connect(items[1], &QAction::triggered, this, [this] { tool_->on_copy_video_address(); });
    connect(items[2], &QAction::triggered, this, [this] { tool_->on_copy_cover_address(); });
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fit_outer_size();
}

// The outer size includes the frame, so the client area is what the frame leaves of it. Every
// show, a restore from the taskbar too, may bring the frame's real margins; the place stays
// where the user left it.
void MainWindow::fit_outer_size() {
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull()) {
        frame = kClassicFrame;
    }
    setFixedSize(kOuterSize.shrunkBy(frame));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse) {
        if (tool_) {
            tool_->on_list_view_right_click();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Calls are handed over under a lock of ours rather than through a blocking connection: with
// it, every write of the caller visibly happens before its call runs, also to a race checker
// that cannot see into Qt.
void MainWindow::run_on_window_thread(const std::function<void()>& call) {
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    static std::mutex handover;
    static std::condition_variable ran;
    bool done = false;
    std::unique_lock lock(handover);
    QMetaObject::invokeMethod(
        this,
        [&done, &call] {
            std::unique_lock taken(handover);
            taken.unlock();
            call();
            taken.lock();
            done = true;
            ran.notify_all();
        },
        Qt::QueuedConnection);
    ran.wait(lock, [&] { return done; });
}

void MainWindow::post_to_window_thread(std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void MainWindow::do_unit_set_focus(Unit unit) {
    this->unit(unit)->setFocus(Qt::OtherFocusReason);
}

bool MainWindow::do_unit_disabled(Unit unit) {
    return !this->unit(unit)->isEnabled();
}

void MainWindow::do_set_unit_disabled(Unit unit, bool disabled) {
    this->unit(unit)->setEnabled(!disabled);
}

// The caret goes to the end, then the text replaces the empty selection there, and the view
// follows it.
void MainWindow::do_edit_append_text(Unit edit, const std::string& text) {
    QString added = from_gbk(text);
    if (auto* line = qobject_cast<QLineEdit*>(unit(edit))) {
        line->end(false);
        line->insert(added);
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(unit(edit))) {
        added.replace("\r\n", "\n");
        box->moveCursor(QTextCursor::End);
        box->insertPlainText(added);
        box->ensureCursorVisible();
    }
}

std::string MainWindow::do_edit_content(Unit edit) {
    if (auto* line = qobject_cast<QLineEdit*>(unit(edit))) {
        return to_gbk(line->text());
    }
    if (auto* box = qobject_cast<QPlainTextEdit*>(unit(edit))) {
        return to_gbk(box->toPlainText().replace(u'\n', "\r\n"));
    }
    return {};
}

int32_t MainWindow::do_edit_selection_length(Unit edit) {
    return static_cast<int32_t>(to_gbk(selected_text(unit(edit))).size());
}

void MainWindow::do_set_edit_selection_length(Unit edit, int32_t length) {
    if (auto* line = qobject_cast<QLineEdit*>(unit(edit))) {
        if (length < 0) {
            line->selectAll();
            return;
        }
        const int start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        line->setSelection(start, units_in_gbk_bytes(line->text().mid(start), length));
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(unit(edit))) {
        if (length < 0) {
            box->selectAll();
            return;
        }
        QTextCursor cursor = box->textCursor();
        const int start = cursor.selectionStart();
        cursor.setPosition(start);
        cursor.setPosition(start + units_in_gbk_bytes(box->toPlainText().mid(start), length),
                           QTextCursor::KeepAnchor);
        box->setTextCursor(cursor);
    }
}

int32_t MainWindow::do_combo_current_selection(Unit combo) {
    auto* box = qobject_cast<QComboBox*>(unit(combo));
    return box ? box->currentIndex() : -1;
}

// Painting the list costs far more than a row does: while rows arrive, the list is painted once a
// pause instead of after every change.
void MainWindow::pace_list_painting() {
    if (list_->updatesEnabled()) {
        list_->setUpdatesEnabled(false);
        list_paint_pause_->start();
    }
}

void MainWindow::do_list_clear(Unit) {
    pace_list_painting();
    list_model_->clear();
}

void MainWindow::do_list_append_rows(Unit, std::vector<app::VideoRow> rows) {
    pace_list_painting();
    list_model_->append_rows(rows);
    // The view would lay the new rows out only on its next turn, and scroll short of them.
    list_->doItemsLayout();
    list_->scrollTo(list_model_->index(list_model_->row_count() - 1, 0));
}

std::string MainWindow::do_list_get_cell(Unit, int32_t row, int32_t column) {
    return list_model_->cell(row, column);
}

int32_t MainWindow::do_list_row_count(Unit) {
    return list_model_->row_count();
}

int32_t MainWindow::do_list_selected_row(Unit) {
    const QModelIndexList selected = list_->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        return -1;
    }
    int first = selected.constFirst().row();
    for (const QModelIndex& index : selected) {
        first = std::min(first, index.row());
    }
    return first;
}

void MainWindow::do_show_popup_menu() {
    export_menu_->exec(QCursor::pos() + QPoint(3, 3));
}

bool MainWindow::do_clipboard_set_text(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        return false;
    }
    clipboard->setText(from_gbk(text));
    return true;
}

bool MainWindow::do_common_dialog_show(app::CommonDialog& dialog) {
    const bool save = dialog.dialog_type == 1;
    QFileDialog box(this);
    box.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    box.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    box.setNameFilters(name_filters(from_gbk(dialog.dialog_filter)));
    box.setDirectory(from_path(dialog.dialog_initial_directory));
    box.selectFile(from_gbk(dialog.dialog_file_name));
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) {
        return false;
    }
    dialog.dialog_chosen_path = to_path(box.selectedFiles().constFirst());
    return true;
}

std::filesystem::path MainWindow::do_program_directory() {
    return to_path(QCoreApplication::applicationDirPath());
}

}  // namespace vantoq::gui
