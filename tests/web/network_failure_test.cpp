// Requests that must fail or stop: broken and stalled servers, hostile sizes, and a stop from
// another thread.
#include <thread>

#include "network_fixture.h"
#include "web/transfer.h"

namespace vantoq::web::network_test {
namespace {

// Each script breaks off its answer at a different point. An incomplete answer must fail as a
// whole, without handing back the part that arrived, and within a bounded time.
TEST_F(NetworkTest, BrokenAndStalledServersGiveFailedRequests) {
    struct Case {
        const char* name;
        ScriptedServer::Script script;
        std::string body;  // empty: the request fails
    };
    const Case cases[] = {
        {"stall before headers",
         [](ScriptedConnection& c) {
             c.read_head();
             // Holds the connection open, so only the client's timeout can end the request.
             c.wait_until_closed();
         },
         ""},
        {"stall mid-body",
         [](ScriptedConnection& c) {
             c.read_head();
             // Announces 100 bytes but sends 10, then goes silent.
             c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
             c.wait_until_closed();
         },
         ""},
        {"closed mid-body",
         [](ScriptedConnection& c) {
             c.read_head();
             c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
         },
         ""},
        {"closed mid-chunk",
         [](ScriptedConnection& c) {
             c.read_head();
             // The chunk itself is complete, but the zero-length chunk that ends a chunked body
             // never comes.
             c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n");
         },
         ""},
        {"body ended by the close",
         [](ScriptedConnection& c) {
             c.read_head();
             // With neither a length nor chunks, HTTP lets the close mark the end of the body, so
             // this close is a success and not a failure.
             c.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nwhole");
         },
         "whole"},
    };
    for (const Case& c : cases) {
        ScriptedServer server(c.script);
        const auto start = Clock::now();
        const Reply reply = request({.url = server.url("/"), .timeout_seconds = 1});
        const auto elapsed = Clock::now() - start;
        if (c.body.empty()) {
            EXPECT_TRUE(reply.failed()) << c.name;
        } else {
            EXPECT_EQ(reply.body, c.body) << c.name;
        }
        // Far above the one-second timeout, to allow for slow machines while still catching a
        // hang.
        EXPECT_LT(elapsed, 10s) << c.name;
    }
}

TEST_F(NetworkTest, HostileSizesFail) {
    LoopbackServer server;
    // One byte over 64 MiB, so a limit of 64 MiB is tested right at its edge.
    constexpr std::size_t kTooLarge = 64 * 1024 * 1024 + 1;
    // Sends at most 1 MiB from the given offset. After 64 full pieces one byte is left, and the
    // call after that finds nothing left and ends the body.
    const auto stream = [](std::size_t offset, httplib::DataSink& sink) {
        static const std::string chunk(1024 * 1024, 'x');
        const std::size_t left = kTooLarge - offset;
        if (left == 0) {
            sink.done();
            return true;
        }
        return sink.write(chunk.data(), std::min(left, chunk.size()));
    };
    server.routes().Get("/announced", [&](const httplib::Request&, httplib::Response& response) {
        // Here the size is known from Content-Length before any body byte arrives.
        response.set_content_provider(
            kTooLarge, "application/octet-stream",
            [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                return stream(offset, sink);
            });
    });
    server.routes().Get("/endless", [&](const httplib::Request&, httplib::Response& response) {
        std::size_t sent = 0;
        // A chunked answer announces no size, so the excess can only be noticed while receiving.
        response.set_chunked_content_provider(
            "application/octet-stream", [&, sent](std::size_t, httplib::DataSink& sink) mutable {
                const bool more = stream(sent, sink);
                // Capped at the total: after 64 MiB the next step would give 65 MiB, and the
                // unsigned subtraction in stream would wrap around.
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
        // Sends header lines until a send fails because the client has gone; the header block is
        // never finished.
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
    std::thread stopper([&] {
        // Waits for the connection, so the stop comes after the request has begun and not before
        // it.
        stall.wait_for_connections(1);
        stop->store(true);
    });
    {
        CancelScope scope(stop);
        const auto start = Clock::now();
        // With a timeout of 60 seconds, an end within 5 can only come from the stop.
        const Reply reply = request({.url = stall.url("/"), .timeout_seconds = 60});
        EXPECT_TRUE(reply.failed());
        EXPECT_LT(Clock::now() - start, 5s);
        EXPECT_TRUE(cancelled_on_this_thread());

        // The flag stays set, so later requests in this scope fail before connecting, in either
        // routine.
        EXPECT_TRUE(get(stall.url("/again")).failed());
        EXPECT_TRUE(http_request_wininet({.url = stall.url("/wininet")}).empty());
        EXPECT_EQ(stall.connections(), 1) << "a stopped thread opens no connection";
    }
    stopper.join();
    // The flag is still true; it is the end of the scope that frees the thread from it.
    EXPECT_FALSE(cancelled_on_this_thread());

    // Scopes nest: the inner one is in force, and the outer one returns after it.
    auto running = std::make_shared<std::atomic<bool>>(false);
    // The outer flag is false and the inner one true, so the answers below show which scope is in
    // force.
    CancelScope outer(running);
    {
        CancelScope inner(stop);
        EXPECT_TRUE(cancelled_on_this_thread());
    }
    EXPECT_FALSE(cancelled_on_this_thread());
}

}  // namespace
}  // namespace vantoq::web::network_test
