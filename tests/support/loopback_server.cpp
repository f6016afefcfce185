#include "loopback_server.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "pem.h"
#include "temporary_file.h"
#include "web/ca_trust.h"

namespace vantoq::test {

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()), scheme_("http") {}

LoopbackServer::LoopbackServer(const service::IssuedCertificate& certificate) : scheme_("https") {
    const Pem pem(certificate);
    // The server takes its own references to the certificate and the key.
    server_ = std::make_unique<httplib::SSLServer>(pem.certificate, pem.key);
}

LoopbackServer::~LoopbackServer() {
    // A server that was never started has no thread, so there is nothing to stop or join.
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

void LoopbackServer::start() {
    // Stopping waits for idle kept-alive connections, so keep them briefly.
    server_->set_keep_alive_max_count(1000);
    server_->set_keep_alive_timeout(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("no free loopback port");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Once this wait ends, a destructor that follows at once calls stop() on a running server, not
    // on one whose loop has yet to begin.
    while (!server_->is_running()) {
        std::this_thread::yield();
    }
}

std::string LoopbackServer::url(std::string_view path) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

const service::CertificateAuthority& trusted_test_ca() {
    // These statics depend on their order: the file needs the CA's PEM text, and the trust setting
    // needs the file's path.
    static const service::CertificateAuthority ca("Vantoq Test CA");
    static const TemporaryFile file("vantoq-test-ca", ca.certificate_pem());
    static const bool trusted = (web::set_extra_ca_file(file.path()), true);
    (void)trusted;
    return ca;
}

const service::IssuedCertificate& loopback_certificate() {
    static const service::IssuedCertificate certificate = trusted_test_ca().issue("127.0.0.1");
    return certificate;
}

}  // namespace vantoq::test
