/*
 * Hands the client's sign-in calls to an engine that can come and go beneath the facade. engine()
 * builds one when none is held and gives it the stored delegate; a memory warning may detach and
 * drop it, and the next call that needs one builds another. s_sharedLock guards the process-wide
 * pointer, m_lock the engine and the delegate.
 */
#include "signin/Mobile/Common/Sources/ZRMTavrin.h"

#include "platform/ui/Application.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"
#include "signin/Mobile/Common/Sources/ZRMFactory.h"
#include "signin/Mobile/Common/Sources/ZRMSettings.h"
#include "signin/Mobile/Common/Sources/ZRMVersion.h"
#include "signin/Mobile/External/Sources/ZRMTavrinExternal.h"

namespace {

std::mutex s_sharedLock;
std::shared_ptr<ZRMTavrin> s_shared;

}

std::shared_ptr<ZRMTavrin> ZRMTavrin::sharedInstance()
{
    std::lock_guard lock(s_sharedLock);
    if (!s_shared) {
        ZRF_LOG(kZRFLogInfo, "Creating shared instance of %s version", kZRMLibraryVersion);
        s_shared.reset(new ZRMTavrin());
        // The observer holds the facade weakly: the facade owns the observation, so a strong
        // capture could keep it alive through its own member.
        std::weak_ptr<ZRMTavrin> weak = s_shared;
        s_shared->m_memoryObservation = vyra::EventCenter::defaultCenter().observe(
            vyra::kApplicationDidReceiveMemoryWarningNotification, [weak](const vyra::Notification&) {
                if (auto self = weak.lock())
                    self->didReceiveMemoryWarning();
            });
    }
    return s_shared;
}

void ZRMTavrin::resetSharedInstanceForTesting()
{
    // Declared before the lock so that it is destroyed after it: the facade's destructor then runs
    // with s_sharedLock already released.
    std::shared_ptr<ZRMTavrin> gone;
    std::lock_guard lock(s_sharedLock);
    gone.swap(s_shared);
}

ZRMTavrin::~ZRMTavrin()
{
    // Callers may still hold the engine they got from engine(), so it is cut off from the delegate
    // and from this facade before the facade goes.
    if (m_engine) {
        m_engine->setDelegate({});
        m_engine->setMasterObject({});
    }
}

std::shared_ptr<ZRMTavrinPrivate> ZRMTavrin::engine()
{
    std::lock_guard lock(m_lock);
    if (!m_engine) {
        m_engine = ZRMTavrinPrivate::create<ZRMTavrinExternal>(weak_from_this());
        // An engine made after a memory warning gets the delegate the app set earlier, without the
        // app setting it again.
        m_engine->setDelegate(m_delegate);
    }
    return m_engine;
}

std::shared_ptr<ZRMTavrinPrivate> ZRMTavrin::existingEngine() const
{
    std::lock_guard lock(m_lock);
    return m_engine;
}

void ZRMTavrin::didReceiveMemoryWarning()
{
    std::lock_guard lock(m_lock);
    // The question has an effect: the base engine drops its services even when it answers false
    // and stays.
    if (!m_engine || !m_engine->shouldReleaseOnMemoryWarning())
        return;
    m_engine->setDelegate({});
    m_engine->setMasterObject({});
    m_engine.reset();
}

std::shared_ptr<ZRMExternalTavrinDelegate> ZRMTavrin::delegate()
{
    std::lock_guard lock(m_lock);
    return m_delegate.lock();
}

void ZRMTavrin::setDelegate(std::weak_ptr<ZRMExternalTavrinDelegate> delegate)
{
    std::lock_guard lock(m_lock);
    // Stored before engine() is called, so an engine made there already starts with the new
    // delegate. engine() locks m_lock again, which works because the mutex is recursive.
    m_delegate = delegate;
    engine()->setDelegate(std::move(delegate));
}

void ZRMTavrin::authenticate(const std::shared_ptr<ZRMExternalAuthenticationRequest>& request)
{
    engine()->authenticate(request);
}

void ZRMTavrin::authenticateWithRequestPassword(
    const std::shared_ptr<ZRMBaseAuthenticationRequest>& request, const std::string& password)
{
    engine()->authenticateWithRequestPassword(request, password);
}

void ZRMTavrin::verifyServiceTicket(const std::shared_ptr<ZRMTicketVerificationRequest>& request)
{
    engine()->verifyServiceTicket(request);
}

void ZRMTavrin::cancelRequests()
{
    engine()->cancelRequests();
}

std::optional<vyra::Error> ZRMTavrin::hideTavrinSignInDialog()
{
    return engine()->hideTavrinSignInDialog();
}

std::string ZRMTavrin::version() const
{
    return kZRMLibraryVersion;
}

uint32_t ZRMTavrin::logLevel()
{
    return engine()->logLevel();
}

void ZRMTavrin::setLogLevel(uint32_t level)
{
    engine()->setLogLevel(level);
}

std::optional<std::vector<std::string>> ZRMTavrin::realms() const
{
    // Only an engine already made answers: asking must not make one.
    auto factory = ZRMFactory::defaultFactory();
    // Goes through the default factory instead of engine(), which would make an engine. No factory
    // or no settings gives none, which differs from an empty list.
    auto settings = factory ? factory->settings() : nullptr;
    if (!settings)
        return std::nullopt;
    std::vector<std::string> names;
    for (auto& [realm, name] : settings->realmNames())
        names.push_back(realm);
    return names;
}

bool ZRMTavrin::isUsingLocalTestEndPoint()
{
    return engine()->settings()->isUsingLocalTestEndPoint();
}

void ZRMTavrin::setIsUsingLocalTestEndPoint(bool local)
{
    engine()->settings()->setIsUsingLocalTestEndPoint(local);
}
