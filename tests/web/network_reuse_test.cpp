// Requests of one thread share its handle: each goes out as if it were the first, whatever the
// one before it set.
#include <thread>

#include "basic_auth_proxy.h"
#include "network_fixture.h"
#include "web/curl_transfer.h"

namespace vantoq::web::network_test {
namespace {

using test::header_of;

// A raw server that keeps every request it gets, head and body, and answers "ok"; "/from"
// redirects to "/to".
class RequestRecorder {
public:
    RequestRecorder()
        : server_([this](ScriptedConnection& c) {
              // Serves request after request on a kept connection until read_head() returns
              // nothing.
              for (std::string head; !(head = c.read_head()).empty();) {
                  const std::string length = header_of(head, "Content-Length");
                  // No Content-Length means no body, so zero bytes are read. A body has to be
                  // taken off the connection here, or its bytes would be read as the start of the
                  // next head.
                  const std::string body = c.read_bytes(length.empty() ? 0 : std::stoul(length));
                  {
                      std::lock_guard lock(mutex_);
                      // Head and body are stored as one string, so a request without a body is one
                      // that ends with the blank line.
                      requests_.push_back(head + body);
                  }
                  c.send(answer_to(head));
              }
          }) {}

    std::string url(std::string_view path) const { return server_.url(path); }
    int connections() const { return server_.connections(); }
    std::string last() const {
        std::lock_guard lock(mutex_);
        return requests_.empty() ? "" : requests_.back();
    }

private:
    std::string answer_to(std::string_view head) const {
        // The space after the path makes this match "/from" alone and not a longer path that
        // begins the same way.
        if (head.starts_with("GET /from ")) {
            return "HTTP/1.1 302 Found\r\nLocation: " + url("/to") +
                   "\r\nContent-Length: 0\r\n\r\n";
        }
        // A HEAD answer announces two bytes but must not send them: on a kept connection they
        // would be taken for the start of the next response.
        const bool head_request = head.starts_with("HEAD ");
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n") +
               (head_request ? "" : "ok");
    }

    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    // Last member, so the mutex and the list that its script uses outlive it.
    ScriptedServer server_;
};

// An idle_timeout of zero means no idle limit, so a limit seen in a test comes from the test's own
// setting or from an earlier request.
TransferRequest get_of(const std::string& url) {
    TransferRequest request;
    request.url = url;
    request.idle_timeout = 0ms;
    return request;
}

// The verb is set apart from the body, which lets a GET carry one too. The copy leaves the
// caller's request unchanged.
TransferRequest with_body(TransferRequest request, std::string verb) {
    request.verb = std::move(verb);
    request.body = {'a', '=', '1'};
    return request;
}

TEST_F(NetworkTest, AGetAfterAnyOtherRequestIsAPlainGet) {
    RequestRecorder server;
    const TransferRequest plain = get_of(server.url("/plain"));
    TransferRequest head = plain;
    head.verb = "HEAD";
    TransferRequest options = plain;
    options.verb = "OPTIONS";
    TransferRequest agent = plain;
    agent.user_agent = "Probe/1";
    TransferRequest credentials = plain;
    credentials.url.insert(credentials.url.find("127.0.0.1"), "user:secret@");
    const std::pair<const char*, TransferRequest> befores[] = {
        {"POST with a body", with_body(plain, "POST")},
        {"PUT with a body", with_body(plain, "PUT")},
        {"GET with a body", with_body(plain, "GET")},
        {"HEAD", head},
        {"OPTIONS", options},
        {"an agent", agent},
        {"credentials in the URL", credentials},
    };
    // Over a kept connection from here on: a new one resets the handle anyway.
    ASSERT_TRUE(perform_transfer(plain).responded);
    for (const auto& [name, before] : befores) {
        ASSERT_TRUE(perform_transfer(before).responded) << name;
        const TransferResult result = perform_transfer(plain);
        EXPECT_EQ(text_of(result.body), "ok") << name;
        const std::string seen = server.last();
        EXPECT_TRUE(seen.starts_with("GET /plain HTTP/1.1\r\n")) << name << ":\n" << seen;
        EXPECT_TRUE(seen.ends_with("\r\n\r\n")) << name << ":\n" << seen;
        EXPECT_EQ(header_of(seen, "Content-Length"), "") << name;
        EXPECT_EQ(header_of(seen, "User-Agent"), "") << name;
        EXPECT_EQ(header_of(seen, "Authorization"), "") << name;
    }
}

TEST_F(NetworkTest, ADirectRequestAfterAProxiedOneGoesDirectOverAKeptConnection) {
    test::BasicAuthProxy proxy("user", "pw");
    RequestRecorder server;
    TransferRequest proxied = get_of(server.url("/plain"));
    proxied.proxy = proxy.address();
    proxied.proxy_headers = {"Proxy-Authorization: Basic dXNlcjpwdw=="};
    ASSERT_EQ(perform_transfer(proxied).status, 200);
    // Taken after the proxied request, so the connection made on its behalf is already counted.
    const int connections = server.connections();

    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(text_of(perform_transfer(get_of(server.url("/plain"))).body), "ok");
    }
    // Still one line in the proxy's log: neither direct request went through it.
    EXPECT_EQ(proxy.request_lines().size(), 1u);
    // Two direct requests add one connection: the first opens it and the second reuses it, without
    // falling back to the proxy's.
    EXPECT_EQ(server.connections(), connections + 1);
}

TEST_F(NetworkTest, RedirectsAreFollowedExactlyWhenTheRequestSaysSo) {
    RequestRecorder server;
    // The closing false comes after a true, so a follow setting that stuck to the handle would
    // turn its 302 into 200.
    for (const bool follow : {false, true, false}) {
        TransferRequest request = get_of(server.url("/from"));
        request.follow_redirects = follow;
        EXPECT_EQ(perform_transfer(request).status, follow ? 200 : 302) << follow;
    }
}

TEST_F(NetworkTest, ARequestWithoutAnIdleLimitOutwaitsAStallAfterOneWithALimit) {
    ScriptedServer server([](ScriptedConnection& c) {
        for (std::string head; !(head = c.read_head()).empty();) {
            if (head.starts_with("GET /slow ")) {
                // Longer than the 1000 ms limit used below, so a request under that limit gives up
                // before the answer comes.
                std::this_thread::sleep_for(2500ms);
            }
            c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        }
    });
    TransferRequest limited = get_of(server.url("/slow"));
    limited.idle_timeout = 1000ms;
    EXPECT_FALSE(perform_transfer(limited).responded);

    // The limited request goes over a kept connection, which leaves the handle as it was.
    ASSERT_TRUE(perform_transfer(get_of(server.url("/fast"))).responded);
    limited.url = server.url("/fast");
    // A limited request that succeeds, so its 1000 ms limit was set on a handle whose connection
    // stays open.
    ASSERT_TRUE(perform_transfer(limited).responded);
    // The answer takes 2.5 s; a limit left from the request before would end this one after about
    // one second.
    EXPECT_EQ(text_of(perform_transfer(get_of(server.url("/slow"))).body), "ok");
}

TEST_F(NetworkTest, AnIdleLimitHoldsRightAfterAFastTransferOnTheThread) {
    const std::string large(300 * 1024, 'x');
    ScriptedServer server([&](ScriptedConnection& c) {
        for (std::string head; !(head = c.read_head()).empty();) {
            if (head.starts_with("GET /slow ")) {
                std::this_thread::sleep_for(1700ms);
            }
            const std::string body = head.starts_with("GET /large ") ? large : "ok";
            c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\n\r\n" + body);
        }
    });
    ASSERT_EQ(get(server.url("/open")).body, "ok");
    // libcurl figures a transfer's speed at most once a second of the monotonic clock, so the
    // fast transfer starts just past such a second, leaving most of it for the limited one.
    std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(Clock::now()) + 20ms);
    ASSERT_EQ(get(server.url("/large")).body.size(), large.size());

    const auto start = Clock::now();
    const Reply reply = request({.url = server.url("/slow"), .timeout_seconds = 1});
    const auto elapsed = Clock::now() - start;
    EXPECT_TRUE(reply.failed()) << "status " << reply.status;
    EXPECT_GE(elapsed, 950ms);
    EXPECT_LT(elapsed, 1500ms);
}

TEST_F(NetworkTest, EveryRequestGetsItsOwnRetryOfAKeptConnectionThatDied) {
    // Each connection answers one request and drops the next one unanswered.
    ScriptedServer server([](ScriptedConnection& c) {
        if (!c.read_head().empty()) {
            c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
            // Waits for the second request and lets the script end without an answer, so the
            // client learns that the connection is dead only after sending.
            c.read_head();
        }
    });
    // From the second round on, a request first goes to the connection left by the round before,
    // gets no answer and must be sent again on a new one. Ten rounds would expose a retry
    // allowance that is shared between requests.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(text_of(perform_transfer(get_of(server.url("/"))).body), "ok") << i;
    }
    // One connection for each answered request: the retry opens the next one and no attempt opens
    // a spare.
    EXPECT_EQ(server.connections(), 10);
}

}  // namespace
}  // namespace vantoq::web::network_test
