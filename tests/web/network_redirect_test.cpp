// Redirects over the network: followed within limits, only to http or https, never from https
// back to http, never for a 304, and with a GET after a 303; the idle limit leaves out the setup
// of each hop's connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "network_fixture.h"
#include "web/curl_transfer.h"

namespace vantoq::web::network_test {
namespace {

using test::header_of;

// What a routine brought back: the body and the response header text.
struct Outcome {
    std::string body;
    std::string headers;

    // No answer came: the WinHttp routine leaves the headers empty, the WinInet one leaves its
    // buffer of spaces.
    bool failed() const { return body.empty() && headers.find(':') == std::string::npos; }
};

// Holds the connection for `delay`, then passes bytes both ways between it and 127.0.0.1:`port`:
// a connection whose setup is slow.
void relay_after(std::chrono::milliseconds delay, int port, ScriptedConnection& client) {
    std::this_thread::sleep_for(delay);
    const int target = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(target, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        pollfd fds[3] = {
            {client.fd(), POLLIN, 0}, {target, POLLIN, 0}, {client.stop_fd(), POLLIN, 0}};
        char buffer[16384];
        for (bool open = true; open && poll(fds, 3, -1) >= 0 && !(fds[2].revents & POLLIN);) {
            for (int side = 0; side < 2 && open; ++side) {
                if (fds[side].revents & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t count = recv(fds[side].fd, buffer, sizeof buffer, 0);
                    open =
                        count > 0 && send(fds[1 - side].fd, buffer, static_cast<std::size_t>(count),
                                          MSG_NOSIGNAL) == count;
                }
            }
        }
    }
    close(target);
}

Outcome outcome_of(const Routine& routine, HttpRequestParams params) {
    Outcome outcome;
    params.response_headers = &outcome.headers;
    outcome.body = text_of(routine.run(params));
    return outcome;
}

TEST_F(NetworkTest, RedirectsAreFollowedWithinLimitsAndOnlyToHttpOrHttps) {
    LoopbackServer plain;
    LoopbackServer secure(test::loopback_certificate());
    for (LoopbackServer* server : {&plain, &secure}) {
        server->routes().Get(R"(/hop/(\d+))",
                             [](const httplib::Request& request, httplib::Response& response) {
                                 const int left = std::stoi(request.matches[1]);
                                 if (left == 0) {
                                     response.set_content("end", "text/plain");
                                 } else {
                                     response.set_redirect("/hop/" + std::to_string(left - 1));
                                 }
                             });
        server->routes().Get("/loop", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/loop");
        });
        server->routes().Get("/to",
                             [](const httplib::Request& request, httplib::Response& response) {
                                 response.set_redirect(request.get_param_value("u"));
                             });
    }
    plain.start();
    secure.start();

    struct Case {
        std::string url;
        std::string body;  // empty: the request fails
    };
    const Case cases[] = {
        {plain.url("/hop/3"), "end"},
        {plain.url("/hop/10"), "end"},
        {plain.url("/hop/11"), ""},
        {plain.url("/loop"), ""},
        {plain.url("/to?u=file:///etc/hostname"), ""},
        {plain.url("/to?u=") + secure.url("/hop/1"), "end"},
        {secure.url("/to?u=") + plain.url("/hop/0"), ""},
        // Once a hop has been on https, no later one leaves it.
        {plain.url("/to?u=") +
             httplib::detail::encode_query_param(secure.url("/to?u=") + plain.url("/hop/0")),
         ""},
        {secure.url("/hop/2"), "end"},
    };
    for (const Case& c : cases) {
        const Reply reply = get(c.url);
        if (c.body.empty()) {
            EXPECT_TRUE(reply.failed()) << c.url << " gave " << reply.status;
        } else {
            EXPECT_EQ(reply.body, c.body) << c.url;
            EXPECT_EQ(reply.status, 200);
            EXPECT_EQ(reply.headers.find("Location:"), std::string::npos) << "final headers only";
        }
    }

    const Reply redirect = request({.url = plain.url("/hop/1"), .no_redirect = true});
    EXPECT_EQ(redirect.status, 302);
    EXPECT_NE(redirect.headers.find("Location: /hop/0\r\n"), std::string::npos);

    for (const std::string& url : {"ftp://127.0.0.1:" + std::to_string(plain.port()) + "/",
                                   std::string("file:///etc/hostname"),
                                   "127.0.0.1:" + std::to_string(plain.port()) + "/hop/0"}) {
        EXPECT_TRUE(get(url).failed()) << url;
    }
}

TEST_F(NetworkTest, NoLocationTakesARequestFromHttpsToHttpAndA304IsNeverFollowed) {
    HeadRecorder plain;
    // An https server that answers "/<code>/<n>" with that code and Location line n, and anything
    // else with "end". libcurl skips every whitespace byte in front of a Location's value.
    std::vector<std::string> locations;
    for (const std::string& origin : {plain.origin(), std::string()}) {
        for (const char* gap : {" ", "\v", "\f", "\r", " \v "}) {
            locations.push_back("Location:" + std::string(gap) + origin + "/end");
        }
    }
    ScriptedServer secure(
        [&](ScriptedConnection& c) {
            for (std::string head; !(head = c.read_head()).empty();) {
                int code = 0;
                std::size_t line = 0;
                const bool scripted = std::sscanf(head.c_str(), "GET /%d/%zu ", &code, &line) == 2;
                c.send(scripted ? "HTTP/1.1 " + std::to_string(code) + " Elsewhere\r\n" +
                                      locations.at(line) + "\r\nContent-Length: 0\r\n\r\n"
                                : "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nend");
            }
        },
        test::loopback_certificate());
    // Relative locations point at the https server itself.
    const std::size_t relative = locations.size() / 2;

    for (const Routine& routine : kRoutines) {
        for (const int code : {301, 302, 303, 307, 308, 304}) {
            for (std::size_t line = 0; line < locations.size(); ++line) {
                const std::string url =
                    secure.url("/" + std::to_string(code) + "/" + std::to_string(line));
                const Outcome got = outcome_of(routine, {.url = url});
                const std::string name = std::string(routine.name) + " " + url + " " +
                                         testing::PrintToString(locations[line]);
                if (code == 304) {
                    EXPECT_EQ(got.body, "") << name;
                    EXPECT_NE(got.headers.find(locations[line] + "\r\n"), std::string::npos)
                        << name << " gave " << testing::PrintToString(got.headers);
                } else if (line < relative) {
                    EXPECT_TRUE(got.failed()) << name << " gave " << got.body;
                } else {
                    EXPECT_EQ(got.body, "end") << name;
                }
            }
        }
    }
    EXPECT_EQ(request({.url = secure.url("/304/0")}).status, 304);
    EXPECT_EQ(plain.heads(), std::vector<std::string>());
    EXPECT_EQ(plain.connections(), 0);
}

TEST_F(NetworkTest, TheIdleLimitLeavesOutTheSetupOfEachHopsConnection) {
    LoopbackServer secure(test::loopback_certificate());
    secure.routes().Get("/end", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("end", "text/plain");
    });
    secure.start();
    for (const bool redirected : {false, true}) {
        // A new connection each time, whose TLS handshake takes longer than the idle limit.
        ScriptedServer slow([&](ScriptedConnection& c) { relay_after(1500ms, secure.port(), c); });
        const std::string slow_end = "https://127.0.0.1:" + std::to_string(slow.port()) + "/end";
        ScriptedServer plain([&](ScriptedConnection& c) {
            for (std::string head; !(head = c.read_head()).empty();) {
                c.send("HTTP/1.1 302 Found\r\nLocation: " + slow_end +
                       "\r\nContent-Length: 0\r\n\r\n");
            }
        });
        TransferRequest request;
        request.url = redirected ? plain.url("/to-slow") : slow_end;
        request.connect_timeout = 5s;
        request.idle_timeout = 1s;
        EXPECT_EQ(text_of(perform_transfer(request).body), "end") << request.url;
    }
}

TEST_F(NetworkTest, TheIdleLimitLeavesOutTheSetupOfARetrysNewConnection) {
    // The first connection answers one request and dies with the next one unanswered; libcurl
    // then retries that request on a new connection, whose TLS handshake takes longer than the
    // idle limit.
    std::atomic<int> served = 0;
    ScriptedServer secure(
        [&](ScriptedConnection& c) {
            const bool dies = ++served == 1;
            for (int answered = 0; !c.read_head().empty() && !(dies && answered == 1); ++answered) {
                c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
            }
        },
        test::loopback_certificate());
    std::atomic<int> relayed = 0;
    ScriptedServer slow([&](ScriptedConnection& c) {
        relay_after(++relayed == 1 ? 0ms : 1500ms, secure.port(), c);
    });
    TransferRequest request;
    request.url = "https://127.0.0.1:" + std::to_string(slow.port()) + "/a";
    request.connect_timeout = 5s;
    request.idle_timeout = 1s;
    ASSERT_EQ(text_of(perform_transfer(request).body), "ok");
    EXPECT_EQ(text_of(perform_transfer(request).body), "ok");
    EXPECT_EQ(slow.connections(), 2);
}

TEST_F(NetworkTest, A303IsFollowedWithAGetWithoutABodyWhateverTheMethod) {
    std::mutex mutex;
    std::vector<std::string> requests;
    ScriptedServer server([&](ScriptedConnection& c) {
        for (std::string head; !(head = c.read_head()).empty();) {
            const std::string length = header_of(head, "Content-Length");
            const std::string body = c.read_bytes(length.empty() ? 0 : std::stoul(length));
            {
                std::lock_guard lock(mutex);
                requests.push_back(head + body);
            }
            c.send(head.find(" /other ") != std::string::npos
                       ? "HTTP/1.1 303 See Other\r\nLocation: /seen\r\nContent-Length: 0\r\n\r\n"
                       : "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        }
    });
    struct Case {
        HttpMethod method;
        std::string verb;
        std::string body;
    };
    const Case cases[] = {
        {HttpMethod::Post, "POST", "a=1"},  {HttpMethod::Put, "PUT", "a=1"},
        {HttpMethod::Put, "PUT", ""},       {HttpMethod::Delete, "DELETE", "a=1"},
        {HttpMethod::Delete, "DELETE", ""}, {HttpMethod::Options, "OPTIONS", ""},
    };
    for (const Routine& routine : kRoutines) {
        for (const Case& c : cases) {
            const std::string name = std::string(routine.name) + " " + c.verb + " " + c.body;
            const Outcome got = outcome_of(
                routine, {.url = server.url("/other"), .method = c.method, .body_text = c.body});
            EXPECT_EQ(got.body, "ok") << name;
            std::lock_guard lock(mutex);
            ASSERT_GE(requests.size(), 2u) << name;
            const std::string& asked = requests[requests.size() - 2];
            EXPECT_TRUE(asked.starts_with(c.verb + " /other ")) << name << ":\n" << asked;
            EXPECT_TRUE(asked.ends_with("\r\n\r\n" + c.body)) << name << ":\n" << asked;
            const std::string& seen = requests.back();
            EXPECT_TRUE(seen.starts_with("GET /seen HTTP/1.1\r\n")) << name << ":\n" << seen;
            EXPECT_TRUE(seen.ends_with("\r\n\r\n")) << name << ":\n" << seen;
            EXPECT_EQ(header_of(seen, "Content-Length"), "") << name;
        }
    }
}

}  // namespace
}  // namespace vantoq::web::network_test
