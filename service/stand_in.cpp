/*
 * Runs a TLS server and a plain HTTP server that answer from the demo catalogue in the formats of
 * the real services. A request first passes arrive(), which logs and delays it, and then its route
 * handler, which takes at most one queued fault and either sends that or builds the normal answer.
 * Handlers run on the servers' own threads and share the log, the fault queue and the latency with
 * the public methods, under one mutex. The constructor sets the routes, binds both ports, writes
 * the CA file and only then starts the listening threads. The destructor wakes delayed requests
 * before it stops and joins those threads.
 */
#include "service/stand_in.h"

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <thread>

#include "service/catalog.h"
#include "service/certificates.h"

namespace vantoq::service {
namespace {

using nlohmann::json;

constexpr const char* kLoopback = "127.0.0.1";
// Caps the page size of both list families, the account lists and the music and topic lists.
constexpr int32_t kPostsPageLimit = 50;
constexpr int64_t kNewestPostMs = 1700000000000;
constexpr int64_t kHourMs = 3600000;

// A stop that comes before the listening thread has begun would be lost, and the thread would
// listen on for ever.
void stop_once_listening(httplib::Server& server) {
    // Nothing but the listening thread ends this loop, so call this only after that thread has
    // been started.
    while (!server.is_running()) {
        std::this_thread::yield();
    }
    server.stop();
}

// cpp-httplib's default sets SO_REUSEPORT, with which a second stand-in binds the same port and
// the kernel splits the connections between the two. SO_REUSEADDR alone still lets a restart
// bind while the last run's connections wait out TIME_WAIT, but never beside a listener.
void listen_exclusively(socket_t socket) {
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

// A missing, empty, non-numeric or out-of-range parameter gives nullopt, so the callers'
// value_or() treats it like one that was not sent. The `used` check rejects trailing text: "12a"
// parses as 12 but uses two of three characters.
std::optional<int64_t> number_param(const httplib::Request& request, const char* key) {
    if (!request.has_param(key)) {
        return std::nullopt;
    }
    try {
        std::size_t used = 0;
        const std::string value = request.get_param_value(key);
        const int64_t number = std::stoll(value, &used);
        return used == value.size() ? std::optional(number) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A JSON member as the user-info reply writes it: with a space after the colon.
std::string jsonp_member(const std::string& key, const std::string& value) {
    // dump() quotes and escapes both parts, so a quote inside a nickname cannot end the string
    // early. Key uid with value 7 gives "uid": "7".
    return json(key).dump() + ": " + json(value).dump();
}

// The name is echoed in front of a script body, so just letters, digits and underscores pass:
// "__jp2" is kept, while "a.b" or an empty name becomes "callback". The cast matters because
// isalnum() is undefined for negative char values.
std::string callback_name(const httplib::Request& request) {
    std::string name = request.get_param_value("callback");
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
    return plain ? name : "callback";
}

// Where a post's cursor points: the index of the first post older than it.
int32_t first_post_after(int64_t max_cursor) {
    // A missing cursor arrives as 0 and means the first page. A cursor newer than the newest post
    // would give a negative index further on, so it starts at 0 too.
    if (max_cursor <= 0 || max_cursor > kNewestPostMs) {
        return 0;
    }
    // The division rounds down: a cursor 7200000 ms before kNewestPostMs gives 2, one 7199999 ms
    // before gives 1. account_list() hands out create_time_ms as the next cursor, so this spacing
    // has to agree with the times video_at() returns.
    return static_cast<int32_t>(std::min<int64_t>((kNewestPostMs - max_cursor) / kHourMs,
                                                  std::numeric_limits<int32_t>::max()));
}

// Owns the parsed OpenSSL objects. The deleters are function pointers and must be named here, as a
// unique_ptr with such a deleter has no default constructor.
struct ServerIdentity {
    std::unique_ptr<X509, decltype(&X509_free)> certificate{nullptr, X509_free};
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
};

// The memory BIOs read the PEM strings in place without copying them, so `issued` must live until
// parsing is done. A certificate or key that does not parse comes back null and ends in the
// exception.
ServerIdentity read_identity(const IssuedCertificate& issued) {
    ServerIdentity identity;
    std::unique_ptr<BIO, decltype(&BIO_free)> certificate(
        BIO_new_mem_buf(issued.certificate_pem.data(),
                        static_cast<int>(issued.certificate_pem.size())),
        BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> key(
        BIO_new_mem_buf(issued.private_key_pem.data(),
                        static_cast<int>(issued.private_key_pem.size())),
        BIO_free);
    identity.certificate.reset(PEM_read_bio_X509(certificate.get(), nullptr, nullptr, nullptr));
    identity.key.reset(PEM_read_bio_PrivateKey(key.get(), nullptr, nullptr, nullptr));
    if (!identity.certificate || !identity.key) {
        throw std::runtime_error("stand-in: unreadable server certificate");
    }
    return identity;
}

}  // namespace

// The route handlers capture `this`, so a State must keep its address while the servers run;
// StandIn holds it by pointer. The mutex guards the members declared after it. The ports and the
// https pointer need no lock, because they are set before the threads start and only read
// afterwards.
struct StandIn::State {
    StandInOptions options;
    std::unique_ptr<httplib::SSLServer> https;
    httplib::Server signature;
    int32_t https_port = 0;
    int32_t signature_port = 0;
    std::thread https_thread;
    std::thread signature_thread;

    mutable std::mutex mutex;
    // Serves two kinds of waiter: delayed requests waiting for `stopping`, and wait_for_requests()
    // watching the log. That is why notify_all() is used and why each wait has its own predicate.
    mutable std::condition_variable changed;
    bool stopping = false;
    std::chrono::milliseconds latency{0};
    std::string latency_prefix;  // of the target
    // One entry of the fault queue; `times` counts the uses left.
    struct PendingFault {
        std::string target_prefix;
        Fault fault;
        int32_t times;
    };
    std::vector<PendingFault> faults;
    std::vector<RecordedRequest> log;

    std::string origin() const {
        return "https://" + std::string(kLoopback) + ":" + std::to_string(https_port);
    }

    // Every request is logged and then waits out the latency, which a stop cuts short.
    httplib::Server::HandlerResponse arrive(const httplib::Request& request, bool secure) {
        // Runs before routing, so requests that match no route are logged as well. The wait below
        // releases the lock, so several requests can be delayed side by side.
        std::unique_lock lock(mutex);
        log.push_back({request.method, request.target, request.get_header_value("Cookie"),
                       request.get_header_value("User-Agent"), secure,
                       std::chrono::steady_clock::now()});
        changed.notify_all();
        // True when the target begins with the prefix. An empty prefix matches every target, and a
        // target shorter than the prefix simply compares unequal.
        if (request.target.compare(0, latency_prefix.size(), latency_prefix) == 0) {
            // The predicate keeps the notification of another request's arrival from ending the
            // delay. The deadline is fixed when the wait begins, so a later set_latency() affects
            // new requests only.
            changed.wait_for(lock, latency, [&] { return stopping; });
        }
        // Unhandled tells cpp-httplib to go on to the matching route.
        return httplib::Server::HandlerResponse::Unhandled;
    }

    // Each handler calls this once, at its start, and the call uses up one turn even if that
    // handler has no special answer for the fault. The first matching entry wins, so the injection
    // order holds among overlapping prefixes too.
    std::optional<Fault> take_fault(const httplib::Request& request) {
        std::lock_guard lock(mutex);
        auto pending = std::find_if(faults.begin(), faults.end(), [&](const PendingFault& f) {
            return request.target.compare(0, f.target_prefix.size(), f.target_prefix) == 0;
        });
        if (pending == faults.end()) {
            return std::nullopt;
        }
        // Copied first, because the erase below invalidates `pending`. With times 2, the first
        // call leaves 1 and the second reaches 0 and removes the entry.
        const Fault fault = pending->fault;
        if (--pending->times <= 0) {
            faults.erase(pending);
        }
        return fault;
    }

    // The faults that replace any answer; true when one did.
    static bool answer_plain_fault(std::optional<Fault> fault, httplib::Response& response) {
        // An empty optional equals none of these values and falls through to false. So do
        // RepeatCursor, OtherHasMoreForm, NoRedirect and TrailingLineBreak, which the handlers
        // that know them apply to their normal answer.
        if (fault == Fault::ErrorPage) {
            response.status = 500;
            response.set_content("<html><body><h1>500 Internal Server Error</h1></body></html>",
                                 "text/html");
        } else if (fault == Fault::EmptyBody) {
            response.set_content("", "text/plain");
        } else if (fault == Fault::NotJson) {
            response.set_content("<html><body>请稍后再试</body></html>",
                                 "text/html; charset=utf-8");
        } else if (fault == Fault::NoCursor) {
            response.set_content(R"({"status_code":2154,"status_msg":"请求太频繁"})",
                                 "application/json");
        } else {
            return false;
        }
        return true;
    }

    // Needs `https` to exist already, and must finish before the listening threads start, since
    // the route tables are then read from other threads.
    void route() {
        auto& web = *https;
        web.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            return arrive(request, true);
        });
        signature.set_pre_routing_handler(
            [this](const httplib::Request& request, httplib::Response&) {
                return arrive(request, false);
            });
        // The cast gives both pointers the same type, which the braced list needs.
        for (httplib::Server* server : {static_cast<httplib::Server*>(&web), &signature}) {
            // Keep-alive as long as a query runs, so that the TLS handshake is paid once.
            server->set_keep_alive_max_count(1000000);
            server->set_keep_alive_timeout(2);
            // Headers and body go out in separate writes; Nagle would hold the body back for
            // the client's delayed acknowledgement.
            server->set_tcp_nodelay(true);
        }

        web.Get(R"(/s/([^/]+)/?)",
                [this](const httplib::Request& q, httplib::Response& r) { share_link(q, r); });
        web.Get("/aweme/v1/wallet/userinfo/",
                [this](const httplib::Request& q, httplib::Response& r) { user_info(q, r); });
        web.Get(R"(/share/user/([^/]*))",
                [this](const httplib::Request& q, httplib::Response& r) { user_page(q, r); });
        web.Get(R"(/share/video/([^/]*)/?)",
                [this](const httplib::Request& q, httplib::Response& r) { video_page(q, r); });
        // Account lists page by time through max_cursor; the music and topic lists further down
        // page by position through cursor. Hence two handlers, each told by ListSource which list
        // it serves.
        web.Get("/aweme/v1/aweme/post/", [this](const httplib::Request& q, httplib::Response& r) {
            account_list(q, r, ListSource::Posts);
        });
        web.Get("/web/api/v2/aweme/like/", [this](const httplib::Request& q, httplib::Response& r) {
            account_list(q, r, ListSource::Likes);
        });
        web.Get("/web/api/v2/music/list/aweme/",
                [this](const httplib::Request& q, httplib::Response& r) {
                    collection_list(q, r, ListSource::Music);
                });
        web.Get("/aweme/v1/challenge/aweme/",
                [this](const httplib::Request& q, httplib::Response& r) {
                    collection_list(q, r, ListSource::Topic);
                });
        web.Get("/aweme/v1/play/",
                [this](const httplib::Request& q, httplib::Response& r) { play(q, r); });
        signature.Get("/", [this](const httplib::Request& q, httplib::Response& r) { sign(q, r); });
    }

    // The redirect target is what tells a client the kind of link: classify_input() looks for
    // share/video/, share/user/, share/music/ and share/challenge/ in the headers.
    void share_link(const httplib::Request& request, httplib::Response& response) {
        if (answer_plain_fault(take_fault(request), response)) {
            return;
        }
        const ShareLink* link = find_share_link(request.matches[1].str());
        if (!link) {
            response.status = 404;
            return;
        }
        const std::string query = "?u_code=0&timestamp=1700000000&utm_source=copy";
        switch (link->kind) {
            case LinkKind::User:
                // The timestamp must come first in this query: dispatch_query() cuts the UID out
                // between "share/user/" and "?timestamp", so the order used in `query` would hide
                // it.
                response.set_redirect(origin() + "/share/user/" + link->target +
                                      "?timestamp=1700000000&u_code=0");
                break;
            case LinkKind::Video:
                response.set_redirect(origin() + "/share/video/" + link->target +
                                      "/?region=CN&mid=0");
                break;
            case LinkKind::Music:
                response.set_redirect(origin() + "/share/music/" + link->target + query);
                break;
            case LinkKind::Topic:
                response.set_redirect(origin() + "/share/challenge/" + link->target + query);
                break;
            case LinkKind::Elsewhere:
                // Holds none of the markers classify_input() looks for, so such a link counts as
                // UnknownLink.
                response.set_redirect(origin() + "/home?from=share");
                break;
        }
    }

    // An unknown account still gets a normal HTTP answer; only the status_code inside and the
    // absent uid member show the failure. The text is joined by hand because dump() on a whole
    // object writes no space after the colon, and resolve_uid_from_account_id() searches for a
    // marker with that space.
    void user_info(const httplib::Request& request, httplib::Response& response) {
        if (answer_plain_fault(take_fault(request), response)) {
            return;
        }
        const Account* account = find_account_by_id(request.get_param_value("uniq_id"));
        const std::string body =
            account ? "{\"status_code\": 0, \"user_info\": {" +
                          jsonp_member("nickname", account->nickname) + ", " +
                          jsonp_member("uid", account->uid) + "}}"
                    : "{\"status_code\": 2053, " + jsonp_member("status_msg", "用户不存在") + "}";
        response.set_content(callback_name(request) + "(" + body + ")", "application/javascript");
    }

    // An unknown UID gets a page too, but without the uid and dytk entries.
    void user_page(const httplib::Request& request, httplib::Response& response) {
        if (answer_plain_fault(take_fault(request), response)) {
            return;
        }
        const Account* account = find_account_by_uid(request.matches[1].str());
        std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>";
        page += account ? account->nickname : "用户不存在";
        page += "</title></head><body><script>var data = {";
        if (account) {
            // Both values go between single quotes as they are, so the catalogue must not use a
            // single quote in them.
            page += "uid: '" + account->uid + "', dytk: '" + account->dytk + "', ";
        }
        page += "hosts: []};</script></body></html>";
        response.set_content(page, "text/html; charset=utf-8");
    }

    void video_page(const httplib::Request& request, httplib::Response& response) {
        if (answer_plain_fault(take_fault(request), response)) {
            return;
        }
        const std::optional<Video> video = video_by_id(request.matches[1].str());
        if (!video) {
            response.status = 404;
            response.set_content("<html><body>作品不存在</body></html>",
                                 "text/html; charset=utf-8");
            return;
        }
        // Expects a description that ends in a space and a hashtag: "Sea view #beach" gives the
        // tag "#beach" and the text "Sea view". A description without '#' would make substr()
        // throw.
        const std::string tag = video->description.substr(video->description.rfind('#'));
        const std::string text = video->description.substr(0, video->description.rfind(' '));
        response.set_content(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
            "<div class=\"video-info\"><p class=\"desc\">" +
                text + "<a href=\"" + origin() + "/share/challenge/" + demo_topic().id + "\">" +
                tag +
                "</a></p></div>"
                "<script>var data = {playAddr: \"" +
                origin() + "/aweme/v1/playwm/?video_id=" + video->play_uri +
                "&line=0\", cover: \"" + origin() + "/obj/cover/" + video->aweme_id +
                ".jpeg\"};</script></body></html>",
            "text/html; charset=utf-8");
    }

    // Builds one list entry in the shape shared by all four lists. `second_tag` is used for the
    // topic list alone; the others put the nickname in the second hashtag.
    json item(ListSource source, const Video& video, const std::string& nickname,
              const std::string& second_tag) const {
        const std::string first_tag = video.description.substr(video.description.rfind('#') + 1);
        // create_time is in whole seconds, while the paging cursors are in milliseconds. The extra
        // braces under text_extra make an array of two objects.
        return {
            {"aweme_id", video.aweme_id},
            {"desc", video.description},
            {"create_time", video.create_time_ms / 1000},
            {"share_info",
             {{"share_desc", video.description + " @" + nickname},
              {"share_url", origin() + "/share/video/" + video.aweme_id + "/"}}},
            {"video",
             {{"play_addr", {{"uri", video.play_uri}, {"url_list", json::array()}}},
              {"dynamic_cover",
               {{"url_list", {origin() + "/obj/cover/" + video.aweme_id + ".webp"}}}}}},
            {"music",
             {{"id", demo_music().id},
              {"title", demo_music().name},
              {"play_url", {{"uri", origin() + "/obj/music/" + demo_music().id + ".mp3"}}}}},
            {"text_extra",
             {{{"hashtag_name", first_tag}},
              {{"hashtag_name", source == ListSource::Topic ? second_tag : nickname}}}},
        };
    }

    // Cookies as the service sets them: a session on the first page, a token on every page, and
    // the first-visit mark deleted again on the later ones.
    static void set_page_cookies(const httplib::Request& request, httplib::Response& response,
                                 const std::string& next_cursor) {
        // set_header() adds a header instead of replacing one, so every cookie gets its own
        // Set-Cookie line.
        response.set_header("Set-Cookie", "msToken=" + next_cursor + "; Path=/");
        // A request without a Cookie header counts as the first page, so a client that drops its
        // cookies is given a new session each time.
        if (request.get_header_value("Cookie").empty()) {
            response.set_header("Set-Cookie", "ttwid=stand-in.1; Path=/; HttpOnly");
            response.set_header("Set-Cookie", "odin_tt=fresh; Path=/");
        } else {
            response.set_header("Set-Cookie",
                                "odin_tt=deleted; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT");
        }
    }

    // An unknown user_id gives total 0, hence first and end are both 0. `account` is dereferenced
    // only when the page has entries, so it is not null there.
    void account_list(const httplib::Request& request, httplib::Response& response,
                      ListSource source) {
        const std::optional<Fault> fault = take_fault(request);
        if (answer_plain_fault(fault, response)) {
            return;
        }
        const Account* account = find_account_by_uid(request.get_param_value("user_id"));
        const int32_t total = !account                      ? 0
                              : source == ListSource::Posts ? account->post_count
                                                            : account->like_count;
        const int64_t asked = number_param(request, "max_cursor").value_or(0);
        // Clamped before the narrowing cast: a missing count gives 20, 0 gives 1 and 500 gives 50.
        // The minimum of 1 makes each page move forward.
        const int32_t count = static_cast<int32_t>(
            std::clamp<int64_t>(number_param(request, "count").value_or(20), 1, kPostsPageLimit));
        // With 45 posts, a count of 20 and a cursor 40 hours before kNewestPostMs, first is 40,
        // end is 45 and has_more is false.
        const int32_t first = std::min(first_post_after(asked), total);
        const int32_t end = std::min(first + count, total);

        json page = {{"status_code", 0}, {"aweme_list", json::array()}};
        int64_t max_cursor = 0;
        for (int32_t i = first; i < end; ++i) {
            const Video video = video_at(source, account->uid, i);
            page["aweme_list"].push_back(item(source, video, account->nickname, ""));
            // Ends up as the time of the last entry, the cursor for the next page; it stays 0 on
            // an empty page.
            max_cursor = video.create_time_ms;
        }
        bool has_more = end < total;
        // The entries stay as they are; only the paging fields change, so a client that trusts
        // has_more alone would ask for the same page again and again.
        if (fault == Fault::RepeatCursor) {
            max_cursor = asked;
            has_more = true;
        }
        page["max_cursor"] = max_cursor;
        page["min_cursor"] = first < end ? video_at(source, account->uid, first).create_time_ms : 0;
        if (fault == Fault::OtherHasMoreForm) {
            page["has_more"] = has_more;
        } else {
            page["has_more"] = has_more ? 1 : 0;
        }
        set_page_cookies(request, response, std::to_string(max_cursor));
        response.set_content(page.dump(), "application/json");
    }

    // The cursor here is a position in the list. With 20 videos, cursor 9 and the default count of
    // 9, the page holds positions 9 to 17 and returns cursor 18 with more to come.
    void collection_list(const httplib::Request& request, httplib::Response& response,
                         ListSource source) {
        const std::optional<Fault> fault = take_fault(request);
        if (answer_plain_fault(fault, response)) {
            return;
        }
        const Collection& collection = source == ListSource::Music ? demo_music() : demo_topic();
        const char* key = source == ListSource::Music ? "music_id" : "ch_id";
        // A different or missing id gives total 0: an empty page with cursor 0 and no more pages,
        // not an error.
        const int32_t total =
            request.get_param_value(key) == collection.id ? collection.video_count : 0;
        const int64_t asked = std::max<int64_t>(0, number_param(request, "cursor").value_or(0));
        const int32_t count = static_cast<int32_t>(
            std::clamp<int64_t>(number_param(request, "count").value_or(9), 1, kPostsPageLimit));
        // The minimum is taken in 64 bits, so a cursor too large for int32_t becomes `total`
        // before the cast and yields an empty page.
        const int32_t first = static_cast<int32_t>(std::min<int64_t>(asked, total));
        const int32_t end = std::min(first + count, total);

        json page = {{"status_code", 0}, {"aweme_list", json::array()}};
        for (int32_t i = first; i < end; ++i) {
            page["aweme_list"].push_back(
                item(source, video_at(source, collection.id, i), "音乐人", collection.name));
        }
        bool has_more = end < total;
        int64_t cursor = end;
        if (fault == Fault::RepeatCursor) {
            cursor = asked;
            has_more = true;
        }
        page["cursor"] = cursor;
        // The music list writes has_more as a boolean, the topic list as a number.
        const bool as_boolean = (source == ListSource::Music) != (fault == Fault::OtherHasMoreForm);
        // The fault flips the usual form: the music list then writes 1 or 0, the topic list true
        // or false.
        if (as_boolean) {
            page["has_more"] = has_more;
        } else {
            page["has_more"] = has_more ? 1 : 0;
        }
        set_page_cookies(request, response, std::to_string(cursor));
        response.set_content(page.dump(), "application/json");
    }

    // Any non-empty video_id is redirected without a catalogue lookup. No route serves /media/, so
    // a client that follows the redirect gets a 404; the Location header is the result.
    void play(const httplib::Request& request, httplib::Response& response) {
        const std::optional<Fault> fault = take_fault(request);
        if (answer_plain_fault(fault, response)) {
            return;
        }
        const std::string uri = request.get_param_value("video_id");
        if (uri.empty()) {
            response.status = 404;
        } else if (fault == Fault::NoRedirect) {
            response.set_content("<html><body>video</body></html>", "text/html");
        } else {
            response.set_redirect(origin() + "/media/" + uri + ".mp4?ratio=540p&line=0");
        }
    }

    void sign(const httplib::Request& request, httplib::Response& response) {
        const std::optional<Fault> fault = take_fault(request);
        if (answer_plain_fault(fault, response)) {
            return;
        }
        std::string text = signature_for(request.get_param_value("id"));
        if (fault == Fault::TrailingLineBreak) {
            text += "\n";
        }
        response.set_content(text, "text/plain");
    }
};

// The steps that check for failure and throw come before the threads start. When a constructor
// throws, the destructor does not run, and destroying a State with a joinable thread would end the
// process.
StandIn::StandIn(StandInOptions options) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.options = std::move(options);
    s.latency = s.options.latency;

    const CertificateAuthority authority("Vantoq Stand-in CA");
    const ServerIdentity identity = read_identity(authority.issue(kLoopback));
    // The OpenSSL context takes its own references to the certificate and key, so `identity` may
    // go when the constructor returns.
    s.https = std::make_unique<httplib::SSLServer>(identity.certificate.get(), identity.key.get());
    if (!s.https->is_valid()) {
        throw std::runtime_error("stand-in: TLS set-up failed");
    }
    s.route();

    // Returns the port really bound. For port 0 the system picks one; for a fixed port the bool
    // result is turned into the port or -1, so that one check covers both.
    auto bind = [](httplib::Server& server, int32_t port) {
        // Must come before the bind calls, since the options are applied when the socket is
        // created.
        server.set_socket_options(listen_exclusively);
        // Cleared so that the message does not report an error left over from an earlier call.
        errno = 0;
        const int bound = port == 0 ? server.bind_to_any_port(kLoopback)
                                    : (server.bind_to_port(kLoopback, port) ? port : -1);
        if (bound <= 0) {
            throw std::runtime_error(std::string("stand-in: cannot listen on ") + kLoopback + ":" +
                                     std::to_string(port) + ": " + std::strerror(errno));
        }
        return bound;
    };
    s.https_port = bind(*s.https, s.options.https_port);
    s.signature_port = bind(s.signature, s.options.signature_port);

    if (!s.options.ca_file.empty()) {
        std::ofstream file(s.options.ca_file, std::ios::binary | std::ios::trunc);
        file << authority.certificate_pem();
        // flush() brings out late write errors, and a failed open shows up here as well.
        if (!file.flush()) {
            throw std::runtime_error("stand-in: cannot write " + s.options.ca_file);
        }
    }
    // Both sockets listen already, so a client may connect before these threads run.
    s.https_thread = std::thread([&s] { s.https->listen_after_bind(); });
    s.signature_thread = std::thread([&s] { s.signature.listen_after_bind(); });
}

StandIn::~StandIn() {
    State& s = *state_;
    {
        // Set under the mutex so that a request cannot check `stopping`, miss the change and then
        // sleep through the notification.
        std::lock_guard lock(s.mutex);
        s.stopping = true;
    }
    s.changed.notify_all();
    stop_once_listening(*s.https);
    stop_once_listening(s.signature);
    // The handlers use State, so both threads must have ended before it is destroyed.
    s.https_thread.join();
    s.signature_thread.join();
}

int32_t StandIn::https_port() const {
    return state_->https_port;
}

int32_t StandIn::signature_port() const {
    return state_->signature_port;
}

std::string StandIn::host() const {
    return std::string(kLoopback) + ":" + std::to_string(state_->https_port);
}

std::string StandIn::signature_service_url() const {
    return "http://" + std::string(kLoopback) + ":" + std::to_string(state_->signature_port) + "/";
}

std::string StandIn::share_link(const std::string& code) const {
    return state_->origin() + "/s/" + code + "/";
}

void StandIn::set_latency(std::chrono::milliseconds latency, const std::string& target_prefix) {
    std::lock_guard lock(state_->mutex);
    state_->latency = latency;
    state_->latency_prefix = target_prefix;
}

void StandIn::inject(const std::string& target_prefix, Fault fault, int32_t times) {
    std::lock_guard lock(state_->mutex);
    state_->faults.push_back({target_prefix, fault, times});
}

// Returns a copy, because handlers go on appending to the log once the lock is released.
std::vector<RecordedRequest> StandIn::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->log;
}

std::vector<RecordedRequest> StandIn::requests_to(const std::string& target_prefix) const {
    std::vector<RecordedRequest> matching;
    // Takes no lock itself, as requests() locks the same non-recursive mutex. The loop walks over
    // a private copy, so entries can be moved out of it.
    for (RecordedRequest& request : requests()) {
        if (request.target.compare(0, target_prefix.size(), target_prefix) == 0) {
            matching.push_back(std::move(request));
        }
    }
    return matching;
}

bool StandIn::wait_for_requests(const std::string& target_prefix, std::size_t count,
                                std::chrono::milliseconds timeout) const {
    // Requests logged before the call count too, so it may return at once. They count on arrival,
    // possibly before their answer is sent. A timeout returns false.
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(std::count_if(
                   state_->log.begin(), state_->log.end(), [&](const RecordedRequest& request) {
                       return request.target.compare(0, target_prefix.size(), target_prefix) == 0;
                   })) >= count;
    });
}

}  // namespace vantoq::service
