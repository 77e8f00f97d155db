#pragma once

#include "signin/Mobile/Common/Sources/ZRMProvisionManagerProtocol.h"

class ZRMSettings;
class ZRMKeychainManager;

// A realm's server key: the certificate the server last sent (kept in the key store, named in the settings)
// when it still chains to the realm anchors of the deployment, else the built-in one. Services come from the
// default factory.
class ZRMProvisionManager : public ZRMProvisionManagerProtocol {
public:
    static std::shared_ptr<ZRMProvisionManagerProtocol> sharedInstance();

    std::shared_ptr<vyra::AsymmetricKey> publicKeyForRealm(const std::string& realm) override;
    std::optional<std::string> publicKeyVersionForRealm(const std::string& realm) override;
    bool setPublicKeyWithCertificateVersionForRealm(
        const vyra::Certificate& certificate, const std::string& version, const std::string& realm) override;
    void clearPublicKeyForRealm(const std::string& realm) override;
    std::shared_ptr<vyra::Certificate> defaultPublicKeyCertificateForRealm(const std::string&) override
    {
        return nullptr;
    }
    std::optional<std::string> defaultPublicKeyVersionForRealm(const std::string&) override { return std::nullopt; }

    // What a stored server certificate must chain to: the deployment's realm anchors.
    virtual std::vector<std::shared_ptr<vyra::Certificate>> realmAnchorCertificates();
    static std::vector<std::shared_ptr<vyra::Certificate>> deploymentRealmAnchors();
    // Whether a server certificate chains to the realm anchors alone and is valid now; the reason when not.
    static bool isTrustedServerCertificate(const std::shared_ptr<vyra::Certificate>& certificate,
        const std::vector<std::shared_ptr<vyra::Certificate>>& anchors, std::string* reason = nullptr);

protected:
    // The stored certificate of the realm, when it is there and trusted.
    std::shared_ptr<vyra::Certificate> storedCertificateForRealm(const std::string& realm);
};
