// A list page as the in-tree stand-in serves it: 21 items of about 680 bytes, compact, with the
// names of every object in sorted order, eight descriptions taking turns.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace vantoq::bench {

// Each item follows from its position alone, so the same `items` gives the same bytes on every
// run. With `items` at 0 the list is empty and max_cursor lands an hour above min_cursor.
inline std::string stand_in_page_utf8(int items = 21) {
    using Json = nlohmann::json;  // sorted names, as the stand-in writes them
    // Each text needs a '#', because the item's hashtag name is whatever follows the last one: the
    // first text gives "日常". Without a '#', rfind() + 1 would wrap to 0 and the whole text would
    // become the name.
    static const char* const descriptions[] = {
        "清晨的西湖边，雾气还没散 🌫️ #日常",
        "第一次做红烧肉，居然成功了😋 #美食",
        "周末去爬山，山顶的风太舒服了 ⛰️ #旅行",
        "猫咪今天又把杯子推下桌了🐱 #萌宠",
        "城市夜景 | 灯火通明的外滩 ✨ #夜景",
        "跟着音乐一起跳 💃 \"挑战\" 开始！ #舞蹈",
        "下雨天 & 一杯热奶茶 ☕ #生活",
        "老街里的手艺人，做了三十年的糖画 #手艺"};
    const std::string origin = "https://127.0.0.1:18443";
    const std::string nickname = "压测账号";
    const std::string music_id = "6800000000000000001";
    Json list = Json::array();
    for (int k = 0; k < items; ++k) {
        // Item 20 becomes 7004000020000000000. The same ID also goes into the item's share, play
        // and cover addresses.
        const std::string id = std::to_string(7004000000000000000ULL + 1000000000ULL * k);
        const std::string description = descriptions[k % 8];
        list.push_back({
            {"aweme_id", id},
            {"desc", description},
            {"create_time", 1699996400 - 3600 * k},
            {"share_info",
             {{"share_desc", description + " @" + nickname},
              {"share_url", origin + "/share/video/" + id + "/"}}},
            {"video",
             {{"play_addr", {{"uri", "v0200fg10000" + id}, {"url_list", Json::array()}}},
              {"dynamic_cover", {{"url_list", {origin + "/obj/cover/" + id + ".webp"}}}}}},
            {"music",
             {{"id", music_id},
              {"title", "夏日晚风 (原声)"},
              {"play_url", {{"uri", origin + "/obj/music/" + music_id + ".mp3"}}}}},
            {"text_extra",
             {{{"hashtag_name", description.substr(description.rfind('#') + 1)}},
              {{"hashtag_name", nickname}}}},
        });
    }
    // The cursors are the first and last create_time in milliseconds: with 21 items max_cursor is
    // 1699996400000 - 72000000 = 1699924400000, and item 20 carries 1699924400.
    const Json page = {{"status_code", 0},
                       {"aweme_list", std::move(list)},
                       {"has_more", 1},
                       {"max_cursor", 1699996400000 - 3600000LL * (items - 1)},
                       {"min_cursor", 1699996400000}};
    return page.dump();
}

}  // namespace vantoq::bench
