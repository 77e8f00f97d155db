/*
 * Makes and caches the services the sign-in library shares, and tracks the protocol requests in
 * flight. Each service getter takes m_lock, builds its object when the slot is empty and returns
 * the same one until dropServices() clears the slots. launchHandler() puts a request into the pool
 * and starts it; the request's finalize block leads back to removeHandler(). The pool exists just
 * while it has members, and both the network indicator and the answer to a memory warning follow
 * from that.
 */
#include "signin/Mobile/Common/Sources/ZRMTavrinPrivate.h"

#include "platform/runtime/TaskQueues.h"
#include "platform/ui/Application.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"
#include "signin/Mobile/Common/Sources/ZRMFactory.h"
#include "signin/Mobile/Common/Sources/ZRMHTTPHandler.h"
#include "signin/Mobile/Common/Sources/ZRMKeychainManager.h"
#include "signin/Mobile/Common/Sources/ZRMMobileCryptograph.h"
#include "signin/Mobile/Common/Sources/ZRMProvisionManager.h"
#include "signin/Mobile/Common/Sources/ZRMSystemInfo.h"
#include "signin/Mobile/Common/Sources/ZRMTavrin.h"
#include "signin/Mobile/Common/Sources/ZRMTicketVerificationRequest.h"

void ZRMTavrinPrivate::initWithMasterObject(std::weak_ptr<ZRMTavrin> masterObject)
{
    ZRF_LOG(kZRFLogInfo, "Creating instance...");
    // Needs shared_from_this(), which works only once a shared_ptr owns the object; that is why
    // create() calls this after make_shared and no constructor does it.
    ZRMFactory::setDefaultFactory(std::static_pointer_cast<ZRMFactoryProtocol>(shared_from_this()));
    m_masterObject = std::move(masterObject);
}

ZRMTavrinPrivate::~ZRMTavrinPrivate()
{
    m_masterObject.reset();
    m_delegate.reset();
    dropServices();
    // Clears the finalize blocks of handlers still in the pool and turns the indicator off. The
    // blocks hold the engine weakly, so they could no longer reach it to do this themselves.
    removeAllHandlers();
    // The default factory is held weakly: it reads as none from now on, and a newer engine's registration stays.
}

std::shared_ptr<ZRMTavrinPrivate> ZRMTavrinPrivate::sharedInstance()
{
    return ZRMTavrin::sharedInstance()->engine();
}

bool ZRMTavrinPrivate::shouldReleaseOnMemoryWarning()
{
    ZRF_LOG(kZRFLogInfo, "Memory Warning is received, cleaning up... ");
    std::lock_guard lock(m_lock);
    // Services go in any case, since the getters rebuild them on demand. The engine itself may go
    // only when no pool exists, so running requests keep it.
    dropServices();
    return !m_handlers;
}

void ZRMTavrinPrivate::dropServices()
{
    // Others may still hold the settings object, so its link back to this engine is cut before the
    // reference is dropped.
    if (m_settings)
        m_settings->setDelegate({});
    m_settings.reset();
    m_keychain.reset();
    m_provisionManager.reset();
    m_systemInfo.reset();
    m_cryptograph.reset();
}

// A derived engine overrides this, keychainClass() or provisionManagerClass() to supply its own
// kind. Each call makes a new object; the caching is done in the getters.
std::shared_ptr<ZRMSettings> ZRMTavrinPrivate::settingsClass()
{
    return std::make_shared<ZRMSettings>();
}

std::shared_ptr<ZRMKeychainManager> ZRMTavrinPrivate::keychainClass()
{
    return std::make_shared<ZRMKeychainManager>();
}

std::shared_ptr<ZRMProvisionManagerProtocol> ZRMTavrinPrivate::provisionManagerClass()
{
    return std::make_shared<ZRMProvisionManager>();
}

std::shared_ptr<ZRMTicketVerificationRequest> ZRMTavrinPrivate::ticketVerificationRequest()
{
    return std::make_shared<ZRMTicketVerificationRequestImpl>();
}

void ZRMTavrinPrivate::authenticate(const std::shared_ptr<ZRMBaseAuthenticationRequest>& request)
{
    double start = ZRF_PROFILE_START("authenticate");
    auto self = shared_from_this();
    // The closure holds the engine and the request, so both live until the sign-in call has
    // returned.
    auto run = [self, request] { self->authenticateRunningOnMainThreadWithRequest(request); };
    // On the main thread the call runs directly, because queueing it and waiting would block the
    // very thread that has to run it.
    if (vyra::TaskQueues::isMainThread())
        run();
    else
        vyra::TaskQueues::main()->sync(run);
    ZRF_PROFILE_END("authenticate", start);
}

uint32_t ZRMTavrinPrivate::logLevel()
{
    return settings()->logLevel();
}

void ZRMTavrinPrivate::setLogLevel(uint32_t level)
{
    settings()->setLogLevel(level);
}

// The lock covers both the test and the creation, so two threads asking at once get one object.
// The other service getters work the same way.
std::shared_ptr<ZRMSettings> ZRMTavrinPrivate::settings()
{
    std::lock_guard lock(m_lock);
    if (!m_settings) {
        ZRF_LOG(kZRFLogDebug, "Creating Settings instance");
        m_settings = settingsClass();
        // Settings made again after a memory warning need the engine as their delegate again, so
        // it is set at each creation.
        m_settings->setDelegate(std::static_pointer_cast<ZRMSettingsDelegate>(shared_from_this()));
    }
    return m_settings;
}

std::shared_ptr<ZRMKeychainManager> ZRMTavrinPrivate::keychain()
{
    std::lock_guard lock(m_lock);
    if (!m_keychain) {
        ZRF_LOG(kZRFLogDebug, "Creating Keychain Manager instance");
        m_keychain = keychainClass();
    }
    return m_keychain;
}

std::shared_ptr<ZRMProvisionManagerProtocol> ZRMTavrinPrivate::provisionManager()
{
    std::lock_guard lock(m_lock);
    if (!m_provisionManager) {
        ZRF_LOG(kZRFLogDebug, "Creating Provision Manager");
        m_provisionManager = provisionManagerClass();
    }
    return m_provisionManager;
}

std::shared_ptr<ZRMSystemInfo> ZRMTavrinPrivate::systemInfo()
{
    std::lock_guard lock(m_lock);
    if (!m_systemInfo)
        m_systemInfo = std::make_shared<ZRMSystemInfo>();
    return m_systemInfo;
}

std::shared_ptr<ZRMCryptographProtocol> ZRMTavrinPrivate::cryptograph()
{
    std::lock_guard lock(m_lock);
    if (!m_cryptograph)
        m_cryptograph = std::make_shared<ZRMMobileCryptograph>();
    return m_cryptograph;
}

void ZRMTavrinPrivate::setIndicatorVisible(bool visible)
{
    if (auto application = vyra::Application::shared())
        application->setNetworkActivityIndicatorVisible(visible);
}

void ZRMTavrinPrivate::launchHandler(const std::shared_ptr<ZRMHTTPHandler>& handler)
{
    if (!handler) {
        ZRF_LOG(kZRFLogError, "Trying to launch nil handler");
        return;
    }
    {
        std::lock_guard lock(m_lock);
        ZRF_LOG(kZRFLogDebug, "Launching HTTP handler %p for address %s", static_cast<void*>(handler.get()),
            handler->address().value_or("(null)").c_str());
        if (!m_handlers) {
            ZRF_LOG(kZRFLogDebug, "Creating HTTP handlers pool");
            m_handlers.emplace();
        }
        // Tested before the insert: the indicator goes on with the first request, and a second one
        // running alongside leaves it as it is.
        if (m_handlers->empty())
            setIndicatorVisible(true);
        m_handlers->insert(handler);
        std::weak_ptr<ZRMTavrinPrivate> weak = weak_from_this();
        // The pool owns the handler and the handler owns this block, so a strong reference to the
        // engine would close a cycle.
        handler->setFinalizeBlock([weak](ZRMHTTPHandler& finished) {
            if (auto self = weak.lock())
                self->removeHandler(finished);
        });
    }
    // Started after the handler is in the pool and has its finalize block, so even an immediate
    // finish finds its entry. m_lock is released by then, so the start does not hold up other
    // threads.
    handler->launchMethodInvocation();
}

void ZRMTavrinPrivate::removeHandler(ZRMHTTPHandler& handler)
{
    std::lock_guard lock(m_lock);
    // The pool may hold the last reference; this one keeps the handler alive past the erase for
    // the lines below.
    auto keep = handler.shared_from_this();
    // A second removal of the same handler ends here and leaves the pool and the indicator alone.
    if (!m_handlers || !m_handlers->erase(keep)) {
        ZRF_LOG(
            kZRFLogInfo, "HTTP handler %p is not found, probably it was already removed", static_cast<void*>(&handler));
        return;
    }
    handler.setFinalizeBlock(nullptr);
    if (m_handlers->empty()) {
        setIndicatorVisible(false);
        // Dropping the empty set, not just emptying it, makes handlers() read as none and lets
        // shouldReleaseOnMemoryWarning() answer true.
        m_handlers.reset();
    }
}

void ZRMTavrinPrivate::removeAllHandlers()
{
    std::lock_guard lock(m_lock);
    // removeHandler() resets the pool with its last member, so the pool is tested again on each
    // pass. With two handlers, the first pass leaves one, the second leaves no pool and the loop
    // ends.
    while (m_handlers && !m_handlers->empty())
        removeHandler(**m_handlers->begin());
    m_handlers.reset();
}

std::optional<std::set<std::shared_ptr<ZRMHTTPHandler>>> ZRMTavrinPrivate::handlers() const
{
    std::lock_guard lock(m_lock);
    // Returns a copy made under the lock, so the caller can walk it while requests finish and
    // leave the pool.
    return m_handlers;
}
