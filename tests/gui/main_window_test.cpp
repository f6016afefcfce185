// moc cannot read the units' names, so it is kept away from the app's headers.
#ifndef Q_MOC_RUN
#include "gui/main_window.h"
#endif

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <semaphore>
#include <thread>

#ifndef Q_MOC_RUN
#include "app/query_tool.h"
#include "util/datetime.h"
#include "util/encoding.h"
#include "util/gbk_literal.h"
#endif

using namespace vantoq;
using namespace vantoq::util::literals;
using app::Unit;

namespace {

// The hour is past noon on purpose: 15:07:09 reads the same moment as 03:07:09 on a 12-hour clock,
// so a stamp shows which format was used. The exact strings expected in the log depend on these
// fields.
double fixed_afternoon() {
    return util::datetime_from_fields(2024, 5, 6, 15, 7, 9);
}

// Decodes a UTF-8 literal for Qt. Widget names and expected texts go through here, while text
// handed to the window or tool as std::string is written with the _gbk literal where it holds
// Chinese.
QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// Runs `act` once the next modal dialog or pop-up is up, from inside its event loop.
void when_up(std::function<QWidget*()> find, std::function<void(QWidget*)> act) {
    // Without a parent, the timer frees itself once it has found its widget. Until then it looks
    // again every 5 ms, from whichever event loop is running, which is how it gets to act inside a
    // modal dialog.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, find, act] {
        if (QWidget* up = find()) {
            // The timer is stopped before `act` runs, because `act` may open another dialog with
            // its own event loop, where a live timer would fire again and run `act` twice.
            // Deletion is deferred since the lambda being executed, with its captures, belongs to
            // this timer's connection.
            poll->deleteLater();
            poll->stop();
            act(up);
        }
    });
    poll->start(5);
}

void when_dialog_up(std::function<void(QWidget*)> act) {
    when_up([] { return QApplication::activeModalWidget(); }, std::move(act));
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // The clock and its format are set before the window and tool exist, because the start-up
        // log line is already stamped and the units test expects 【15:07:09】 in it.
        util::set_now_source_for_testing(fixed_afternoon);
        util::set_24h_clock_for_testing(1);
        chain_body = [](app::QueryTool& tool) { tool.restore_step(); };
        window = std::make_unique<gui::MainWindow>();
        // The lambda looks up `chain_body` when the chain runs, not when the tool is built, so a
        // test may replace the body after init. The count rises only after the body has returned
        // and so no longer uses the test's locals.
        tool = std::make_unique<app::QueryTool>(*window, [this](app::QueryTool& t) {
            chain_body(t);
            ++chains_returned;
        });
        window->attach(*tool);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        tool->on_main_window_created();
    }
    void cleanup() {
        // The tool was built on a reference to the window, so it goes first.
        tool.reset();
        window.reset();
        util::set_now_source_for_testing(nullptr);
        util::set_24h_clock_for_testing(std::nullopt);
        // Qt Test uses one object for all the test functions, so a count left over from one test
        // would satisfy the next one's wait too early.
        chains_returned = 0;
    }

    void window_frame() {
        QCOMPARE(window->windowTitle(), utf8("Vantoq[作品/喜欢/话题/音乐]"));
        // The frame size includes the title bar and borders, unlike the size of the client area.
        // Equal minimum and maximum sizes then mean that the user cannot resize the window.
        QCOMPARE(window->frameGeometry().size(), QSize(704, 461));
        QCOMPARE(window->minimumSize(), window->maximumSize());
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    }

    // Centred when made; once the user has moved it, a restore from the taskbar leaves it there.
    void window_place() {
        const QRect area = window->screen()->availableGeometry();
        // One pixel of slack on each axis allows for integer rounding when the window and the
        // screen area differ in parity.
        const QPoint off_centre = window->frameGeometry().center() - area.center();
        QVERIFY2(std::abs(off_centre.x()) <= 1 && std::abs(off_centre.y()) <= 1,
                 qPrintable(QString("%1,%2").arg(off_centre.x()).arg(off_centre.y())));
        // The offset takes the window well off centre, so a restore that centred it again would
        // fail the position check below.
        const QPoint placed = window->pos() + QPoint(40, 30);
        window->move(placed);
        window->setWindowState(Qt::WindowMinimized);
        window->setWindowState(Qt::WindowNoState);
        QCOMPARE(window->pos(), placed);
        QCOMPARE(window->frameGeometry().size(), QSize(704, 461));
    }

    void units_data() {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("text");
        // The tag of a row is the object name of the widget under test, and the geometry is
        // relative to the named container. An empty container stands for the window itself.
        const auto row = [](const char* unit, const char* container, QRect geometry, bool shown,
                            bool enabled, const char* text) {
            QTest::newRow(unit) << utf8(container) << geometry << shown << enabled << utf8(text);
        };
        row("分组框1", "", {3, 4, 365, 88}, true, true, "");
        row("标签1", "分组框1", {16, 20, 104, 24}, true, true, "ID/UID/链接：");
        row("编辑框_id_uid", "分组框1", {128, 20, 229, 24}, true, true, "douyin");
        row("标签2", "分组框1", {17, 56, 68, 20}, true, true, "获取类型：");
        row("组合框_类型", "分组框1", {102, 56, 85, 20}, true, true, "作品");
        row("按钮1", "分组框1", {204, 49, 72, 32}, true, true, "查询");
        row("按钮2", "分组框1", {284, 49, 72, 32}, true, false, "停止");
        row("分组框4", "", {376, 4, 320, 88}, true, true, "运行日志：");
        row("编辑框1", "分组框4", {3, 19, 309, 64}, true, true, "【15:07:09】启动成功\n");
        row("分组框2", "", {2, 96, 694, 336}, true, true, "查询结果");
        row("超级列表框1", "分组框2", {8, 16, 678, 312}, true, true, "");
        // This box starts at x = 1005, beyond the 704-pixel window, and is hidden as well. Its
        // labels are expected as not shown because their parent is hidden.
        row("分组框3", "", {1005, 52, 155, 88}, false, true, "用户信息");
        row("标签_uid", "分组框3", {4, 20, 96, 24}, false, true, "UID");
        row("标签_昵称", "分组框3", {4, 57, 144, 24}, false, true, "昵称");
        row("标签_性别", "分组框3", {107, 20, 32, 24}, false, true, "性别");
    }
    void units() {
        QFETCH(QString, container);
        QFETCH(QRect, geometry);
        QFETCH(bool, shown);
        QFETCH(bool, enabled);
        QFETCH(QString, text);
        auto* unit = window->findChild<QWidget*>(utf8(QTest::currentDataTag()));
        QVERIFY(unit);
        QWidget* parent = unit->parentWidget();
        QCOMPARE(parent == window.get() ? QString() : parent->objectName(), container);
        QCOMPARE(unit->geometry(), geometry);
        // isVisibleTo takes hidden parents below the window into account, which is what makes the
        // labels inside 分组框3 count as not shown.
        QCOMPARE(unit->isVisibleTo(window.get()), shown);
        QCOMPARE(unit->isEnabled(), enabled);
        // Stays empty for a widget type not handled below, such as the table, whose data row
        // therefore expects an empty text.
        QString shown_text;
        if (auto* label = qobject_cast<QLabel*>(unit)) {
            shown_text = label->text();
        } else if (auto* line = qobject_cast<QLineEdit*>(unit)) {
            shown_text = line->text();
        } else if (auto* combo = qobject_cast<QComboBox*>(unit)) {
            shown_text = combo->currentText();
        } else if (auto* button = qobject_cast<QPushButton*>(unit)) {
            shown_text = button->text();
            QCOMPARE(button->font().pixelSize(), 24);
            QVERIFY(button->font().bold());
        } else if (auto* box = qobject_cast<QGroupBox*>(unit)) {
            shown_text = box->title();
        } else if (auto* log = qobject_cast<QPlainTextEdit*>(unit)) {
            shown_text = log->toPlainText();
            QCOMPARE(log->lineWrapMode(), QPlainTextEdit::NoWrap);
            QVERIFY(!log->isReadOnly());
        }
        QCOMPARE(shown_text, text);
    }

    void combo_items() {
        auto* combo = window->findChild<QComboBox*>(utf8("组合框_类型"));
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(0), utf8("作品"));
        QCOMPARE(combo->itemText(1), utf8("喜欢"));
        QVERIFY(!combo->isEditable());
    }

    void list_columns() {
        auto* list = window->findChild<QTableView*>(utf8("超级列表框1"));
        const struct {
            const char* header;
            int width;
            Qt::Alignment alignment;
        } columns[] = {{"序号", 50, Qt::AlignLeft},
                       {"作品ID", 140, Qt::AlignHCenter},
                       {"描述信息", 180, Qt::AlignLeft},
                       {"动图地址", 150, Qt::AlignLeft},
                       {"视频地址", 150, Qt::AlignLeft}};
        QAbstractItemModel* model = list->model();
        QCOMPARE(model->columnCount(), 5);
        // The per-cell checks need a real row: with an empty model, index(0, c) is invalid and
        // yields neither alignment nor flags.
        add_row("");
        for (int c = 0; c < 5; ++c) {
            QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), utf8(columns[c].header));
            QCOMPARE(list->horizontalHeader()->sectionSize(c), columns[c].width);
            const auto alignment =
                model->index(0, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
            // The mask drops the vertical part of the alignment, so only left or centre is
            // compared.
            QCOMPARE(alignment & Qt::AlignHorizontal_Mask, columns[c].alignment);
            QVERIFY(!(model->flags(model->index(0, c)) & Qt::ItemIsEditable));
        }
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(list->showGrid());
        QVERIFY(!list->isSortingEnabled());
    }

    // Each field in its column, empty cells at either end and in between, GBK ones among them;
    // a cell outside the list is empty.
    void cells_read_back_as_written() {
        const app::VideoRow rows[] = {
            {.item_id = "id", .description = "描述"_gbk},
            {.row_number = "1000",
             .description = "d",
             .cover_address = "cover",
             .play_address = "play"},
            {},
        };
        // Columns follow the order row number, item ID, description, cover address, play address.
        // A field left out of a VideoRow above must read back as an empty string and not shift its
        // neighbours.
        const std::string expected[][5] = {
            {"", "id", "描述"_gbk, "", ""},
            {"1000", "", "d", "cover", "play"},
            {"", "", "", "", ""},
        };
        for (const app::VideoRow& row : rows) {
            window->list_append_row(Unit::超级列表框1, row);
        }
        QCOMPARE(window->list_row_count(Unit::超级列表框1), 3);
        for (int32_t row = 0; row < 3; ++row) {
            for (int32_t column = 0; column < 5; ++column) {
                QCOMPARE(window->list_get_cell(Unit::超级列表框1, row, column),
                         expected[row][column]);
            }
        }
        // Steps just outside the 3 by 5 list on every side: column 5, column -1, row 3 and row -1.
        // The first pair is spelled out so that the type of the others can be deduced.
        for (const auto& [row, column] : {std::pair(0, 5), {0, -1}, {3, 0}, {-1, 0}}) {
            QCOMPARE(window->list_get_cell(Unit::超级列表框1, row, column), std::string());
        }
    }

    // A selection length counts GBK bytes: "€" and an emoji convert to one byte each, a Chinese
    // character to two, and only whole characters are selected.
    void selection_length_in_gbk_bytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("selected");
        QTest::newRow("euro") << utf8("€x") << 1 << utf8("€");
        QTest::newRow("emoji") << utf8("😀x") << 1 << utf8("😀");
        QTest::newRow("half a Chinese character") << utf8("中x") << 1 << QString();
        // 1 byte for "a", 1 for "€", 1 for the emoji and 2 for "中" make 5, so the selection ends
        // just before "b".
        QTest::newRow("mixed") << utf8("a€😀中b") << 5 << utf8("a€😀中");
        QTest::newRow("past the end") << utf8("a中") << 9 << utf8("a中");
    }
    void selection_length_in_gbk_bytes() {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QFETCH(QString, selected);
        auto* line = window->findChild<QLineEdit*>(utf8("编辑框_id_uid"));
        line->setText(text);
        // The selection is made from the cursor, and setText leaves the cursor at the end, where
        // nothing would be left to select.
        line->setCursorPosition(0);
        window->set_edit_selection_length(Unit::编辑框_id_uid, bytes);
        QCOMPARE(line->selectedText(), selected);
        // The length read back is that of the text really selected, not the number asked for: half
        // a Chinese character gives 0 instead of 1, and "a中" gives 3 instead of 9.
        QCOMPARE(window->edit_selection_length(Unit::编辑框_id_uid),
                 int32_t(util::utf8_to_gbk(selected.toStdString()).size()));
        auto* box = window->findChild<QPlainTextEdit*>(utf8("编辑框1"));
        box->setPlainText(text);
        box->moveCursor(QTextCursor::Start);
        window->set_edit_selection_length(Unit::编辑框1, bytes);
        QCOMPARE(box->textCursor().selectedText(), selected);
    }

    void start_up_state() {
        auto* input = window->findChild<QLineEdit*>(utf8("编辑框_id_uid"));
        QCOMPARE(QApplication::focusWidget(), input);
        QCOMPARE(input->selectedText(), utf8("douyin"));
        QVERIFY(!window->findChild<QPushButton*>(utf8("按钮2"))->isEnabled());
    }

    void twelve_hour_stamp() {
        // The format is switched after the start-up line was written, so this also shows that it
        // is looked up when a line is stamped. 15:07:09 becomes 03:07:09, with no morning or
        // afternoon mark.
        util::set_24h_clock_for_testing(0);
        tool->append_log_line("开始查询"_gbk);
        QVERIFY(log_text().endsWith(utf8("【03:07:09】开始查询\n")));
    }

    // The chain adds a row, then waits in a "request"; after "停止" nothing it does shows.
    void query_then_stop_mid_request() {
        // An old row is there so that the empty list seen after the click proves that a new query
        // clears earlier results.
        add_row("old");
        // `started` tells that the chain is running, `in_request` that it has written its first
        // row and line, and `answered` lets it go on after the stop.
        std::binary_semaphore started{0}, in_request{0}, answered{0};
        std::atomic<bool> stop_seen = false;
        chain_body = [&](app::QueryTool& t) {
            started.release();
            t.window().list_append_row(Unit::超级列表框1, {"1", "", "", "", "play1"});
            t.append_log_line("开始查询"_gbk);
            in_request.release();
            answered.acquire();
            stop_seen = app::chain_stop_requested();
            t.window().list_append_row(Unit::超级列表框1, {"2", "", "", "", "play2"});
            t.append_log_line("获取完成"_gbk);
            t.restore_step();
        };
        QTest::mouseClick(button("按钮1"), Qt::LeftButton);
        started.acquire();
        // Counts through the model, because list_row_count would land a waiting row. The chain may
        // have posted its row by now, but this thread has handled no events since `started` was
        // released, so only the clearing shows.
        QCOMPARE(list_model()->rowCount(), 0);
        QVERIFY(!button("按钮1")->isEnabled());
        QVERIFY(button("按钮2")->isEnabled());

        // Waits while handling events, unlike a plain acquire, so that the chain's row and line
        // can reach the widgets in the meantime.
        QVERIFY(QTest::qWaitFor([&] { return in_request.try_acquire(); }));
        QTRY_VERIFY(log_text().endsWith(utf8("开始查询\n")));
        QTest::mouseClick(button("按钮2"), Qt::LeftButton);
        // Taken right after the stop and compared again once the chain has ended, so that a single
        // late character in the log would be noticed.
        const QString log_at_stop = log_text();
        QVERIFY(log_at_stop.endsWith(utf8("【15:07:09】已停止\n")));
        QVERIFY(button("按钮1")->isEnabled());
        QVERIFY(!button("按钮2")->isEnabled());

        answered.release();
        // The chain still uses the semaphores and `stop_seen` on this stack until it returns.
        // Handling the remaining events afterwards gives a late row or line the chance to show up
        // before the checks.
        QTRY_COMPARE(chains_returned.load(), 1);
        QCoreApplication::processEvents();
        QVERIFY(stop_seen);
        QCOMPARE(log_text(), log_at_stop);
        QCOMPARE(list_model()->rowCount(), 1);
        QCOMPARE(window->list_get_cell(Unit::超级列表框1, 0, 4), std::string("play1"));
        QVERIFY(button("按钮1")->isEnabled());
        QVERIFY(!button("按钮2")->isEnabled());
    }

    // While the window's thread is busy the chain posts its row and goes on; "停止" then comes
    // before the window gets to it, and the row never shows.
    void stop_drops_a_row_not_yet_landed() {
        std::binary_semaphore posted{0};
        chain_body = [&](app::QueryTool& t) {
            t.window().list_append_row(Unit::超级列表框1, {"1", "", "", "", "play1"});
            posted.release();
        };
        // The handlers are called directly, and the wait below blocks without handling events, so
        // the posted row is still pending when the stop comes. The ten-second limit turns a chain
        // that waits for the window into a failure instead of a hang.
        tool->on_query_clicked();
        QVERIFY(posted.try_acquire_for(std::chrono::seconds(10)));
        tool->on_stop_clicked();
        QTRY_COMPARE(chains_returned.load(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(list_model()->rowCount(), 0);
        QVERIFY(log_text().endsWith(utf8("已停止\n")));
    }

    void popup_menu_data() {
        QTest::addColumn<bool>("on_row");
        QTest::newRow("on a row") << true;
        QTest::newRow("on empty space") << false;
    }
    void popup_menu() {
        QFETCH(bool, on_row);
        add_row("play0");
        QTableView* list = this->list();
        // Either the middle of a cell in the only row, or a point 10 pixels above the bottom of
        // the viewport, well below that row.
        const QPoint at = on_row ? list->visualRect(list_model()->index(0, 2)).center()
                                 : QPoint(20, list->viewport()->height() - 10);
        const QPoint global = list->viewport()->mapToGlobal(at);
        // The menu is expected 3 pixels right of and below the real pointer, so the pointer must
        // be at the clicked place too, not only the coordinates in the events.
        QCursor::setPos(global);
        QWidget* popped = nullptr;
        QPoint popped_at;
        // Must be set up before the event is sent, since the pop-up runs its own event loop.
        // Closing the menu from inside that loop lets the test continue.
        when_up([] { return QApplication::activePopupWidget(); },
                [&](QWidget* popup) {
                    popped = popup;
                    popped_at = popup->pos();
                    popup->close();
                });
        QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent menu_event(QContextMenuEvent::Mouse, at, global);
        QApplication::sendEvent(list->viewport(), &menu_event);
        QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);

        QCOMPARE(popped, window->export_menu());
        QCOMPARE(popped_at, QCursor::pos() + QPoint(3, 3));
        QStringList items;
        for (QAction* action : window->export_menu()->actions()) {
            items << action->text();
        }
        QCOMPARE(items,
                 QStringList({utf8("导出全部视频"), utf8("复制视频地址"), utf8("复制动图地址")}));
        // A right click on the row has to leave it selected, because the copy items work on the
        // selection. On empty space there is no selection, reported as -1.
        QCOMPARE(window->list_selected_row(Unit::超级列表框1), on_row ? 0 : -1);
    }

    void copy_items_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("select");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("message");
        QTest::newRow("video address") << 1 << true << "play0" << utf8("复制视频地址成功");
        // The logged line says 图片 although the menu item reads 动图, so the two texts must not be
        // derived from one another.
        QTest::newRow("cover address") << 2 << true << "cover0" << utf8("复制图片地址成功");
        // Copying with nothing selected empties the clipboard and still logs success.
        QTest::newRow("no selection") << 1 << false << "" << utf8("复制视频地址成功");
    }
    void copy_items() {
        QFETCH(int, item);
        QFETCH(bool, select);
        QFETCH(QString, clipboard);
        QFETCH(QString, message);
        // A known earlier content makes a copy that leaves the clipboard alone differ from one
        // that writes an empty string.
        QApplication::clipboard()->setText("before");
        add_row("play0", "cover0");
        if (select) {
            list()->selectRow(0);
        }
        window->export_menu()->actions()[item]->trigger();
        QCOMPARE(QApplication::clipboard()->text(), clipboard);
        QVERIFY(log_text().endsWith(message + "\n"));
    }

    // The selected row is highlighted on screen only while the list has the focus, and looks like
    // any other row meanwhile; the selection itself stays, so a copy still takes that row.
    void selection_shows_only_with_focus() {
        add_row("play0");
        add_row("play1");
        auto* input = window->findChild<QLineEdit*>(utf8("编辑框_id_uid"));
        QVERIFY(input->hasFocus());
        const QImage unselected = row_rendered(1);
        QTRY_COMPARE(row_on_screen(1), unselected);

        list()->selectRow(1);
        list()->setFocus(Qt::MouseFocusReason);
        QVERIFY(list()->hasFocus());
        QTRY_VERIFY(highlighted_pixels(row_on_screen(1)) > 0);
        const int focused = highlighted_pixels(row_on_screen(1));

        input->setFocus(Qt::MouseFocusReason);
        QVERIFY(input->hasFocus());
        QTRY_COMPARE(row_on_screen(1), unselected);
        QCOMPARE(highlighted_pixels(row_on_screen(1)), 0);
        QCOMPARE(window->list_selected_row(Unit::超级列表框1), 1);
        window->export_menu()->actions()[1]->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QString("play1"));

        list()->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(highlighted_pixels(row_on_screen(1)), focused);
    }

    void export_through_the_dialog_data() {
        QTest::addColumn<QString>("input");
        // The proposed file name is the input plus ".txt", so an empty input gives just ".txt". A
        // link gives the fixed name 导出.txt instead. The folder is made below the temporary
        // directory, "." being that directory itself.
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("folder");
        QTest::newRow("account ID") << "douyin"
                                    << "douyin.txt"
                                    << ".";
        QTest::newRow("share link") << "https://v.example/x/" << utf8("导出.txt") << ".";
        QTest::newRow("empty input") << ""
                                     << ".txt"
                                     << ".";
        // Names that GBK cannot hold reach the file system unchanged.
        QTest::newRow("folder beyond GBK") << "douyin"
                                           << "douyin.txt" << utf8("내보내기 📁");
    }
    void export_through_the_dialog() {
        QFETCH(QString, input);
        QFETCH(QString, proposed);
        QFETCH(QString, folder);
        window->findChild<QLineEdit*>(utf8("编辑框_id_uid"))->setText(input);
        add_row("play0");
        add_row("play1");
        QTemporaryDir directory;
        QVERIFY(QDir(directory.path()).mkpath(folder));
        const QString typed = directory.filePath(folder + "/typed");  // no extension added
        QString seen_directory, seen_name;
        QStringList seen_filters;
        // Registered before the action is triggered, because the trigger does not return while the
        // dialog is open. The values seen are kept in locals and compared once the dialog is gone.
        when_dialog_up([&](QWidget* up) {
            auto* dialog = qobject_cast<QFileDialog*>(up);
            QVERIFY(dialog);
            seen_directory = dialog->directory().absolutePath();
            // This is the object name of the name field in Qt's own file dialog; a native system
            // dialog would have no such child.
            seen_name = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            seen_filters = dialog->nameFilters();
            QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
            QVERIFY(dialog->defaultSuffix().isEmpty());
            dialog->selectFile(typed);
            // accept is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs, with its checks of the chosen name.
            static_cast<QDialog*>(dialog)->accept();
        });
        window->export_menu()->actions()[0]->trigger();
        QTRY_VERIFY(log_text().endsWith(utf8("导出完成\n")));
        QCOMPARE(seen_directory, QCoreApplication::applicationDirPath());
        QCOMPARE(seen_name, proposed);
        QCOMPARE(seen_filters, QStringList("TXT (*.txt)"));
        // One play address per row, each ended by CR LF. Reading the exact typed path also proves
        // that no extension was added, since a missing file would read as empty.
        QCOMPARE(file_bytes(typed), QByteArray("play0\r\nplay1\r\n"));
    }

    void export_asks_before_choosing_an_existing_file() {
        add_row("play0");
        QTemporaryDir directory;
        const QString existing = directory.filePath("old.txt");
        {
            QFile file(existing);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old\r\n");
        }
        bool asked = false;
        when_dialog_up([&](QWidget* up) {
            auto* dialog = qobject_cast<QFileDialog*>(up);
            dialog->selectFile(existing);
            // The second watch starts before accept, which raises the question and waits inside
            // for the answer. The file dialog is itself modal and already up, so the search has to
            // pass over it and wait for a different widget.
            when_up(
                [dialog] {
                    QWidget* modal = QApplication::activeModalWidget();
                    return modal != dialog ? modal : nullptr;
                },
                [&](QWidget* question) {
                    auto* box = qobject_cast<QMessageBox*>(question);
                    asked = box != nullptr;
                    if (box) {
                        box->button(QMessageBox::Yes)->click();
                    }
                });
            static_cast<QDialog*>(dialog)->accept();
        });
        window->export_menu()->actions()[0]->trigger();
        QTRY_VERIFY(log_text().endsWith(utf8("导出完成\n")));
        QVERIFY(asked);
        // The old line is still there with the new one after it: answering Yes appends to the file
        // and does not replace it.
        QCOMPARE(file_bytes(existing), QByteArray("old\r\nplay0\r\n"));
    }

    // A worker posts its rows without waiting for the window, which is busy meanwhile; they land
    // whole and in order, scrolled into view, before the worker's next line.
    void rows_land_in_order_before_the_next_line() {
        constexpr int kRows = 500;
        std::binary_semaphore posted{0};
        int rows_when_logged = -1;
        // The log changes on the window's thread, so this records how many rows the list held at
        // the moment the worker's line arrived.
        QObject::connect(window->findChild<QPlainTextEdit*>(utf8("编辑框1")),
                         &QPlainTextEdit::textChanged, window.get(),
                         [&] { rows_when_logged = list_model()->rowCount(); });
        std::thread worker([&] {
            for (int i = 1; i <= kRows; ++i) {
                const std::string n = std::to_string(i);
                window->list_append_row(Unit::超级列表框1,
                                        {n, "id" + n, "desc" + n, "cover" + n, "play" + n});
            }
            // Released after the last row but before the line, so the window's thread learns that
            // all rows were posted while it handled no events itself.
            posted.release();
            tool->append_log_line("获取完成"_gbk);
        });
        // The result is kept and checked after the join: a failing check returns from the test at
        // once, and destroying a thread that is still joinable ends the program.
        const bool posted_without_the_window = posted.try_acquire_for(std::chrono::seconds(10));
        const int rows_while_busy = list_model()->rowCount();
        QTRY_VERIFY(log_text().endsWith(utf8("获取完成\n")));
        worker.join();
        QVERIFY(posted_without_the_window);
        QCOMPARE(rows_while_busy, 0);
        QCOMPARE(rows_when_logged, kRows);
        QCOMPARE(list_model()->rowCount(), kRows);
        for (int row = 0; row < kRows; ++row) {
            const std::string n = std::to_string(row + 1);
            QCOMPARE(window->list_get_cell(Unit::超级列表框1, row, 0), n);
            QCOMPARE(window->list_get_cell(Unit::超级列表框1, row, 2), "desc" + n);
            QCOMPARE(window->list_get_cell(Unit::超级列表框1, row, 4), "play" + n);
        }
        // 500 rows are far more than the viewport can hold, so seeing the last row and not the
        // first means that the list has scrolled to the end.
        const QRect shown = list()->viewport()->rect();
        QVERIFY(shown.intersects(list()->visualRect(list_model()->index(kRows - 1, 0))));
        QVERIFY(!shown.intersects(list()->visualRect(list_model()->index(0, 0))));
    }

    // Workers write rows and lines from threads of their own while the window keeps running;
    // each worker's rows keep their order.
    void port_calls_from_many_threads() {
        constexpr int kThreads = 4;
        constexpr int kRows = 200;
        std::atomic<int> done = 0;
        std::vector<std::thread> workers;
        for (int w = 0; w < kThreads; ++w) {
            // The worker number is captured by value, because the loop changes `w` while the
            // threads are running.
            workers.emplace_back([&, w] {
                for (int i = 0; i < kRows; ++i) {
                    window->list_append_row(Unit::超级列表框1,
                                            {std::to_string(w), std::to_string(i), "", "", ""});
                    tool->append_log_line(std::to_string(w));
                }
                ++done;
            });
        }
        // Waits while handling events, so the window can take in rows and lines while the workers
        // write. The joins come after that, when the threads have nothing left to do but end.
        QTRY_COMPARE_WITH_TIMEOUT(done.load(), kThreads, 60000);
        for (std::thread& worker : workers) {
            worker.join();
        }
        QCOMPARE(list_model()->rowCount(), kThreads * kRows);
        std::vector<int> per_worker(kThreads, 0);
        for (int row = 0; row < kThreads * kRows; ++row) {
            const int w = std::stoi(window->list_get_cell(Unit::超级列表框1, row, 0));
            // The second cell holds the worker's own counter, which must match the number of its
            // rows seen so far. Rows of different workers may mix: 0/0, 1/0, 0/1 passes, while 0/1
            // before 0/0 fails.
            QCOMPARE(window->list_get_cell(Unit::超级列表框1, row, 1),
                     std::to_string(per_worker[w]++));
        }
        QCOMPARE(per_worker, std::vector<int>(kThreads, kRows));
        // The start-up line plus one line per row: 1 + 4 * 200 = 801.
        QCOMPARE(log_text().count('\n'), 1 + kThreads * kRows);
    }

private:
    QPushButton* button(const char* name) { return window->findChild<QPushButton*>(utf8(name)); }
    QTableView* list() { return window->findChild<QTableView*>(utf8("超级列表框1")); }
    QAbstractItemModel* list_model() { return list()->model(); }
    QString log_text() {
        return window->findChild<QPlainTextEdit*>(utf8("编辑框1"))->toPlainText();
    }
    // The call after the append lands the row, so that the list shows it.
    void add_row(const std::string& play, const std::string& cover = "") {
        window->list_append_row(Unit::超级列表框1, {.cover_address = cover, .play_address = play});
        window->list_row_count(Unit::超级列表框1);
    }
    QRect row_in_viewport(int row) {
        return QRect(0, list()->rowViewportPosition(row), list()->viewport()->width(),
                     list()->rowHeight(row));
    }
    // The row as the list paints it from where it stands now.
    QImage row_rendered(int row) {
        return list()
            ->viewport()
            ->grab(row_in_viewport(row))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // The row as it stands in the window's pixels.
    QImage row_on_screen(int row) {
        const QRect rect =
            row_in_viewport(row).translated(list()->viewport()->mapTo(window.get(), QPoint(0, 0)));
        return window->screen()
            ->grabWindow(window->winId(), rect.x(), rect.y(), rect.width(), rect.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // Pixels in the style's selection colours, of an active window or an inactive one.
    static int highlighted_pixels(const QImage& image) {
        const QPalette colours = QApplication::palette();
        const QRgb active = colours.color(QPalette::Active, QPalette::Highlight).rgb();
        const QRgb inactive = colours.color(QPalette::Inactive, QPalette::Highlight).rgb();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                count += pixel == active || pixel == inactive;
            }
        }
        return count;
    }
    static QByteArray file_bytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared before the tool, so that the tool is destroyed first here as well.
    std::unique_ptr<gui::MainWindow> window;
    std::unique_ptr<app::QueryTool> tool;
    // Called on the chain's thread, so a test must set it before it starts the query.
    std::function<void(app::QueryTool&)> chain_body;
    // Atomic because the chain's thread raises it while the test's thread polls it.
    std::atomic<int> chains_returned = 0;
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
