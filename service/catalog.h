// The demo content that the stand-in serves: accounts with posts and likes, a music track, a
// topic and the share links that lead to them. Texts are UTF-8, as the outside service speaks.
//
// Videos are not stored: each one follows from its owner and its position, so an account of a
// thousand posts costs nothing until its pages are asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantoq::service {

struct Video {
    std::string aweme_id;
    std::string description;
    // Empty for a post that has no playable video (a photo post).
    std::string play_uri;
    int64_t create_time_ms = 0;
};

struct Account {
    std::string account_id;
    std::string uid;
    std::string nickname;
    std::string dytk;
    int32_t post_count = 0;
    int32_t like_count = 0;
    // Every n-th video (n > 0) has no play URI.
    int32_t photo_every = 0;
};

// A music track or a topic: a list of other accounts' videos.
struct Collection {
    std::string id;
    std::string name;
    int32_t video_count = 0;
};

enum class LinkKind { User, Video, Music, Topic, Elsewhere };

// A short link as the service hands it out: "/s/<code>/" redirects to `target`.
struct ShareLink {
    std::string code;
    LinkKind kind = LinkKind::Elsewhere;
    // The UID, video ID, music ID or topic ID; for a user link any text, so that a broken UID can
    // be served as well.
    std::string target;
};

const std::vector<Account>& demo_accounts();
const Collection& demo_music();
const Collection& demo_topic();
const std::vector<ShareLink>& demo_share_links();

const Account* find_account_by_id(std::string_view account_id);
const Account* find_account_by_uid(std::string_view uid);
const ShareLink* find_share_link(std::string_view code);

enum class ListSource { Posts, Likes, Music, Topic };

// The video at `index` (from 0, newest first) of an account's posts or likes, or of a collection.
Video video_at(ListSource source, std::string_view owner_id, int32_t index);

// The single video behind an ID that video_at() gave out, or none.
std::optional<Video> video_by_id(std::string_view aweme_id);

// The signature the stand-in's signature service gives for a UID.
std::string signature_for(std::string_view uid);

}  // namespace vantoq::service
