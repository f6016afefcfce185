// cpp-httplib servers on 127.0.0.1, on a free port, serving on their own thread until the
// object goes away.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "service/certificates.h"

namespace vantoq::test {

class LoopbackServer {
public:
    // Plain HTTP.
    LoopbackServer();
    // HTTPS with the given certificate and key.
    explicit LoopbackServer(const service::IssuedCertificate& certificate);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Routes are registered here before start().
    httplib::Server& routes() { return *server_; }
    // Binds a free port and returns once the server accepts connections.
    void start();

    int port() const { return port_; }
    // The scheme, 127.0.0.1 and the port, followed by `path`.
    std::string url(std::string_view path) const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    int port_ = 0;
    std::thread thread_;
};

// The CA that every test server's certificate comes from, trusted by the web layer once the
// first caller asks for it. Its certificate sits in a temporary file for the process's life.
const service::CertificateAuthority& trusted_test_ca();

// The certificate of 127.0.0.1 from the trusted CA, made once.
const service::IssuedCertificate& loopback_certificate();

}  // namespace vantoq::test
