/*
 * Runs two loopback servers, one giving a fixed signature and one serving the account, its list
 * pages and play redirects. A lookup leads to the share page and then to the list, where the
 * cursor decides between the built-in first page and the answer passed in by the test. Server
 * threads and the test thread share the counters and the closing flag under one mutex, and one
 * condition variable wakes whoever waits for a change.
 */
#include "hostile_api.h"

namespace vantoq::test {

// Both strings go into the JSON unescaped, so a quote or backslash in either would break the
// document.
std::string item_json(const std::string& id, const std::string& uri) {
    if (uri.empty()) {
        return R"({"aweme_id":")" + id + R"("})";
    }
    return R"({"aweme_id":")" + id + R"(","share_info":{"share_desc":"desc )" + id +
           R"("},"video":{"play_addr":{"uri":")" + uri +
           R"("},"dynamic_cover":{"url_list":["https://127.0.0.1/cover/)" + id + R"("]}}})";
}

// The cursor is written without quotes, so it has to be a valid JSON value by itself, such as
// 2000.
std::string page_json(const std::vector<std::string>& items, const std::string& cursor,
                      int has_more) {
    std::string page = R"({"status_code":0,"aweme_list":[)";
    for (std::size_t i = 0; i < items.size(); ++i) {
        page += (i == 0 ? "" : ",") + items[i];
    }
    return page + R"(],"max_cursor":)" + cursor + R"(,"has_more":)" + std::to_string(has_more) +
           "}";
}

HostileApi::HostileApi(Answer second_page, const service::IssuedCertificate& certificate)
    : api_(certificate) {
    // Routes are registered before either server starts, so no request can meet a half-built
    // table.
    route(std::move(second_page));
    signature_.start();
    api_.start();
}

HostileApi::~HostileApi() {
    // The lock is released when this body ends, before the members are destroyed; a handler woken
    // from hold() needs the mutex to return, and its server can then stop.
    std::lock_guard lock(mutex_);
    closing_ = true;
    changed_.notify_all();
}

void HostileApi::route(Answer second_page) {
    signature_.routes().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("sig", "text/plain");
    });
    auto& api = api_.routes();
    api.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
        std::lock_guard lock(mutex_);
        ++requests_;
        // Unhandled passes the request on to the routes, so this hook only counts, including paths
        // that no route matches.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    api.Get("/aweme/v1/wallet/userinfo/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"(__jp2({"status_code": 0, "user_info": {"uid": "42"}}))",
                             "application/javascript");
    });
    api.Get("/share/user/42", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<script>var data = {uid: '42', dytk: 'k'};</script>", "text/html");
    });
    api.Get("/aweme/v1/aweme/post/",
            [this, second_page = std::move(second_page)](const httplib::Request& request,
                                                         httplib::Response& response) {
                // The first page hands out cursor 1000 with has_more 1, so a client that follows
                // it lands in the branch below.
                if (request.get_param_value("max_cursor") == "0") {
                    std::vector<std::string> items;
                    for (int i = 1; i <= kFirstPageVideos; ++i) {
                        const std::string number = std::to_string(i);
                        items.push_back(item_json("700" + number, "p" + number));
                    }
                    response.set_content(page_json(items, "1000", 1), "application/json");
                    return;
                }
                {
                    // The lock ends with this block because the answer may call hold() or pace(),
                    // which take the same non-recursive mutex.
                    std::lock_guard lock(mutex_);
                    second_page_arrivals_.push_back(Clock::now());
                    changed_.notify_all();
                }
                second_page(*this, request, response);
            });
    api.Get("/aweme/v1/play/", [this](const httplib::Request& request,
                                      httplib::Response& response) {
        response.set_redirect(origin() + "/media/" + request.get_param_value("video_id") + ".mp4");
    });
}

app::Endpoints HostileApi::endpoints() const {
    const std::string host = "127.0.0.1:" + std::to_string(api_.port());
    return {host, host, host, signature_.url("/")};
}

std::string HostileApi::origin() const {
    return api_.url("");
}

int HostileApi::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<HostileApi::Clock::time_point> HostileApi::second_page_arrivals() const {
    std::lock_guard lock(mutex_);
    return second_page_arrivals_;
}

bool HostileApi::wait_for_second_page(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return second_page_arrivals_.size() >= count; });
}

void HostileApi::hold() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closing_; });
}

void HostileApi::add_streamed(std::size_t bytes) {
    streamed_ += bytes;
    // Though the count is atomic, taking the mutex before notifying keeps a waiter from missing
    // the wake-up between its check and its sleep.
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

bool HostileApi::wait_for_streamed(std::size_t bytes, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return streamed_.load() >= bytes; });
}

bool HostileApi::pace(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    // wait_for returns the predicate's value, so a full pause gives true and closing gives false.
    return !changed_.wait_for(lock, pause, [&] { return closing_; });
}

}  // namespace vantoq::test
