// Server certificates as the sign-in library reads them: DER (from Base64) and PEM. What reads as a certificate
// reads again from its own DER, has a subject summary and can be evaluated.
#include "platform/foundation/Base64.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/security/CertificateTrust.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFDeployment.h"

#include <openssl/crypto.h>

namespace {

// A null certificate is passed over, so callers can hand in whatever the reading gave without
// testing it first.
void check(const std::shared_ptr<vyra::Certificate>& certificate)
{
    if (!certificate)
        return;
    // The DER taken from the certificate must read again and give the same bytes, so that a stored
    // certificate stays the one that was received.
    auto again = vyra::Certificate::createWithData(certificate->data());
    VYRA_FUZZ_CHECK(again && again->data() == certificate->data());
    (void)certificate->subjectSummary();
    vyra::CertificateTrust trust({ certificate });
    trust.setAnchorCertificatesOnly(true);
    // Only the given anchors count and none are given, so even a self-signed certificate must
    // evaluate as not trusted.
    VYRA_FUZZ_CHECK(!vyra::CertificateTrust::isTrusted(trust.evaluate()));
    (void)trust.publicKey();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    check(vyra::Certificate::createWithData(vyra::Data(data, data + size)));
    // The same bytes are read a second time as PEM text, which may hold no certificate, one or
    // several; each is checked alone.
    for (auto& certificate : vyra::Certificate::createAllWithPem(vyra::fuzz::textOf(data, size)))
        check(certificate);
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    std::vector<std::string> seeds;
    for (auto* key : { ZRFDeployment::kProductionCertificateKey, ZRFDeployment::kNonProductionCertificateKey }) {
        auto text = ZRFDeployment::stringForKey(key);
        auto der = vyra::Base64::decode(text);
        if (!der)
            continue;
        auto certificate = vyra::Certificate::createWithData(*der);
        seeds.push_back(vyra::fuzz::bytesText(*der));
        std::string pem = "-----BEGIN CERTIFICATE-----\n";
        // PEM lines hold 64 characters: a text of 130 gives lines of 64, 64 and 2, as substr stops
        // at the end of the text.
        for (size_t i = 0; i < text.size(); i += 64)
            pem += text.substr(i, 64) + "\n";
        pem += "-----END CERTIFICATE-----\n";
        seeds.push_back(pem);
    }
    return seeds;
}
