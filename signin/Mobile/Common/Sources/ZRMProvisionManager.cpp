/*
 * Chooses the server public key for a realm: a certificate stored in the keychain if it passes the
 * trust check, otherwise the built-in default. The settings link a realm to its stored certificate
 * by name and also hold the key version, so keychain and settings must be changed together.
 * Storing writes the keychain first and the settings after it. Reading goes the other way, from
 * the name in the settings to the keychain item, and then to the trust evaluation.
 */
#include "signin/Mobile/Common/Sources/ZRMProvisionManager.h"

#include "platform/foundation/Base64.h"
#include "platform/security/CertificateTrust.h"
#include "platform/security/SecretItemStore.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFDeployment.h"
#include "signin/Mobile/Common/Sources/ZRMFactory.h"
#include "signin/Mobile/Common/Sources/ZRMKeychainManager.h"
#include "signin/Mobile/Common/Sources/ZRMSettings.h"

namespace {

// With nullopt the label is left out, and the record describes a certificate by its class alone
// until the caller adds more.
ZRMKeychainItemInfo certificateRecord(const std::optional<std::string>& label)
{
    ZRMKeychainItemInfo record;
    record.setClassCode(std::string(vyra::SecretItemStore::kClassCertificate));
    record.setLabel(label);
    return record;
}

// Null while there is no default factory, so callers check the result before use.
std::shared_ptr<ZRMKeychainManager> keychain()
{
    auto factory = ZRMFactory::defaultFactory();
    return factory ? factory->keychain() : nullptr;
}

std::shared_ptr<ZRMSettings> settings()
{
    auto factory = ZRMFactory::defaultFactory();
    return factory ? factory->settings() : nullptr;
}

}

std::shared_ptr<ZRMProvisionManagerProtocol> ZRMProvisionManager::sharedInstance()
{
    auto factory = ZRMFactory::defaultFactory();
    return factory ? factory->provisionManager() : nullptr;
}

std::vector<std::shared_ptr<vyra::Certificate>> ZRMProvisionManager::realmAnchorCertificates()
{
    return deploymentRealmAnchors();
}

// Accepts a certificate only if its chain ends in one of the given anchors. The reason is written
// only when the evaluation fails; a null certificate returns false and leaves it unchanged.
bool ZRMProvisionManager::isTrustedServerCertificate(const std::shared_ptr<vyra::Certificate>& certificate,
    const std::vector<std::shared_ptr<vyra::Certificate>>& anchors, std::string* reason)
{
    if (!certificate)
        return false;
    vyra::CertificateTrust trust({ certificate });
    trust.setAnchorCertificates(anchors);
    // Without this the platform's own roots could be accepted next to the given anchors.
    trust.setAnchorCertificatesOnly(true);
    if (vyra::CertificateTrust::isTrusted(trust.evaluate()))
        return true;
    if (reason)
        *reason = trust.failureReason();
    return false;
}

std::vector<std::shared_ptr<vyra::Certificate>> ZRMProvisionManager::deploymentRealmAnchors()
{
    std::vector<std::shared_ptr<vyra::Certificate>> anchors;
    auto configured = ZRFDeployment::valueForKey(ZRFDeployment::kRealmAnchorsKey);
    for (auto& entry : configured.array()) {
        // Entries that are not strings, not Base64 or not certificates are skipped without a log
        // line: three entries with one malformed give two anchors.
        auto der = entry.isString() ? vyra::Base64::decode(entry.string()) : std::nullopt;
        if (auto certificate = der ? vyra::Certificate::createWithData(*der) : nullptr)
            anchors.push_back(certificate);
    }
    return anchors;
}

std::shared_ptr<vyra::Certificate> ZRMProvisionManager::storedCertificateForRealm(const std::string& realm)
{
    auto store = keychain();
    auto names = settings();
    if (!store || !names)
        return nullptr;
    auto name = names->publicKeyCertificateNameForRealm(realm);
    // An empty name means "none", which is how clearPublicKeyForRealm() marks a cleared realm.
    if (!name || name->empty())
        return nullptr;
    auto record = certificateRecord(name);
    record.setReturnRef(true);
    auto found = store->searchItemWithInfo(record);
    // No limit was set on the record, so it is 1 and a hit arrives as a single Record. Nothing
    // found and a failed search both leave item null.
    auto* item = std::get_if<ZRMKeychainManager::Record>(&found);
    auto der = item ? (*item)->valueRef() : std::nullopt;
    auto certificate = der ? vyra::Certificate::createWithData(*der) : nullptr;
    if (!certificate)
        return nullptr;
    std::string reason;
    // Checked on each read, not when the certificate is stored, so a change of the configured
    // anchors also affects certificates already in the keychain.
    if (!isTrustedServerCertificate(certificate, realmAnchorCertificates(), &reason)) {
        ZRF_LOG(kZRFLogWarning, "Stored server certificate of realm %s is not trusted (%s): the built-in one is used",
            realm.c_str(), reason.c_str());
        return nullptr;
    }
    return certificate;
}

std::shared_ptr<vyra::AsymmetricKey> ZRMProvisionManager::publicKeyForRealm(const std::string& realm)
{
    double start = ZRF_PROFILE_START("publicKeyForRealm");
    // The stored certificate has passed the anchor check by the time it is returned, so any
    // failure there simply leads to the default one.
    auto certificate = storedCertificateForRealm(realm);
    if (!certificate)
        certificate = defaultPublicKeyCertificateForRealm(realm);
    std::shared_ptr<vyra::AsymmetricKey> key;
    if (certificate) {
        vyra::CertificateTrust trust({ certificate });
        // The built-in certificate is the deployment's own: its key is used whatever the verdict.
        (void)trust.evaluate();
        key = trust.publicKey();
        if (!key)
            ZRF_LOG(kZRFLogError, "Failed create public key");
    }
    ZRF_PROFILE_END("publicKeyForRealm", start);
    return key;
}

// Uses the same storedCertificateForRealm() test as publicKeyForRealm(), so that version and key
// come from the same source. If the stored certificate is no longer accepted, both fall back to
// the default. The test costs a keychain search and a trust evaluation each time.
std::optional<std::string> ZRMProvisionManager::publicKeyVersionForRealm(const std::string& realm)
{
    auto names = settings();
    auto version = names ? names->publicKeyVersionForRealm(realm) : std::nullopt;
    // A stored version goes with its stored certificate only.
    if (version && !version->empty() && storedCertificateForRealm(realm))
        return version;
    return defaultPublicKeyVersionForRealm(realm);
}

bool ZRMProvisionManager::setPublicKeyWithCertificateVersionForRealm(
    const vyra::Certificate& certificate, const std::string& version, const std::string& realm)
{
    auto store = keychain();
    auto names = settings();
    if (!store || !names)
        return false;
    auto label = certificate.subjectSummary();
    // The old item is removed first, so that one with the same label does not stand in the way of
    // the new one. True also comes back when there was nothing to remove.
    if (store->removeItemWithInfo(certificateRecord(label)))
        ZRF_LOG(kZRFLogInfo, "Removed previous DS Public Key certificate");
    // No label is set here, although later lookups search by the subject summary kept in the
    // settings. They rely on the store giving the item that label.
    auto record = certificateRecord(std::nullopt);
    record.setValueRef(certificate.data());
    ZRF_LOG(kZRFLogDebug, "Storing public key certificate with info = %s", label.c_str());
    if (store->storeItemWithInfo(record, true, nullptr) != 0)
        return false;
    // Written only after the keychain accepted the certificate; if storing fails, the settings
    // keep their previous name and version.
    names->setPublicKeyCertificateNameForRealm(label, realm);
    names->setPublicKeyVersionForRealm(version, realm);
    return true;
}

void ZRMProvisionManager::clearPublicKeyForRealm(const std::string& realm)
{
    auto store = keychain();
    auto names = settings();
    if (!store || !names)
        return;
    // The name has to be read before it is blanked below, as it is the only link to the keychain
    // item.
    auto name = names->publicKeyCertificateNameForRealm(realm);
    if (name && !name->empty())
        store->removeItemWithInfo(certificateRecord(name));
    // The settings are blanked even if the removal failed, so the realm goes back to the built-in
    // certificate in either case.
    names->setPublicKeyVersionForRealm(std::string(), realm);
    names->setPublicKeyCertificateNameForRealm(std::string(), realm);
}
