// A raw TCP server on 127.0.0.1 whose every connection is handled by a script, for the answers
// that a well-behaved server never gives: stalls, bodies cut short, closed connections, header
// bytes that no HTTP library writes. It speaks plain bytes or TLS. It stops, and wakes every
// script that waits, when the object goes away.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "service/certificates.h"

struct ssl_st;
struct ssl_ctx_st;

namespace vantoq::test {

class ScriptedConnection {
public:
    // Over TLS when `tls` is not null.
    ScriptedConnection(int fd, int stop_fd, ssl_st* tls) : fd_(fd), stop_fd_(stop_fd), tls_(tls) {}

    // The request line and headers up to the blank line; empty when the peer closed first.
    std::string read_head();
    // Exactly `count` bytes, or fewer when the peer closed.
    std::string read_bytes(std::size_t count);
    bool send(std::string_view bytes);
    // Returns when the peer closes or the server stops; whatever the peer sends is dropped.
    void wait_until_closed();

    int fd() const { return fd_; }
    int stop_fd() const { return stop_fd_; }

private:
    // False when the server stopped or the peer closed before the socket could be read.
    bool wait_readable();
    // Some bytes into `pending_`; false when the peer closed or the server stopped.
    bool receive_more();

    int fd_;
    int stop_fd_;
    ssl_st* tls_;
    std::string pending_;
};

class ScriptedServer {
public:
    using Script = std::function<void(ScriptedConnection&)>;

    explicit ScriptedServer(Script script);
    // Over TLS with `certificate`.
    ScriptedServer(Script script, const service::IssuedCertificate& certificate);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int port() const { return port_; }
    std::string url(std::string_view path) const;

    // The connections accepted so far.
    int connections() const;
    // Blocks until at least `count` connections have been accepted.
    void wait_for_connections(int count) const;

private:
    // Takes `tls`, null for plain bytes.
    ScriptedServer(Script script, ssl_ctx_st* tls);
    void accept_loop();
    void serve(int fd);

    Script script_;
    ssl_ctx_st* tls_ = nullptr;
    int listen_fd_ = -1;
    int stop_fd_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable accepted_;
    int connections_ = 0;
    std::vector<std::thread> handlers_;
    std::thread acceptor_;
};

// The value of header `name` (ASCII case ignored) in a request head; empty when absent.
std::string header_of(std::string_view head, std::string_view name);

}  // namespace vantoq::test
