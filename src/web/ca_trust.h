// What HTTPS requests trust: the system store, or a bundle standing in for its bundle file, and
// beside it the certificates of the extra CA file, read once when the file is named.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// OpenSSL's own tags, so that users of the settings below need none of its headers.
struct ssl_ctx_st;
struct x509_store_st;

namespace vantoq::web {

// The CA certificates of a PEM file, read now and trusted beside the system store by every later
// request; a file that cannot be read adds none, and the system store stays in force. Empty for
// none. Certificate and host-name checks are always on.
void set_extra_ca_file(std::string path);

// The certificate bundle that stands for the system store, for tests; empty: the system's own.
void set_system_ca_file(std::string path);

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
    void install(ssl_ctx_st* context) const;

private:
    x509_store_st* store() const;

    std::string system_bundle_;  // empty: the system's own
    std::shared_ptr<const ExtraCertificates> extra_;
    uint64_t generation_;
    mutable std::once_flag loaded_;
    mutable x509_store_st* store_ = nullptr;
};

std::shared_ptr<const Trust> current_trust();

}  // namespace vantoq::web
