/*
 * Takes over a new server key from an authentication response before the base class handles that
 * response. The key version in "t" is compared with the stored one; if they differ, the
 * certificate in "dp" is decoded, checked against the deployment's anchors and stored for the
 * realm of the token's principal. Any step that fails leaves the stored key as it was.
 */
#include "signin/Mobile/External/Sources/ZRMHTTPExternalAuthenticationHandler.h"

#include "platform/security/CertificateTrust.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFEncoding.h"
#include "signin/Mobile/Common/Sources/ZRMFactory.h"
#include "signin/Mobile/Common/Sources/ZRMProvisionManager.h"

namespace {

// The base64 body of a PEM text: marker lines' texts gone, blanks and tabs trimmed at both ends.
std::string pemBody(std::string text)
{
    // A missing marker is skipped, so bare base64 passes too. Line breaks inside the text stay.
    for (const char* marker : { "-----BEGIN CERTIFICATE-----", "-----END CERTIFICATE-----" }) {
        auto at = text.find(marker);
        if (at != std::string::npos)
            text.erase(at, std::string(marker).size());
    }
    auto first = text.find_first_not_of(" \t");
    auto last = text.find_last_not_of(" \t");
    // For "  QUJD " first is 2 and last is 5, so 4 characters are kept. Text of blanks alone has
    // no first position and gives an empty string, as substr would throw.
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

}

void ZRMHTTPExternalAuthenticationHandler::didStopWithResponse(const vyra::Dictionary& response)
{
    // Every early return in the update leads back here, so the base class gets the response
    // whether or not the key changed.
    updatePublicKeyWithResponse(response);
    ZRMHTTPAuthenticationHandler::didStopWithResponse(response);
}

void ZRMHTTPExternalAuthenticationHandler::updatePublicKeyWithResponse(const vyra::Dictionary& response)
{
    auto version = response.find("t");
    if (version == response.end() || !version->second.isString() || version->second.string().empty())
        return;
    auto factory = ZRMFactory::defaultFactory();
    auto provision = factory ? factory->provisionManager() : nullptr;
    // The realm comes from the token this handler sent for, not from the response.
    auto principal = token() ? token()->principal() : nullptr;
    auto realmName = principal ? principal->realm() : std::nullopt;
    if (!provision || !realmName)
        return;
    // Compared as text for equality, so "1" and "01" count as different versions. An unchanged
    // version ends here and spares the decoding and the check.
    if (provision->publicKeyVersionForRealm(*realmName) == version->second.string())
        return;
    auto pem = response.find("dp");
    if (pem == response.end() || !pem->second.isString())
        return;
    auto body = pemBody(pem->second.string());
    auto der = ZRFDecodeBase64(&body);
    // Both undecodable base64 and bytes that form no certificate end up as null here.
    auto certificate = der ? vyra::Certificate::createWithData(*der) : nullptr;
    if (!certificate) {
        ZRF_LOG(
            kZRFLogWarning, "Server certificate of realm %s cannot be read: the stored key stays", realmName->c_str());
        return;
    }
    // A key that every later sign-in encrypts for must come from the realm's own authority.
    std::string reason;
    if (!ZRMProvisionManager::isTrustedServerCertificate(
            certificate, ZRMProvisionManager::deploymentRealmAnchors(), &reason)) {
        ZRF_LOG(kZRFLogError, "Server certificate of realm %s is not trusted (%s): the stored key stays",
            realmName->c_str(), reason.c_str());
        return;
    }
    // Reached only after the check above has passed. Certificate and version go in together, so
    // that the next response with this version is recognised as current.
    provision->setPublicKeyWithCertificateVersionForRealm(*certificate, version->second.string(), *realmName);
}
