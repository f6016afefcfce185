#include "web/ca_trust.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <vector>

namespace vantoq::web {
namespace {

// OpenSSL fills a certificate's extension cache on first use and tests for it without a lock;
// filled before any other thread can see the certificate, the cache is only ever read.
void fill_cache(X509* certificate) {
    X509_check_purpose(certificate, -1, 0);
}

}  // namespace

class ExtraCertificates {
public:
    // Every certificate of the PEM file; none when it cannot be read.
    explicit ExtraCertificates(const std::string& path) {
        BIO* file = BIO_new_file(path.c_str(), "r");
        if (file != nullptr) {
            while (X509* certificate = PEM_read_bio_X509(file, nullptr, nullptr, nullptr)) {
                fill_cache(certificate);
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
            // The store takes its own reference.
            X509_STORE_add_cert(store, certificate);
        }
    }

private:
    std::vector<X509*> certificates_;
};

namespace {

struct SystemStore {
    std::string bundle;
    std::string directory;
};

// Where libcurl itself would look for the system's certificates.
const SystemStore& system_store() {
    static const SystemStore store = [] {
        SystemStore found;
        CURL* easy = curl_easy_init();
        char* path = nullptr;
        if (easy != nullptr && curl_easy_getinfo(easy, CURLINFO_CAINFO, &path) == CURLE_OK &&
            path != nullptr) {
            found.bundle = path;
        }
        path = nullptr;
        if (easy != nullptr && curl_easy_getinfo(easy, CURLINFO_CAPATH, &path) == CURLE_OK &&
            path != nullptr) {
            found.directory = path;
        }
        curl_easy_cleanup(easy);
        return found;
    }();
    return store;
}

void fill_caches(X509_STORE* store) {
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
        if (X509* certificate = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i))) {
            fill_cache(certificate);
        }
    }
}

std::mutex trust_mutex;
std::shared_ptr<const Trust> trust = std::make_shared<const Trust>("", nullptr, 0);

// Puts the trust made of the one in force by `next` in its place.
template <typename Next>
void change_trust(Next next) {
    std::lock_guard lock(trust_mutex);
    trust = next(*trust);
}

}  // namespace

Trust::Trust(std::string system_bundle, std::shared_ptr<const ExtraCertificates> extra,
             uint64_t generation)
    : system_bundle_(std::move(system_bundle)), extra_(std::move(extra)), generation_(generation) {}

Trust::~Trust() {
    X509_STORE_free(store_);
}

void Trust::install(SSL_CTX* context) const {
    if (X509_STORE* shared = store()) {
        // As the store that verifies, not as the context's own: libcurl sets that one up later,
        // on every connection, and must not write to a store that other threads read.
        SSL_CTX_set1_verify_cert_store(context, shared);
    }
}

X509_STORE* Trust::store() const {
    std::call_once(loaded_, [this] {
        store_ = X509_STORE_new();
        if (store_ == nullptr) {
            return;
        }
        const SystemStore& system = system_store();
        const std::string& bundle = system_bundle_.empty() ? system.bundle : system_bundle_;
        // Either location may be missing; the other still counts.
        if (!bundle.empty()) {
            X509_STORE_load_file(store_, bundle.c_str());
        }
        if (!system.directory.empty()) {
            X509_STORE_load_path(store_, system.directory.c_str());
        }
        ERR_clear_error();
        fill_caches(store_);
        if (extra_) {
            extra_->add_to(store_);
        }
        // As libcurl sets up the stores it makes itself.
        X509_STORE_set_flags(store_, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    });
    return store_;
}

std::shared_ptr<const Trust> current_trust() {
    std::lock_guard lock(trust_mutex);
    return trust;
}

void set_extra_ca_file(std::string path) {
    std::shared_ptr<const ExtraCertificates> extra;
    if (!path.empty()) {
        extra = std::make_shared<const ExtraCertificates>(path);
        if (extra->empty()) {
            extra.reset();
        }
    }
    change_trust([&](const Trust& now) {
        return std::make_shared<const Trust>(now.system_bundle(), extra, now.generation() + 1);
    });
}

void set_system_ca_file(std::string path) {
    change_trust([&](const Trust& now) {
        return std::make_shared<const Trust>(path, now.extra(), now.generation() + 1);
    });
}

}  // namespace vantoq::web
