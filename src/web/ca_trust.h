// What HTTPS requests trust: the system store, or a bundle standing for it, and beside it the
// certificates of the extra CA file, read once when the file is named. Requests on any thread
// take the trust in force as one snapshot.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantoq::web {

class ExtraCertificates;

struct Trust {
    std::string system_ca_file;                      // empty: libcurl's own
    std::shared_ptr<const ExtraCertificates> extra;  // null: none
    // Changes with every setting, so that nothing verified under an earlier trust is reused.
    uint64_t generation = 0;
};

std::shared_ptr<const Trust> current_trust();

// Adds the certificates to the trust store of an OpenSSL SSL_CTX.
void add_to_store(const ExtraCertificates& certificates, void* ssl_ctx);

}  // namespace vantoq::web
