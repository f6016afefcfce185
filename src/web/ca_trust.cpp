#include "web/ca_trust.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <mutex>

#include "web/transfer.h"

namespace vantoq::web {

class ExtraCertificates {
public:
    // Every certificate of the PEM file; none when it cannot be read.
    explicit ExtraCertificates(const std::string& path) {
        BIO* file = BIO_new_file(path.c_str(), "r");
        if (file != nullptr) {
            while (X509* certificate = PEM_read_bio_X509(file, nullptr, nullptr, nullptr)) {
                certificates_.push_back(certificate);
            }
            BIO_free(file);
        }
        // The end of the file, like a file that cannot be read, leaves an error behind.
        ERR_clear_error();
    }
    ~ExtraCertificates() {
        for (X509* certificate : certificates_) {
            X509_free(certificate);
        }
    }
    ExtraCertificates(const ExtraCertificates&) = delete;
    ExtraCertificates& operator=(const ExtraCertificates&) = delete;

    bool empty() const { return certificates_.empty(); }

    void add_to(X509_STORE* store) const {
        for (X509* certificate : certificates_) {
            // The store takes its own reference; one it holds already is no error.
            X509_STORE_add_cert(store, certificate);
        }
    }

private:
    std::vector<X509*> certificates_;
};

namespace {

std::mutex trust_mutex;
std::shared_ptr<const Trust> trust = std::make_shared<const Trust>();

// Puts a changed copy of the trust in force, of a new generation, in its place.
template <typename Change>
void change_trust(Change change) {
    std::lock_guard lock(trust_mutex);
    auto next = std::make_shared<Trust>(*trust);
    change(*next);
    ++next->generation;
    trust = std::move(next);
}

}  // namespace

std::shared_ptr<const Trust> current_trust() {
    std::lock_guard lock(trust_mutex);
    return trust;
}

void add_to_store(const ExtraCertificates& certificates, void* ssl_ctx) {
    certificates.add_to(SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx)));
}

void set_extra_ca_file(std::string path) {
    std::shared_ptr<const ExtraCertificates> extra;
    if (!path.empty()) {
        extra = std::make_shared<const ExtraCertificates>(path);
        if (extra->empty()) {
            extra.reset();
        }
    }
    change_trust([&](Trust& next) { next.extra = std::move(extra); });
}

void set_system_ca_file(std::string path) {
    change_trust([&](Trust& next) { next.system_ca_file = std::move(path); });
}

}  // namespace vantoq::web
