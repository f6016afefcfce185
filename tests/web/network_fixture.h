// Helpers of the network tests: real requests through libcurl against servers on 127.0.0.1.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "scripted_server.h"
#include "web/http_request.h"

namespace vantoq::web::network_test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::LoopbackServer;
using test::ScriptedConnection;
using test::ScriptedServer;

// The defaults are values a failed request cannot have: a routine that leaves its outputs
// untouched shows -1 and "unset", so failed() stays false and the test notices.
struct Reply {
    std::string body;
    int32_t status = -1;
    std::string headers = "unset";

    // All three must hold, so a 404 with an empty body still counts as a response.
    bool failed() const { return body.empty() && status == 0 && headers.empty(); }
};

inline std::string text_of(const util::ByteBuffer& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Takes the parameters by value because it points status and response_headers at its own reply;
// pointers the caller put there are replaced and not written.
inline Reply request(HttpRequestParams params) {
    Reply reply;
    params.response_headers = &reply.headers;
    params.status = &reply.status;
    reply.body = text_of(http_request_winhttp(params));
    return reply;
}

inline Reply get(const std::string& url) {
    return request({.url = url});
}

// What the server saw of the last request.
class Witness {
public:
    void note(const httplib::Request& request) {
        std::lock_guard lock(mutex_);
        last_ = request;
    }
    // Returns a copy made under the lock, so a later note() cannot change what a test is looking
    // at.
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
    // GoogleTest runs this once, before the first test of the suite. The result is dropped: the
    // call is made for its effect.
    static void SetUpTestSuite() { test::trusted_test_ca(); }
};

// The handlers keep a reference to the witness, which must live as long as requests arrive. GET
// gives a fixed text, while POST and PUT send the body back, so the reply shows the bytes as they
// arrived.
inline void add_echo_routes(LoopbackServer& server, Witness& witness) {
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

// A raw server that keeps the head of every request it gets and answers each with `answer`.
class HeadRecorder {
public:
    explicit HeadRecorder(std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
        : answer_(std::move(answer)), server_([this](ScriptedConnection& c) {
              for (std::string head; !(head = c.read_head()).empty();) {
                  {
                      std::lock_guard lock(mutex_);
                      heads_.push_back(head);
                  }
                  c.send(answer_);
              }
          }) {}

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
    std::string url(std::string_view path) const { return server_.url(path); }
    int port() const { return server_.port(); }
    int connections() const { return server_.connections(); }
    std::vector<std::string> heads() const {
        std::lock_guard lock(mutex_);
        return heads_;
    }

private:
    const std::string answer_;
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
    // Declared last because its script uses the mutex and the list: they are built before it and
    // destroyed after it.
    ScriptedServer server_;
};

struct Routine {
    const char* name;
    std::function<util::ByteBuffer(const HttpRequestParams&)> run;
};
inline const Routine kRoutines[] = {
    {"WinHttp", [](const HttpRequestParams& p) { return http_request_winhttp(p); }},
    {"WinInet", [](const HttpRequestParams& p) { return http_request_wininet(p); }},
};

}  // namespace vantoq::web::network_test
