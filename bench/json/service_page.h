// A list page of the shape the service serves: 41 items of about 8 KB, pretty-printed, mostly
// ASCII (ids, url lists, counts) with Chinese descriptions, emoji and 19-digit numbers. Generated
// from a fixed seed, so every run measures the same bytes.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vantoq::bench {

// Builds a JSON page from a seeded pseudo-random stream and returns it as UTF-8 text. utf8 makes a
// fresh object, collects the items and dumps the document; the item builder draws the values that
// several places share and hands them to the builders for author, music, video and tags. Those
// rest on small generators for digits, tokens, words and URLs, which all draw from the one state.
// The order of the draws is therefore part of the result: adding, removing or moving one changes
// the random values after it.
class ServicePage {
public:
    // Items are drawn before the trailing ids, so a page of 5 items starts with the same 5 items
    // as a page of 41. Zero items give an empty array.
    static std::string utf8(int items = 41) {
        ServicePage page;
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (int k = 0; k < items; ++k) {
            list.push_back(page.item(k));
        }
        // A braced list whose entries are all pairs starting with a string becomes an object, and
        // ordered_json keeps the keys in the order written here.
        const nlohmann::ordered_json document = {
            {"status_code", 0},
            {"min_cursor", 1589000000000},
            {"max_cursor", 1588000000000},
            {"has_more", 1},
            {"aweme_list", std::move(list)},
            {"extra", {{"now", 1589000012345}, {"logid", page.digits(28)}}},
            {"log_pb", {{"impr_id", page.digits(28)}}},
        };
        return document.dump(2, ' ', false);
    }

private:
    using Json = nlohmann::ordered_json;

    std::uint64_t next() {
        // Unsigned arithmetic wraps modulo 2^64, which this linear congruential step relies on.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // Returns the upper 31 bits, because the low bits of such a generator repeat after short
        // periods.
        return state_ >> 33;
    }

    // The list must not be empty, since its size is the divisor.
    std::string pick(const std::vector<std::string>& choices) {
        return choices[next() % choices.size()];
    }

    std::string digits(int count) {
        // The first digit is 1 to 9, so the text has no leading zero and keeps its length when
        // read as a number.
        std::string text(1, char('1' + next() % 9));
        while (int(text.size()) < count) {
            text += char('0' + next() % 10);
        }
        return text;
    }

    // A 19-digit number, some above the signed 64-bit range.
    std::uint64_t id_number() { return std::stoull(digits(19)); }

    std::string token(int length) {
        static const char alphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        std::string text;
        for (int i = 0; i < length; ++i) {
            // The alphabet has 26 + 26 + 10 + 2 = 64 characters, so the index reaches each of them
            // and never the terminating NUL.
            text += alphabet[next() % 64];
        }
        return text;
    }

    std::string chinese(int characters) {
        static const std::vector<std::string> words = {
            "今天", "分享", "一个", "视频", "生活", "记录", "美好", "快乐", "音乐", "原声",
            "城市", "风景", "朋友", "周末", "旅行", "美食", "日常", "温柔", "夏天", "晚安"};
        std::string text;
        // Each word has two characters, so 6 takes three words, and an odd count is rounded up: 3
        // gives four characters.
        for (int i = 0; i < characters; i += 2) {
            text += pick(words);
        }
        return text;
    }

    // None of these has a code in GBK, so a conversion of the page meets characters outside that
    // set.
    std::string emoji() { return pick({"😀", "🎵", "🔥", "❤️", "✨", "🌸", "👍"}); }

    Json url_list(const std::string& host, const std::string& path, int count) {
        Json list = Json::array();
        for (int i = 0; i < count; ++i) {
            // The number is appended to the host: "p7" with a count of 2 gives hosts starting p71
            // and p72. Each URL draws its own token.
            list.push_back("https://" + host + std::to_string(i + 1) + ".example.com/" + path +
                           "?x-expires=1589086400&x-signature=" + token(28) + "%3D");
        }
        return list;
    }

    Json image(const std::string& kind, int count) {
        // Drawn once, so that the uri and the path in every URL agree.
        const std::string uri = kind + "/" + token(32);
        return {{"uri", uri},
                {"url_list", url_list("p" + std::to_string(next() % 30), uri + ".webp", count)},
                {"width", 720},
                {"height", 720}};
    }

    Json author(const std::string& uid) {
        // Entries of a braced list are evaluated from left to right, so reordering these fields
        // also changes the values drawn for them.
        return {{"uid", uid},
                {"short_id", digits(10)},
                {"nickname", chinese(6) + emoji()},
                {"signature", chinese(24) + "\n" + emoji() + "合作请联系" + digits(11)},
                {"avatar_thumb", image("aweme/100x100", 2)},
                {"avatar_medium", image("aweme/720x720", 2)},
                {"follow_status", 0},
                {"is_verified", true},
                {"sec_uid", "MS4wLjABAAAA" + token(52)},
                {"unique_id", token(10)},
                {"room_id", 0}};
    }

    Json music(const std::string& uid) {
        // Nineteen digits stay below 10^19 and so fit an unsigned 64-bit number, whose limit is
        // about 1.8 * 10^19. The same id appears as a number, as text and in the file name.
        const std::uint64_t id = id_number();
        const std::string uri = std::to_string(id) + ".mp3";
        return {{"id", id},
                {"id_str", std::to_string(id)},
                {"title", "@" + chinese(6) + "创作的原声"},
                {"author", chinese(4)},
                {"album", ""},
                {"cover_hd", image("aweme/1080x1080", 2)},
                {"play_url",
                 {{"uri", uri},
                  {"url_list", url_list("sf" + std::to_string(next() % 9), "obj/" + uri, 1)},
                  {"width", 720},
                  {"height", 720}}},
                {"duration", 15 + next() % 45},
                {"owner_id", uid},
                {"owner_nickname", chinese(6)},
                {"is_original", false}};
    }

    Json play_address(const std::string& uri, const std::string& key, int urls) {
        return {{"uri", uri},
                {"url_list", url_list("v" + std::to_string(next() % 30), "video/tos/" + uri, urls)},
                {"width", 720},
                {"height", 1280},
                {"url_key", key},
                {"data_size", 1000000 + next() % 9000000},
                {"file_hash", token(32)}};
    }

    Json video(const std::string& id) {
        // One uri is shared by the play, download and bit-rate addresses, while their hosts,
        // tokens and hashes are drawn anew for each.
        const std::string uri = "v0200f" + token(26);
        Json bit_rates = Json::array();
        for (const char* gear : {"normal_720_0", "adapt_lowest_1080_1"}) {
            bit_rates.push_back({{"gear_name", gear},
                                 {"quality_type", 10 + next() % 20},
                                 {"bit_rate", 800000 + next() % 2000000},
                                 {"play_addr", play_address(uri, uri + "_h264_720p", 2)}});
        }
        return {{"play_addr", play_address(uri, uri + "_h264_720p", 3)},
                {"cover", image("tos-cn-p-0015", 2)},
                {"height", 1280},
                {"width", 720},
                {"dynamic_cover", image("tos-cn-p-0015", 1)},
                {"ratio", "720p"},
                {"download_addr", play_address(uri, uri + "_download", 2)},
                {"bit_rate", std::move(bit_rates)},
                {"duration", 15000 + next() % 45000},
                {"aweme_id", id}};
    }

    Json text_extra(const std::string& description) {
        Json extras = Json::array();
        for (int i = 0; i < 3; ++i) {
            // Positions count UTF-8 bytes from the end of the description: with 100 bytes the
            // three tags get 100 to 103, 104 to 107 and 108 to 111.
            extras.push_back({{"start", int(description.size()) + 4 * i},
                              {"end", int(description.size()) + 4 * i + 3},
                              {"type", 1},
                              {"hashtag_name", chinese(2)},
                              {"hashtag_id", digits(19)},
                              {"is_commerce", false}});
        }
        return extras;
    }

    Json item(int k) {
        // id, uid, description and group are drawn up front because each is used in more than one
        // place and has to agree there.
        const std::string id = digits(19);
        const std::string uid = digits(11);
        const std::string description = chinese(16) + emoji() + " #" + chinese(2) + " #" +
                                        chinese(4) + " @" + chinese(4) + emoji();
        const std::uint64_t group = id_number();
        return {{"aweme_id", id},
                {"desc", description},
                {"create_time", 1588000000 + k * 3600},
                {"author", author(uid)},
                {"music", music(uid)},
                {"video", video(id)},
                {"share_url", "https://www.example.com/share/video/" + id +
                                  "/?region=CN&mid=" + std::to_string(group)},
                {"statistics",
                 {{"aweme_id", id},
                  {"comment_count", next() % 100000},
                  {"digg_count", next() % 10000000},
                  {"download_count", next() % 10000},
                  {"play_count", 0},
                  {"share_count", next() % 100000},
                  {"forward_count", next() % 1000},
                  {"collect_count", next() % 100000}}},
                {"status",
                 {{"aweme_id", id},
                  {"is_delete", false},
                  {"allow_share", true},
                  {"is_private", false},
                  {"private_status", 0}}},
                {"text_extra", text_extra(description)},
                {"share_info",
                 {{"share_url", "https://www.example.com/share/video/" + id + "/"},
                  {"share_link_desc", description + " 复制此链接，打开看看"}}},
                {"group_id", group},
                {"aweme_type", 0},
                {"region", "CN"}};
    }

    // The starting state of each new page, which is why repeated calls of utf8 with the same count
    // return equal text.
    std::uint64_t state_ = 2020;
};

}  // namespace vantoq::bench
