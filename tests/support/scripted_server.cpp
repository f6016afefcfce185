#include "scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "pem.h"

namespace vantoq::test {
namespace {

constexpr std::size_t kMaxHead = 64 * 1024;

// The four-iterator form of std::equal also compares lengths, so "Host" does not match "Hostname".
// The casts keep bytes above 127 from reaching tolower as negative values.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

SSL_CTX* server_context(const service::IssuedCertificate& certificate) {
    const Pem pem(certificate);
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr || SSL_CTX_use_certificate(context, pem.certificate) != 1 ||
        SSL_CTX_use_PrivateKey(context, pem.key) != 1) {
        SSL_CTX_free(context);
        throw std::runtime_error("no TLS context");
    }
    return context;
}

}  // namespace

bool ScriptedConnection::wait_readable() {
    // TLS may hold decrypted bytes that the socket no longer shows.
    if (tls_ != nullptr && SSL_pending(tls_) > 0) {
        return true;
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0) {
    }
    return (fds[1].revents & POLLIN) == 0;
}

bool ScriptedConnection::receive_more() {
    char buffer[4096];
    if (!wait_readable()) {
        return false;
    }
    const ssize_t count = tls_ != nullptr ? SSL_read(tls_, buffer, sizeof buffer)
                                          : recv(fd_, buffer, sizeof buffer, 0);
    if (count <= 0) {
        return false;
    }
    pending_.append(buffer, static_cast<std::size_t>(count));
    return true;
}

std::string ScriptedConnection::read_head() {
    while (pending_.find("\r\n\r\n") == std::string::npos && pending_.size() < kMaxHead) {
        if (!receive_more()) {
            return {};
        }
    }
    const std::size_t end = std::min(pending_.find("\r\n\r\n"), pending_.size()) + 4;
    std::string head = pending_.substr(0, end);
    pending_.erase(0, end);
    return head;
}

std::string ScriptedConnection::read_bytes(std::size_t count) {
    while (pending_.size() < count && receive_more()) {
    }
    std::string bytes = pending_.substr(0, count);
    pending_.erase(0, bytes.size());
    return bytes;
}

bool ScriptedConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = tls_ != nullptr
                                 ? SSL_write(tls_, bytes.data(), static_cast<int>(bytes.size()))
                                 : ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void ScriptedConnection::wait_until_closed() {
    while (receive_more()) {
        pending_.clear();
    }
}

ScriptedServer::ScriptedServer(Script script) : ScriptedServer(std::move(script), nullptr) {}

ScriptedServer::ScriptedServer(Script script, const service::IssuedCertificate& certificate)
    : ScriptedServer(std::move(script), server_context(certificate)) {}

ScriptedServer::ScriptedServer(Script script, ssl_ctx_st* tls)
    : script_(std::move(script)), tls_(tls) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    stop_fd_ = eventfd(0, EFD_CLOEXEC);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listen_fd_ < 0 || stop_fd_ < 0 ||
        bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listen_fd_, 64) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no loopback socket");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

ScriptedServer::~ScriptedServer() {
    const uint64_t one = 1;
    (void)!write(stop_fd_, &one, sizeof one);
    acceptor_.join();
    for (std::thread& handler : handlers_) {
        handler.join();
    }
    close(listen_fd_);
    close(stop_fd_);
    SSL_CTX_free(tls_);
}

void ScriptedServer::accept_loop() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            continue;
        }
        if (fds[1].revents & POLLIN) {
            return;
        }
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard lock(mutex_);
        ++connections_;
        accepted_.notify_all();
        handlers_.emplace_back([this, fd] {
            serve(fd);
            close(fd);
        });
    }
}

void ScriptedServer::serve(int fd) {
    if (tls_ == nullptr) {
        ScriptedConnection connection(fd, stop_fd_, nullptr);
        script_(connection);
        return;
    }
    // A write to a peer that has gone fails with EPIPE instead of ending the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    SSL* tls = SSL_new(tls_);
    SSL_set_fd(tls, fd);
    if (SSL_accept(tls) == 1) {
        ScriptedConnection connection(fd, stop_fd_, tls);
        script_(connection);
    }
    SSL_free(tls);
}

std::string ScriptedServer::url(std::string_view path) const {
    return (tls_ != nullptr ? "https" : "http") + std::string("://127.0.0.1:") +
           std::to_string(port_) + std::string(path);
}

int ScriptedServer::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

void ScriptedServer::wait_for_connections(int count) const {
    std::unique_lock lock(mutex_);
    accepted_.wait(lock, [&] { return connections_ >= count; });
}

std::string header_of(std::string_view head, std::string_view name) {
    // Starting at the first line break skips the request line. For "GET / HTTP/1.1\r\nHost:
    // a\r\n\r\n" the name "host" yields "a", and the first matching line wins.
    for (std::size_t start = head.find("\r\n"); start != std::string_view::npos;) {
        start += 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string_view line = head.substr(start, end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && equals_ignoring_case(line.substr(0, colon), name)) {
            std::string_view value = line.substr(colon + 1);
            value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
            return std::string(value);
        }
        start = end;
    }
    return {};
}

}  // namespace vantoq::test
