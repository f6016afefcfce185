#include "app/music_topic_workers.h"

#include <optional>
#include <string_view>

#include "app/list_pages.h"
#include "app/service_requests.h"
#include "util/gbk_literal.h"
#include "util/text.h"

namespace vantoq::app {

using namespace util::literals;

namespace {

// Where the two workers differ.
struct CollectionList {
    const char* link_marker;  // in the link's redirect headers, just before the list's ID
    const char* list_path;    // on the web API host
    const char* id_key;       // the query key of the list's ID
    const char* more_text;    // the has_more text that asks for another page
    // Where an item keeps its description (see ListPaging); none: not read.
    std::optional<std::string_view> description_path{};
    // Logs what the query found, once it has rows; `last_page` is the page parsed last.
    void (*report)(QueryTool& tool, const json::JsonObject& last_page);
};

void report_music(QueryTool& tool, const json::JsonObject& last_page) {
    const std::string address = last_page.get_text(list_item_path(0, ".music['play_url'].uri"));
    tool.window().clipboard_set_text(address);
    tool.append_log_line("已复制音乐地址："_gbk + address);
}

void report_topic(QueryTool& tool, const json::JsonObject& last_page) {
    tool.append_log_line(
        "话题："_gbk + last_page.get_text(list_item_path(0, "['text_extra'][1]['hashtag_name']")));
}

constexpr CollectionList kMusicList = {
    .link_marker = "share/music/",
    .list_path = "/web/api/v2/music/list/aweme/",
    .id_key = "music_id",
    .more_text = kHasMoreTrue,
    .description_path = ".desc",
    .report = report_music,
};

// A topic's rows go without descriptions.
constexpr CollectionList kTopicList = {
    .link_marker = "share/challenge/",
    .list_path = "/aweme/v1/challenge/aweme/",
    .id_key = "ch_id",
    .more_text = kHasMoreOne,
    .report = report_topic,
};

void query_collection(QueryTool& tool, const Endpoints& endpoints, const CollectionList& list) {
    json::JsonObject page;
    const std::string link = tool.window().edit_content(Unit::编辑框_id_uid);
    const std::string list_id =
        util::text_between(classification_headers(link), list.link_marker, "?");

    QueryState& state = tool.state();
    if (!fetch_signature(state, endpoints).empty()) {
        tool.append_log_line("成功获取sign"_gbk);
    }
    tool.append_log_line("开始查询"_gbk);

    const std::string list_url = "https://" + endpoints.web_api_host + list.list_path + "?" +
                                 list.id_key + "=" + url_value(list_id) + "&count=9&cursor=";
    const ListPaging paging{
        .page_url =
            [&](const std::string& cursor) {
                return list_url + url_value(cursor) +
                       "&aid=1128&screen_limit=&download_click_limit=0&_signature=" +
                       url_value(state.query_signature());
            },
        .read_cursor = [](const json::JsonObject& p) { return p.get_object("cursor").to_json(); },
        .more_text = list.more_text,
        .description_path = list.description_path,
    };
    if (list_all_pages(tool, endpoints, paging, page) == 0) {
        tool.append_log_line("没有视频"_gbk);
    } else {
        list.report(tool, page);
        tool.append_log_line("获取完成"_gbk);
    }
    tool.restore_step();
}

}  // namespace

void query_music_videos(QueryTool& tool, const Endpoints& endpoints) {
    query_collection(tool, endpoints, kMusicList);
}

void query_challenge_videos(QueryTool& tool, const Endpoints& endpoints) {
    query_collection(tool, endpoints, kTopicList);
}

}  // namespace vantoq::app
