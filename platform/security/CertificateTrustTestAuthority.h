/*
 * Makes certificates and keys in memory for tests and hands them out as PEM text. One routine
 * builds and signs them all: the authority's own certificate and selfSigned() pass no issuer and
 * sign with their own key, while issue() passes the authority's certificate and key. The authority
 * keeps its key and certificate for its whole life, so its leaves all chain to the same root.
 */
#pragma once

#include "platform/foundation/Clock.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace vyra::testing {

// Tests: a certificate authority made at run time (a fresh RSA key, never on disk) that issues leaf
// certificates, valid around the platform's wall clock unless told otherwise.
//
//   TestCertificateAuthority ca("Test Root");
//   auto leaf = ca.issue("server.example");
//   CertificateTrust trust({ Certificate::createWithPem(leaf.certificatePem) });
class TestCertificateAuthority {
public:
    struct Issued {
        std::string certificatePem;
        std::string privateKeyPem;
    };

    explicit TestCertificateAuthority(const std::string& commonName)
        : m_key(newKey())
    {
        // Valid for years either side, so manual clocks of tests set before or after it agree.
        m_certificate = build(commonName, m_key.get(), nullptr, m_key.get(), -3650, 3650, true);
        m_pem = certificatePem(m_certificate.get());
    }

    const std::string& certificatePem() const { return m_pem; }

    // A leaf signed by this authority, valid from `fromDays` to `toDays` around the platform's wall clock.
    Issued issue(const std::string& commonName, double fromDays = -1, double toDays = 365) const
    {
        // Each leaf gets a key of its own; the authority's key only signs. A range of -10 to -1
        // gives a leaf that expired yesterday, one of 1 to 10 a leaf not valid yet.
        auto key = newKey();
        auto certificate = build(commonName, key.get(), m_certificate.get(), m_key.get(), fromDays, toDays, false);
        return { certificatePem(certificate.get()), privateKeyPem(key.get()) };
    }

    // A leaf that signs itself.
    static Issued selfSigned(const std::string& commonName)
    {
        auto key = newKey();
        auto certificate = build(commonName, key.get(), nullptr, key.get(), -1, 365, false);
        return { certificatePem(certificate.get()), privateKeyPem(key.get()) };
    }

private:
    using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
    using CertificatePtr = std::unique_ptr<X509, decltype(&X509_free)>;

    static KeyPtr newKey()
    {
        KeyPtr key(EVP_RSA_gen(2048), &EVP_PKEY_free);
        if (!key)
            throw std::runtime_error("cannot make a test key");
        return key;
    }

    static CertificatePtr build(const std::string& commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
        double fromDays, double toDays, bool isAuthority)
    {
        // Shared by all authorities of the process and raised before use, so the first certificate
        // gets serial 2 and no two get the same.
        static long serial = 1;
        CertificatePtr certificate(X509_new(), &X509_free);
        // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
        X509_set_version(certificate.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), ++serial);
        time_t now = time_t(Clock::currentDate().unixTime());
        // The offset is in seconds from `now`: -1 day gives -86400, half a day 43200.
        X509_time_adj_ex(X509_getm_notBefore(certificate.get()), 0, long(fromDays * 86400), &now);
        X509_time_adj_ex(X509_getm_notAfter(certificate.get()), 0, long(toDays * 86400), &now);
        X509_set_pubkey(certificate.get(), key);
        // This is the certificate's own name object, so the entry added below changes the
        // certificate directly.
        X509_NAME* name = X509_get_subject_name(certificate.get());
        X509_NAME_add_entry_by_txt(
            name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
        // The name is copied, so the subject must be complete by now; set earlier, a self-signed
        // certificate would get an empty issuer.
        X509_set_issuer_name(certificate.get(), issuer ? X509_get_subject_name(issuer) : name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, issuer ? issuer : certificate.get(), certificate.get(), nullptr, nullptr, 0);
        const char* constraints = isAuthority ? "critical,CA:TRUE" : "CA:FALSE";
        if (X509_EXTENSION* extension
            = X509V3_EXT_conf_nid(nullptr, &context, NID_basic_constraints, const_cast<char*>(constraints))) {
            // X509_add_ext stores a copy, so the extension made here still has to be freed.
            X509_add_ext(certificate.get(), extension, -1);
            X509_EXTENSION_free(extension);
        }
        // Signing comes last because the signature covers all the fields set above.
        if (!X509_sign(certificate.get(), issuerKey, EVP_sha256()))
            throw std::runtime_error("cannot sign a test certificate");
        return certificate;
    }

    static std::string certificatePem(X509* certificate)
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        PEM_write_bio_X509(bio.get(), certificate);
        return text(bio.get());
    }

    static std::string privateKeyPem(EVP_PKEY* key)
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        // No cipher is given, so the key is written unencrypted and can be read back without a
        // passphrase.
        PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
        return text(bio.get());
    }

    static std::string text(BIO* bio)
    {
        char* bytes = nullptr;
        // `bytes` points into the BIO's own buffer, so the text is copied before the caller frees
        // the BIO.
        long length = BIO_get_mem_data(bio, &bytes);
        return std::string(bytes, size_t(length));
    }

    KeyPtr m_key;
    // A unique_ptr with a function pointer as deleter has no default constructor; the real
    // certificate is assigned once m_key exists.
    CertificatePtr m_certificate { nullptr, &X509_free };
    std::string m_pem;
};

}
