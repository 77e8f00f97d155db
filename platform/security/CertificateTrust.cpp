/*
 * Judges whether a chain of X.509 certificates leads to an accepted anchor, and wraps OpenSSL
 * certificates and keys behind opaque handles. Certificates come in as DER or PEM and own their
 * X509. A CertificateTrust takes them leaf first, tries the anchors it was given, then the PEM
 * files of the anchors folder, and turns the outcome into a verdict and a failure text. Keys come
 * from a certificate or a private PEM and work on single RSA blocks, independently of any
 * evaluation.
 */
#include "platform/security/CertificateTrust.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/net/UrlSession.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <filesystem>

namespace vyra {

namespace {

X509* x509(const Certificate& certificate)
{
    return static_cast<X509*>(certificate.handle());
}

// Reads the folder afresh at each call, so a changed anchor file counts from the next evaluation
// on. A missing folder only sets `error` and ends the loop at once, which gives an empty list
// rather than a failure.
std::vector<std::shared_ptr<Certificate>> platformAnchors()
{
    std::vector<std::shared_ptr<Certificate>> anchors;
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (auto& entry :
        std::filesystem::directory_iterator(ContainerPaths::resolve(UrlSession::kAnchorsFolder), error)) {
        if (entry.path().extension() == ".pem")
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting gives the anchors the same order on each run.
    std::sort(files.begin(), files.end());
    for (auto& file : files) {
        auto bytes = FileUtilities::readFile(file);
        if (!bytes)
            continue;
        for (auto& certificate : Certificate::createAllWithPem(std::string(bytes->begin(), bytes->end())))
            anchors.push_back(certificate);
    }
    return anchors;
}

}

// Certificate ----------------------------------------------------------------------------------------------------

std::shared_ptr<Certificate> Certificate::createWithData(const Data& der)
{
    if (der.empty())
        return nullptr;
    const unsigned char* cursor = der.data();
    // d2i_X509 moves `cursor` past the bytes it consumed, which the check below relies on: a
    // certificate of 900 bytes followed by 1 more leaves it at 900 of 901, and the input is
    // refused.
    X509* raw = d2i_X509(nullptr, &cursor, long(der.size()));
    if (!raw)
        return nullptr;
    // Trailing bytes after the certificate make it no certificate.
    if (cursor != der.data() + der.size()) {
        X509_free(raw);
        return nullptr;
    }
    std::shared_ptr<Certificate> certificate(new Certificate);
    certificate->m_handle = raw;
    certificate->m_der = der;
    return certificate;
}

// The PEM reader skips blocks of other kinds, such as a private key in the same text. Reading ends
// where it yields nothing, be that the end of the text or a damaged block, and the certificates
// before that point are kept.
std::vector<std::shared_ptr<Certificate>> Certificate::createAllWithPem(std::string_view pem)
{
    std::vector<std::shared_ptr<Certificate>> all;
    if (pem.empty() || pem.size() > size_t(INT32_MAX))
        return all;
    // The BIO reads the caller's text in place and takes its length as an int, hence the size
    // limit above.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())), &BIO_free);
    if (!bio)
        return all;
    while (X509* raw = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        int length = i2d_X509(raw, nullptr);
        if (length <= 0) {
            X509_free(raw);
            continue;
        }
        std::shared_ptr<Certificate> certificate(new Certificate);
        certificate->m_handle = raw;
        certificate->m_der.resize(size_t(length));
        // i2d_X509 advances the pointer it is given, so it gets a copy of the start of m_der. The
        // earlier call with null only measured the length.
        unsigned char* cursor = certificate->m_der.data();
        i2d_X509(raw, &cursor);
        all.push_back(std::move(certificate));
    }
    return all;
}

std::shared_ptr<Certificate> Certificate::createWithPem(std::string_view pem)
{
    auto all = createAllWithPem(pem);
    return all.empty() ? nullptr : all.front();
}

Certificate::~Certificate()
{
    X509_free(static_cast<X509*>(m_handle));
}

std::string Certificate::subjectSummary() const
{
    X509_NAME* subject = X509_get_subject_name(x509(*this));
    if (!subject)
        return {};
    int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index >= 0) {
        ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
        unsigned char* utf8 = nullptr;
        int length = ASN1_STRING_to_UTF8(&utf8, value);
        // A negative length means the name could not be converted; the one-line form below then
        // serves instead.
        if (length >= 0) {
            std::string name(reinterpret_cast<char*>(utf8), size_t(length));
            OPENSSL_free(utf8);
            return name;
        }
    }
    char* line = X509_NAME_oneline(subject, nullptr, 0);
    std::string summary = line ? line : "";
    OPENSSL_free(line);
    return summary;
}

// AsymmetricKey --------------------------------------------------------------------------------------------------

std::shared_ptr<AsymmetricKey> AsymmetricKey::createPrivateWithPem(std::string_view pem)
{
    if (pem.empty() || pem.size() > size_t(INT32_MAX))
        return nullptr;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())), &BIO_free);
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!key)
        return nullptr;
    std::shared_ptr<AsymmetricKey> made(new AsymmetricKey);
    made->m_handle = key;
    made->m_private = true;
    return made;
}

// X509_get_pubkey hands out a reference of its own, so the key may outlive the certificate.
// m_private stays false, which makes signRaw() refuse it.
std::shared_ptr<AsymmetricKey> AsymmetricKey::publicKeyOfCertificate(const Certificate& certificate)
{
    EVP_PKEY* key = X509_get_pubkey(x509(certificate));
    if (!key)
        return nullptr;
    std::shared_ptr<AsymmetricKey> made(new AsymmetricKey);
    made->m_handle = key;
    return made;
}

AsymmetricKey::~AsymmetricKey()
{
    EVP_PKEY_free(static_cast<EVP_PKEY*>(m_handle));
}

size_t AsymmetricKey::blockSize() const
{
    int size = EVP_PKEY_get_size(static_cast<EVP_PKEY*>(m_handle));
    return size > 0 ? size_t(size) : 0;
}

// Writes only the public half, for a private key too.
Data AsymmetricKey::publicKeyData() const
{
    auto* key = static_cast<EVP_PKEY*>(m_handle);
    int length = i2d_PUBKEY(key, nullptr);
    if (length <= 0)
        return {};
    Data der(static_cast<size_t>(length));
    unsigned char* cursor = der.data();
    i2d_PUBKEY(key, &cursor);
    return der;
}

// The padding is random, so equal inputs give different blocks. A 2048-bit key has blocks of 256
// bytes and takes at most 245 bytes of input; more makes EVP_PKEY_encrypt fail and the answer is
// nullopt.
std::optional<Data> AsymmetricKey::encryptPkcs1(const Data& plain) const
{
    auto* key = static_cast<EVP_PKEY*>(m_handle);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr), &EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_encrypt_init(context.get()) != 1
        || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1)
        return std::nullopt;
    // `length` goes in as the room in `out` and comes back as the bytes written.
    size_t length = blockSize();
    Data out(length);
    if (EVP_PKEY_encrypt(context.get(), out.data(), &length, plain.data(), plain.size()) != 1)
        return std::nullopt;
    out.resize(length);
    return out;
}

std::optional<Data> AsymmetricKey::signRaw(const Data& data) const
{
    // Nothing is padded, so a 2048-bit key needs exactly 256 bytes. Read as a big-endian number
    // they must also be below the modulus, or EVP_PKEY_sign fails.
    if (!m_private || data.size() != blockSize())
        return std::nullopt;
    auto* key = static_cast<EVP_PKEY*>(m_handle);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr), &EVP_PKEY_CTX_free);
    // No digest is set, so the input is signed as it stands; hashing and padding are up to the
    // caller.
    if (!context || EVP_PKEY_sign_init(context.get()) != 1
        || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_NO_PADDING) != 1)
        return std::nullopt;
    size_t length = blockSize();
    Data out(length);
    if (EVP_PKEY_sign(context.get(), out.data(), &length, data.data(), data.size()) != 1)
        return std::nullopt;
    out.resize(length);
    return out;
}

// CertificateTrust -----------------------------------------------------------------------------------------------

const char* CertificateTrust::verdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::kProceed:
        return "proceed";
    case Verdict::kUnspecified:
        return "unspecified";
    case Verdict::kRecoverableTrustFailure:
        return "recoverable trust failure";
    case Verdict::kFatalTrustFailure:
        return "fatal trust failure";
    }
    return "unknown";
}

CertificateTrust::CertificateTrust(std::vector<std::shared_ptr<Certificate>> chain)
    : m_chain(std::move(chain))
{
    // Later code dereferences the entries unchecked. Removal closes the gaps, so the first
    // certificate left is the one judged.
    std::erase(m_chain, nullptr);
}

namespace {

// Verifies `leaf` over `anchors`; the OpenSSL verification error (X509_V_OK when trusted).
int verifyOver(
    const std::vector<std::shared_ptr<Certificate>>& chain, const std::vector<std::shared_ptr<Certificate>>& anchors)
{
    // Needs a non-empty chain and no null entry in either list.
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(), &X509_STORE_CTX_free);
    // Frees the stack alone; the certificates on it still belong to `chain`.
    auto freeStack = [](STACK_OF(X509) * stack) { sk_X509_free(stack); };
    std::unique_ptr<STACK_OF(X509), decltype(freeStack)> untrusted(sk_X509_new_null(), freeStack);
    if (!store || !context || !untrusted)
        return X509_V_ERR_OUT_OF_MEM;
    for (auto& anchor : anchors)
        X509_STORE_add_cert(store.get(), static_cast<X509*>(anchor->handle()));
    // For { leaf, intermediate } only the intermediate lands here. Such certificates may link the
    // leaf to an anchor but lend no trust themselves.
    for (size_t i = 1; i < chain.size(); ++i)
        sk_X509_push(untrusted.get(), static_cast<X509*>(chain[i]->handle()));
    if (X509_STORE_CTX_init(context.get(), store.get(), static_cast<X509*>(chain.front()->handle()), untrusted.get())
        != 1)
        return X509_V_ERR_UNSPECIFIED;
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
    // Without this OpenSSL would check validity dates against the system time instead of Clock.
    X509_VERIFY_PARAM_set_time(param, time_t(Clock::currentDate().unixTime()));
    if (X509_verify_cert(context.get()) == 1)
        return X509_V_OK;
    int error = X509_STORE_CTX_get_error(context.get());
    // A failure that recorded no error must not come back as X509_V_OK, which the caller reads as
    // trusted.
    return error == X509_V_OK ? X509_V_ERR_UNSPECIFIED : error;
}

// Whatever is not listed is fatal, including the out-of-memory and unspecified errors of
// verifyOver().
bool isRecoverable(int error)
{
    switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return true;
    default:
        return false;
    }
}

}

// The given anchors are tried first, so a chain that fits both sets answers kProceed, not
// kUnspecified. The reason is cleared up front and set only on failure.
CertificateTrust::Verdict CertificateTrust::evaluate()
{
    m_failureReason.clear();
    if (m_chain.empty()) {
        m_failureReason = "no certificate to evaluate";
        return Verdict::kFatalTrustFailure;
    }
    int given = verifyOver(m_chain, m_anchors);
    if (given == X509_V_OK && !m_anchors.empty())
        return Verdict::kProceed;
    // Stays the reported error when the platform's anchors are excluded, absent, or fail after
    // given anchors have failed too.
    int error = given;
    if (!m_anchorsOnly) {
        auto anchors = platformAnchors();
        if (!anchors.empty()) {
            int platform = verifyOver(m_chain, anchors);
            if (platform == X509_V_OK)
                return Verdict::kUnspecified;
            // The more telling failure: the one over the anchors that were asked for, when there were any.
            if (m_anchors.empty())
                error = platform;
        }
    }
    m_failureReason = X509_verify_cert_error_string(error);
    return isRecoverable(error) ? Verdict::kRecoverableTrustFailure : Verdict::kFatalTrustFailure;
}

// Needs no evaluation first and does not look at its verdict.
std::shared_ptr<AsymmetricKey> CertificateTrust::publicKey() const
{
    if (m_chain.empty())
        return nullptr;
    return AsymmetricKey::publicKeyOfCertificate(*m_chain.front());
}

}
