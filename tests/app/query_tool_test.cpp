/*
 * Drives a QueryTool against a FakeWindow and checks the calls, rows and log lines that reach the
 * window. In the query tests a TestChain takes the place of the real chain: its body runs on
 * another thread, and semaphores hold it at a chosen point while the test thread clicks query or
 * stop. Acquiring `returned` then makes sure that the body has finished before its results are
 * checked. The export tests write real files into a directory of their own and wait for the log
 * line that ends an export. The clock is fixed, so stamped lines can be compared as whole texts.
 */
#include "app/query_tool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <latch>
#include <semaphore>
#include <thread>

#include "app/log_line.h"
#include "export_through_dialog.h"
#include "fake_window.h"
#include "util/datetime.h"
#include "util/gbk_literal.h"
#include "web/transfer.h"

namespace vantoq::app {
namespace {

using namespace util::literals;
using ::testing::ElementsAre;
using testing::FakeWindow;
using ::testing::IsEmpty;

// An hour after noon makes the two clocks differ, 15 against 03, and the one-digit minute and
// second show the padding with zeros.
double fixed_afternoon() {
    return util::datetime_from_fields(2024, 5, 6, 15, 7, 9);
}

class ClockFixture : public ::testing::Test {
protected:
    void SetUp() override { util::set_now_source_for_testing(fixed_afternoon); }
    // Both overrides live outside the fixture, so if left set they would carry over into the tests
    // that run next in the same process.
    void TearDown() override {
        util::set_now_source_for_testing(nullptr);
        util::set_24h_clock_for_testing(std::nullopt);
    }
};

using LogLineTest = ClockFixture;

TEST_F(LogLineTest, StampsTheTimeOfDayOnTheLocalesClock) {
    const struct {
        int32_t uses_24h;
        const char* expected;
    } cases[] = {{1, "【15:07:09】启动成功\r\n"}, {0, "【03:07:09】启动成功\r\n"}};
    for (const auto& c : cases) {
        util::set_24h_clock_for_testing(c.uses_24h);
        // The log text is GBK while the literals of this file are UTF-8, so it is converted before
        // the comparison.
        EXPECT_EQ(util::gbk_to_utf8(LogLine::now("启动成功"_gbk).text()), c.expected);
    }
}

// A query chain that stands for a real one: it runs `body` on its thread and releases
// `returned` each time it has run.
struct TestChain {
    std::function<void(QueryTool&)> body;
    std::counting_semaphore<> returned{0};

    // The routine holds the chain's address and looks up `body` when it runs. A test can therefore
    // set `body` after the tool was built, but the chain must stay in place until its thread is
    // done with it.
    ThreadRoutine routine() {
        return [this](QueryTool& tool) {
            body(tool);
            returned.release();
        };
    }
};

class QueryToolTest : public ClockFixture {
protected:
    void add_rows(int count) {
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            window.add_row({n, "id" + n, "desc" + n, "cover" + n, "play" + n});
        }
    }
    // The state between queries: a new one can be started and there is none to stop. A running
    // query has the two buttons the other way round.
    bool idle() const {
        return !window.disabled(Unit::QueryButton) && window.disabled(Unit::StopButton);
    }

    // The order matters: the tool is built from the window and the chain's routine, and as the
    // last member it is destroyed before them.
    FakeWindow window;
    TestChain chain;
    QueryTool tool{window, chain.routine()};
};

TEST_F(QueryToolTest, StartUpFocusesAndSelectsTheInputAndLogsSuccess) {
    tool.on_main_window_created();
    EXPECT_EQ(window.focus(), Unit::编辑框_id_uid);
    EXPECT_EQ(window.edit_selection_length(Unit::编辑框_id_uid), 6);
    EXPECT_THAT(window.log_messages(), ElementsAre("启动成功"));
    EXPECT_TRUE(idle());
}

TEST_F(QueryToolTest, QueryClearsTheListAndSwapsTheButtonsBeforeTheChainRuns) {
    add_rows(2);
    std::vector<std::string> seen_by_chain;
    chain.body = [&](QueryTool& t) {
        // Copied on the chain's thread before it makes any call of its own, so it holds just what
        // the click did before the start.
        seen_by_chain = window.calls();
        t.restore_step();
    };
    tool.on_query_clicked();
    chain.returned.acquire();
    EXPECT_THAT(seen_by_chain, ElementsAre("list_clear()", "set_unit_disabled(按钮2,0)",
                                           "set_unit_disabled(按钮1,1)"));
    EXPECT_TRUE(window.rows().empty());
    EXPECT_TRUE(idle());
}

// The chain adds a row, then waits in a "request" until the test lets it go on: what it does
// after "停止" must not reach the window or the query globals.
TEST_F(QueryToolTest, StopEndsTheChainMidRequestAndNothingOfItFollows) {
    std::binary_semaphore in_request{0};
    std::binary_semaphore answered{0};
    std::atomic<bool> request_aborted = false;
    std::atomic<bool> successor_ran = false;
    chain.body = [&](QueryTool& t) {
        t.state().set_query_uid("111");
        t.window().list_append_row(Unit::超级列表框1, {"1", "", "", "", ""});
        t.append_log_line("开始查询"_gbk);
        in_request.release();
        answered.acquire();
        // The stop has to show in both places: the web layer's flag, which aborts transfers on
        // this thread, and the chain's own flag.
        request_aborted = web::cancelled_on_this_thread() && chain_stop_requested();
        t.state().set_query_uid("222");
        t.window().list_append_row(Unit::超级列表框1, {"2", "", "", "", ""});
        t.append_log_line("获取完成"_gbk);
        t.restore_step();
        t.window().set_unit_disabled(Unit::QueryButton, true);
        // A stopped chain is refused a successor, and the false result tells it so.
        EXPECT_FALSE(t.thread_start([&](QueryTool&) { successor_ran = true; }));
    };
    tool.on_query_clicked();
    in_request.acquire();
    tool.on_stop_clicked();
    // Taken once the stop click has returned, so it includes the click's own log line and button
    // changes. The chain is still held here, and an equal list at the end proves that none of its
    // later calls got through.
    const auto calls_at_stop = window.calls();
    answered.release();
    chain.returned.acquire();

    EXPECT_TRUE(request_aborted);
    EXPECT_FALSE(successor_ran);
    EXPECT_EQ(window.calls(), calls_at_stop);
    EXPECT_THAT(window.log_messages(), ElementsAre("开始查询", "已停止"));
    EXPECT_EQ(window.rows().size(), 1u);
    EXPECT_TRUE(idle());
    // The value from before the stop stays; the "222" written after it was dropped.
    EXPECT_EQ(tool.state().query_uid(), "111");
}

TEST_F(QueryToolTest, CallQueuedForTheWindowWhenStopComesIsDropped) {
    std::latch queued{1};
    chain.body = [&](QueryTool& t) {
        queued.count_down();
        t.append_log_line("获取完成"_gbk);
    };
    {
        // While this is held, the chain's log line can't get into the window and has to queue.
        auto busy = window.hold_window();
        tool.on_query_clicked();
        queued.wait();
        // The latch opens just before the chain makes its call. Without this wait the stop could
        // come before the call was queued, and the test would pass without having tried the case.
        ASSERT_TRUE(window.wait_until_calls_pending(1));
        tool.on_stop_clicked();
    }
    chain.returned.acquire();
    EXPECT_THAT(window.log_messages(), ElementsAre("已停止"));
}

// A stopped chain that reaches its thread start only after a new query has begun must neither
// start its successor nor take worker_thread_handle from the new query.
TEST_F(QueryToolTest, StoppedChainCannotTakeTheHandleOfTheNextQuery) {
    std::binary_semaphore first_waiting{0}, release_first{0}, second_waiting{0}, release_second{0};
    std::atomic<int> queries = 0;
    std::atomic<bool> second_saw_stop = false;
    std::atomic<bool> stale_successor_ran = false;
    TestChain second;
    second.body = [&](QueryTool& t) {
        second_waiting.release();
        release_second.acquire();
        second_saw_stop = chain_stop_requested();
        t.restore_step();
    };
    chain.body = [&](QueryTool& t) {
        // The tool has one routine for all its queries, so the counter tells them apart: the first
        // run sees 0 and goes on below, the next sees 1 and runs the second chain's body.
        if (queries++ > 0) {
            second.routine()(t);
            return;
        }
        first_waiting.release();
        release_first.acquire();
        t.thread_start([&](QueryTool&) { stale_successor_ran = true; });
    };
    tool.on_query_clicked();
    first_waiting.acquire();
    tool.on_stop_clicked();
    tool.on_query_clicked();
    second_waiting.acquire();
    // The stale chain tries its start and ends while the second query is still held. The stop
    // click that follows must then reach the second chain, which it could not do if the stale one
    // had taken the handle.
    release_first.release();
    chain.returned.acquire();
    tool.on_stop_clicked();
    release_second.release();
    second.returned.acquire();

    EXPECT_FALSE(stale_successor_ran);
    EXPECT_TRUE(second_saw_stop);
    // Both clicks found a query to stop; a click without one logs "正在停止" instead.
    EXPECT_THAT(window.log_messages(), ElementsAre("已停止", "已停止"));
}

TEST_F(QueryToolTest, SuccessorRunsInTheSameChainAndStopsWithIt) {
    std::binary_semaphore successor_waiting{0}, release_successor{0};
    std::atomic<bool> successor_saw_stop = false;
    TestChain successor;
    successor.body = [&](QueryTool&) {
        successor_waiting.release();
        release_successor.acquire();
        successor_saw_stop = chain_stop_requested() && web::cancelled_on_this_thread();
    };
    // The first body ends as soon as the successor is started, so the stop click has to reach a
    // thread that the query click did not start itself.
    chain.body = [&](QueryTool& t) { EXPECT_TRUE(t.thread_start(successor.routine())); };
    tool.on_query_clicked();
    successor_waiting.acquire();
    tool.on_stop_clicked();
    release_successor.release();
    successor.returned.acquire();
    EXPECT_TRUE(successor_saw_stop);
}

// The window is busy while the chain posts its rows: the chain goes on without waiting, and its
// next call, a log line, finds the rows landed before it.
TEST_F(QueryToolTest, PostedRowsLandInOrderBeforeTheChainsNextCall) {
    window.hold_posted_calls();
    chain.body = [&](QueryTool& t) {
        for (const char* n : {"1", "2", "3"}) {
            t.window().list_append_row(Unit::超级列表框1, {n, "id", "desc", "cover", "play"});
        }
        t.append_log_line("获取完成"_gbk);
        t.restore_step();
    };
    tool.on_query_clicked();
    // Acquired before the held calls are released: the chain must get to its end without the test
    // letting the rows through.
    chain.returned.acquire();
    window.release_posted_calls();
    const std::vector<std::string> calls = window.calls();
    // Leaves out the three calls of the query click (list cleared, two buttons set) and the two
    // button calls of restore_step at the end.
    EXPECT_THAT(std::vector(calls.begin() + 3, calls.end() - 2),
                ElementsAre("list_append_row(1,id,desc,cover,play)",
                            "list_append_row(2,id,desc,cover,play)",
                            "list_append_row(3,id,desc,cover,play)",
                            "edit_append_text(编辑框1,【15:07:09】获取完成\r\n)"));
    EXPECT_EQ(window.rows().size(), 3u);
}

TEST_F(QueryToolTest, AWorkerFarAheadOfABusyWindowWaitsForIt) {
    // Two and a half times the allowed lead, so the worker has to wait on the way. With a lead of
    // 100 it would post 250 rows, and at least 150 must have landed when it ends.
    constexpr int kRows = 5 * WindowPort::kMostRowsAhead / 2;
    window.hold_posted_calls();
    std::thread worker([&] {
        for (int i = 1; i <= kRows; ++i) {
            window.list_append_row(Unit::超级列表框1, {std::to_string(i), "", "", "", ""});
        }
    });
    worker.join();
    EXPECT_GE(window.rows().size(), kRows - WindowPort::kMostRowsAhead);
    window.release_posted_calls();
    const auto rows = window.rows();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows));
    // Waiting must neither lose a row nor change the order: index 0 holds row "1", index 1 row "2"
    // and so on.
    for (int i = 0; i < kRows; ++i) {
        EXPECT_EQ(rows[i].row_number, std::to_string(i + 1));
    }
}

// Rows posted before "停止" that have not landed yet never do, nor do rows posted after it.
TEST_F(QueryToolTest, StopDropsTheChainsRowsNotYetLanded) {
    std::binary_semaphore posted{0}, go_on{0};
    window.hold_posted_calls();
    chain.body = [&](QueryTool& t) {
        t.window().list_append_row(Unit::超级列表框1, {"1", "", "", "", "before"});
        posted.release();
        go_on.acquire();
        t.window().list_append_row(Unit::超级列表框1, {"2", "", "", "", "after"});
    };
    tool.on_query_clicked();
    posted.acquire();
    tool.on_stop_clicked();
    go_on.release();
    chain.returned.acquire();
    // Gives the held rows their chance to land; without this the empty list would prove nothing.
    window.release_posted_calls();
    EXPECT_THAT(window.rows(), IsEmpty());
    EXPECT_THAT(window.log_messages(), ElementsAre("已停止"));
}

TEST_F(QueryToolTest, StopWithoutAnyQueryLogsStoppingAndRestores) {
    tool.on_stop_clicked();
    EXPECT_THAT(window.log_messages(), ElementsAre("正在停止"));
    EXPECT_TRUE(idle());
}

TEST_F(QueryToolTest, LinesFromManyThreadsArriveWhole) {
    constexpr int kThreads = 8;
    constexpr int kLines = 100;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            for (int n = 0; n < kLines; ++n) {
                tool.append_log_line(std::to_string(i) + ":" + std::to_string(n));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // The number expected next from each thread. Lines of different threads may mix in any order,
    // but those of one thread must come as 0, 1, 2 and so on, so a torn, lost or doubled line
    // breaks the count.
    std::vector<int> next(kThreads, 0);
    for (const std::string& message : window.log_messages()) {
        const auto colon = message.find(':');
        ASSERT_NE(colon, std::string::npos) << message;
        const int thread = std::stoi(message.substr(0, colon));
        EXPECT_EQ(std::stoi(message.substr(colon + 1)), next[thread]++) << message;
    }
    EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
}

TEST_F(QueryToolTest, RightClickPopsUpTheMenu) {
    tool.on_list_view_right_click();
    EXPECT_THAT(window.calls(), ElementsAre("show_popup_menu()"));
}

TEST_F(QueryToolTest, CopiesPutTheSelectedRowsAddressOnTheClipboard) {
    // Rows count from 0 and -1 means that none is selected. In that case an empty text is copied
    // and success is still logged; a clipboard that refuses the text leaves the log empty.
    const struct {
        void (QueryTool::*copy)();
        int32_t selected_row;
        bool clipboard_works;
        const char* clipboard;
        std::vector<std::string> log;
    } cases[] = {
        {&QueryTool::on_copy_video_address, 1, true, "play1", {"复制视频地址成功"}},
        {&QueryTool::on_copy_cover_address, 1, true, "cover1", {"复制图片地址成功"}},
        {&QueryTool::on_copy_video_address, -1, true, "", {"复制视频地址成功"}},
        {&QueryTool::on_copy_cover_address, -1, true, "", {"复制图片地址成功"}},
        {&QueryTool::on_copy_video_address, 1, false, "", {}},
    };
    for (const auto& c : cases) {
        // A window and tool for each case, so no clipboard text or log line is carried over. The
        // routine is empty because no query is started.
        FakeWindow fresh;
        QueryTool copier(fresh, {});
        for (int i = 0; i < 2; ++i) {
            const std::string n = std::to_string(i);
            fresh.add_row({n, "id" + n, "desc" + n, "cover" + n, "play" + n});
        }
        fresh.select_row(c.selected_row);
        fresh.set_clipboard_works(c.clipboard_works);
        (copier.*c.copy)();
        EXPECT_EQ(fresh.clipboard(), c.clipboard);
        EXPECT_EQ(fresh.log_messages(), c.log);
    }
}

class ExportTest : public QueryToolTest {
protected:
    void SetUp() override {
        QueryToolTest::SetUp();
        // The process id and the test's name keep tests that run at the same time out of each
        // other's files.
        directory = std::filesystem::temp_directory_path() /
                    ("vantoq-export-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(directory);
        file = directory / "out.txt";
    }
    void TearDown() override {
        std::filesystem::remove_all(directory);
        QueryToolTest::TearDown();
    }
    std::vector<std::string> export_to(const std::filesystem::path& path) {
        return testing::export_through_dialog(tool, window, path);
    }
    std::string contents() const {
        // Read as binary, so that the CR LF line ends and the GBK bytes are compared as written.
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::filesystem::path directory;
    std::filesystem::path file;
};

TEST_F(ExportTest, DialogProposesANameFromTheInputInTheProgramsDirectory) {
    // A link does not become a file name and gets the fixed one instead. An empty input leaves
    // just the extension.
    const struct {
        std::string input;
        std::string proposed;
    } cases[] = {
        {"douyin", "douyin.txt"},
        {"https://v.example/abc/", "导出.txt"_gbk},
        {"", ".txt"},
        {"用户"_gbk, "用户.txt"_gbk},
    };
    for (const auto& c : cases) {
        window.set_edit_content(Unit::编辑框_id_uid, c.input);
        tool.on_export_all();
        const auto dialog = window.last_dialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->dialog_file_name, c.proposed);
        EXPECT_EQ(dialog->dialog_initial_directory, "/opt/vantoq");
        EXPECT_EQ(dialog->dialog_filter, "TXT|*.txt");
        EXPECT_EQ(dialog->dialog_type, 1);
    }
    EXPECT_THAT(window.log_messages(), IsEmpty());
}

TEST_F(ExportTest, AppendsOneGbkLinePerRowAfterWhatTheFileHeld) {
    add_rows(2);
    window.add_row({"3", "", "", "", "地址"_gbk});
    // The temporary stream closes the file at the end of this statement, so the text is on disk
    // before the export opens it.
    std::ofstream(file, std::ios::binary) << "old\r\n";
    EXPECT_THAT(export_to(file), ElementsAre("导出完成"));
    EXPECT_EQ(contents(), "old\r\nplay0\r\nplay1\r\n" + "地址"_gbk + "\r\n");
}

TEST_F(ExportTest, EmptyListCreatesNoFile) {
    // An export without rows still reports that it is done, but must not leave an empty file
    // behind.
    EXPECT_THAT(export_to(file), ElementsAre("导出完成"));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ExportTest, UnwritableLinesAreCountedInsteadOfReportingSuccess) {
    add_rows(3);
    // Two ways to fail: in a missing directory the file can't be opened, while /dev/full opens and
    // then refuses the data. Both must count all three rows.
    EXPECT_THAT(export_to(directory / "missing" / "out.txt"), ElementsAre("导出失败：3"));
    EXPECT_THAT(export_to("/dev/full"), ElementsAre("导出失败：3"));
}

TEST_F(ExportTest, RowsAddedAfterTheExportStartedAreLeftOut) {
    add_rows(2);
    const auto test_thread = std::this_thread::get_id();
    bool added = false;
    window.set_after_call([&] {
        // The thread check waits for a window call made by the export's own thread, which shows
        // that the export is under way. The flag limits this to one added row.
        if (std::this_thread::get_id() != test_thread && !added) {
            added = true;
            window.add_row({"9", "", "", "", "late"});
        }
    });
    EXPECT_THAT(export_to(file), ElementsAre("导出完成"));
    EXPECT_EQ(contents(), "play0\r\nplay1\r\n");
}

TEST_F(ExportTest, AFolderNamedBeyondGbkIsExportedInto) {
    add_rows(2);
    // GBK has neither Hangul nor emoji, so this export succeeds only if the chosen path is never
    // forced through a GBK text.
    const std::filesystem::path folder = directory / u8"내보내기 📁";
    std::filesystem::create_directories(folder);
    EXPECT_THAT(export_to(folder / "out.txt"), ElementsAre("导出完成"));
    std::ifstream in(folder / "out.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "play0\r\nplay1\r\n");
}

TEST_F(ExportTest, RowsPostedBeforeTheExportStartedAreExported) {
    std::binary_semaphore posted{0}, go_on{0};
    window.hold_posted_calls();
    chain.body = [&](QueryTool& t) {
        for (const char* play : {"play0", "play1"}) {
            t.window().list_append_row(Unit::超级列表框1, {"", "", "", "", play});
        }
        posted.release();
        go_on.acquire();
    };
    tool.on_query_clicked();
    posted.acquire();
    // The chain is still held at go_on and its rows have not landed, so the export itself has to
    // bring them in before it takes the row count.
    EXPECT_THAT(export_to(file), ElementsAre("导出完成"));
    go_on.release();
    chain.returned.acquire();
    EXPECT_EQ(contents(), "play0\r\nplay1\r\n");
}

TEST_F(ExportTest, CancelledDialogExportsNothing) {
    add_rows(1);
    // A false answer stands for a cancelled dialog. The log must stay empty, without even the line
    // that an export of no rows gives.
    window.set_dialog_answer([](CommonDialog&) { return false; });
    tool.on_export_all();
    EXPECT_THAT(window.log_messages(), IsEmpty());
}

TEST_F(ExportTest, TwoExportsIntoOneFileDoNotInterleave) {
    constexpr int kRows = 500;
    add_rows(kRows);
    window.set_dialog_answer([this](CommonDialog& dialog) {
        dialog.dialog_chosen_path = file;
        return true;
    });
    tool.on_export_all();
    tool.on_export_all();
    // The exports run on after the clicks return and log one line each when they end, so two lines
    // mean that the file is complete.
    ASSERT_TRUE(window.wait_until([&] { return window.log_messages().size() == 2; }));
    std::string one_export;
    for (int i = 0; i < kRows; ++i) {
        one_export += "play" + std::to_string(i) + "\r\n";
    }
    // The rows of one export must stand together; mixed lines would have the right number but the
    // wrong order.
    EXPECT_EQ(contents(), one_export + one_export);
}

// Rows added while the second export waits for the first belong to neither: each keeps the count
// of the moment it started.
TEST_F(ExportTest, AWaitingExportKeepsTheRowCountOfItsStart) {
    constexpr int kRows = 2000;
    add_rows(kRows);
    window.set_dialog_answer([this](CommonDialog& dialog) {
        dialog.dialog_chosen_path = file;
        return true;
    });
    {
        auto busy = window.hold_window();
        tool.on_export_all();
        // Makes sure that the first export is already waiting for the window, so the second click
        // and the added rows come while it is under way.
        ASSERT_TRUE(window.wait_until_calls_pending(1));
        tool.on_export_all();
        add_rows(100);
    }
    ASSERT_TRUE(window.wait_until([&] { return window.log_messages().size() == 2; }));
    std::string one_export;
    for (int i = 0; i < kRows; ++i) {
        one_export += "play" + std::to_string(i) + "\r\n";
    }
    const std::string written = contents();
    // Twice 2000 rows make 4000 lines; an export that took in the late rows would add 100 more.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2 * kRows);
    // Compared as a bool, so a failure does not print two texts of thousands of lines.
    EXPECT_TRUE(written == one_export + one_export);
}

}  // namespace
}  // namespace vantoq::app
