// A small web API on 127.0.0.1 for whole queries against a misbehaving service: one account,
// whose share page, signature and play redirects are sound, whose first list page holds three
// videos, and whose second list page is answered by the test.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/endpoints.h"
#include "loopback_server.h"

namespace vantoq::test {

class HostileApi {
public:
    using Clock = std::chrono::steady_clock;
    using Answer = std::function<void(HostileApi&, const httplib::Request&, httplib::Response&)>;

    // The first page's videos: "7001" to "7003" with play URIs "p1" to "p3".
    static constexpr int kFirstPageVideos = 3;

    HostileApi(Answer second_page, const service::IssuedCertificate& certificate);
    // Releases every answer that hold() keeps waiting.
    ~HostileApi();

    app::Endpoints endpoints() const;
    // "https://127.0.0.1:<port>", where the play redirects lead.
    std::string origin() const;

    // Every request that reached the API, the signature service aside.
    int requests() const;
    // The arrival of every request for the second page.
    std::vector<Clock::time_point> second_page_arrivals() const;
    bool wait_for_second_page(std::size_t count, std::chrono::milliseconds timeout) const;

    // For answers: blocks until the API goes away.
    void hold();
    // For answers that stream: counts what went out, and waits for a count.
    void add_streamed(std::size_t bytes);
    std::size_t streamed() const { return streamed_.load(); }
    bool wait_for_streamed(std::size_t bytes, std::chrono::milliseconds timeout) const;
    // Pauses a stream for `pause`, or less when the API goes away; false then.
    bool pace(std::chrono::milliseconds pause);

private:
    void route(Answer second_page);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool closing_ = false;
    int requests_ = 0;
    std::vector<Clock::time_point> second_page_arrivals_;
    std::atomic<std::size_t> streamed_{0};
    // Last: they stop, and so end every answer, before the state above goes away.
    LoopbackServer signature_;
    LoopbackServer api_;
};

// A list item as the service writes it; without `uri` it is a photo post, which gives no row.
std::string item_json(const std::string& id, const std::string& uri);
std::string page_json(const std::vector<std::string>& items, const std::string& cursor,
                      int has_more);

}  // namespace vantoq::test
