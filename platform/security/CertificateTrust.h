#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

// An X.509 certificate read from DER or PEM.
class Certificate {
public:
    static std::shared_ptr<Certificate> createWithData(const Data& der);
    static std::shared_ptr<Certificate> createWithPem(std::string_view pem);
    // Every certificate of a PEM text, in order.
    static std::vector<std::shared_ptr<Certificate>> createAllWithPem(std::string_view pem);
    ~Certificate();

    const Data& data() const { return m_der; }
    // A short human-readable name: the subject's common name, else its whole one-line form.
    std::string subjectSummary() const;
    void* handle() const { return m_handle; }

private:
    Certificate() = default;
    void* m_handle = nullptr;
    Data m_der;
};

// An RSA key, public (from a certificate) or private (from PEM).
class AsymmetricKey {
public:
    static std::shared_ptr<AsymmetricKey> createPrivateWithPem(std::string_view pem);
    static std::shared_ptr<AsymmetricKey> publicKeyOfCertificate(const Certificate& certificate);
    ~AsymmetricKey();

    // The modulus size in bytes: the size of one encrypted block or signature.
    size_t blockSize() const;
    bool isPrivate() const { return m_private; }
    // The public key in its DER (SubjectPublicKeyInfo) form.
    Data publicKeyData() const;
    // One block of PKCS#1 v1.5 encryption (the input at most blockSize() - 11 bytes).
    std::optional<Data> encryptPkcs1(const Data& plain) const;
    // Private keys: the raw RSA operation without padding over exactly blockSize() bytes.
    std::optional<Data> signRaw(const Data& data) const;

private:
    AsymmetricKey() = default;
    void* m_handle = nullptr;
    bool m_private = false;
};

// Trust in a certificate chain under the basic X.509 policy (signatures, validity on the platform's wall clock,
// issuer constraints; no host name), over the platform's anchors ("*.pem" in UrlSession::kAnchorsFolder under the
// root) and the anchors given here.
//
//   CertificateTrust trust({ leaf, intermediate });
//   trust.setAnchorCertificates({ ca });
//   if (CertificateTrust::isTrusted(trust.evaluate())) ...
class CertificateTrust {
public:
    enum class Verdict {
        // Chains to an anchor given to this trust.
        kProceed,
        // Chains to one of the platform's anchors.
        kUnspecified,
        // Could be trusted after a change: an unknown issuer, a self-signed leaf, a date outside validity.
        kRecoverableTrustFailure,
        // Never trusted: a bad signature, a malformed chain, an issuer that may not issue.
        kFatalTrustFailure,
    };
    static const char* verdictName(Verdict verdict);
    static bool isTrusted(Verdict verdict) { return verdict == Verdict::kProceed || verdict == Verdict::kUnspecified; }

    // The first certificate is the one to trust, the others may help to build its chain.
    explicit CertificateTrust(std::vector<std::shared_ptr<Certificate>> chain);

    void setAnchorCertificates(std::vector<std::shared_ptr<Certificate>> anchors) { m_anchors = std::move(anchors); }
    // Only the given anchors count, not the platform's.
    void setAnchorCertificatesOnly(bool only) { m_anchorsOnly = only; }

    Verdict evaluate();
    // Why the last evaluation failed (empty when it succeeded).
    const std::string& failureReason() const { return m_failureReason; }
    // The key of the first certificate.
    std::shared_ptr<AsymmetricKey> publicKey() const;
    const std::vector<std::shared_ptr<Certificate>>& chain() const { return m_chain; }

private:
    std::vector<std::shared_ptr<Certificate>> m_chain;
    std::vector<std::shared_ptr<Certificate>> m_anchors;
    bool m_anchorsOnly = false;
    std::string m_failureReason;
};

}
