// Broken and hostile peers as the user meets them: whole queries through the fake window against
// a web API whose second list page misbehaves, a service that never answers, certificates that
// must not be trusted, and a page far larger than any the service sends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

#include "app/dispatch.h"
#include "app/query_tool.h"
#include "fake_window.h"
#include "hostile_api.h"
#include "json/json_object.h"
#include "scripted_server.h"

namespace vantoq::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::HostileApi;
using ::testing::ElementsAre;
using testing::FakeWindow;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kGiB = 1024 * kMiB;
constexpr auto kPatience = 20s;

// A query of the API's account through a fake window; a query still running when the test ends
// is stopped, so that a failing test cannot hang.
struct HostileQuery {
    explicit HostileQuery(const Endpoints& endpoints) {
        window.set_edit_content(Unit::编辑框_id_uid, "hostile");
        tool.emplace(window, query_dispatcher(endpoints));
    }
    ~HostileQuery() {
        if (tool && !window.disabled(Unit::StopButton)) {
            tool->on_stop_clicked();
        }
    }
    // Waits until every thread of the query has ended.
    void finish() { tool.reset(); }
    bool wait_for_end() {
        return window.wait_until([&] { return !window.disabled(Unit::QueryButton); }, kPatience);
    }
    void expect_buttons_restored() const {
        EXPECT_FALSE(window.disabled(Unit::QueryButton));
        EXPECT_TRUE(window.disabled(Unit::StopButton));
    }

    FakeWindow window;
    std::optional<QueryTool> tool;
};

VideoRow row_of(int number, const std::string& id, const std::string& uri, const HostileApi& api) {
    return {std::to_string(number), id, "desc " + id, "https://127.0.0.1/cover/" + id,
            api.origin() + "/media/" + uri + ".mp4"};
}

std::vector<VideoRow> first_page_rows(const HostileApi& api) {
    std::vector<VideoRow> rows;
    for (int i = 1; i <= HostileApi::kFirstPageVideos; ++i) {
        const std::string number = std::to_string(i);
        rows.push_back(row_of(i, "700" + number, "p" + number, api));
    }
    return rows;
}

// Streams `total` bytes of spaces, counting them; with `announced` under a Content-Length,
// else chunked. Nothing of it is ever held in memory beyond one chunk.
void stream_spaces(HostileApi& api, httplib::Response& response, std::size_t total,
                   bool announced) {
    static const std::string chunk(kMiB, ' ');
    const auto provide = [&api, total](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= total) {
            sink.done();
            return true;
        }
        const std::size_t length = std::min(chunk.size(), total - offset);
        if (!sink.write(chunk.data(), length)) {
            return false;
        }
        api.add_streamed(length);
        return true;
    };
    if (announced) {
        response.set_content_provider(
            total, "application/json",
            [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                return provide(offset, sink);
            });
    } else {
        response.set_chunked_content_provider(
            "application/json",
            [provide, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                const bool more = provide(sent, sink);
                sent += chunk.size();
                return more;
            });
    }
}

// How the second list page misbehaves, and what the query makes of it.
struct HostilePage {
    std::string name;
    HostileApi::Answer answer;
    // Requests that one attempt at the page takes (redirects included).
    std::size_t requests_per_attempt = 1;
    // Fails: the request fails and the page is asked for again after the retry pause. Stalls
    // and Trickles: the server holds the request open, silent or sending a byte now and then,
    // so that only "停止" ends it.
    enum { Fails, Stalls, Trickles } outcome = Fails;
};

// So that test listings name the fault instead of dumping the case's bytes.
void PrintTo(const HostilePage& page, std::ostream* out) {
    *out << page.name;
}

std::vector<HostilePage> hostile_pages() {
    return {
        {"Nested100000Deep",
         [](HostileApi&, const httplib::Request&, httplib::Response& response) {
             response.set_content(R"({"max_cursor":2000,"has_more":0,"aweme_list":)" +
                                      std::string(100'000, '[') + std::string(100'000, ']') + "}",
                                  "application/json");
         }},
        {"OneGibAnnounced",
         [](HostileApi& api, const httplib::Request&, httplib::Response& response) {
             stream_spaces(api, response, kGiB, true);
         }},
        {"OneGibChunked",
         [](HostileApi& api, const httplib::Request&, httplib::Response& response) {
             stream_spaces(api, response, kGiB, false);
         }},
        {"ClosedMidBody",
         [](HostileApi&, const httplib::Request&, httplib::Response& response) {
             response.set_content_provider(1000, "application/json",
                                           [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                               sink.write(R"({"max_cursor":2000,)", 19);
                                               return false;
                                           });
         }},
        {"RedirectLoop",
         [](HostileApi&, const httplib::Request& request, httplib::Response& response) {
             response.set_redirect(request.target);
         },
         11},
        {"OneHeaderLineOf100Kib",
         [](HostileApi&, const httplib::Request&, httplib::Response& response) {
             response.set_header("X-Pad", std::string(100 * 1024, 'p'));
             response.set_content(test::page_json({}, "2000", 0), "application/json");
         }},
        {"AcceptsAndNeverAnswers",
         [](HostileApi& api, const httplib::Request&, httplib::Response&) { api.hold(); }, 1,
         HostilePage::Stalls},
        {"ChunkedBodyThatNeverEnds",
         [](HostileApi& api, const httplib::Request&, httplib::Response& response) {
             response.set_chunked_content_provider("application/json",
                                                   [&api](std::size_t, httplib::DataSink& sink) {
                                                       if (!api.pace(20ms) || !sink.write(" ", 1)) {
                                                           return false;
                                                       }
                                                       api.add_streamed(1);
                                                       return true;
                                                   });
         },
         1, HostilePage::Trickles},
    };
}

class HostilePageTest : public ::testing::TestWithParam<HostilePage> {};

// The rows of the sound first page stay, nothing of the bad page shows, the log says nothing of
// it, the page is asked for again no sooner than the retry pause, and "停止" ends it all at once.
TEST_P(HostilePageTest, KeepsTheRowsSoFarAndEndsAtOnceOnStop) {
    const HostilePage& page = GetParam();
    HostileApi api(page.answer, test::loopback_certificate());
    HostileQuery query(api.endpoints());
    query.tool->on_query_clicked();

    const bool fails = page.outcome == HostilePage::Fails;
    ASSERT_TRUE(api.wait_for_second_page(fails ? page.requests_per_attempt + 1 : 1, kPatience));
    if (page.outcome == HostilePage::Trickles) {
        // Data keeps moving, so no idle timeout would end it either.
        ASSERT_TRUE(api.wait_for_streamed(3, kPatience));
    }
    query.tool->on_stop_clicked();
    const auto stopped = Clock::now();
    const std::vector<std::string> calls_at_stop = query.window.calls();
    query.finish();
    const auto to_end = Clock::now() - stopped;
    EXPECT_LT(to_end, 1s);
    EXPECT_EQ(query.window.calls(), calls_at_stop);

    EXPECT_EQ(query.window.rows(), first_page_rows(api));
    EXPECT_THAT(query.window.log_messages(), ElementsAre("获取方式：账号ID", "成功获取sign",
                                                         "成功获取参数", "开始查询", "已停止"));
    query.expect_buttons_restored();

    const auto arrivals = api.second_page_arrivals();
    if (!fails) {
        EXPECT_EQ(arrivals.size(), 1u) << "a held request is never given up on its own";
    } else {
        const std::size_t retry = page.requests_per_attempt;
        EXPECT_GE(arrivals[retry] - arrivals[retry - 1], 500ms) << "the retry pause";
        EXPECT_LT(arrivals[retry] - arrivals[0], 10s) << "failed fast, not by the 15 s timeout";
    }
    // A body beyond 64 MiB is dropped on the way in: at most the cap and what the sockets hold
    // went out of each attempt.
    EXPECT_LT(api.streamed(), arrivals.size() * 96 * kMiB);
    std::cout << page.name << ": " << arrivals.size() << " second-page requests, "
              << api.streamed() / kMiB << " MiB streamed, stop to end "
              << std::chrono::duration_cast<std::chrono::milliseconds>(to_end).count() << " ms\n";
}

INSTANTIATE_TEST_SUITE_P(EveryFault, HostilePageTest, ::testing::ValuesIn(hostile_pages()),
                         [](const auto& info) { return info.param.name; });

// Pages that are large but sound are read whole: every row arrives, numbered on from the first
// page, and the query ends as usual.
TEST(HostileApiTest, LargeButSoundPagesGiveEveryRow) {
    struct Case {
        std::string name;
        std::size_t items;
        // Every n-th item has a play URI; the others are photo posts.
        std::size_t playable_every;
        std::size_t header_lines;  // of 1 KiB each
    };
    const Case cases[] = {
        {"100,000 items", 100'000, 1000, 0},
        {"headers of 100 KiB", 2, 1, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> playable;
        std::vector<std::string> items;
        for (std::size_t i = 1; i <= c.items; ++i) {
            const std::string number = std::to_string(i);
            const std::string id = "9" + number;
            const bool plays = i % c.playable_every == 0;
            items.push_back(test::item_json(id, plays ? "q" + number : ""));
            if (plays) {
                playable.emplace_back(id, "q" + number);
            }
        }
        const std::string second_page = test::page_json(items, "2000", 0);
        HostileApi api(
            [&](HostileApi&, const httplib::Request&, httplib::Response& response) {
                for (std::size_t i = 0; i < c.header_lines; ++i) {
                    response.set_header("X-Pad-" + std::to_string(i), std::string(1024, 'p'));
                }
                response.set_content(second_page, "application/json");
            },
            test::loopback_certificate());
        HostileQuery query(api.endpoints());
        const auto start = Clock::now();
        query.tool->on_query_clicked();
        ASSERT_TRUE(query.wait_for_end());
        const auto took = Clock::now() - start;

        std::vector<VideoRow> expected = first_page_rows(api);
        for (const auto& [id, uri] : playable) {
            expected.push_back(row_of(static_cast<int>(expected.size()) + 1, id, uri, api));
        }
        EXPECT_EQ(query.window.rows(), expected);
        EXPECT_THAT(query.window.log_messages(),
                    ElementsAre("获取方式：账号ID", "成功获取sign", "成功获取参数", "开始查询",
                                "获取完成"));
        query.expect_buttons_restored();
        EXPECT_EQ(api.second_page_arrivals().size(), 1u);
        std::cout << c.name << ": " << second_page.size() / 1024 << " KiB page, " << expected.size()
                  << " rows in "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
    }
}

// A service that cannot be trusted is never spoken to: the account lookup fails at the
// handshake, and the query says so and ends.
TEST(HostileApiTest, UntrustedCertificatesEndTheQueryAtTheAccountLookup) {
    const auto& ca = test::trusted_test_ca();
    const struct {
        const char* name;
        service::IssuedCertificate certificate;
    } cases[] = {
        {"expired", ca.issue("127.0.0.1", -std::chrono::hours(48), -std::chrono::hours(24))},
        {"wrong host", ca.issue("wrong.example")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostileApi api([](HostileApi&, const httplib::Request&, httplib::Response&) {},
                       c.certificate);
        HostileQuery query(api.endpoints());
        query.tool->on_query_clicked();
        ASSERT_TRUE(query.wait_for_end());
        EXPECT_THAT(query.window.log_messages(), ElementsAre("获取方式：账号ID", "获取UID失败"));
        EXPECT_TRUE(query.window.rows().empty());
        query.expect_buttons_restored();
        EXPECT_EQ(api.requests(), 0);
    }
}

// A service that takes the connection and never says a word: the account lookup gives up after
// the request routine's 15 s, and the query ends with its failure line.
TEST(HostileApiTest, ServiceThatNeverAnswersEndsTheQueryAfterTheTimeout) {
    test::ScriptedServer silent([](test::ScriptedConnection& c) { c.wait_until_closed(); });
    HostileApi api([](HostileApi&, const httplib::Request&, httplib::Response&) {},
                   test::loopback_certificate());
    Endpoints endpoints = api.endpoints();
    endpoints.user_info_host = "127.0.0.1:" + std::to_string(silent.port());
    HostileQuery query(endpoints);
    const auto start = Clock::now();
    query.tool->on_query_clicked();
    ASSERT_TRUE(
        query.window.wait_until([&] { return !query.window.disabled(Unit::QueryButton); }, 40s));
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 14s);
    EXPECT_LT(took, 25s);
    EXPECT_THAT(query.window.log_messages(), ElementsAre("获取方式：账号ID", "获取UID失败"));
    query.expect_buttons_restored();
    EXPECT_EQ(silent.connections(), 1);
}

// A page of 100,000 items is read whole, and reading every item is not slowed by the others.
TEST(HostilePageJsonTest, HundredThousandItemsAreReadWhole) {
    constexpr int kItems = 100'000;
    std::vector<std::string> items;
    for (int i = 0; i < kItems; ++i) {
        const std::string number = std::to_string(i);
        items.push_back(test::item_json(number, "u" + number));
    }
    const std::string text = test::page_json(items, "5", 1);
    json::JsonObject page;
    ASSERT_TRUE(page.parse(text));
    EXPECT_EQ(page.count("['aweme_list']"), kItems);
    const auto start = Clock::now();
    int found = 0;
    for (int i = 0; i < kItems; ++i) {
        const std::string number = std::to_string(i);
        const std::string item = "['aweme_list'][" + number;
        found += page.get_text(item + "].video['play_addr'].uri") == "u" + number &&
                 page.get_text(item + "]['aweme_id']") == number;
    }
    const auto took = Clock::now() - start;
    EXPECT_EQ(found, kItems);
    EXPECT_LT(took, 20s) << "each read must cost the same, not grow with the list";
    EXPECT_EQ(page.get_text("['aweme_list'][100000]['aweme_id']"), "");
    EXPECT_EQ(page.to_json(), text);
    std::cout << kItems << " items, " << text.size() / 1024 << " KiB: read in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
}

}  // namespace
}  // namespace vantoq::app
