// Real requests through libcurl against servers on 127.0.0.1: plain and TLS, redirects,
// cookies, error answers, broken and stalled servers, a proxy that wants credentials, stops
// from another thread, and connection reuse.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "basic_auth_proxy.h"
#include "loopback_server.h"
#include "scripted_server.h"
#include "web/http_request.h"
#include "web/transfer.h"

namespace vantoq::web {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::LoopbackServer;
using test::ScriptedConnection;
using test::ScriptedServer;

// Status and headers start with values that differ from those of a failure, so a test can tell
// "the routine reported a failure" from "the routine wrote nothing".
struct Reply {
    std::string body;
    int32_t status = -1;
    std::string headers = "unset";

    // Status 0 alone is not enough: the body and the headers must have been left empty too, so no
    // part of a broken response gets through.
    bool failed() const { return body.empty() && status == 0 && headers.empty(); }
};

std::string text_of(const util::ByteBuffer& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Runs one request through the WinHttp-style routine and gathers its three results. The output
// pointers are overwritten in the local copy, so a test that wants its own status or header target
// has to call the routine directly.
Reply request(HttpRequestParams params) {
    Reply reply;
    params.response_headers = &reply.headers;
    params.status = &reply.status;
    reply.body = text_of(http_request_winhttp(params));
    return reply;
}

Reply get(const std::string& url) {
    return request({.url = url});
}

// What the server saw of the last request.
class Witness {
public:
    // Runs inside a server's handler while the test waits in its request, hence the lock. Each
    // call replaces the request kept before.
    void note(const httplib::Request& request) {
        std::lock_guard lock(mutex_);
        last_ = request;
    }
    httplib::Request last() const {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    mutable std::mutex mutex_;
    httplib::Request last_;
};

class NetworkTest : public ::testing::Test {
protected:
    // Called once for the whole suite, before the first test, so the test CA exists before any TLS
    // request is made.
    static void SetUpTestSuite() { test::trusted_test_ca(); }
};

// The lambdas hold the witness by reference. GET answers with a fixed "hello" and one marker
// header; POST and PUT return the received body, which lets a test compare the sent bytes through
// the reply.
void add_echo_routes(LoopbackServer& server, Witness& witness) {
    server.routes().Get("/echo", [&](const httplib::Request& request, httplib::Response& response) {
        witness.note(request);
        response.set_header("X-Reply", "1");
        response.set_content("hello", "text/plain");
    });
    server.routes().Post("/echo",
                         [&](const httplib::Request& request, httplib::Response& response) {
                             witness.note(request);
                             response.set_content(request.body, "text/plain");
                         });
    server.routes().Put("/echo", [&](const httplib::Request& request, httplib::Response& response) {
        witness.note(request);
        response.set_content(request.body, "text/plain");
    });
}

TEST_F(NetworkTest, RequestGoesOutWithTheCompletedHeadersOverHttp11) {
    LoopbackServer server;
    Witness witness;
    add_echo_routes(server, witness);
    server.start();

    // No headers are passed in, so the Accept, Referer, Accept-Language and User-Agent values
    // checked below are the ones the routine fills in itself.
    const Reply reply = get(server.url("/echo"));
    EXPECT_EQ(reply.body, "hello");
    EXPECT_EQ(reply.status, 200);
    EXPECT_FALSE(reply.headers.starts_with("HTTP/")) << "no status line";
    EXPECT_NE(reply.headers.find("X-Reply: 1\r\n"), std::string::npos);
    // The block keeps the line end of its last header but not the blank line that closes a head on
    // the wire; the next check makes sure of that.
    EXPECT_TRUE(reply.headers.ends_with("\r\n"));
    EXPECT_EQ(reply.headers.find("\r\n\r\n"), std::string::npos);

    const httplib::Request seen = witness.last();
    EXPECT_EQ(seen.version, "HTTP/1.1");
    EXPECT_EQ(seen.get_header_value("Accept"), "*/*");
    // Without a Referer from the caller, the requested URL itself is sent as one.
    EXPECT_EQ(seen.get_header_value("Referer"), server.url("/echo"));
    EXPECT_EQ(seen.get_header_value("Accept-Language"), "zh-cn");
    EXPECT_EQ(seen.get_header_value("User-Agent"),
              "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
    EXPECT_FALSE(seen.has_header("Accept-Encoding")) << "bodies come back as sent";
    EXPECT_FALSE(seen.has_header("Cookie"));
}

TEST_F(NetworkTest, BodiesAndUrlsReachTheServerAsThePlatformSentThem) {
    LoopbackServer server;
    Witness witness;
    add_echo_routes(server, witness);
    // The route is written in its decoded form, with a real space and UTF-8 bytes, while the
    // client sends it percent-encoded.
    server.routes().Get("/path x\xE4\xBD\xA0",
                        [&](const httplib::Request& request, httplib::Response& response) {
                            witness.note(request);
                            response.set_content("found", "text/plain");
                        });
    server.start();

    // A text body goes out in UTF-8; a byte body as it is.
    Reply reply = request(
        {.url = server.url("/echo"), .method = HttpMethod::Post, .body_text = "q=\xC4\xE3"});
    // The two GBK bytes C4 E3 become the three UTF-8 bytes E4 BD A0. The route echoes the body, so
    // the reply shows what was really sent.
    EXPECT_EQ(reply.body, "q=\xE4\xBD\xA0");
    EXPECT_EQ(witness.last().get_header_value("Content-Type"), "application/x-www-form-urlencoded");
    // Holds the same C4 E3 pair that a text body would convert, a leading zero byte that would end
    // a C string, and FF, which UTF-8 never contains.
    util::ByteBuffer raw = {0x00, 0xC4, 0xE3, 0xFF};
    reply = request({.url = server.url("/echo"), .method = HttpMethod::Post, .body_bytes = &raw});
    // The length is given because the literal starts with a zero byte and would otherwise make an
    // empty string.
    EXPECT_EQ(reply.body, std::string("\0\xC4\xE3\xFF", 4));
    // A PUT without a body still says how long it is, or a server waits for one.
    reply = request({.url = server.url("/echo"), .method = HttpMethod::Put, .timeout_seconds = 2});
    // The two-second timeout turns a server that waits for a missing body into a quick failure.
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(witness.last().method, "PUT");
    EXPECT_EQ(witness.last().get_header_value("Content-Length"), "0");

    // GBK and spaces in the URL are sent percent-encoded UTF-8.
    reply = get(server.url("/path x\xC4\xE3"));
    EXPECT_EQ(reply.body, "found");
    // The target is the request line's path before decoding: the space went out as %20 and the
    // converted character as %E4%BD%A0.
    EXPECT_EQ(witness.last().target, "/path%20x%E4%BD%A0");
}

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
        // Over 3 MiB, so the body arrives in many pieces, and the odd 7 bytes show whether the
        // last, partly filled one is kept.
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

    // httplib answers HEAD through the GET route, so the headers describe the full body while none
    // is sent. The client must not wait for it.
    reply = request({.url = server.url("/large"), .method = HttpMethod::Head});
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body.empty());
    // 3 * 1,048,576 + 7 = 3,145,735, the size the GET above received.
    EXPECT_NE(reply.headers.find("Content-Length: 3145735\r\n"), std::string::npos);
}

TEST_F(NetworkTest, RedirectsAreFollowedWithinLimitsAndOnlyToHttpOrHttps) {
    LoopbackServer plain;
    LoopbackServer secure(test::loopback_certificate());
    for (LoopbackServer* server : {&plain, &secure}) {
        // Counts down by one with each redirect, so the number in the path is the number of
        // redirects needed: /hop/2 passes /hop/1 and ends at /hop/0.
        server->routes().Get(R"(/hop/(\d+))",
                             [](const httplib::Request& request, httplib::Response& response) {
                                 const int left = std::stoi(request.matches[1]);
                                 if (left == 0) {
                                     response.set_content("end", "text/plain");
                                 } else {
                                     response.set_redirect("/hop/" + std::to_string(left - 1));
                                 }
                             });
        // Never ends by itself; only the client's limit on redirects stops it.
        server->routes().Get("/loop", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/loop");
        });
        // The target comes from the query, which lets one route lead to a file URL, to the TLS
        // server or back to the plain one.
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
    // Ten redirects are allowed and eleven are not. A redirect may lead up from http to https, but
    // one from https down to http fails, as does one to a file URL.
    const Case cases[] = {
        {plain.url("/hop/3"), "end"},
        {plain.url("/hop/10"), "end"},
        {plain.url("/hop/11"), ""},
        {plain.url("/loop"), ""},
        {plain.url("/to?u=file:///etc/hostname"), ""},
        {plain.url("/to?u=") + secure.url("/hop/1"), "end"},
        {secure.url("/to?u=") + plain.url("/hop/0"), ""},
        {secure.url("/hop/2"), "end"},
    };
    for (const Case& c : cases) {
        const Reply reply = get(c.url);
        if (c.body.empty()) {
            // The caller sees a plain failure, without the status or headers of the redirect that
            // was refused.
            EXPECT_TRUE(reply.failed()) << c.url << " gave " << reply.status;
        } else {
            EXPECT_EQ(reply.body, c.body) << c.url;
            EXPECT_EQ(reply.status, 200);
            // Only the redirects carry Location, so the headers of the last response alone must
            // not have one.
            EXPECT_EQ(reply.headers.find("Location:"), std::string::npos) << "final headers only";
        }
    }

    // Switched off, following stops before the first step: the 302 comes back with its own
    // headers.
    const Reply redirect = request({.url = plain.url("/hop/1"), .no_redirect = true});
    EXPECT_EQ(redirect.status, 302);
    EXPECT_NE(redirect.headers.find("Location: /hop/0\r\n"), std::string::npos);

    // A running server listens on the port in the first and third URL, so these fail because of
    // their form. The third lacks a scheme, and none is assumed.
    for (const std::string& url : {"ftp://127.0.0.1:" + std::to_string(plain.port()) + "/",
                                   std::string("file:///etc/hostname"),
                                   "127.0.0.1:" + std::to_string(plain.port()) + "/hop/0"}) {
        EXPECT_TRUE(get(url).failed()) << url;
    }
}

TEST_F(NetworkTest, CertificatesAreCheckedForTrustHostAndTime) {
    // A CA of its own, apart from the trusted test CA, so what it issues has the right host but an
    // unknown issuer.
    const service::CertificateAuthority stranger("Unknown CA");
    const auto& ca = test::trusted_test_ca();
    struct Case {
        service::IssuedCertificate certificate;
        bool accepted;
    };
    // Each refused certificate has one flaw: its issuer, its host name, or its validity, which
    // began 48 hours ago and ended 24 hours ago. A failure therefore points at the one check that
    // is missing.
    const Case cases[] = {
        {test::loopback_certificate(), true},
        {stranger.issue("127.0.0.1"), false},
        {ca.issue("wrong.example"), false},
        {ca.issue("127.0.0.1", -std::chrono::hours(48), -std::chrono::hours(24)), false},
    };
    for (const Case& c : cases) {
        // A certificate is fixed when the server is built, so every case needs a new server.
        LoopbackServer server(c.certificate);
        server.routes().Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("secret", "text/plain");
        });
        server.start();
        const Reply reply = get(server.url("/"));
        if (c.accepted) {
            EXPECT_EQ(reply.body, "secret");
        } else {
            // The request must fail outright: a status or any part of "secret" would mean that
            // data was exchanged in spite of the certificate.
            EXPECT_TRUE(reply.failed()) << reply.status;
        }
    }
}

TEST_F(NetworkTest, CookieJarTravelsAcrossRequests) {
    LoopbackServer server;
    Witness witness;
    // Page 1 sets two cookies, page 2 changes one and deletes the other through Max-Age=0, and any
    // other page sets none.
    server.routes().Get(R"(/page/(\d))",
                        [&](const httplib::Request& request, httplib::Response& response) {
                            witness.note(request);
                            const std::string page = request.matches[1];
                            if (page == "1") {
                                response.set_header("Set-Cookie", "sid=abc; Path=/; HttpOnly");
                                response.set_header("Set-Cookie", "theme=dark");
                            } else if (page == "2") {
                                response.set_header("Set-Cookie", "theme=light");
                                response.set_header("Set-Cookie", "sid=deleted; Max-Age=0");
                            }
                            response.set_content("page " + page, "text/plain");
                        });
    server.start();

    struct Step {
        std::string page, cookie_seen, jar_after;
    };
    // The jar of one step is the Cookie header of the next. Page 2 replaces dark with light and
    // drops sid, so just "theme=light" is left; page 3 shows that a response without cookies
    // changes nothing. Attributes such as Path and HttpOnly do not enter the jar.
    const Step steps[] = {
        {"1", "", "sid=abc; theme=dark"},
        {"2", "sid=abc; theme=dark", "theme=light"},
        {"3", "theme=light", "theme=light"},
    };
    // Lives outside the loop because the routine both sends it and updates it.
    std::string jar;
    for (const Step& step : steps) {
        std::string cookies_out;
        // A User-Agent from the caller takes the place of the default one.
        std::string headers = "User-Agent: Mobile";
        const Reply reply = request({.url = server.url("/page/" + step.page),
                                     .cookie_jar = &jar,
                                     .cookies_out = &cookies_out,
                                     .request_headers = &headers});
        EXPECT_EQ(reply.body, "page " + step.page);
        const httplib::Request seen = witness.last();
        EXPECT_EQ(seen.get_header_value("Cookie"), step.cookie_seen);
        EXPECT_EQ(seen.get_header_value("User-Agent"), "Mobile");
        EXPECT_EQ(jar, step.jar_after);
        // With a jar given, cookies_out holds the whole merged jar and not just the new cookies:
        // step 3 receives none and still reports "theme=light".
        EXPECT_EQ(cookies_out, step.jar_after);
    }

    // A given empty jar still goes out, as an empty Cookie header; one not given does not.
    std::mutex mutex;
    std::vector<std::string> heads;
    // A raw server, because the check is about the exact bytes of an empty header line.
    ScriptedServer raw([&](ScriptedConnection& c) {
        for (std::string head; !(head = c.read_head()).empty();) {
            {
                std::lock_guard lock(mutex);
                heads.push_back(head);
            }
            // A 204 has no body by definition, so the client needs no length to know that the
            // response is over.
            c.send("HTTP/1.1 204 No Content\r\n\r\n");
        }
    });
    std::string empty_jar;
    EXPECT_EQ(request({.url = raw.url("/"), .cookie_jar = &empty_jar}).status, 204);
    EXPECT_EQ(get(raw.url("/")).status, 204);
    // Held to the end of the test while heads is read; being declared after the server, it is
    // released before the server is destroyed.
    std::lock_guard lock(mutex);
    ASSERT_EQ(heads.size(), 2u);
    // The name, the colon and the line end with nothing between them.
    EXPECT_NE(heads[0].find("\r\nCookie:\r\n"), std::string::npos) << heads[0];
    EXPECT_EQ(heads[1].find("Cookie"), std::string::npos) << heads[1];
}

TEST_F(NetworkTest, HeadersWithLineBreaksAreNeverSent) {
    LoopbackServer server;
    Witness witness;
    add_echo_routes(server, witness);
    server.start();

    // Headers are separated by CRLF, so this text is two headers. The second has a bare line feed
    // inside and is dropped whole, including the part before the break, while the first still goes
    // out.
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
    // The refused text named a User-Agent, and the default is not put in its place either.
    EXPECT_FALSE(seen.has_header("User-Agent"));
}

// A raw server that keeps the head of every request it gets and answers "ok".
class HeadRecorder {
public:
    HeadRecorder()
        : server_([this](ScriptedConnection& c) {
              // Stays on the connection for as long as heads arrive. Request bodies are not
              // consumed, so it is meant for requests that have none.
              for (std::string head; !(head = c.read_head()).empty();) {
                  {
                      // The head is stored before "ok" is sent; once a request has returned,
                      // heads() already includes it. The lock is released before the send.
                      std::lock_guard lock(mutex_);
                      heads_.push_back(head);
                  }
                  c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
              }
          }) {}

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
    int connections() const { return server_.connections(); }
    std::vector<std::string> heads() const {
        std::lock_guard lock(mutex_);
        return heads_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
    // Must stay the last member: connections may run the script as long as the server lives, and
    // the script needs the mutex and the list.
    ScriptedServer server_;
};

// Gives both request routines one signature, so a test can run the same cases through each and
// name the one that fails.
struct Routine {
    const char* name;
    std::function<util::ByteBuffer(const HttpRequestParams&)> run;
};
const Routine kRoutines[] = {
    {"WinHttp", [](const HttpRequestParams& p) { return http_request_winhttp(p); }},
    {"WinInet", [](const HttpRequestParams& p) { return http_request_wininet(p); }},
};

TEST_F(NetworkTest, UrlsWithLineBreaksOrOtherSchemesNeverReachTheNetwork) {
    HeadRecorder server;
    const std::string origin = server.origin();
    const std::string host_and_port = origin.substr(7);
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
            // Filled beforehand, so the test sees that a refusal clears the text and does not just
            // leave it alone.
            std::string response_headers = "stale";
            EXPECT_TRUE(routine.run({.url = url, .response_headers = &response_headers}).empty())
                << routine.name << " " << ::testing::PrintToString(url);
            EXPECT_EQ(response_headers, "");
        }
    }
    // Counts connections, not requests: a refusal must come before the client even connects.
    EXPECT_EQ(server.connections(), 0);

    // The same server hears an ordinary request from either routine.
    for (const Routine& routine : kRoutines) {
        EXPECT_EQ(text_of(routine.run({.url = origin + "/s/x"})), "ok") << routine.name;
    }
    // One head from each routine, which also shows that the zero above was not due to a server
    // that could not be reached.
    EXPECT_EQ(server.heads().size(), 2u);
}

TEST_F(NetworkTest, ACookieJarWithALineBreakIsNotSentByEitherRoutine) {
    HeadRecorder server;
    // CRLF, a bare LF, a bare CR and a zero byte. The last needs its length, 3 + 1 + 8 = 12, to
    // reach past the zero.
    const std::string jars[] = {"a=1\r\nX-Inj: 1", "a=1\nX-Inj: 1", "a=1\rX-Inj: 1",
                                std::string("a=1\0X-Inj: 1", 12)};
    std::size_t sent = 0;
    for (const Routine& routine : kRoutines) {
        for (const std::string& jar_text : jars) {
            // A fresh copy for every call, because the routine takes a pointer to a jar that it
            // may change.
            std::string jar = jar_text;
            EXPECT_EQ(text_of(routine.run({.url = server.origin() + "/p", .cookie_jar = &jar})),
                      "ok");
            const std::vector<std::string> heads = server.heads();
            // Raises the expected count with every request, so heads.back() below is sure to
            // belong to this one. The request itself is still made and answered.
            ASSERT_EQ(heads.size(), ++sent);
            const std::string& head = heads.back();
            EXPECT_EQ(head.find("X-Inj"), std::string::npos)
                << routine.name << " " << ::testing::PrintToString(head);
            // The Cookie header is left out altogether; the harmless "a=1" before the break is not
            // sent either.
            EXPECT_EQ(head.find("Cookie"), std::string::npos) << routine.name;
        }
    }
}

TEST_F(NetworkTest, BrokenAndStalledServersGiveFailedRequests) {
    struct Case {
        const char* name;
        ScriptedServer::Script script;
        std::string body;  // empty: the request fails
    };
    // The failing cases stop before the response is complete, by silence or by closing. The last
    // one also ends with a close, but it announces no length and no chunks, so there the close is
    // the regular end of the body.
    const Case cases[] = {
        {"stall before headers",
         [](ScriptedConnection& c) {
             c.read_head();
             // Keeps the connection open without a word, so only the client's own timeout can end
             // the request.
             c.wait_until_closed();
         },
         ""},
        {"stall mid-body",
         [](ScriptedConnection& c) {
             c.read_head();
             // Ten of the hundred announced bytes arrive and then nothing. The ten must not be
             // returned as a body.
             c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
             c.wait_until_closed();
         },
         ""},
        {"closed mid-body",
         [](ScriptedConnection& c) {
             c.read_head();
             // The same ten bytes, but here the script ends and the connection closes, so the
             // missing ninety show at once and not through a timeout.
             c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
         },
         ""},
        {"closed mid-chunk",
         [](ScriptedConnection& c) {
             c.read_head();
             // One complete chunk of five bytes without the zero-size chunk that ends a chunked
             // body, so "hello" cannot be taken for the whole.
             c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n");
         },
         ""},
        {"body ended by the close",
         [](ScriptedConnection& c) {
             c.read_head();
             c.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nwhole");
         },
         "whole"},
    };
    for (const Case& c : cases) {
        ScriptedServer server(c.script);
        const auto start = Clock::now();
        // A one-second timeout keeps the stalled cases short; the bound of 10 s below leaves room
        // for a slow machine but not for a stall without a limit.
        const Reply reply = request({.url = server.url("/"), .timeout_seconds = 1});
        const auto elapsed = Clock::now() - start;
        if (c.body.empty()) {
            EXPECT_TRUE(reply.failed()) << c.name;
        } else {
            EXPECT_EQ(reply.body, c.body) << c.name;
        }
        EXPECT_LT(elapsed, 10s) << c.name;
    }
}

TEST_F(NetworkTest, HostileSizesFail) {
    LoopbackServer server;
    // One byte more than 64 MiB, so the last byte alone decides. The size of exactly 64 MiB is not
    // tried here.
    constexpr std::size_t kTooLarge = 64 * 1024 * 1024 + 1;
    // Writes the piece that starts at the offset, at most 1 MiB: 64 full pieces, then a single
    // byte, then done(). The offset must not exceed kTooLarge, or the unsigned subtraction would
    // wrap around.
    const auto stream = [](std::size_t offset, httplib::DataSink& sink) {
        static const std::string chunk(1024 * 1024, 'x');
        const std::size_t left = kTooLarge - offset;
        if (left == 0) {
            sink.done();
            return true;
        }
        return sink.write(chunk.data(), std::min(left, chunk.size()));
    };
    // Announces its size in Content-Length, so the client can refuse it before reading the body.
    server.routes().Get("/announced", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            kTooLarge, "application/octet-stream",
            [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                return stream(offset, sink);
            });
    });
    // Sent in chunks without a total, so the client learns of the size only by counting what
    // arrives.
    server.routes().Get("/endless", [&](const httplib::Request&, httplib::Response& response) {
        // Copied into the provider, which runs after this handler has returned and keeps its own
        // count for each response.
        std::size_t sent = 0;
        response.set_chunked_content_provider(
            "application/octet-stream", [&, sent](std::size_t, httplib::DataSink& sink) mutable {
                const bool more = stream(sent, sink);
                // Capped, because the last piece is one byte and not 1 MiB: after 65 pieces sent
                // equals kTooLarge, and the next call finds nothing left and finishes.
                sent = std::min(sent + 1024 * 1024, kTooLarge);
                return more;
            });
    });
    server.start();
    EXPECT_TRUE(get(server.url("/announced")).failed());
    EXPECT_TRUE(get(server.url("/endless")).failed());

    // libcurl bounds the header bytes of a response itself.
    ScriptedServer endless_headers([](ScriptedConnection& c) {
        c.read_head();
        const std::string line = "X-Pad: " + std::string(1000, 'p') + "\r\n";
        // Sends about 1,000 bytes of header at a time until send() reports failure, so the client
        // has to be the one that ends it.
        for (bool open = c.send("HTTP/1.1 200 OK\r\n"); open && c.send(line);) {
        }
    });
    EXPECT_TRUE(get(endless_headers.url("/")).failed());
}

TEST_F(NetworkTest, StopAbortsARequestInFlightAndRefusesLaterOnes) {
    ScriptedServer stall([](ScriptedConnection& c) {
        c.read_head();
        c.wait_until_closed();
    });
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // Waits for the connection before setting the flag, so the stop hits a request that is already
    // under way. The checks up to the join use EXPECT: an ASSERT would return early and destroy a
    // thread that is still joinable, which terminates the program.
    std::thread stopper([&] {
        stall.wait_for_connections(1);
        stop->store(true);
    });
    {
        // Puts the flag in force for the requests of this thread until the end of the block.
        CancelScope scope(stop);
        const auto start = Clock::now();
        // With a timeout of 60 s and a server that never answers, an end within 5 s can only come
        // from the stop.
        const Reply reply = request({.url = stall.url("/"), .timeout_seconds = 60});
        EXPECT_TRUE(reply.failed());
        EXPECT_LT(Clock::now() - start, 5s);
        EXPECT_TRUE(cancelled_on_this_thread());

        // The flag is still set, so later requests fail at once, through either routine.
        EXPECT_TRUE(get(stall.url("/again")).failed());
        EXPECT_TRUE(http_request_wininet({.url = stall.url("/wininet")}).empty());
        EXPECT_EQ(stall.connections(), 1) << "a stopped thread opens no connection";
    }
    stopper.join();
    // The flag itself is still true; leaving the scope is what ends its effect on this thread.
    EXPECT_FALSE(cancelled_on_this_thread());

    // Scopes nest: the inner one is in force, and the outer one returns after it.
    auto running = std::make_shared<std::atomic<bool>>(false);
    // This flag is false and the inner one is true, so the two checks show which scope is in force
    // at each point.
    CancelScope outer(running);
    {
        CancelScope inner(stop);
        EXPECT_TRUE(cancelled_on_this_thread());
    }
    EXPECT_FALSE(cancelled_on_this_thread());
}

TEST_F(NetworkTest, ProxyGetsTheCredentialsAndTheOriginNever) {
    test::BasicAuthProxy proxy("user", "pw");
    // Built before the servers and so destroyed after them, since their handlers refer to these.
    Witness plain_witness, secure_witness;
    LoopbackServer plain;
    LoopbackServer secure(test::loopback_certificate());
    add_echo_routes(plain, plain_witness);
    add_echo_routes(secure, secure_witness);
    plain.start();
    secure.start();

    struct Case {
        LoopbackServer* origin;
        Witness* witness;
        std::string password;
        std::optional<int32_t> mode;
        int32_t status;  // 0: the request fails
        std::string first_line;
    };
    // An empty mode and mode 1 let the credentials through; mode 0 holds them back although the
    // password is right. Without them a plain request brings back the proxy's 407 as its response,
    // while an https request loses its CONNECT and fails with status 0.
    const Case cases[] = {
        {&plain, &plain_witness, "pw", std::nullopt, 200, "GET " + plain.url("/echo")},
        {&secure, &secure_witness, "pw", 1, 200,
         "CONNECT 127.0.0.1:" + std::to_string(secure.port())},
        {&plain, &plain_witness, "wrong", std::nullopt, 407, "GET "},
        {&plain, &plain_witness, "pw", 0, 407, "GET "},
        {&secure, &secure_witness, "pw", 0, 0, "CONNECT "},
    };
    for (const Case& c : cases) {
        // The proxy's log is never reset, so its length marks where the lines of this case begin.
        const std::size_t before = proxy.request_lines().size();
        const Reply reply = request({.url = c.origin->url("/echo"),
                                     .proxy = proxy.address(),
                                     .proxy_user = "user",
                                     .proxy_password = c.password,
                                     .proxy_auth_mode = c.mode});
        EXPECT_EQ(reply.status, c.status) << c.first_line;
        const std::vector<std::string> lines = proxy.request_lines();
        // Has to stop the test on failure, as the next line reads the entry at that index.
        ASSERT_GT(lines.size(), before);
        EXPECT_TRUE(lines[before].starts_with(c.first_line)) << lines[before];
        if (c.status == 200) {
            EXPECT_EQ(reply.body, "hello");
            // Read at the index of the first request line: the header is there from the start,
            // without a 407 to ask for it.
            EXPECT_EQ(proxy.authorizations()[before], "Basic dXNlcjpwdw==");
            // What the origin received, directly from the proxy or through the tunnel. The
            // credentials are meant for the proxy and must have been left out on the way.
            const httplib::Request seen = c.witness->last();
            EXPECT_FALSE(seen.has_header("Proxy-Authorization"));
            EXPECT_FALSE(seen.has_header("Authorization"));
        }
    }

    // A proxy list names the server for each scheme.
    const Reply listed = request({.url = plain.url("/echo"),
                                  .proxy = "https=127.0.0.1:1 http=" + proxy.address(),
                                  .proxy_user = "user",
                                  .proxy_password = "pw"});
    // Port 1 in the https entry is not the test's proxy, so "hello" shows that the http entry was
    // taken for an http URL.
    EXPECT_EQ(listed.body, "hello");
}

TEST_F(NetworkTest, ConnectionReuseChangesNoResult) {
    LoopbackServer plain;
    LoopbackServer secure(test::loopback_certificate());
    std::mutex mutex;
    std::vector<int> client_ports;
    for (LoopbackServer* server : {&plain, &secure}) {
        server->routes().Get(
            R"(/item/(\d))", [&](const httplib::Request& request, httplib::Response& response) {
                {
                    std::lock_guard lock(mutex);
                    // The client's port stands for the connection: requests that share a
                    // connection show the same number.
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
        bool operator==(const Outcome&) const = default;
    };
    // Starts every request with the same jar, so that two outcomes for one URL differ only if the
    // connection made a difference.
    const auto fetch = [](const std::string& url) {
        std::string jar = "start=1";
        const Reply reply = request({.url = url, .cookie_jar = &jar});
        return Outcome{reply.body, reply.headers, jar, reply.status};
    };
    for (LoopbackServer* server : {&plain, &secure}) {
        std::vector<Outcome> reused, fresh;
        client_ports.clear();
        // A new thread starts without kept connections from this one, and its four requests can
        // share what it opens. The join makes the results ready to read.
        std::thread([&] {
            for (int i = 0; i < 4; ++i) {
                reused.push_back(fetch(server->url("/item/" + std::to_string(i))));
            }
        }).join();
        const std::set<int> reused_ports(client_ports.begin(), client_ports.end());
        client_ports.clear();
        for (int i = 0; i < 4; ++i) {
            // One thread per request, so nothing can be reused. Each is joined before the next
            // starts, which keeps the results in the order of i for the comparison with reused.
            std::thread([&] {
                fresh.push_back(fetch(server->url("/item/" + std::to_string(i))));
            }).join();
        }
        const std::set<int> fresh_ports(client_ports.begin(), client_ports.end());

        EXPECT_EQ(reused_ports.size(), 1u) << "one connection for the thread's requests";
        // Four requests from four ports, the counterpart that proves the ports do tell connections
        // apart.
        EXPECT_EQ(fresh_ports.size(), 4u);
        EXPECT_EQ(reused, fresh);
        EXPECT_EQ(reused[2].body, "item 2");
        // The cookie that was received stands in front of the one that was already in the jar.
        EXPECT_EQ(reused[2].jar, "seen=2; start=1");
    }
}

TEST_F(NetworkTest, WinInetRoutineOverTheNetwork) {
    LoopbackServer server;
    Witness witness;
    add_echo_routes(server, witness);
    server.routes().Get("/crowded", [](const httplib::Request&, httplib::Response& response) {
        // 80 headers of at least 114 bytes with name and line end, over 9,000 bytes in all, so the
        // check for more than 8,000 fails if the block is cut short.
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
    // Unlike the other routine, this one keeps the status line at the top of the header block.
    EXPECT_TRUE(response_headers.starts_with("HTTP/1.1 200 OK\r\n")) << response_headers;
    httplib::Request seen = witness.last();
    EXPECT_EQ(seen.get_header_value("User-Agent"),
              "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
    EXPECT_EQ(seen.get_header_value("Referer"), server.url("/echo"));
    EXPECT_EQ(seen.get_header_value("Cookie"), "a=1");
    // The answer sets no cookie, so the jar comes back as it went in.
    EXPECT_EQ(jar, "a=1");

    // A header block far beyond 5,000 bytes comes back whole, its cookies collected.
    body = http_request_wininet({.url = server.url("/crowded"),
                                 .cookies_out = &cookies_out,
                                 .response_headers = &response_headers});
    EXPECT_EQ(text_of(body), "crowded");
    EXPECT_GT(response_headers.size(), 8000u);
    // Without a jar, the cookies come from the response alone, and the Path attribute is dropped.
    EXPECT_EQ(cookies_out, "late=1");

    body = http_request_wininet(
        {.url = server.url("/moved"), .response_headers = &response_headers, .no_redirect = true});
    // The status is read from the first line of the block, which is that of the redirect and not
    // of its target.
    EXPECT_TRUE(response_headers.starts_with("HTTP/1.1 302 Found\r\n"));
    EXPECT_NE(response_headers.find("Location: /echo\r\n"), std::string::npos);
    body = http_request_wininet({.url = server.url("/moved")});
    // By default the redirect is followed to /echo, whose body comes back.
    EXPECT_EQ(text_of(body), "hello");

    // No response: the header block is empty, not padding.
    ScriptedServer closing([](ScriptedConnection& c) { c.read_head(); });
    response_headers = "stale";
    EXPECT_TRUE(
        http_request_wininet({.url = closing.url("/"), .response_headers = &response_headers})
            .empty());
    // The old text must be gone, so a caller cannot take the headers of an earlier response for
    // this one.
    EXPECT_EQ(response_headers, "");
}

}  // namespace
}  // namespace vantoq::web
