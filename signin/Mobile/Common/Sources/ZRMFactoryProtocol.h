#pragma once

#include <memory>

class ZRMSettings;
class ZRMKeychainManager;
class ZRMProvisionManagerProtocol;
class ZRMSystemInfo;
class ZRMCryptographProtocol;

// What tokens, protocol requests and dialogs reach of the library's shared services: only through the engine
// registered as the default factory (ZRMFactory), which makes each on first use.
class ZRMFactoryProtocol {
public:
    virtual ~ZRMFactoryProtocol() = default;
    virtual std::shared_ptr<ZRMSettings> settings() = 0;
    virtual std::shared_ptr<ZRMKeychainManager> keychain() = 0;
    virtual std::shared_ptr<ZRMProvisionManagerProtocol> provisionManager() = 0;
    virtual std::shared_ptr<ZRMSystemInfo> systemInfo() = 0;
    virtual std::shared_ptr<ZRMCryptographProtocol> cryptograph() = 0;
};
