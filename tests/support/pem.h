// A certificate and its key read from the PEM texts of an issued certificate.
#pragma once

#include <openssl/pem.h>

#include <stdexcept>

#include "service/certificates.h"

namespace vantoq::test {

struct Pem {
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    explicit Pem(const service::IssuedCertificate& issued) {
        BIO* bio = BIO_new_mem_buf(issued.certificate_pem.data(),
                                   static_cast<int>(issued.certificate_pem.size()));
        certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        bio = BIO_new_mem_buf(issued.private_key_pem.data(),
                              static_cast<int>(issued.private_key_pem.size()));
        key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        if (certificate == nullptr || key == nullptr) {
            throw std::runtime_error("unreadable test certificate");
        }
    }
    ~Pem() {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
    Pem(const Pem&) = delete;
    Pem& operator=(const Pem&) = delete;
};

}  // namespace vantoq::test
