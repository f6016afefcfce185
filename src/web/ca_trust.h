// What HTTPS requests trust: the system store, or a bundle standing in for its bundle file, and
// beside it the certificates of the extra CA file, read once when the file is named.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace vantoq::web {

class ExtraCertificates;

// The trust of one setting. Its store is loaded when the first connection needs it and then
// serves every connection on any thread: loading the system bundle takes tens of milliseconds.
class Trust {
public:
    Trust(std::string system_bundle, std::shared_ptr<const ExtraCertificates> extra,
          uint64_t generation);
    ~Trust();
    Trust(const Trust&) = delete;
    Trust& operator=(const Trust&) = delete;

    const std::string& system_bundle() const { return system_bundle_; }
    const std::shared_ptr<const ExtraCertificates>& extra() const { return extra_; }
    // Changes with every setting, so that nothing verified under an earlier trust is reused.
    uint64_t generation() const { return generation_; }

    // Makes the store the one that verifies the context's peers.
    void install(SSL_CTX* context) const;

private:
    X509_STORE* store() const;

    std::string system_bundle_;  // empty: the system's own
    std::shared_ptr<const ExtraCertificates> extra_;
    uint64_t generation_;
    mutable std::once_flag loaded_;
    mutable X509_STORE* store_ = nullptr;
};

std::shared_ptr<const Trust> current_trust();

}  // namespace vantoq::web
