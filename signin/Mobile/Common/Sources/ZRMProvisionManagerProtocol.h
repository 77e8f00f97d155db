/*
 * Interface for finding, replacing and clearing the server key of a realm, with each call keyed by
 * the realm's name. Results come back as shared pointers or optionals, so null or none can mean
 * that a realm has nothing to offer.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {
// Forward declarations are enough here, since the interface handles these types through pointers
// and references.
class AsymmetricKey;
class Certificate;
}

// Finds a realm's sign-in server key and keeps the certificates servers send.
class ZRMProvisionManagerProtocol {
public:
    virtual ~ZRMProvisionManagerProtocol() = default;
    virtual std::shared_ptr<vyra::AsymmetricKey> publicKeyForRealm(const std::string& realm) = 0;
    virtual std::optional<std::string> publicKeyVersionForRealm(const std::string& realm) = 0;
    virtual bool setPublicKeyWithCertificateVersionForRealm(
        const vyra::Certificate& certificate, const std::string& version, const std::string& realm)
        = 0;
    virtual void clearPublicKeyForRealm(const std::string& realm) = 0;
    virtual std::shared_ptr<vyra::Certificate> defaultPublicKeyCertificateForRealm(const std::string& realm) = 0;
    virtual std::optional<std::string> defaultPublicKeyVersionForRealm(const std::string& realm) = 0;
    // Devices have no identity of their own.
    virtual std::shared_ptr<vyra::AsymmetricKey> deviceIdentityForRealm(const std::string&) { return nullptr; }
    // Agrees with the other identity defaults: no key, no certificates, not valid, nothing to
    // clear. An implementation that has identities should override them together.
    virtual std::vector<std::shared_ptr<vyra::Certificate>> deviceIdentityCertificatesForRealm(const std::string&)
    {
        return {};
    }
    virtual void clearDeviceIdentityForRealm(const std::string&) { }
    virtual bool isDeviceIdentityValidForRealm(const std::string&) { return false; }
};
