/*
 * Serves proxy connections by reading request heads in a loop, recording each one and answering
 * 407 until the credentials match. The first request that passes is the last one read on its
 * connection: it is joined to a loopback target, as a tunnel for CONNECT or with a rewritten head
 * otherwise, and relay() then copies bytes until one side closes. A target that cannot be reached
 * gets a 502. The recorded lists are shared between serve() and the accessors, and the mutex
 * guards them.
 */
#include "basic_auth_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "web/base64.h"
#include "web/headers.h"

namespace vantoq::test {
namespace {

// A socket connected to 127.0.0.1:port, or -1.
int connect_loopback(int port) {
    // On success the caller owns the descriptor and has to close it. On failure it is closed here,
    // so -1 leaves nothing to clean up.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        return fd;
    }
    if (fd >= 0) {
        close(fd);
    }
    return -1;
}

// The port of "127.0.0.1:port" at the start of `authority`, or 0 for any other host.
int loopback_port(std::string_view authority) {
    static constexpr std::string_view kHost = "127.0.0.1:";
    if (!authority.starts_with(kHost)) {
        return 0;
    }
    return std::atoi(std::string(authority.substr(kHost.size())).c_str());
}

// Copies bytes both ways until either side closes or the server stops.
void relay(ScriptedConnection& client, int target, std::string_view already_read) {
    if (!already_read.empty() && !client.send(already_read)) {
        return;
    }
    // The order matters: 0 and 1 are the two peers, so 1 - side is the other one, and 2 is the
    // server's stop signal. The poll has no time-out, so on an idle connection that signal is what
    // ends the wait.
    pollfd fds[3] = {{client.fd(), POLLIN, 0}, {target, POLLIN, 0}, {client.stop_fd(), POLLIN, 0}};
    char buffer[16384];
    while (poll(fds, 3, -1) >= 0 && !(fds[2].revents & POLLIN)) {
        for (int side = 0; side < 2; ++side) {
            // A hang-up or an error is read as well, since recv() then reports it and the relay
            // ends. Ignored, it would make poll() return at once again and again.
            if (fds[side].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t count = recv(fds[side].fd, buffer, sizeof buffer, 0);
                // The end of one direction ends both, and so does a partial send. MSG_NOSIGNAL
                // turns a write to a closed peer into an error instead of a SIGPIPE that would
                // kill the test program.
                if (count <= 0 || ::send(fds[1 - side].fd, buffer, static_cast<std::size_t>(count),
                                         MSG_NOSIGNAL) != count) {
                    return;
                }
            }
        }
    }
}

// The head with its request target in origin form and without the proxy's headers.
std::string origin_head(std::string_view head, std::string_view target_path) {
    const std::size_t line_end = head.find("\r\n");
    const std::string_view request_line = head.substr(0, line_end);
    const std::size_t first_space = request_line.find(' ');
    const std::size_t last_space = request_line.rfind(' ');
    std::string rewritten(request_line.substr(0, first_space + 1));
    rewritten += target_path;
    rewritten += request_line.substr(last_space);
    rewritten += "\r\n";
    for (std::size_t start = line_end + 2; start < head.size();) {
        const std::size_t end = head.find("\r\n", start);
        const std::string_view line = head.substr(start, end - start);
        const std::string name = web::header_name(line);
        // Blank lines are dropped too, because the head gets its closing blank line below, after
        // the new Connection header.
        if (!line.empty() && name != "Proxy-Authorization" && name != "Proxy-Connection" &&
            name != "Connection") {
            rewritten.append(line).append("\r\n");
        }
        start = end + 2;
    }
    // relay() knows nothing of message lengths, so the answer is over when the origin closes. This
    // header asks it to do so.
    return rewritten + "Connection: close\r\n\r\n";
}

util::ByteBuffer bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

}  // namespace

// For "user" and "pass" the expected value is "Basic dXNlcjpwYXNz". It is declared before server_
// and so is ready before the server can call serve().
BasicAuthProxy::BasicAuthProxy(std::string user, std::string password)
    : expected_("Basic " + web::base64_encode(bytes_of(user + ":" + password))),
      server_([this](ScriptedConnection& client) { serve(client); }) {}

std::string BasicAuthProxy::address() const {
    return "127.0.0.1:" + std::to_string(port());
}

std::vector<std::string> BasicAuthProxy::authorizations() const {
    // Returns a copy made under the lock, so a test can go through it while further requests are
    // recorded.
    std::lock_guard lock(mutex_);
    return authorizations_;
}

std::vector<std::string> BasicAuthProxy::request_lines() const {
    std::lock_guard lock(mutex_);
    return request_lines_;
}

void BasicAuthProxy::serve(ScriptedConnection& client) {
    // An empty head ends the loop. Only a 407 leads to another round, on the same connection, so
    // that the client can repeat its request with credentials.
    for (std::string head; !(head = client.read_head()).empty();) {
        const std::string request_line = head.substr(0, head.find("\r\n"));
        const std::string authorization = header_of(head, "Proxy-Authorization");
        {
            // Both lists grow under one lock, so entries with the same index belong to the same
            // request. Refused requests are recorded too.
            std::lock_guard lock(mutex_);
            request_lines_.push_back(request_line);
            authorizations_.push_back(authorization);
        }
        // A missing header reads as "" and is refused like a wrong one.
        if (authorization != expected_) {
            client.send(
                "HTTP/1.1 407 Proxy Authentication Required\r\n"
                "Proxy-Authenticate: Basic realm=\"loopback\"\r\nContent-Length: 0\r\n\r\n");
            continue;
        }
        const std::string target = request_line.substr(request_line.find(' ') + 1);
        if (request_line.starts_with("CONNECT ")) {
            const int fd = connect_loopback(loopback_port(target));
            if (fd < 0) {
                client.send("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
                return;
            }
            if (client.send("HTTP/1.1 200 Connection established\r\n\r\n")) {
                relay(client, fd, {});
            }
            close(fd);
            return;
        }
        static constexpr std::string_view kScheme = "http://";
        const std::string authority =
            target.substr(kScheme.size(), target.find('/', kScheme.size()) - kScheme.size());
        const std::string path =
            target.substr(kScheme.size() + authority.size(),
                          target.find(' ') - kScheme.size() - authority.size());
        const int fd =
            target.starts_with(kScheme) ? connect_loopback(loopback_port(authority)) : -1;
        if (fd < 0) {
            client.send("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        // Without a Content-Length the text is empty, atol gives 0 and no body is read. The body
        // is taken before forwarding, so that head and body leave in one send.
        const std::string body = client.read_bytes(
            static_cast<std::size_t>(std::atol(header_of(head, "Content-Length").c_str())));
        const std::string forwarded = origin_head(head, path) + body;
        if (::send(fd, forwarded.data(), forwarded.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(forwarded.size())) {
            // The origin closes after its answer; so does the proxy.
            relay(client, fd, {});
        }
        close(fd);
        return;
    }
}

}  // namespace vantoq::test
