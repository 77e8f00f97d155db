/*
 * Supplies a realm's built-in certificate by decoding the base64 text that the default factory's
 * settings hold for it.
 */
#include "signin/Mobile/External/Sources/ZRMExternalProvisionManager.h"

#include "platform/security/CertificateTrust.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFEncoding.h"
#include "signin/Mobile/Common/Sources/ZRMFactory.h"
#include "signin/Mobile/External/Sources/ZRMExternalSettings.h"

std::shared_ptr<vyra::Certificate> ZRMExternalProvisionManager::defaultPublicKeyCertificateForRealm(
    const std::string& realm)
{
    auto factory = ZRMFactory::defaultFactory();
    // Only ZRMExternalSettings has the certificate text, so no factory or settings of another kind
    // gives a null certificate, as does text that does not decode.
    auto settings = factory ? std::dynamic_pointer_cast<ZRMExternalSettings>(factory->settings()) : nullptr;
    if (!settings)
        return nullptr;
    auto text = settings->defaultPublicKeyStringForRealm(realm);
    auto der = ZRFDecodeBase64(&text);
    return der ? vyra::Certificate::createWithData(*der) : nullptr;
}
