// The outside services on 127.0.0.1, for the demo run and for tests that run whole queries.
//
// One HTTPS server plays the web API, the user-info and the play endpoints (all three hosts are
// the same "127.0.0.1:port"); a plain HTTP server plays the signature service. The server
// certificate is issued for 127.0.0.1 by a CA made when the stand-in starts; only the CA
// certificate ever leaves the process.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantoq::service {

// What a request meets instead of its normal answer.
enum class Fault {
    // 500 with an HTML body.
    ErrorPage,
    // 200 with an empty body.
    EmptyBody,
    // 200 with a body that is not JSON.
    NotJson,
    // A list page as the service answers a refused request: JSON without a cursor.
    NoCursor,
    // A list page that hands back the cursor it was asked with and says there is more.
    RepeatCursor,
    // A list page whose has_more is written in the other list family's form (true/false where
    // 1/0 belongs, and the other way round).
    OtherHasMoreForm,
    // A play endpoint that answers directly instead of redirecting.
    NoRedirect,
    // A signature followed by CR LF.
    TrailingLineBreak,
};

struct RecordedRequest {
    std::string method;
    // The request target as it came: path and query, not decoded.
    std::string target;
    std::string cookie;
    std::string user_agent;
    bool secure = false;
    std::chrono::steady_clock::time_point arrived;
};

struct StandInOptions {
    // 0: a free port.
    int32_t https_port = 0;
    int32_t signature_port = 0;
    // Where the CA certificate (PEM) is written; empty: nowhere.
    std::string ca_file;
    // Delay before every answer.
    std::chrono::milliseconds latency{0};
};

class StandIn {
public:
    // Listens on both ports before it returns; throws std::runtime_error when it cannot.
    explicit StandIn(StandInOptions options = {});
    // Stops both servers; a request waiting out its latency is answered at once.
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    int32_t https_port() const;
    int32_t signature_port() const;
    // "127.0.0.1:<https port>", the value of every host setting.
    std::string host() const;
    // "http://127.0.0.1:<signature port>/".
    std::string signature_service_url() const;
    // "https://127.0.0.1:<https port>/s/<code>/".
    std::string share_link(const std::string& code) const;

    // The delay before answering a request whose target begins with `target_prefix`; every
    // request when it is empty. Replaces the delay set before.
    void set_latency(std::chrono::milliseconds latency, const std::string& target_prefix = "");
    // The next `times` requests whose target begins with `target_prefix` meet `fault`; faults
    // for the same requests are met in the order they were injected. The signature service's
    // targets begin with "/?".
    void inject(const std::string& target_prefix, Fault fault, int32_t times = 1);

    // Every request so far, in the order they arrived.
    std::vector<RecordedRequest> requests() const;
    // Those whose target begins with `target_prefix`.
    std::vector<RecordedRequest> requests_to(const std::string& target_prefix) const;
    // Waits until `count` requests have arrived whose target begins with `target_prefix`.
    bool wait_for_requests(const std::string& target_prefix, std::size_t count,
                           std::chrono::milliseconds timeout) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vantoq::service
