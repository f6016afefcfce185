/*
 * Computes the demo videos from constant tables instead of storing them. video_at() turns a
 * source, an owner and an index into a video whose ID encodes all three, and video_by_id() decodes
 * such an ID, builds the video again through video_at() and compares. An owner's place in
 * kAccounts is part of its video IDs, so reordering that table changes them. The tables are
 * constant, so the pointers and references handed out stay valid while the program runs.
 */
#include "service/catalog.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace vantoq::service {
namespace {

// Index 0 already lies one hour before this moment, at 1699996400000, and each further index one
// hour earlier.
constexpr int64_t kNewestPostMs = 1700000000000;
constexpr int64_t kHourMs = 3600000;

constexpr std::array kScenes = {
    "清晨的西湖边，雾气还没散 🌫️",
    "第一次做红烧肉，居然成功了😋",
    "周末去爬山，山顶的风太舒服了 ⛰️",
    "猫咪今天又把杯子推下桌了🐱",
    "城市夜景 | 灯火通明的外滩 ✨",
    "跟着音乐一起跳 💃 \"挑战\" 开始！",
    "下雨天 & 一杯热奶茶 ☕",
    "老街里的手艺人，做了三十年的糖画",
};

// Paired with kScenes by position: video_at() uses one index for both, so the two arrays must keep
// the same length.
constexpr std::array kTags = {"#日常", "#美食", "#旅行", "#萌宠",
                              "#夜景", "#舞蹈", "#生活", "#手艺"};

const std::vector<Account> kAccounts = {
    {"douyin", "84990209480", "Vantoq 演示账号", "a8c3f0d7e2b1", 47, 12, 10},
    {"vantoq_travel", "95017362415", "旅行日记", "6d2e9b4a1c07", 25, 0, 0},
    {"vantoq_empty", "30000000001", "空空如也", "0f1e2d3c4b5a", 0, 0, 0},
    {"小明", "30000000002", "小明的日常", "77aa88bb99cc", 5, 3, 0},
    {"bench_1000", "30000000003", "压测账号", "1234abcd5678", 1000, 0, 0},
};

const Collection kMusic = {"6800000000000000001", "夏日晚风 (原声)", 20};
const Collection kTopic = {"1600000000000000001", "城市夜景", 14};

const std::vector<ShareLink> kLinks = {
    {"user-douyin", LinkKind::User, "84990209480"},
    {"user-travel", LinkKind::User, "95017362415"},
    {"user-bad-uid", LinkKind::User, "8499x0209480"},
    {"video-1", LinkKind::Video, "7000000001000000000"},
    {"music-1", LinkKind::Music, "6800000000000000001"},
    {"topic-1", LinkKind::Topic, "1600000000000000001"},
    {"elsewhere", LinkKind::Elsewhere, ""},
};

// aweme IDs read "7", the source, the owner's place in the catalog, the index and zeros, so that
// video_by_id() can tell what an ID stands for.
int32_t owner_number(ListSource source, std::string_view owner_id) {
    // Collections have no place in kAccounts, so their IDs carry owner 00 whatever `owner_id`
    // says; the source digit keeps them apart from the first account.
    if (source == ListSource::Music || source == ListSource::Topic) {
        return 0;
    }
    for (std::size_t i = 0; i < kAccounts.size(); ++i) {
        if (kAccounts[i].uid == owner_id) {
            return static_cast<int32_t>(i);
        }
    }
    // An unknown UID still gets videos, but under an owner number beyond the table, which
    // video_by_id() turns down. This needs the table to stay below 99 accounts.
    return 99;
}

// Pads but never cuts: 1 at width 6 gives "000001", while 1000000 keeps its seven digits and makes
// an ID too long for video_by_id().
std::string padded(int64_t value, int width) {
    std::string digits = std::to_string(value);
    return std::string(std::max<int>(0, width - static_cast<int>(digits.size())), '0') + digits;
}

int32_t photo_every(ListSource source, int32_t owner) {
    // Owner 0 of a collection would otherwise pick up the first account's setting, and 99 would
    // index past the table.
    if (source == ListSource::Music || source == ListSource::Topic || owner >= 99) {
        return 0;
    }
    return kAccounts[owner].photo_every;
}

}  // namespace

const std::vector<Account>& demo_accounts() {
    return kAccounts;
}
const Collection& demo_music() {
    return kMusic;
}
const Collection& demo_topic() {
    return kTopic;
}
const std::vector<ShareLink>& demo_share_links() {
    return kLinks;
}

const Account* find_account_by_id(std::string_view account_id) {
    auto it = std::find_if(kAccounts.begin(), kAccounts.end(),
                           [&](const Account& a) { return a.account_id == account_id; });
    return it == kAccounts.end() ? nullptr : &*it;
}

const Account* find_account_by_uid(std::string_view uid) {
    auto it = std::find_if(kAccounts.begin(), kAccounts.end(),
                           [&](const Account& a) { return a.uid == uid; });
    return it == kAccounts.end() ? nullptr : &*it;
}

const ShareLink* find_share_link(std::string_view code) {
    auto it = std::find_if(kLinks.begin(), kLinks.end(),
                           [&](const ShareLink& l) { return l.code == code; });
    return it == kLinks.end() ? nullptr : &*it;
}

Video video_at(ListSource source, std::string_view owner_id, int32_t index) {
    const int32_t owner = owner_number(source, owner_id);
    const int32_t every = photo_every(source, owner);
    const auto scene = static_cast<std::size_t>(index) % kScenes.size();
    Video video;
    video.aweme_id = '7' + std::to_string(static_cast<int>(source)) + padded(owner, 2) +
                     padded(index, 6) + "000000000";
    video.description = std::string(kScenes[scene]) + " " + kTags[scene];
    // With `every` at 10, indexes 9, 19 and so on get no play URI. Testing `every` against 0 first
    // keeps the remainder from dividing by zero.
    if (every == 0 || (index + 1) % every != 0) {
        video.play_uri = "v0200fg10000" + video.aweme_id;
    }
    video.create_time_ms = kNewestPostMs - (index + 1) * kHourMs;
    return video;
}

std::optional<Video> video_by_id(std::string_view aweme_id) {
    int source = 0;
    int owner = 0;
    int index = 0;
    // The length is tested first because the parsing below reads fixed positions:
    // 7000000001000000000 splits into source 0, owner 00 and index 000001.
    if (aweme_id.size() != 19 || aweme_id[0] != '7' ||
        std::from_chars(aweme_id.data() + 1, aweme_id.data() + 2, source).ec != std::errc{} ||
        std::from_chars(aweme_id.data() + 2, aweme_id.data() + 4, owner).ec != std::errc{} ||
        std::from_chars(aweme_id.data() + 4, aweme_id.data() + 10, index).ec != std::errc{} ||
        source > 3 || owner >= static_cast<int>(kAccounts.size())) {
        return std::nullopt;
    }
    const auto list = static_cast<ListSource>(source);
    const std::string owner_id = owner == 0 && (list == ListSource::Music)   ? kMusic.id
                                 : owner == 0 && (list == ListSource::Topic) ? kTopic.id
                                                                             : kAccounts[owner].uid;
    Video video = video_at(list, owner_id, index);
    // Rebuilding the ID catches what the field checks let through, such as a tail other than nine
    // zeros, or a music ID with owner 01, which comes back with owner 00. The index is not held
    // against the account's post count.
    if (video.aweme_id != aweme_id) {
        return std::nullopt;
    }
    return video;
}

std::string signature_for(std::string_view uid) {
    // FNV-1a, spelled out in the characters a signature of the service is made of.
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-";
    uint64_t hash = 1469598103934665603ull;
    for (char c : uid) {
        // Without the cast, a byte above 0x7F could be sign-extended where char is signed and
        // change the upper bits of the hash as well.
        hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    }
    std::string signature = "TL";
    for (int i = 0; i < 24; ++i) {
        signature += kAlphabet[hash % kAlphabet.size()];
        // The alphabet has 64 characters, so each round spends the low six bits of the hash. The
        // added constant keeps a hash of zero from yielding "A" for the rest of the text.
        hash = hash / kAlphabet.size() + (hash << 7) + 0x9e3779b97f4a7c15ull;
    }
    return signature;
}

}  // namespace vantoq::service
