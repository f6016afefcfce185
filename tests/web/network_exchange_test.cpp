// Requests and answers over plain HTTP: the completed headers, bodies and URLs as sent, error
// answers, texts that must never reach the wire, the WinInet routine, and connection reuse.
#include <set>
#include <thread>

#include "network_fixture.h"

namespace vantoq::web::network_test {
namespace {

// Only a URL is given here, so the request headers checked below are the ones filled in by
// default.
TEST_F(NetworkTest, RequestGoesOutWithTheCompletedHeadersOverHttp11) {
    LoopbackServer server;
    Witness witness;
    add_echo_routes(server, witness);
    server.start();

    const Reply reply = get(server.url("/echo"));
    EXPECT_EQ(reply.body, "hello");
    EXPECT_EQ(reply.status, 200);
    EXPECT_FALSE(reply.headers.starts_with("HTTP/")) << "no status line";
    EXPECT_NE(reply.headers.find("X-Reply: 1\r\n"), std::string::npos);
    // The header block ends with its last header's line end; the blank line that closes it on the
    // wire is not part of it.
    EXPECT_TRUE(reply.headers.ends_with("\r\n"));
    EXPECT_EQ(reply.headers.find("\r\n\r\n"), std::string::npos);

    const httplib::Request seen = witness.last();
    EXPECT_EQ(seen.version, "HTTP/1.1");
    EXPECT_EQ(seen.get_header_value("Accept"), "*/*");
    // Without a Referer of its own, a request names its own URL.
    EXPECT_EQ(seen.get_header_value("Referer"), server.url("/echo"));
    EXPECT_EQ(seen.get_header_value("Accept-Language"), "zh-cn");
    EXPECT_EQ(seen.get_header_value("User-Agent"),
              "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
    EXPECT_FALSE(seen.has_header("Accept-Encoding")) << "bodies come back as sent";
    EXPECT_FALSE(seen.has_header("Cookie"));
    EXPECT_FALSE(seen.has_header("Content-Type"));
    EXPECT_FALSE(seen.has_header("Expect"));
}

TEST_F(NetworkTest, BodiesAndUrlsReachTheServerAsThePlatformSentThem) {
    LoopbackServer server;
    Witness witness;
    add_echo_routes(server, witness);
    // The route is written decoded, in UTF-8, because httplib decodes the path before it matches.
    server.routes().Get("/path x\xE4\xBD\xA0",
                        [&](const httplib::Request& request, httplib::Response& response) {
                            witness.note(request);
                            response.set_content("found", "text/plain");
                        });
    server.start();

    // A text body goes out in UTF-8; a byte body as it is.
    Reply reply = request(
        {.url = server.url("/echo"), .method = HttpMethod::Post, .body_text = "q=\xC4\xE3"});
    // C4 E3 is one character in GBK, and E4 BD A0 is the same character in UTF-8.
    EXPECT_EQ(reply.body, "q=\xE4\xBD\xA0");
    EXPECT_EQ(witness.last().get_header_value("Content-Type"), "application/x-www-form-urlencoded");
    // A body large enough for libcurl to ask first goes out without the extra round trip.
    util::ByteBuffer large(2 * 1024 * 1024, 'x');
    // httplib limits form-encoded bodies to a far smaller size than 2 MiB, so this body is
    // labelled as octets.
    std::string octets = "Content-Type: application/octet-stream";
    reply = request({.url = server.url("/echo"),
                     .method = HttpMethod::Post,
                     .request_headers = &octets,
                     .body_bytes = &large});
    EXPECT_EQ(reply.body.size(), large.size());
    EXPECT_FALSE(witness.last().has_header("Expect"));
    // The zero byte comes first so that code treating the body as a C string would send nothing;
    // C4 E3 must not be converted here as it is in a text body.
    util::ByteBuffer raw = {0x00, 0xC4, 0xE3, 0xFF};
    reply = request({.url = server.url("/echo"), .method = HttpMethod::Post, .body_bytes = &raw});
    EXPECT_EQ(reply.body, std::string("\0\xC4\xE3\xFF", 4));
    // A PUT without a body still says how long it is, or a server waits for one.
    reply = request({.url = server.url("/echo"), .method = HttpMethod::Put, .timeout_seconds = 2});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(witness.last().method, "PUT");
    EXPECT_EQ(witness.last().get_header_value("Content-Length"), "0");

    // GBK and spaces in the URL are sent percent-encoded UTF-8.
    reply = get(server.url("/path x\xC4\xE3"));
    EXPECT_EQ(reply.body, "found");
    // The target is the request line's text before decoding, so it shows the escapes themselves,
    // while the route above matched the decoded path.
    EXPECT_EQ(witness.last().target, "/path%20x%E4%BD%A0");
}

// A 404 or 500 keeps its status and body like any other answer; the status alone does not make the
// request fail.
TEST_F(NetworkTest, ErrorStatusesAndHeadAnswersAreOrdinaryResponses) {
    LoopbackServer server;
    server.routes().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("no such page", "text/plain");
    });
    server.routes().Get("/broken", [](const httplib::Request&, httplib::Response& response) {
        response.status = 500;
        response.set_content("it broke", "text/plain");
    });
    server.routes().Get("/large", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(3 * 1024 * 1024 + 7, 'z'), "application/octet-stream");
    });
    server.start();

    Reply reply = get(server.url("/missing"));
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body, "no such page");
    reply = get(server.url("/broken"));
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, "it broke");
    reply = get(server.url("/large"));
    EXPECT_EQ(reply.body.size(), 3u * 1024 * 1024 + 7);

    // httplib answers HEAD through the GET route: the length is announced but no body follows, so
    // the client must not wait for one.
    reply = request({.url = server.url("/large"), .method = HttpMethod::Head});
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body.empty());
    // 3 * 1024 * 1024 + 7 = 3145735, the size the GET above received.
    EXPECT_NE(reply.headers.find("Content-Length: 3145735\r\n"), std::string::npos);
}

TEST_F(NetworkTest, HeadersWithLineBreaksAreNeverSent) {
    LoopbackServer server;
    Witness witness;
    add_echo_routes(server, witness);
    server.start();

    // Headers are parted at CR LF only. This gives "X-Kept: 1" and one header that still contains
    // a line feed; the second is dropped whole, so neither X-Bad nor X-Injected goes out.
    std::string headers = "X-Kept: 1\r\nX-Bad: a\nX-Injected: 1";
    EXPECT_EQ(request({.url = server.url("/echo"), .request_headers = &headers}).body, "hello");
    httplib::Request seen = witness.last();
    EXPECT_EQ(seen.get_header_value("X-Kept"), "1");
    EXPECT_FALSE(seen.has_header("X-Bad"));
    EXPECT_FALSE(seen.has_header("X-Injected"));

    // A header text with bare line feeds only is one refused header.
    headers = "Accept: a\nX-Injected: 1\nReferer: r\nAccept-Language: l\nUser-Agent: u";
    EXPECT_EQ(request({.url = server.url("/echo"), .request_headers = &headers}).body, "hello");
    seen = witness.last();
    EXPECT_FALSE(seen.has_header("X-Injected"));
    // The default User-Agent is not sent in place of the refused one either.
    EXPECT_FALSE(seen.has_header("User-Agent"));
}

TEST_F(NetworkTest, UrlsWithLineBreaksOrOtherSchemesNeverReachTheNetwork) {
    HeadRecorder server;
    const std::string origin = server.origin();
    const std::string host_and_port = origin.substr(7);
    // Each entry contains the live server's address, so a routine that tried to use it could show
    // up there as a connection. The entry with a zero byte gives its length, 13, to keep the text
    // behind that byte.
    const std::string refused[] = {
        origin + "/s/x\r\nX-Inj: 1",
        origin + "/s/x\r\nHost: evil.test\r\nCookie: sid=stolen",
        origin + "/s/x\nX-Inj: 1",
        origin + "/s/x\rX-Inj: 1",
        origin + std::string("/s/x\0X-Inj: 1", 13),
        "ftp://h/?u=" + origin + "/x",
        "file://" + origin + "/x",
        "ftp://" + host_and_port + "/x",
        "FILE://" + origin + "/x",
        host_and_port + "/s/x",
    };
    for (const Routine& routine : kRoutines) {
        for (const std::string& url : refused) {
            // Filled beforehand to show that a refused request also clears the header output.
            std::string response_headers = "stale";
            EXPECT_TRUE(routine.run({.url = url, .response_headers = &response_headers}).empty())
                << routine.name << " " << ::testing::PrintToString(url);
            EXPECT_EQ(response_headers, "");
        }
    }
    // Connections are counted, not heads, so even one opened without a request would show: the
    // refusal comes before any connecting.
    EXPECT_EQ(server.connections(), 0);

    // The same server hears an ordinary request from either routine.
    for (const Routine& routine : kRoutines) {
        EXPECT_EQ(text_of(routine.run({.url = origin + "/s/x"})), "ok") << routine.name;
    }
    // One head from each of the two routines proves that the zero above was not caused by a deaf
    // server.
    EXPECT_EQ(server.heads().size(), 2u);
}

// Runs the second routine through defaults, cookies, a large header block, redirects and a missing
// answer.
TEST_F(NetworkTest, WinInetRoutineOverTheNetwork) {
    LoopbackServer server;
    Witness witness;
    add_echo_routes(server, witness);
    server.routes().Get("/crowded", [](const httplib::Request&, httplib::Response& response) {
        // The filler values alone take 80 * 100 = 8000 bytes. The cookie is set after them, so a
        // header block cut short could lose it.
        for (int i = 0; i < 80; ++i) {
            response.set_header("X-Filler-" + std::to_string(i), std::string(100, 'f'));
        }
        response.set_header("Set-Cookie", "late=1; Path=/");
        response.set_content("crowded", "text/plain");
    });
    server.routes().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/echo");
    });
    server.start();

    std::string response_headers, cookies_out;
    std::string jar = "a=1";
    util::ByteBuffer body = http_request_wininet({.url = server.url("/echo"),
                                                  .cookie_jar = &jar,
                                                  .cookies_out = &cookies_out,
                                                  .response_headers = &response_headers});
    EXPECT_EQ(text_of(body), "hello");
    // This routine keeps the status line at the front of the header block, whereas the one behind
    // get() leaves it out.
    EXPECT_TRUE(response_headers.starts_with("HTTP/1.1 200 OK\r\n")) << response_headers;
    httplib::Request seen = witness.last();
    EXPECT_EQ(seen.get_header_value("User-Agent"),
              "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
    EXPECT_EQ(seen.get_header_value("Referer"), server.url("/echo"));
    EXPECT_EQ(seen.get_header_value("Cookie"), "a=1");
    EXPECT_EQ(jar, "a=1");

    // A header block far beyond 5,000 bytes comes back whole, its cookies collected.
    body = http_request_wininet({.url = server.url("/crowded"),
                                 .cookies_out = &cookies_out,
                                 .response_headers = &response_headers});
    EXPECT_EQ(text_of(body), "crowded");
    EXPECT_GT(response_headers.size(), 8000u);
    // Cookies are collected even though no jar was passed, and the Path attribute is left off here
    // too.
    EXPECT_EQ(cookies_out, "late=1");

    // With no_redirect the 302 itself is the result and Location can be read; without it, the
    // request below ends at /echo and returns its body.
    body = http_request_wininet(
        {.url = server.url("/moved"), .response_headers = &response_headers, .no_redirect = true});
    EXPECT_TRUE(response_headers.starts_with("HTTP/1.1 302 Found\r\n"));
    EXPECT_NE(response_headers.find("Location: /echo\r\n"), std::string::npos);
    body = http_request_wininet({.url = server.url("/moved")});
    EXPECT_EQ(text_of(body), "hello");

    // No response: the header block is empty, not padding.
    ScriptedServer closing([](ScriptedConnection& c) { c.read_head(); });
    response_headers = "stale";
    EXPECT_TRUE(
        http_request_wininet({.url = closing.url("/"), .response_headers = &response_headers})
            .empty());
    EXPECT_EQ(response_headers, "");
}

// Compares four requests made on one thread with four made on a thread each, over plain HTTP and
// TLS. Reuse is tied to the thread, so the first group shares a connection and the second does
// not, yet the outcomes must be equal.
TEST_F(NetworkTest, ConnectionReuseChangesNoResult) {
    LoopbackServer plain;
    LoopbackServer secure(test::loopback_certificate());
    std::mutex mutex;
    // The client's port tells connections apart: requests over one connection arrive from the same
    // port.
    std::vector<int> client_ports;
    for (LoopbackServer* server : {&plain, &secure}) {
        server->routes().Get(
            R"(/item/(\d))", [&](const httplib::Request& request, httplib::Response& response) {
                {
                    // Handlers run on the server's threads, so they take the lock before adding to
                    // the shared list.
                    std::lock_guard lock(mutex);
                    client_ports.push_back(request.remote_port);
                }
                response.set_header("Set-Cookie", "seen=" + request.matches[1].str());
                response.set_content("item " + request.matches[1].str(), "text/plain");
            });
    }
    plain.start();
    secure.start();

    struct Outcome {
        std::string body, headers, jar;
        int32_t status;
        // Lets the two vectors of outcomes be compared as a whole.
        bool operator==(const Outcome&) const = default;
    };
    const auto fetch = [](const std::string& url) {
        // Every fetch starts with the same jar, so no outcome depends on the cookies of an earlier
        // one.
        std::string jar = "start=1";
        const Reply reply = request({.url = url, .cookie_jar = &jar});
        return Outcome{reply.body, reply.headers, jar, reply.status};
    };
    for (LoopbackServer* server : {&plain, &secure}) {
        std::vector<Outcome> reused, fresh;
        client_ports.clear();
        // A new thread has no connection from earlier requests, so the count of ports below starts
        // from nothing.
        std::thread([&] {
            for (int i = 0; i < 4; ++i) {
                reused.push_back(fetch(server->url("/item/" + std::to_string(i))));
            }
        }).join();
        const std::set<int> reused_ports(client_ports.begin(), client_ports.end());
        client_ports.clear();
        for (int i = 0; i < 4; ++i) {
            // Each thread is joined before the next starts, which keeps the outcomes in the same
            // order as in the reused list.
            std::thread([&] {
                fresh.push_back(fetch(server->url("/item/" + std::to_string(i))));
            }).join();
        }
        const std::set<int> fresh_ports(client_ports.begin(), client_ports.end());

        EXPECT_EQ(reused_ports.size(), 1u) << "one connection for the thread's requests";
        EXPECT_EQ(fresh_ports.size(), 4u);
        EXPECT_EQ(reused, fresh);
        EXPECT_EQ(reused[2].body, "item 2");
        // The new cookie is placed in front of the one already held: "start=1" becomes "seen=2;
        // start=1".
        EXPECT_EQ(reused[2].jar, "seen=2; start=1");
    }
}

}  // namespace
}  // namespace vantoq::web::network_test
