#pragma once

#include "signin/Mobile/Common/Sources/ZRMAuthenticationRequest.h"
#include "signin/Mobile/Common/Sources/ZRMExternalTavrinDelegate.h"
#include "signin/Mobile/Common/Sources/ZRMFactoryProtocol.h"
#include "signin/Mobile/Common/Sources/ZRMSettings.h"
#include "signin/Mobile/Common/Sources/ZRMTicketVerificationRequest.h"

#include <memory>
#include <mutex>
#include <optional>
#include <set>

class ZRMHTTPHandler;
class ZRMTavrin;

// The base of the sign-in engine: it owns the library's shared services (each made on first use), is the
// process's default factory while it lives, keeps the pool of running protocol requests with the network
// activity indicator, and carries authenticate over to the main thread. Make it with create<Kind>(facade).
class ZRMTavrinPrivate : public ZRMFactoryProtocol,
                         public ZRMSettingsDelegate,
                         public std::enable_shared_from_this<ZRMTavrinPrivate> {
public:
    template <typename Kind> static std::shared_ptr<Kind> create(std::weak_ptr<ZRMTavrin> masterObject)
    {
        auto engine = std::make_shared<Kind>();
        static_cast<ZRMTavrinPrivate&>(*engine).initWithMasterObject(std::move(masterObject));
        return engine;
    }
    ~ZRMTavrinPrivate() override;

    // The engine of the shared facade.
    static std::shared_ptr<ZRMTavrinPrivate> sharedInstance();

    virtual bool shouldReleaseOnMemoryWarning();
    virtual std::shared_ptr<ZRMSettings> settingsClass();
    virtual std::shared_ptr<ZRMKeychainManager> keychainClass();
    virtual std::shared_ptr<ZRMProvisionManagerProtocol> provisionManagerClass();
    virtual std::shared_ptr<ZRMBaseAuthenticationRequest> authenticationRequest() { return nullptr; }
    virtual std::shared_ptr<ZRMTicketVerificationRequest> ticketVerificationRequest();
    // Runs authenticateRunningOnMainThreadWithRequest on the main thread and waits for it.
    void authenticate(const std::shared_ptr<ZRMBaseAuthenticationRequest>& request);
    virtual void authenticateWithRequestPassword(
        const std::shared_ptr<ZRMBaseAuthenticationRequest>&, const std::string&)
    {
    }
    virtual void authenticateRunningOnMainThreadWithRequest(const std::shared_ptr<ZRMBaseAuthenticationRequest>&) { }
    virtual void verifyServiceTicket(const std::shared_ptr<ZRMTicketVerificationRequest>&) { }
    virtual void cancelRequests() { }
    virtual std::optional<vyra::Error> hideTavrinSignInDialog() { return std::nullopt; }
    uint32_t logLevel();
    void setLogLevel(uint32_t level);

    std::shared_ptr<ZRMSettings> settings() override;
    std::shared_ptr<ZRMKeychainManager> keychain() override;
    std::shared_ptr<ZRMProvisionManagerProtocol> provisionManager() override;
    std::shared_ptr<ZRMSystemInfo> systemInfo() override;
    std::shared_ptr<ZRMCryptographProtocol> cryptograph() override;

    // Starts the handler's exchange and keeps it until it finishes.
    void launchHandler(const std::shared_ptr<ZRMHTTPHandler>& handler);
    void removeHandler(ZRMHTTPHandler& handler);
    void removeAllHandlers();
    // The running requests; none while the pool is empty.
    std::optional<std::set<std::shared_ptr<ZRMHTTPHandler>>> handlers() const;

    std::shared_ptr<ZRMTavrin> masterObject() const { return m_masterObject.lock(); }
    void setMasterObject(std::weak_ptr<ZRMTavrin> master) { m_masterObject = std::move(master); }
    std::shared_ptr<ZRMExternalTavrinDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ZRMExternalTavrinDelegate> delegate) { m_delegate = std::move(delegate); }

protected:
    virtual void initWithMasterObject(std::weak_ptr<ZRMTavrin> masterObject);
    void dropServices();

    mutable std::recursive_mutex m_lock;

private:
    void setIndicatorVisible(bool visible);

    std::weak_ptr<ZRMTavrin> m_masterObject;
    std::weak_ptr<ZRMExternalTavrinDelegate> m_delegate;
    std::shared_ptr<ZRMSettings> m_settings;
    std::shared_ptr<ZRMKeychainManager> m_keychain;
    std::shared_ptr<ZRMProvisionManagerProtocol> m_provisionManager;
    std::shared_ptr<ZRMSystemInfo> m_systemInfo;
    std::shared_ptr<ZRMCryptographProtocol> m_cryptograph;
    std::optional<std::set<std::shared_ptr<ZRMHTTPHandler>>> m_handlers;
};
