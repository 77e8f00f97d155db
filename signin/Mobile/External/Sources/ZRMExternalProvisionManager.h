#pragma once

#include "signin/Mobile/Common/Sources/ZRMProvisionManager.h"

// The provision manager of client apps: the built-in certificate of a realm is the settings' default one.
class ZRMExternalProvisionManager : public ZRMProvisionManager {
public:
    static constexpr const char* kDefaultKeyVersion = "0";

    std::shared_ptr<vyra::Certificate> defaultPublicKeyCertificateForRealm(const std::string& realm) override;
    std::optional<std::string> defaultPublicKeyVersionForRealm(const std::string&) override
    {
        return std::string(kDefaultKeyVersion);
    }
};
