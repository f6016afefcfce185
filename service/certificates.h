// A certificate authority made in memory, for the loopback servers of the tests and the local
// stand-in service. Its private key never leaves the process.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace vantoq::service {

struct IssuedCertificate {
    std::string certificate_pem;
    std::string private_key_pem;
};

class CertificateAuthority {
public:
    explicit CertificateAuthority(const std::string& common_name = "Vantoq Loopback CA");
    ~CertificateAuthority();
    CertificateAuthority(const CertificateAuthority&) = delete;
    CertificateAuthority& operator=(const CertificateAuthority&) = delete;

    // The CA's own certificate, to be trusted by clients.
    const std::string& certificate_pem() const { return certificate_pem_; }

    // A server certificate for `host`, an IP address or a DNS name, valid from now +
    // `not_before` to now + `not_after` (negative offsets lie in the past).
    IssuedCertificate issue(const std::string& host,
                            std::chrono::seconds not_before = std::chrono::hours(-1),
                            std::chrono::seconds not_after = std::chrono::hours(24 * 30)) const;

private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
    std::string certificate_pem_;
};

}  // namespace vantoq::service
