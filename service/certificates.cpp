/*
 * Creates P-256 keys and X.509 certificates in memory with OpenSSL and hands them out as PEM text.
 * The constructor makes the self-signed CA certificate, and issue() then makes a fresh key and
 * certificate per call, signed with the CA key kept in `keys_`. Both take the same path:
 * new_certificate() fills in the basic fields, then come the issuer name and the extensions, and
 * signing is last because the signature covers all of them. A failed require() throws
 * std::runtime_error, and the owning pointers free what was built so far.
 */
#include "service/certificates.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace vantoq::service {
namespace {

struct FreeKey {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeCertificate {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct FreeBio {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, FreeKey>;
using CertificatePtr = std::unique_ptr<X509, FreeCertificate>;
using BioPtr = std::unique_ptr<BIO, FreeBio>;

void require(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("certificate authority: ") + what);
    }
}

KeyPtr new_key() {
    KeyPtr key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key generation failed");
    return key;
}

// The pointer leads into the BIO's own buffer, which has no terminating NUL and goes away with the
// BIO, so the text is copied by length.
std::string text_of(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string pem_of(X509* certificate) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    require(bio && PEM_write_bio_X509(bio.get(), certificate) == 1, "PEM writing failed");
    return text_of(bio.get());
}

// With no cipher and no passphrase given, the key is written as unencrypted PEM.
std::string pem_of(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    require(
        bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "PEM writing failed");
    return text_of(bio.get());
}

// `value` uses OpenSSL's configuration syntax, where a leading "critical," marks the extension
// critical. The context supplies the certificates that "hash" and "keyid" are worked out from, so
// the subject's public key must be set before this call.
void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    require(extension != nullptr, "bad extension");
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext() stores a copy, so the extension made here is still ours to free.
    X509_EXTENSION_free(extension);
}

// A certificate with a random serial, `subject` as its common name and the given validity.
CertificatePtr new_certificate(const std::string& subject, EVP_PKEY* key,
                               std::chrono::seconds not_before, std::chrono::seconds not_after) {
    CertificatePtr certificate(X509_new());
    require(certificate != nullptr, "out of memory");
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    unsigned char serial[16];
    require(RAND_bytes(serial, sizeof serial) == 1, "no randomness");
    // Clearing the top bit, 0xFF to 0x7F for instance, lets the positive serial fit 16 bytes
    // without a leading zero byte.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), not_before.count());
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), not_after.count());
    X509_set_pubkey(certificate.get(), key);
    // The name belongs to the certificate: adding an entry changes the certificate directly, and
    // the pointer must not be freed.
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(subject.c_str()), -1, -1, 0);
    return certificate;
}

bool is_ip_address(const std::string& host) {
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 ||
           inet_pton(AF_INET6, host.c_str(), address) == 1;
}

}  // namespace

struct CertificateAuthority::Keys {
    KeyPtr key;
    CertificatePtr certificate;
};

CertificateAuthority::CertificateAuthority(const std::string& common_name)
    : keys_(std::make_unique<Keys>()) {
    keys_->key = new_key();
    keys_->certificate = new_certificate(common_name, keys_->key.get(), std::chrono::hours(-1),
                                         std::chrono::hours(24 * 365));
    X509* certificate = keys_->certificate.get();
    // Issuer and subject are the same name, which makes this a self-signed root.
    X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
    add_extension(certificate, certificate, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(certificate, certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    // issue() needs this identifier: "keyid:always" copies it from the CA certificate into each
    // issued one.
    add_extension(certificate, certificate, NID_subject_key_identifier, "hash");
    // X509_sign() returns the signature's size, or 0 on failure, hence the comparison with 0.
    require(X509_sign(certificate, keys_->key.get(), EVP_sha256()) > 0, "signing failed");
    certificate_pem_ = pem_of(certificate);
}

// Defaulted here because destroying the unique_ptr needs the complete Keys type, which the header
// only declares.
CertificateAuthority::~CertificateAuthority() = default;

IssuedCertificate CertificateAuthority::issue(const std::string& host,
                                              std::chrono::seconds not_before,
                                              std::chrono::seconds not_after) const {
    KeyPtr key = new_key();
    CertificatePtr certificate = new_certificate(host, key.get(), not_before, not_after);
    X509* issuer = keys_->certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuer));
    add_extension(certificate.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(certificate.get(), issuer, NID_key_usage, "critical,digitalSignature");
    add_extension(certificate.get(), issuer, NID_ext_key_usage, "serverAuth");
    add_extension(certificate.get(), issuer, NID_authority_key_identifier, "keyid:always");
    add_extension(certificate.get(), issuer, NID_subject_alt_name,
                  (is_ip_address(host) ? "IP:" : "DNS:") + host);
    require(X509_sign(certificate.get(), keys_->key.get(), EVP_sha256()) > 0, "signing failed");
    return {pem_of(certificate.get()), pem_of(key.get())};
}

}  // namespace vantoq::service
