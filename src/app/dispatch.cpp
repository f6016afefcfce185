/*
 * Works out from the text in the window what the user wants listed and hands the matching worker
 * to thread_start(). Text without "//" is an account ID, which resolve_uid_from_account_id() must
 * first turn into a UID; a link is judged by the headers of its redirect. The UID from a user link
 * and the one from an account ID meet in list_videos_of_uid(). Paths that start no worker call
 * restore_step() instead.
 */
#include "app/dispatch.h"

#include "app/music_topic_workers.h"
#include "app/service_requests.h"
#include "app/single_video_worker.h"
#include "app/user_videos_worker.h"
#include "util/gbk_literal.h"
#include "util/text.h"
#include "web/http_request.h"

namespace vantoq::app {

using namespace util::literals;

namespace {

// query_uid takes what was found even when it is unusable; only a usable UID is listed.
void list_videos_of_uid(QueryTool& tool, const Endpoints& endpoints, std::string uid, bool usable) {
    tool.state().set_query_uid(std::move(uid));
    if (usable) {
        tool.thread_start(with_endpoints(query_user_videos, endpoints));
    } else {
        tool.append_log_line("获取UID失败"_gbk);
        tool.restore_step();
    }
}

}  // namespace

InputKind classify_input(std::string_view input,
                         const std::function<std::string()>& redirect_headers) {
    // Without "//" the callback is not invoked, so an account ID costs no header lookup. For a
    // link it is called exactly once.
    if (util::find_text(input, "//") == -1) {
        return InputKind::AccountId;
    }
    const std::string headers = redirect_headers();
    const auto holds = [&](std::string_view marker) {
        return util::find_text(headers, marker) != -1;
    };
    // The first marker found decides. Empty headers, as after a failed lookup, hold no marker and
    // give UnknownLink.
    return holds("share/video/")       ? InputKind::VideoLink
           : holds("share/user/")      ? InputKind::UserLink
           : holds("share/music/")     ? InputKind::MusicLink
           : holds("share/challenge/") ? InputKind::ChallengeLink
                                       : InputKind::UnknownLink;
}

void dispatch_query(QueryTool& tool, const Endpoints& endpoints) {
    const std::string input = tool.window().edit_content(Unit::编辑框_id_uid);
    std::string headers;
    // The lambda keeps the headers in the outer variable, so the UserLink case can read the UID
    // from them without a second lookup.
    const InputKind kind = classify_input(input, [&] {
        headers = classification_headers(input);
        return headers;
    });
    switch (kind) {
        case InputKind::AccountId:
            tool.append_log_line("获取方式：账号ID"_gbk);
            tool.thread_start(with_endpoints(resolve_uid_from_account_id, endpoints));
            return;
        case InputKind::VideoLink:
            tool.append_log_line("获取方式：作品链接"_gbk);
            tool.thread_start(with_endpoints(query_single_video, endpoints));
            return;
        case InputKind::UserLink: {
            tool.append_log_line("获取方式：用户链接"_gbk);
            std::string uid = util::text_between(headers, "share/user/", "?timestamp");
            // Tested before the move: inside the call below, the order of evaluation could leave
            // an emptied string to test. "share/user/101?timestamp=1" gives "101", which is
            // usable.
            const bool usable = util::is_integer_text(uid);
            list_videos_of_uid(tool, endpoints, std::move(uid), usable);
            return;
        }
        case InputKind::MusicLink:
            tool.append_log_line("获取方式：音乐链接"_gbk);
            tool.thread_start(with_endpoints(query_music_videos, endpoints));
            return;
        case InputKind::ChallengeLink:
            tool.append_log_line("获取方式：话题链接"_gbk);
            tool.thread_start(with_endpoints(query_challenge_videos, endpoints));
            return;
        case InputKind::UnknownLink:
            tool.restore_step();
            tool.append_log_line("链接类型错误"_gbk);
            return;
    }
}

void resolve_uid_from_account_id(QueryTool& tool, const Endpoints& endpoints) {
    const std::string account_id = tool.window().edit_content(Unit::编辑框_id_uid);
    const std::string url = "https://" + endpoints.user_info_host +
                            "/aweme/v1/wallet/userinfo/?uniq_id=" + url_value(account_id) +
                            "&open_id=1&callback=__jp2";
    const std::string reply = util::text_of_bytes(
        web::http_request_winhttp({.url = url, .method = web::HttpMethod::Get}));
    // The UID is whatever stands between the two markers. Here any non-empty text counts as found,
    // while a UID from a user link must also be an integer.
    std::string uid = util::text_between(reply, "uid#引号: #引号"_gbk, "#引号"_gbk);
    const bool found = !uid.empty();
    list_videos_of_uid(tool, endpoints, std::move(uid), found);
}

}  // namespace vantoq::app
