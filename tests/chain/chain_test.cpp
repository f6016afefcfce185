#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "chain_fixture.h"
#include "service/catalog.h"

namespace vantoq::app {
namespace {

using service::Fault;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// List pages must go out with this agent, play requests with kAppAgent.
constexpr const char* kMobileAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 11_0 like Mac OS X) AppleWebKit/604.1.38 (KHTML, like "
    "Gecko) Version/11.0 Mobile/15A372 Safari/604.1";
constexpr const char* kAppAgent = "Aweme/27014 CFNetwork/974.2.1 Darwin/18.0.0";
constexpr const char* kDouyinUid = "84990209480";
// Comes from the account's share page; when that page has an empty body, dytk goes out empty.
constexpr const char* kDouyinDytk = "a8c3f0d7e2b1";
constexpr const char* kTravelUid = "95017362415";

// The signature is derived from `uid`, so a page signed for another account does not match. The
// result also serves as a fault prefix that hits one page of one account and leaves the other
// pages alone.
std::string posts_page(const std::string& uid, const std::string& cursor, const std::string& dytk) {
    return "/aweme/v1/aweme/post/?user_id=" + uid + "&count=21&max_cursor=" + cursor +
           "&aid=1128&_signature=" + service::signature_for(uid) + "&dytk=" + dytk;
}

// Unlike in posts_page, the signature is passed in: it belongs to the UID of an earlier account
// query, or to the empty UID, and not to the collection's `id`.
std::string collection_page(const std::string& path, const std::string& key, const std::string& id,
                            const std::string& cursor, const std::string& signature) {
    return path + "?" + key + "=" + id + "&count=9&cursor=" + cursor +
           "&aid=1128&screen_limit=&download_click_limit=0&_signature=" + signature;
}

// The calls that changed the list, in order.
std::vector<std::string> list_calls(const std::vector<std::string>& calls) {
    std::vector<std::string> found;
    for (const std::string& call : calls) {
        // With position 0, rfind can match only at the very start, so a call with "list_"
        // somewhere in its arguments is not taken.
        if (call.rfind("list_", 0) == 0) {
            found.push_back(call);
        }
    }
    return found;
}

TEST_F(ChainTest, AccountPostsPageOnWithTheCursorTheCookieJarAndRunningRowNumbers) {
    run_query("douyin");

    EXPECT_THAT(window_.log_messages(), ElementsAre("获取方式：账号ID", "成功获取sign",
                                                    "成功获取参数", "开始查询", "获取完成"));
    EXPECT_THAT(targets("/aweme/v1/wallet/userinfo/"),
                ElementsAre("/aweme/v1/wallet/userinfo/?uniq_id=douyin&open_id=1&callback=__jp2"));
    EXPECT_THAT(targets("/?"), ElementsAre(std::string("/?id=") + kDouyinUid));
    EXPECT_THAT(targets("/share/user/"), ElementsAre(std::string("/share/user/") + kDouyinUid));
    // 47 posts in pages of 21; each max_cursor is the creation time of the page's last post.
    EXPECT_THAT(targets("/aweme/v1/aweme/post/"),
                ElementsAre(posts_page(kDouyinUid, "0", kDouyinDytk),
                            posts_page(kDouyinUid, "1699924400000", kDouyinDytk),
                            posts_page(kDouyinUid, "1699848800000", kDouyinDytk)));

    const auto pages = stand_in_.requests_to("/aweme/v1/aweme/post/");
    // Stops the test here on a wrong count, before the indexing below could run past the end.
    ASSERT_EQ(pages.size(), 3u);
    // The jar is empty for the first page and then follows each reply: msToken is overwritten with
    // the newest cursor, and odin_tt, sent with page 2, is gone again by page 3.
    EXPECT_EQ(pages[0].cookie, "");
    EXPECT_EQ(pages[1].cookie, "msToken=1699924400000; ttwid=stand-in.1; odin_tt=fresh");
    EXPECT_EQ(pages[2].cookie, "msToken=1699848800000; ttwid=stand-in.1");
    for (const auto& page : pages) {
        EXPECT_EQ(page.user_agent, kMobileAgent);
    }

    // Every tenth post is a photo post without a play URI: no row, no number, no play request.
    const auto all_rows = rows();
    // 47 posts less the photo posts at indexes 9, 19, 29 and 39 leave 43 rows.
    ASSERT_EQ(all_rows.size(), 43u);
    const auto plays = stand_in_.requests_to("/aweme/v1/play/");
    ASSERT_EQ(plays.size(), 43u);
    for (std::size_t i = 0; i < all_rows.size(); ++i) {
        EXPECT_EQ(all_rows[i].row_number, std::to_string(i + 1));
    }
    const service::Video first = service::video_at(service::ListSource::Posts, kDouyinUid, 0);
    EXPECT_EQ(all_rows[0],
              (VideoRow{"1", first.aweme_id, "清晨的西湖边，雾气还没散 ?? #日常 @Vantoq 演示账号",
                        origin() + "/obj/cover/" + first.aweme_id + ".webp",
                        origin() + "/media/" + first.play_uri + ".mp4?ratio=540p&line=0"}));
    // The play request goes out under the app agent and without cookies, although the list page
    // that supplied this video_id has already set some: the two kinds of request do not share the
    // jar.
    EXPECT_EQ(plays[0].target, "/aweme/v1/play/?video_id=" + first.play_uri +
                                   "&line=0&ratio=540p&media_type=4&vr_type=0&improve_bitrate=0");
    EXPECT_EQ(plays[0].user_agent, kAppAgent);
    EXPECT_EQ(plays[0].cookie, "");
    // Post 10 (index 9) is skipped: row 10 is post 11, the first row of page 2 is post 22.
    EXPECT_EQ(all_rows[9].item_id,
              service::video_at(service::ListSource::Posts, kDouyinUid, 10).aweme_id);
    // Page 1 gives 21 - 2 = 19 rows, since indexes 9 and 19 are skipped, so row index 19 is post
    // index 21.
    EXPECT_EQ(all_rows[19].item_id,
              service::video_at(service::ListSource::Posts, kDouyinUid, 21).aweme_id);

    // Each row is appended whole, after the list was cleared and before the buttons are restored.
    const auto calls = list_calls(window_.calls());
    // One clear plus one append per row: 1 + 43 = 44 calls.
    ASSERT_EQ(calls.size(), 1 + all_rows.size());
    EXPECT_EQ(calls[0], "list_clear()");
    EXPECT_EQ(calls[1], "list_append_row(1," + first.aweme_id + "," + all_rows[0].description +
                            "," + all_rows[0].cover_address + "," + all_rows[0].play_address + ")");
    const auto all_calls = window_.calls();
    // The stop button goes off before the query button comes on. wait_for_end waits for the
    // latter, so both steps are recorded by the time it returns. The vector needs parentheses:
    // braces would deduce a vector holding the two iterators.
    EXPECT_THAT(std::vector(all_calls.end() - 2, all_calls.end()),
                ElementsAre("set_unit_disabled(按钮2,1)", "set_unit_disabled(按钮1,0)"));
}

TEST_F(ChainTest, TheListKindIsReadWhenThePostsAndLikesWorkerStarts) {
    // Holds the lookup open long enough to change the list kind between the click and the start of
    // the worker that reads it.
    stand_in_.set_latency(std::chrono::milliseconds(300), "/aweme/v1/wallet/userinfo/");
    start_query("douyin", ListKind::Posts);
    // Without this wait the selection could change before the lookup is under way, and the test
    // would not show that the kind is read later than that.
    ASSERT_TRUE(
        stand_in_.wait_for_requests("/aweme/v1/wallet/userinfo/", 1, std::chrono::seconds(20)));
    window_.set_combo_selection(static_cast<int32_t>(ListKind::Likes));
    stand_in_.set_latency(std::chrono::milliseconds(0));
    wait_for_end();

    EXPECT_THAT(targets("/aweme/v1/aweme/post/"), IsEmpty());
    EXPECT_THAT(targets("/web/api/v2/aweme/like/"),
                ElementsAre(std::string("/web/api/v2/aweme/like/?user_id=") + kDouyinUid +
                            "&count=21&max_cursor=0&aid=1128&_signature=" +
                            service::signature_for(kDouyinUid) + "&dytk=" + kDouyinDytk));
    // Likes take the description from desc; like 10 is a photo post.
    const auto all_rows = rows();
    // 11 rows and the skipped photo post make 12 likes, which fit in one page of 21; hence the
    // single request above.
    ASSERT_EQ(all_rows.size(), 11u);
    EXPECT_EQ(all_rows[0].description, "清晨的西湖边，雾气还没散 ?? #日常");
    EXPECT_EQ(window_.log_messages().back(), "获取完成");
}

TEST_F(ChainTest, AccountLookups) {
    const struct {
        const char* input;
        // The value as it must appear in the request. Unencoded, the "&" in the last input would
        // start a second uniq_id parameter and name another account. The empty input is still
        // looked up.
        const char* uniq_id;
        std::vector<std::string> log;
        std::size_t rows;
    } cases[] = {
        {"小明",
         "%E5%B0%8F%E6%98%8E",
         {"获取方式：账号ID", "成功获取sign", "成功获取参数", "开始查询", "获取完成"},
         5},
        {"vantoq_empty",
         "vantoq_empty",
         {"获取方式：账号ID", "成功获取sign", "成功获取参数", "开始查询", "没有视频"},
         0},
        {"nobody", "nobody", {"获取方式：账号ID", "获取UID失败"}, 0},
        {"", "", {"获取方式：账号ID", "获取UID失败"}, 0},
        {"a&uniq_id=douyin", "a%26uniq_id%3Ddouyin", {"获取方式：账号ID", "获取UID失败"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const std::size_t lines_before = window_.log_messages().size();
        const std::size_t lookups_before = targets("/aweme/v1/wallet/userinfo/").size();
        run_query(c.input);
        const auto log = window_.log_messages();
        EXPECT_THAT(std::vector(log.begin() + lines_before, log.end()), ElementsAreArray(c.log));
        // The index is the number of earlier lookups, so this is the one this case added. If none
        // was sent, at() throws and the test fails.
        EXPECT_EQ(targets("/aweme/v1/wallet/userinfo/").at(lookups_before),
                  std::string("/aweme/v1/wallet/userinfo/?uniq_id=") + c.uniq_id +
                      "&open_id=1&callback=__jp2");
        // The list starts afresh with each query: the second case must show 0 rows after the first
        // left 5.
        EXPECT_EQ(window_.rows().size(), c.rows);
    }
}

TEST_F(ChainTest, UserLinksTakeTheUidFromTheRedirect) {
    run_query(link("user-travel"));
    EXPECT_THAT(window_.log_messages(), ElementsAre("获取方式：用户链接", "成功获取sign",
                                                    "成功获取参数", "开始查询", "获取完成"));
    EXPECT_THAT(targets("/aweme/v1/wallet/userinfo/"), IsEmpty());
    const auto heads = stand_in_.requests_to("/s/user-travel/");
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].method, "HEAD");
    EXPECT_EQ(tool_->state().query_uid(), kTravelUid);
    // 25 posts: the first row of the second page is "22".
    const auto all_rows = rows();
    // This account has no skipped posts, so row index and post index agree, unlike in the list of
    // douyin.
    ASSERT_EQ(all_rows.size(), 25u);
    EXPECT_EQ(all_rows[21].row_number, "22");
    EXPECT_EQ(all_rows[21].item_id,
              service::video_at(service::ListSource::Posts, kTravelUid, 21).aweme_id);

    run_query(link("user-bad-uid"));
    const auto log = window_.log_messages();
    EXPECT_THAT(std::vector(log.end() - 2, log.end()),
                ElementsAre("获取方式：用户链接", "获取UID失败"));
    // The malformed UID is stored in the state even though the query then fails on it.
    EXPECT_EQ(tool_->state().query_uid(), "8499x0209480");
    // Still the one signature request of the first query: the chain ends before asking for
    // another. The 25 rows of that query are gone as well.
    EXPECT_EQ(targets("/?").size(), 1u);
    EXPECT_THAT(window_.rows(), IsEmpty());
}

TEST_F(ChainTest, MusicListPagesOnWhileHasMoreIsTrueAndCopiesTheTrackAddress) {
    const service::Collection& music = service::demo_music();
    const std::string path = "/web/api/v2/music/list/aweme/";
    run_query(link("music-1"));

    const std::string track = origin() + "/obj/music/" + music.id + ".mp3";
    EXPECT_THAT(window_.log_messages(),
                ElementsAre("获取方式：音乐链接", "成功获取sign", "开始查询",
                            "已复制音乐地址：" + track, "获取完成"));
    EXPECT_EQ(window_.clipboard(), track);
    // The first query of the run has no UID for the signature.
    EXPECT_THAT(targets("/?"), ElementsAre("/?id="));
    const std::string signature = service::signature_for("");
    // Here the cursor counts videos instead of giving a time: 20 videos in pages of 9 make 9 + 9 +
    // 2, asked for at 0, 9 and 18.
    EXPECT_THAT(targets(path),
                ElementsAre(collection_page(path, "music_id", music.id, "0", signature),
                            collection_page(path, "music_id", music.id, "9", signature),
                            collection_page(path, "music_id", music.id, "18", signature)));
    EXPECT_EQ(stand_in_.requests_to("/s/music-1/").size(), 2u);
    const auto all_rows = rows();
    ASSERT_EQ(all_rows.size(), 20u);
    // Row 10 is the first of page 2, so numbering runs on across pages here too.
    EXPECT_EQ(all_rows[9].row_number, "10");
    EXPECT_EQ(all_rows[0].description, "清晨的西湖边，雾气还没散 ?? #日常");

    // After an account query of the same run, the signature is asked for that account's UID.
    run_query("vantoq_travel");
    run_query(link("music-1"));
    EXPECT_EQ(targets("/?").back(), std::string("/?id=") + kTravelUid);
    // The account query also asked for this UID's signature, so the request checked above could be
    // its own; the signature in the last music page shows that the music query used it.
    EXPECT_EQ(targets(path).back(), collection_page(path, "music_id", music.id, "18",
                                                    service::signature_for(kTravelUid)));
}

TEST_F(ChainTest, TopicListPagesOnWhileHasMoreIsOneAndLogsTheTopic) {
    const service::Collection& topic = service::demo_topic();
    const std::string path = "/aweme/v1/challenge/aweme/";
    run_query(link("topic-1"));

    EXPECT_THAT(window_.log_messages(), ElementsAre("获取方式：话题链接", "成功获取sign",
                                                    "开始查询", "话题：城市夜景", "获取完成"));
    const std::string signature = service::signature_for("");
    // 14 videos in pages of 9 make 9 + 5, so the second page is the last.
    EXPECT_THAT(targets(path),
                ElementsAre(collection_page(path, "ch_id", topic.id, "0", signature),
                            collection_page(path, "ch_id", topic.id, "9", signature)));
    const auto all_rows = rows();
    ASSERT_EQ(all_rows.size(), 14u);
    for (const auto& row : all_rows) {
        EXPECT_EQ(row.description, "");
    }
}

TEST_F(ChainTest, EachListEndsOnAHasMoreOfTheOtherForm) {
    const struct {
        std::string input;
        std::string path;
        // The size of the first page alone. The music list goes on only for true and the topic
        // list only for 1, so the other form must end the list there, without an error or a retry.
        std::size_t rows;
    } cases[] = {
        {"vantoq_travel", "/aweme/v1/aweme/post/", 21},
        {link("music-1"), "/web/api/v2/music/list/aweme/", 9},
        {link("topic-1"), "/aweme/v1/challenge/aweme/", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::size_t pages_before = targets(c.path).size();
        stand_in_.inject(c.path, Fault::OtherHasMoreForm);
        run_query(c.input);
        EXPECT_EQ(targets(c.path).size(), pages_before + 1);
        EXPECT_EQ(window_.rows().size(), c.rows);
        EXPECT_EQ(window_.log_messages().back(), "获取完成");
    }
}

TEST_F(ChainTest, APageThatHandsBackItsOwnCursorEndsThePaging) {
    const struct {
        std::string input;
        std::string path;
        // The rows of the repeating page are kept: 21 posts less 2 photo posts for douyin, 9
        // videos for the music list.
        std::size_t rows;
    } cases[] = {
        {"douyin", "/aweme/v1/aweme/post/", 19},
        {link("music-1"), "/web/api/v2/music/list/aweme/", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        stand_in_.inject(c.path, Fault::RepeatCursor);
        run_query(c.input);
        // Following a cursor equal to the one just sent would fetch the same page without end, so
        // one request is the limit.
        EXPECT_EQ(targets(c.path).size(), 1u);
        EXPECT_EQ(window_.rows().size(), c.rows);
        EXPECT_EQ(window_.log_messages().back(), "获取完成");
    }
}

TEST_F(ChainTest, APageWithoutCursorIsAskedForAgainAfterAGrowingPause) {
    const std::string path = "/aweme/v1/aweme/post/";
    const std::string first_page = posts_page(kTravelUid, "0", "6d2e9b4a1c07");
    const std::string second_page = posts_page(kTravelUid, "1699924400000", "6d2e9b4a1c07");
    // Faults on the same target are used up in order, one per request, so the fourth request for
    // this page is the first to succeed.
    stand_in_.inject(first_page, Fault::NotJson);
    stand_in_.inject(first_page, Fault::NoCursor);
    stand_in_.inject(first_page, Fault::ErrorPage);
    stand_in_.inject(second_page, Fault::EmptyBody);
    run_query("vantoq_travel");

    const auto pages = stand_in_.requests_to(path);
    ASSERT_EQ(pages.size(), 6u);
    EXPECT_THAT(targets(path), ElementsAre(first_page, first_page, first_page, first_page,
                                           second_page, second_page));
    // Time between request i and the one before it, so i starts at 1. gap(4) goes unchecked
    // because it follows a good page and involves no retry pause.
    const auto gap = [&](std::size_t i) { return pages[i].arrived - pages[i - 1].arrived; };
    EXPECT_GE(gap(1), std::chrono::milliseconds(500));
    EXPECT_GE(gap(2), std::chrono::milliseconds(1000));
    EXPECT_GE(gap(3), std::chrono::milliseconds(2000));
    // The good page has reset the pause to its start.
    EXPECT_GE(gap(5), std::chrono::milliseconds(500));
    // Had the pause kept growing from the first page's failures, this gap would be at least 2000
    // ms.
    EXPECT_LT(gap(5), std::chrono::milliseconds(1000));
    // Each post is listed once: the failed attempts, including the page that lacked only its
    // cursor, added no rows.
    EXPECT_EQ(window_.rows().size(), 25u);
    EXPECT_EQ(window_.log_messages().back(), "获取完成");
}

TEST_F(ChainTest, EmptyOrOddSignaturesAndPageTokensGoOutEncoded) {
    stand_in_.inject("/?id=", Fault::EmptyBody);
    stand_in_.inject("/share/user/", Fault::EmptyBody);
    run_query("vantoq_travel");
    // Neither empty reply stops the query; only the two success lines for the signature and the
    // page token are missing.
    EXPECT_THAT(window_.log_messages(), ElementsAre("获取方式：账号ID", "开始查询", "获取完成"));
    const std::string first = targets("/aweme/v1/aweme/post/").front();
    EXPECT_EQ(first.substr(first.find("&aid=")), "&aid=1128&_signature=&dytk=");

    stand_in_.inject("/?id=", Fault::TrailingLineBreak);
    run_query("vantoq_travel");
    // back() is the second page of this query, so the encoding holds beyond the first page.
    EXPECT_EQ(targets("/aweme/v1/aweme/post/").back(),
              std::string("/aweme/v1/aweme/post/?user_id=") + kTravelUid +
                  "&count=21&max_cursor=1699924400000&aid=1128&_signature=" +
                  service::signature_for(kTravelUid) + "%0A&dytk=6d2e9b4a1c07");
    // The state keeps the signature as received, line break included; encoding happens when the
    // address is built.
    EXPECT_EQ(tool_->state().query_signature(), service::signature_for(kTravelUid) + "\n");
}

TEST_F(ChainTest, VideoLinksListTheirOneVideo) {
    const service::Video video = *service::video_by_id("7000000001000000000");
    const std::string play = origin() + "/media/" + video.play_uri + ".mp4?ratio=540p&line=0";
    // The description holds an odd number of UTF-8 bytes before the tag that ends it.
    const std::string description = "第一次做红烧肉，居然成功了?";
    const struct {
        const char* name;
        std::optional<Fault> play_fault;
        std::optional<Fault> page_fault;
        std::vector<std::string> log;
        // The item id is the play URI, where account lists use aweme_id, and the cover stays
        // empty. Without a redirect the row is still added, with an empty play address; without
        // the page there is no row.
        std::vector<VideoRow> rows;
    } cases[] = {
        {"listed",
         {},
         {},
         {"获取方式：作品链接", "获取完成"},
         {{"1", video.play_uri, description, "", play}}},
        {"no redirect",
         Fault::NoRedirect,
         {},
         {"获取方式：作品链接", "获取完成"},
         {{"1", video.play_uri, description, "", ""}}},
        {"no page", {}, Fault::ErrorPage, {"获取方式：作品链接", "获取失败"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.play_fault) {
            stand_in_.inject("/aweme/v1/play/", *c.play_fault);
        }
        if (c.page_fault) {
            stand_in_.inject("/share/video/", *c.page_fault);
        }
        const std::size_t lines_before = window_.log_messages().size();
        run_query(link("video-1"));
        const auto log = window_.log_messages();
        EXPECT_THAT(std::vector(log.begin() + lines_before, log.end()), ElementsAreArray(c.log));
        EXPECT_EQ(rows(), c.rows);
    }
    EXPECT_EQ(targets("/aweme/v1/play/").front(),
              "/aweme/v1/play/?video_id=" + video.play_uri +
                  "&line=0&ratio=540p&media_type=4&vr_type=0&improve_bitrate=0");
}

TEST_F(ChainTest, LinksOfNoKnownKindRestoreTheButtonsFirst) {
    // The third input holds a good link between other words. It must be refused whole, not have
    // the link picked out of it.
    const std::string inputs[] = {
        link("elsewhere"),    link("no-such-code"),   "看看 " + link("video-1") + " 这个",
        "file:///etc/passwd", "https://127.0.0.1:1/",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        const std::size_t calls_before = window_.calls().size();
        const std::size_t lines_before = window_.log_messages().size();
        run_query(input);
        // The line follows the restore step.
        ASSERT_TRUE(
            window_.wait_until([&] { return window_.log_messages().size() == lines_before + 1; }));
        // Read only after the log line has arrived, because run_query returns as soon as the query
        // button is enabled and the line comes later.
        const auto calls = window_.calls();
        const std::vector<std::string> tail(calls.begin() + calls_before, calls.end());
        // Keeps the unsigned `size() - 3` below from wrapping around.
        ASSERT_GE(tail.size(), 3u);
        // The log line is itself the last recorded call, so the two restore steps are third and
        // second from the end.
        EXPECT_EQ(tail[tail.size() - 3], "set_unit_disabled(按钮2,1)");
        EXPECT_EQ(tail[tail.size() - 2], "set_unit_disabled(按钮1,0)");
        EXPECT_EQ(window_.log_messages().back(), "链接类型错误");
    }
    // Only the first two reached the stand-in; the other two went nowhere.
    EXPECT_EQ(stand_in_.requests().size(), 2u);
}

TEST_F(ChainTest, ALinkWithALineBreakSendsNothing) {
    // CR LF ends a line of an HTTP request, so text after it could become a header of its own. A
    // break at the very end, even a bare LF, is refused too.
    const std::string inputs[] = {
        link("video-1") + "\r\nX-Inj: 1",
        link("video-1") + "\r\n",
        origin() + "/s/video-1\r\nHost: 127.0.0.1/",
        link("user-travel") + "\n",
    };
    for (const std::string& input : inputs) {
        // PrintToString escapes the line breaks, which keeps the trace readable on one line.
        SCOPED_TRACE(::testing::PrintToString(input));
        const std::size_t lines_before = window_.log_messages().size();
        run_query(input);
        ASSERT_TRUE(
            window_.wait_until([&] { return window_.log_messages().size() == lines_before + 1; }));
        EXPECT_EQ(window_.log_messages().back(), "链接类型错误");
        // Untrimmed: the box keeps what was typed.
        EXPECT_EQ(window_.edit_text(Unit::编辑框_id_uid), util::utf8_to_gbk(input));
    }
    EXPECT_THAT(stand_in_.requests(), IsEmpty());
}

}  // namespace
}  // namespace vantoq::app
