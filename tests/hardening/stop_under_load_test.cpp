// "停止" under load: 200 queries in a row against the stand-in, through the app core and the
// fake window, each stopped at a random moment, the next one started either at once, beside the
// stopped chain that is still unwinding, or once every chain has ended. Nothing of a stopped
// chain may reach the window, the buttons must always tell the truth, and every thread ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <thread>

#include "app/dispatch.h"
#include "app/query_tool.h"
#include "app/video_row.h"
#include "fake_window.h"
#include "service/stand_in.h"
#include "temporary_file.h"
#include "util/encoding.h"
#include "web/ca_trust.h"

namespace vantoq::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::FakeWindow;

constexpr int kQueries = 200;
constexpr auto kQuickAnswer = 2ms;
constexpr auto kSlowAnswer = 40ms;

struct Input {
    std::string text;  // UTF-8
    ListKind kind = ListKind::Posts;
};

// What a query shows when nothing stops it.
struct Outcome {
    std::vector<std::string> log;
    std::vector<VideoRow> rows;
    Clock::duration took{};
};

std::size_t entries_of(const std::filesystem::path& folder) {
    const auto entries = std::filesystem::directory_iterator(folder);
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// A line of /proc/self/status such as "VmRSS:", in MiB.
long status_mib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field)) {
            return std::atol(line.c_str() + field.size()) / 1024;
        }
    }
    return -1;
}

// Threads and descriptors end a little after the work that used them; no event tells when.
// True once there are no more than `most`.
template <typename Count>
bool settles_at(std::size_t most, Count count) {
    const auto deadline = Clock::now() + 10s;
    while (count() > most) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

unsigned seed_from_environment() {
    const char* given = std::getenv("VANTOQ_STOP_SEED");
    return given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
}

class StopUnderLoadTest : public ::testing::Test {
protected:
    StopUnderLoadTest()
        : stand_in_(service::StandInOptions{.ca_file = ca_path_, .latency = kQuickAnswer}),
          inputs_{{"douyin"},
                  {"小明", ListKind::Likes},
                  {"vantoq_travel"},
                  {"vantoq_empty"},
                  {stand_in_.share_link("user-travel")},
                  {stand_in_.share_link("music-1")},
                  {stand_in_.share_link("topic-1")},
                  {stand_in_.share_link("video-1")}} {
        web::set_extra_ca_file(ca_path_);
    }
    ~StopUnderLoadTest() override { tool_.reset(); }

    Endpoints endpoints() const {
        const std::string host = stand_in_.host();
        return {host, host, host, stand_in_.signature_service_url()};
    }
    void new_tool() { tool_.emplace(window_, query_dispatcher(endpoints())); }

    // Presses "查询" for `input`; returns where the query's log begins.
    std::size_t start(const Input& input) {
        auto window = window_.hold_window();
        EXPECT_FALSE(window_.disabled(Unit::QueryButton)) << "查询 usable before the query";
        EXPECT_TRUE(window_.disabled(Unit::StopButton));
        window_.set_edit_content(Unit::编辑框_id_uid, util::utf8_to_gbk(input.text));
        window_.set_combo_selection(static_cast<int32_t>(input.kind));
        const std::size_t log_start = window_.log_messages().size();
        tool_->on_query_clicked();
        EXPECT_TRUE(window_.disabled(Unit::QueryButton)) << "running: 查询 off";
        EXPECT_FALSE(window_.disabled(Unit::StopButton)) << "running: 停止 on";
        return log_start;
    }

    Outcome reference_run(const Input& input) {
        new_tool();
        const auto began = Clock::now();
        const std::size_t log_start = start(input);
        EXPECT_TRUE(window_.wait_until([&] { return !window_.disabled(Unit::QueryButton); }));
        Outcome outcome{{}, window_.rows(), Clock::now() - began};
        tool_.reset();
        const auto log = window_.log_messages();
        outcome.log.assign(log.begin() + static_cast<std::ptrdiff_t>(log_start), log.end());
        return outcome;
    }

    // A stopped query shows the beginning of what it would have shown, and then "已停止": its
    // log lines in order and its rows, each whole, in order. True when it stopped before its end.
    static bool expect_cut_short(const std::vector<std::string>& log,
                                 const std::vector<VideoRow>& rows, const Outcome& whole) {
        EXPECT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "已停止");
        const std::size_t shown = log.size() - 1;
        EXPECT_LE(shown, whole.log.size());
        EXPECT_TRUE(std::equal(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(shown),
                               whole.log.begin()))
            << "log lines of another chain, or out of order";
        EXPECT_LE(rows.size(), whole.rows.size());
        for (std::size_t i = 0; i < rows.size() && i < whole.rows.size(); ++i) {
            EXPECT_EQ(rows[i], whole.rows[i]) << "row " << i;
        }
        return shown < whole.log.size() || rows.size() < whole.rows.size();
    }

private:
    const test::TemporaryFile ca_file_{"vantoq-stop-ca"};
    const std::string& ca_path_ = ca_file_.path();

protected:
    service::StandIn stand_in_;
    const std::vector<Input> inputs_;
    FakeWindow window_;
    std::optional<QueryTool> tool_;
};

TEST_F(StopUnderLoadTest, NothingOfAStoppedChainReachesTheWindow) {
    const unsigned seed = seed_from_environment();
    std::cout << "seed " << seed << " (VANTOQ_STOP_SEED=" << seed << " repeats the draws)\n";
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    std::vector<Outcome> whole;
    for (const Input& input : inputs_) {
        whole.push_back(reference_run(input));
        ASSERT_FALSE(whole.back().log.empty()) << input.text;
    }
    // Every thread the stand-in will have; at most a thread of the last query on its way out.
    const std::size_t threads_before = entries_of("/proc/self/task");
    const std::size_t files_before = entries_of("/proc/self/fd");
    const std::size_t requests_before = stand_in_.requests().size();
    const long rss_before = status_mib("VmRSS:");

    int cut_short = 0;
    int waited_out = 0;
    int slowed = 0;
    int stopped_at_call = 0;
    Clock::duration longest_to_end{};
    new_tool();
    int query = 0;
    for (; query < kQueries && !HasFailure(); ++query) {
        const std::size_t which =
            std::uniform_int_distribution<std::size_t>(0, inputs_.size() - 1)(random);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(whole[which].took);
        const auto delay = std::chrono::microseconds(
            std::uniform_int_distribution<int64_t>(0, took.count() * 6 / 5)(random));
        // A slow service keeps most stops inside a request in flight.
        const bool slow = std::bernoulli_distribution(0.5)(random);
        // Or at a moment when the chain waits for the window, so that it cannot be in a
        // request just then: the call it waits with must be dropped.
        const bool at_window_call = std::bernoulli_distribution(0.5)(random);
        const bool wait_out = std::bernoulli_distribution(0.5)(random);
        SCOPED_TRACE("query " + std::to_string(query) + ": " + inputs_[which].text +
                     ", stop after " + std::to_string(delay.count()) + " us" +
                     (slow ? ", slow service" : ""));

        stand_in_.set_latency(slow ? kSlowAnswer : kQuickAnswer);
        slowed += slow;
        const std::size_t log_start = start(inputs_[which]);
        std::this_thread::sleep_for(delay);
        std::vector<std::string> calls_at_stop;
        {
            auto window = window_.hold_window();
            // None comes when the chain has already ended.
            stopped_at_call += at_window_call && window_.wait_until_calls_pending(1, 500ms);
            tool_->on_stop_clicked();
            EXPECT_FALSE(window_.disabled(Unit::QueryButton)) << "stopped: 查询 on";
            EXPECT_TRUE(window_.disabled(Unit::StopButton)) << "stopped: 停止 off";
            const auto log = window_.log_messages();
            cut_short +=
                expect_cut_short({log.begin() + static_cast<std::ptrdiff_t>(log_start), log.end()},
                                 window_.rows(), whole[which]);
            calls_at_stop = window_.calls();
        }
        if (wait_out) {
            const auto stopped = Clock::now();
            tool_.reset();
            longest_to_end = std::max(longest_to_end, Clock::now() - stopped);
            ++waited_out;
            EXPECT_EQ(window_.calls(), calls_at_stop) << "a call after the stop";
            new_tool();
        }
    }
    const std::vector<std::string> calls_at_last_stop = window_.calls();
    tool_.reset();
    EXPECT_EQ(window_.calls(), calls_at_last_stop);

    const auto longest_ms = std::chrono::duration_cast<std::chrono::milliseconds>(longest_to_end);
    EXPECT_LT(longest_ms, 1s) << "a request in flight or a pause must end at once";
    EXPECT_GE(cut_short, kQueries / 4) << "too few stops landed inside a chain to show anything";
    EXPECT_TRUE(settles_at(threads_before, [] { return entries_of("/proc/self/task"); }))
        << "a thread outlived its chain";
    EXPECT_TRUE(settles_at(files_before, [] { return entries_of("/proc/self/fd"); }))
        << "a descriptor outlived its chain";

    std::cout << query << " queries stopped (" << cut_short << " inside the chain, " << slowed
              << " against a slow service, " << stopped_at_call
              << " while a call waited for the window, " << waited_out
              << " waited out, the others followed at once), "
              << stand_in_.requests().size() - requests_before
              << " requests; longest stop to chain end " << longest_ms.count() << " ms; RSS "
              << rss_before << " -> " << status_mib("VmRSS:") << " MiB, peak "
              << status_mib("VmHWM:") << " MiB\n";
}

}  // namespace
}  // namespace vantoq::app
