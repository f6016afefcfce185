// A forward proxy on 127.0.0.1 that demands Basic credentials: plain requests in absolute form
// are passed on (without the proxy's own credentials, as proxies do), CONNECT opens a tunnel.
// It reaches loopback targets only.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "scripted_server.h"

namespace vantoq::test {

class BasicAuthProxy {
public:
    BasicAuthProxy(std::string user, std::string password);

    int port() const { return server_.port(); }
    // "127.0.0.1:port", the form a proxy setting takes.
    std::string address() const;

    // The Proxy-Authorization value of every request line received, "" where none came.
    std::vector<std::string> authorizations() const;
    // The request lines received ("GET http://... HTTP/1.1", "CONNECT 127.0.0.1:n HTTP/1.1").
    std::vector<std::string> request_lines() const;

private:
    void serve(ScriptedConnection& client);

    std::string expected_;
    mutable std::mutex mutex_;
    std::vector<std::string> authorizations_;
    std::vector<std::string> request_lines_;
    ScriptedServer server_;  // last: it stops before the state it uses goes away
};

}  // namespace vantoq::test
