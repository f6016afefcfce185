#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "chain_fixture.h"

namespace vantoq::app {
namespace {

using service::Fault;
using std::chrono::milliseconds;

constexpr milliseconds kForever{60000};
constexpr milliseconds kPatience{20000};

// "停止" at one stage of a chain: `arm` prepares the stand-in, `reached` waits for the stage.
// With `at_window_call`, the stop comes while the chain waits for the window, so that it cannot
// be sending a request just then.
struct StopStage {
    const char* name;
    std::string input;
    std::function<void(service::StandIn&)> arm;
    std::function<bool(service::StandIn&, testing::FakeWindow&)> reached;
    bool at_window_call = false;
};

class StopTest : public ChainTest, public ::testing::WithParamInterface<int> {
protected:
    std::vector<StopStage> stages() const {
        const std::string second_page =
            "/aweme/v1/aweme/post/?user_id=84990209480&count=21&max_cursor=1699924400000";
        return {
            {"during the account lookup", "douyin",
             [](service::StandIn& s) { s.set_latency(kForever, "/aweme/v1/wallet/userinfo/"); },
             [](service::StandIn& s, testing::FakeWindow&) {
                 return s.wait_for_requests("/aweme/v1/wallet/userinfo/", 1, kPatience);
             }},
            {"during a link's classification", link("music-1"),
             [](service::StandIn& s) { s.set_latency(kForever, "/s/music-1/"); },
             [](service::StandIn& s, testing::FakeWindow&) {
                 return s.wait_for_requests("/s/music-1/", 1, kPatience);
             }},
            {"in the middle of a page request", "douyin",
             [second_page](service::StandIn& s) { s.set_latency(kForever, second_page); },
             [second_page](service::StandIn& s, testing::FakeWindow&) {
                 return s.wait_for_requests(second_page, 1, kPatience);
             }},
            {"while rows are being added", link("topic-1"), [](service::StandIn&) {},
             [](service::StandIn&, testing::FakeWindow& w) {
                 return w.wait_until([&] { return w.rows().size() >= 3; });
             },
             true},
            {"during the retry pause", "douyin",
             [](service::StandIn& s) { s.inject("/aweme/v1/aweme/post/", Fault::NotJson, 1000); },
             [](service::StandIn& s, testing::FakeWindow&) {
                 return s.wait_for_requests("/aweme/v1/aweme/post/", 2, kPatience);
             }},
        };
    }
};

TEST_P(StopTest, NothingOfTheChainFollowsTheStop) {
    const StopStage stage = stages().at(GetParam());
    SCOPED_TRACE(stage.name);
    stage.arm(stand_in_);
    start_query(stage.input);
    ASSERT_TRUE(stage.reached(stand_in_, window_));

    std::vector<std::string> calls_at_stop;
    std::size_t requests_at_stop = 0;
    {
        // Holding the window keeps the chain's next call waiting across the stop.
        auto window = window_.hold_window();
        if (stage.at_window_call) {
            ASSERT_TRUE(window_.wait_until_calls_pending(1));
        }
        tool_->on_stop_clicked();
        calls_at_stop = window_.calls();
        requests_at_stop = stand_in_.requests().size();
    }
    const auto stopped = std::chrono::steady_clock::now();
    finish_threads();
    // A request in flight is abandoned and a pause cut short: the chain ends long before its
    // 60 s wait, and well within one pause of 0.5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, milliseconds(400));

    EXPECT_EQ(window_.calls(), calls_at_stop);
    EXPECT_EQ(stand_in_.requests().size(), requests_at_stop);
    EXPECT_EQ(window_.log_messages().back(), "已停止");
    EXPECT_FALSE(window_.disabled(Unit::QueryButton));
    EXPECT_TRUE(window_.disabled(Unit::StopButton));
}

INSTANTIATE_TEST_SUITE_P(EveryStage, StopTest, ::testing::Range(0, 5));

}  // namespace
}  // namespace vantoq::app
