/*
 * Supplies a test with one fixed set of services and installs itself as the default factory. Each
 * getter hands out the same object on every call, so the test and the code under test work on
 * shared state.
 */
#pragma once

#include "signin/Mobile/Common/Sources/ZRMFactory.h"
#include "signin/Mobile/Common/Sources/ZRMKeychainManager.h"
#include "signin/Mobile/Common/Sources/ZRMMobileCryptograph.h"
#include "signin/Mobile/Common/Sources/ZRMSystemInfo.h"
#include "signin/Mobile/External/Sources/ZRMExternalProvisionManager.h"
#include "signin/Mobile/External/Sources/ZRMExternalSettings.h"

// The services a client-app engine makes, registered as the default factory for the life of the object.
class TestFactory : public ZRMFactoryProtocol, public std::enable_shared_from_this<TestFactory> {
public:
    // Use this instead of make_shared: only here is m_keychain filled and the factory installed.
    static std::shared_ptr<TestFactory> registered(std::shared_ptr<ZRMKeychainManager> keychain = nullptr)
    {
        auto factory = std::make_shared<TestFactory>();
        // A keychain passed in is shared with the caller, who can inspect it or give it to a later
        // factory.
        factory->m_keychain = keychain ? keychain : std::make_shared<ZRMKeychainManager>();
        ZRMFactory::setDefaultFactory(factory);
        return factory;
    }
    // Clears the default whichever factory holds it, so let one factory go before registering the
    // next.
    ~TestFactory() override { ZRMFactory::setDefaultFactory({}); }

    std::shared_ptr<ZRMSettings> settings() override { return m_settings; }
    std::shared_ptr<ZRMKeychainManager> keychain() override { return m_keychain; }
    std::shared_ptr<ZRMProvisionManagerProtocol> provisionManager() override { return m_provision; }
    std::shared_ptr<ZRMSystemInfo> systemInfo() override { return m_systemInfo; }
    std::shared_ptr<ZRMCryptographProtocol> cryptograph() override { return m_cryptograph; }

    // The members have concrete types, so a test can reach more than the getters' interfaces
    // offer.
    std::shared_ptr<ZRMExternalSettings> m_settings = std::make_shared<ZRMExternalSettings>();
    std::shared_ptr<ZRMKeychainManager> m_keychain;
    std::shared_ptr<ZRMExternalProvisionManager> m_provision = std::make_shared<ZRMExternalProvisionManager>();
    std::shared_ptr<ZRMMobileCryptograph> m_cryptograph = std::make_shared<ZRMMobileCryptograph>();
    std::shared_ptr<ZRMSystemInfo> m_systemInfo = std::make_shared<ZRMSystemInfo>();
};
