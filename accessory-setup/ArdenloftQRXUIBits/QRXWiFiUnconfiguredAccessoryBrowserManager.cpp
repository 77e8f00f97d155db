/*
 * Keeps one session with the configuration extension, carrying commands out and reports back.
 * setup opens a request; once its remote view connects, the gate opens and pump runs the waiting
 * commands on the serial work queue, reaching the extension through the remote view controller's
 * proxy. Reports return through that controller, change the state or the accessory set, and go out
 * as notifications. m_mutex guards the session, gate and record fields. It is not recursive, so it
 * has to be released before running a command, posting a notification or calling a method that
 * locks it.
 */
#include "accessory-setup/ArdenloftQRXUIBits/QRXWiFiUnconfiguredAccessoryBrowserManager.h"

#include "accessory-setup/ArdenloftQRXUIBits/QRXUIRemoteViewController.h"
#include "accessory-setup/QRXConstants.h"
#include "accessory-setup/QRXLogging.h"

#include "platform/runtime/EventCenter.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/ViewController.h"

#include <cstdarg>

namespace qrx {

using vyra::Dictionary;
using vyra::Value;

namespace {

std::mutex& sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<QRXWiFiUnconfiguredAccessoryBrowserManager>& sharedManager()
{
    static std::shared_ptr<QRXWiFiUnconfiguredAccessoryBrowserManager> manager;
    return manager;
}

// Returns only after the task has run, so callers may capture locals by reference. On the main
// thread the task is called directly, because waiting there for the main queue would be waiting
// for itself.
void runOnMain(const std::function<void()>& task)
{
    if (vyra::TaskQueues::isMainThread())
        task();
    else
        vyra::TaskQueues::main()->sync(task);
}

}

std::shared_ptr<QRXWiFiUnconfiguredAccessoryBrowserManager> QRXWiFiUnconfiguredAccessoryBrowserManager::sharedInstance()
{
    std::lock_guard lock(sharedMutex());
    if (!sharedManager())
        sharedManager() = create();
    return sharedManager();
}

// Setup has to follow construction: its handlers need a weak pointer to the manager, which exists
// only once make_shared has handed over ownership. Only a failed extension lookup gives null; if
// the request cannot be opened, the manager is still returned and a later command tries again.
std::shared_ptr<QRXWiFiUnconfiguredAccessoryBrowserManager> QRXWiFiUnconfiguredAccessoryBrowserManager::create()
{
    auto manager = std::make_shared<QRXWiFiUnconfiguredAccessoryBrowserManager>();
    bool found = false;
    runOnMain([&] { found = manager->setup(); });
    return found ? manager : nullptr;
}

QRXWiFiUnconfiguredAccessoryBrowserManager::QRXWiFiUnconfiguredAccessoryBrowserManager()
    : m_debug(QRXLogging::isEnabled())
    , m_workQueue(vyra::TaskQueues::createSerial("com.quelm.QRX.workQueue"))
{
}

QRXWiFiUnconfiguredAccessoryBrowserManager::~QRXWiFiUnconfiguredAccessoryBrowserManager() = default;

void QRXWiFiUnconfiguredAccessoryBrowserManager::debugLog(const char* format, ...) const
{
    if (!m_debug)
        return;
    va_list arguments;
    va_start(arguments, format);
    vyra::SystemConsoleLog::logv(vyra::LogLevel::Notice, kQRXLogSubsystem, format, arguments);
    va_end(arguments);
}

// MARK: - Session

bool QRXWiFiUnconfiguredAccessoryBrowserManager::setup()
{
    auto extension = QRXUIExtensionSource::shared()->extensionWithIdentifier(QRXExtensionIdentifier);
    debugLog("QRX: BrowserManager: setup method called, error value returned: %s",
        extension.ok() ? "(null)" : extension.error().description().c_str());
    if (!extension.ok()) {
        // Not an end of the app: no session until a later command finds the extension.
        vyra::SystemConsoleLog::logf(vyra::LogLevel::Error, kQRXLogSubsystem, "Unable to load QRX UI extension: %s",
            extension.error().description().c_str());
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_extension = *extension;
    }
    // The manager owns the extension and the extension holds these handlers, so a strong capture
    // would keep both alive for good. Each handler passes on the identifier of its request, which
    // lets sessionEnded ignore one that is no longer current.
    auto weakSelf = weakManager();
    (*extension)->setRequestCompletionHandler([weakSelf](const std::string& request, const vyra::Array& items) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->debugLog(
            "QRX: BrowserManager: Extension completed request, items: %s", Value(items).description().c_str());
        self->sessionEnded(request);
    });
    (*extension)->setRequestCancellationHandler([weakSelf](const std::string& request, const vyra::Error& error) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->debugLog("QRX: BrowserManager: Extension cancelled request, error: %s", error.description().c_str());
        self->sessionEnded(request);
    });
    (*extension)->setRequestInterruptionHandler([weakSelf](const std::string& request) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->debugLog("QRX: BrowserManager: QRXUI Interrupted, attempting setup again.");
        self->sessionEnded(request);
    });

    {
        std::lock_guard lock(m_mutex);
        if (m_requestIdentifier)
            return true;
    }
    auto remoteViewController = std::make_shared<QRXUIRemoteViewController>();
    auto request
        = (*extension)
              ->beginRequestWithRemoteView({ Value(Dictionary {}) }, remoteViewController,
                  [weakSelf, remoteViewController](const std::string& request, QRXUIExtension::RemoteView remoteView) {
                      auto self = weakSelf.lock();
                      if (!self)
                          return;
                      {
                          // The identifier check and the storing of the controller share one lock,
                          // so sessionEnded cannot clear the session between them and leave a dead
                          // view behind.
                          std::lock_guard lock(self->m_mutex);
                          // A request that ended before its view came up.
                          if (self->m_requestIdentifier != request)
                              return;
                          remoteViewController->setRemoteView(std::move(remoteView));
                          remoteViewController->setParent(weakSelf);
                          self->m_remoteViewController = remoteViewController;
                      }
                      self->debugLog("QRX: BrowserManager: QRXUI setup complete");
                      // Runs after the inner scope has released m_mutex, since setGate takes it
                      // again. Passing nullopt leaves the presenting flag as it is; commands
                      // queued before the view connected start now.
                      self->setGate(true, std::nullopt);
                  });
    if (!request.ok()) {
        vyra::SystemConsoleLog::logf(vyra::LogLevel::Error, kQRXLogSubsystem, "Unable to open QRX UI request: %s",
            request.error().description().c_str());
        // Clearing the extension is what allows another attempt, because setupOnMain does nothing
        // while one is held. The result is still true, as the extension itself was found.
        std::lock_guard lock(m_mutex);
        m_extension = nullptr;
        return true;
    }
    std::lock_guard lock(m_mutex);
    m_requestIdentifier = *request;
    return true;
}

// Any caller may ask for this before every command: with an extension already held it does
// nothing. The check is made inside the main-thread task, so of several requests queued together,
// the first to succeed makes the rest return early.
void QRXWiFiUnconfiguredAccessoryBrowserManager::setupOnMain()
{
    auto weakSelf = weakManager();
    vyra::TaskQueues::onMain([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        {
            std::lock_guard lock(self->m_mutex);
            if (self->m_extension)
                return;
        }
        self->setup();
    });
}

// Each request is ended at most once: the identifier is cleared under the lock, so a second report
// for the same request, or a late one for an older request, no longer matches and returns. The
// accessory set is left in place, so the next session's reports resolve to the same record
// objects.
void QRXWiFiUnconfiguredAccessoryBrowserManager::sessionEnded(const std::string& request)
{
    {
        std::lock_guard lock(m_mutex);
        // The end of a request this manager no longer holds.
        if (m_requestIdentifier != request)
            return;
        m_requestIdentifier.reset();
        m_extension = nullptr;
        m_remoteViewController = nullptr;
    }
    // Both flags are cleared. Closing the session makes commands wait for the next view, and
    // dropping the presenting flag keeps an interface that died with this session from blocking
    // the next one.
    setGate(false, false);
    purgeAccessoriesSet();
    // The target screen and the record being configured were deliberately not cleared above,
    // because this dismissal still needs them to take down the interface and name the accessory in
    // its notification.
    if (isConfiguring()) {
        auto weakSelf = weakManager();
        vyra::TaskQueues::main()->async([weakSelf] {
            if (auto self = weakSelf.lock())
                self->dismissWithStatus(QRXWiFiUnconfiguredAccessoryErrorUnexpectedCode);
        });
    }
    // Besides telling observers, this resets the stored state. If it still read as searching,
    // sendSearchCommand would take the next start as already done and drop it. The extension was
    // cleared earlier, so the setup that follows does not return early.
    updateState(kBrowserStateStopped);
    setupOnMain();
}

// MARK: - The gate

void QRXWiFiUnconfiguredAccessoryBrowserManager::enqueue(std::function<void()> command)
{
    {
        std::lock_guard lock(m_mutex);
        m_commands.push_back(std::move(command));
    }
    auto weakSelf = weakManager();
    m_workQueue->async([weakSelf] {
        if (auto self = weakSelf.lock())
            self->pump();
    });
}

// Runs on the work queue, taking one command at a time and checking the gate again before each.
// With a configuration and then a stop waiting, the configuration sets m_presenting, the next pass
// returns, and the stop stays queued until setGate clears the flag and schedules another pump. The
// lock is released before the command is called, because commands lock m_mutex themselves.
void QRXWiFiUnconfiguredAccessoryBrowserManager::pump()
{
    for (;;) {
        std::function<void()> command;
        {
            std::lock_guard lock(m_mutex);
            if (!m_sessionUp || m_presenting || m_commands.empty())
                return;
            command = std::move(m_commands.front());
            m_commands.pop_front();
        }
        command();
    }
}

// A nullopt argument leaves that flag unchanged, so the session and the presentation can be
// reported separately. A pump is scheduled only when the gate is open and something is waiting;
// commands added later schedule their own through enqueue.
void QRXWiFiUnconfiguredAccessoryBrowserManager::setGate(std::optional<bool> sessionUp, std::optional<bool> presenting)
{
    bool open;
    {
        std::lock_guard lock(m_mutex);
        if (sessionUp)
            m_sessionUp = *sessionUp;
        if (presenting)
            m_presenting = *presenting;
        open = m_sessionUp && !m_presenting && !m_commands.empty();
    }
    if (!open)
        return;
    auto weakSelf = weakManager();
    m_workQueue->async([weakSelf] {
        if (auto self = weakSelf.lock())
            self->pump();
    });
}

// MARK: - Commands

void QRXWiFiUnconfiguredAccessoryBrowserManager::startSearchingForUnconfiguredAccessories()
{
    sendSearchCommand(kBrowserStateSearching, &QRXUIServiceProtocol::backendStartSearch);
}

void QRXWiFiUnconfiguredAccessoryBrowserManager::stopSearchingForUnconfiguredAccessories()
{
    sendSearchCommand(kBrowserStateStopped, &QRXUIServiceProtocol::backendStopSearch);
}

// The state compared here is the last one reported, not the last one asked for, so two starts in a
// row are both queued until the extension reports that it is searching.
void QRXWiFiUnconfiguredAccessoryBrowserManager::sendSearchCommand(
    long reachedState, void (QRXUIServiceProtocol::*command)())
{
    if (currentBrowserState() == reachedState)
        return;
    setupOnMain();
    // Capturing the bare pointer is sound because commands run only inside pump, which is called
    // through a shared pointer that keeps the manager alive. The proxy is looked up when the
    // command runs, so after a restart it belongs to the new session.
    enqueue([this, command] {
        if (auto proxy = service())
            ((*proxy).*command)();
    });
}

// Goes round the command queue on purpose: the gate is closed while an interface is being
// presented, so a queued cancel would be held until the presentation it is meant to end was over.
// Without a session there is no proxy and nothing happens.
void QRXWiFiUnconfiguredAccessoryBrowserManager::cancelActiveConfiguration()
{
    debugLog("QRX: BrowserManager: cancelActiveConfiguration");
    auto weakSelf = weakManager();
    vyra::TaskQueues::onMain([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (auto proxy = self->service())
            proxy->cancelActiveConfiguration();
    });
}

void QRXWiFiUnconfiguredAccessoryBrowserManager::configureAccessoryWithConfigurationUIOnViewController(
    const QRXAccessoryPtr& accessory, const std::shared_ptr<vyra::ViewController>& viewController)
{
    if (!accessory)
        return;
    setupOnMain();
    std::weak_ptr<vyra::ViewController> weakTarget = viewController;
    enqueue([this, accessory, weakTarget] {
        // Sets the flag and tests its old value in one step: a configuration that reaches the
        // front while another is running is dropped, not kept for later. dismissWithStatus clears
        // the flag.
        if (m_configuring.exchange(true))
            return;
        auto remote = remoteViewController();
        {
            std::lock_guard lock(m_mutex);
            m_accessoryBeingConfigured = accessory;
            m_targetViewController = weakTarget;
            // Later commands wait until the interface is up (or dismissed).
            m_presenting = true;
        }
        if (!remote)
            return;
        if (auto service = remote->serviceViewControllerProxy())
            service->backendConfigureBrellingAssistantWithTargetMACAddress(accessory->macAddress().value_or(""));
        remote->setModalPresentationStyle(vyra::ModalPresentationStyle::FormSheet);
        // The work queue waits here until the main thread has asked for the presentation, so
        // main-thread code must not in turn wait for the work queue. The target is held weakly, so
        // a screen that has gone away is not presented on.
        vyra::TaskQueues::main()->sync([remote, weakTarget] {
            if (auto target = weakTarget.lock())
                target->presentViewController(remote, true);
        });
    });
}

// MARK: - Reports

void QRXWiFiUnconfiguredAccessoryBrowserManager::_signalPresentationComplete()
{
    debugLog("QRX: BrowserManager: _signalPresentationComplete method called");
    setGate(std::nullopt, false);
}

void QRXWiFiUnconfiguredAccessoryBrowserManager::updateState(long state)
{
    // Stored before the notification is posted, so an observer that asks for currentBrowserState
    // gets the new value.
    m_state.store(state);
    vyra::EventCenter::defaultCenter().post(QRXWiFiUnconfiguredAccessoryBrowserDidUpdateState, shared_from_this(),
        Dictionary { { QRXWiFiUnconfiguredAccessoryNotificationBrowserState, Value(static_cast<int64_t>(state)) } });
}

void QRXWiFiUnconfiguredAccessoryBrowserManager::purgeAccessoriesSet()
{
    vyra::EventCenter::defaultCenter().post(QRXWiFiUnconfiguredAccessoryBrowserPurgeAccessoriesSet, shared_from_this());
}

void QRXWiFiUnconfiguredAccessoryBrowserManager::wifiDidShutdown()
{
    switch (currentBrowserState()) {
    case kBrowserStateSearching:
        stopSearchingForUnconfiguredAccessories();
        break;
    case kBrowserStateConfiguring:
        cancelActiveConfiguration();
        break;
    default:
        break;
    }
}

// Removals are applied before additions, so an accessory named in both lists loses its old record
// and comes back with a new one. Entries of an unexpected kind are skipped, and an empty result
// posts no notification. Reporting a held accessory again still announces it as added, with the
// record already held.
void QRXWiFiUnconfiguredAccessoryBrowserManager::didFindNewUnconfiguredAccessoriesAndRemovedUnconfiguredAccessories(
    const vyra::Array& found, const std::vector<RemovedItem>& removed)
{
    auto added = QRXAccessorySet::create();
    auto gone = QRXAccessorySet::create();
    {
        std::lock_guard lock(m_mutex);
        if (!m_accessories)
            m_accessories = QRXAccessorySet::create();
        for (const auto& item : removed) {
            if (const auto* record = std::get_if<QRXAccessoryPtr>(&item)) {
                if (!*record)
                    continue;
                // The caller's record may be an equal but separate object, so the held one is
                // looked up before removal and announced in its place; observers then get the
                // object they were given when it was added.
                auto held = m_accessories->member(*record);
                m_accessories->removeObject(*record);
                gone->addObject(held ? held : *record);
                continue;
            }
            auto address = std::get<Dictionary>(item).find(kBrellingAssistantQRXDeviceMACAddressKey);
            if (address == std::get<Dictionary>(item).end() || !address->second.isString())
                continue;
            for (const auto& record : m_accessories->allObjects()) {
                if (record->macAddress() == address->second.string()) {
                    m_accessories->removeObject(record);
                    gone->addObject(record);
                }
            }
        }
        for (const auto& device : found) {
            if (!device.isDictionary())
                continue;
            auto record = QRXWiFiUnconfiguredAccessory::create(device.dictionary());
            // One record object per accessory: a report of a held one hands out the held record again.
            if (auto held = m_accessories->member(record))
                record = held;
            else
                m_accessories->addObject(record);
            added->addObject(record);
        }
        m_unconfiguredAccessories = m_accessories;
    }
    // Posting happens after the lock is released, so an observer can call back into
    // unconfiguredAccessories without locking m_mutex twice.
    auto& center = vyra::EventCenter::defaultCenter();
    if (!gone->empty())
        center.post(vyra::Notification { QRXWiFiUnconfiguredAccessoriesRemoved, shared_from_this(), {},
            { { QRXWiFiUnconfiguredAccessoriesSet, gone } } });
    if (!added->empty())
        center.post(vyra::Notification { QRXWiFiUnconfiguredAccessoriesAdded, shared_from_this(), {},
            { { QRXWiFiUnconfiguredAccessoriesSet, added } } });
}

void QRXWiFiUnconfiguredAccessoryBrowserManager::dismissWithStatus(long status)
{
    auto weakSelf = weakManager();
    // The interface goes on the main thread, and with it everything the dismissal reports.
    runOnMain([weakSelf, status] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->debugLog("QRX: BrowserManager: dismissWithStatus method called, status: %d", static_cast<int>(status));
        self->m_configuring.store(false);
        std::shared_ptr<vyra::ViewController> target;
        QRXAccessoryPtr record;
        {
            std::lock_guard lock(self->m_mutex);
            target = self->m_targetViewController.lock();
            // Moving the record out means only one dismissal can report it. A second one finds it
            // null, so it removes no accessory and its finished notification carries no record.
            record = std::move(self->m_accessoryBeingConfigured);
            self->m_accessoryBeingConfigured = nullptr;
        }
        // A screen inside a container presents through its outermost parent.
        for (auto presenter = target; presenter; presenter = presenter->parentViewController()) {
            if (presenter->presentedViewController()) {
                presenter->dismissViewController(true);
                break;
            }
        }
        // Any status other than success or user cancel ends up as the unexpected error, including
        // the code sessionEnded passes in. On success the accessory is no longer unconfigured, so
        // its removal is announced before the finished notification, with result 0.
        long result = QRXWiFiUnconfiguredAccessoryErrorUnexpectedCode;
        if (status == kErrorNone) {
            if (record)
                self->didFindNewUnconfiguredAccessoriesAndRemovedUnconfiguredAccessories({}, { record });
            result = 0;
        } else if (status == kErrorUserCanceled) {
            result = QRXWiFiUnconfiguredAccessoryErrorUserCanceledCode;
        }
        vyra::Notification finished { QRXWiFiUnconfiguredAccessoryBrowserFinishedConfiguringAccessory,
            self->shared_from_this(),
            Dictionary {
                { QRXWiFiUnconfiguredAccessoryBrowserConfigurationStatus, Value(static_cast<int64_t>(result)) } },
            {} };
        if (record)
            finished.objectInfo[QRXWiFiUnconfiguredAccessoryConfigured] = record;
        // A dismissal before the extension said its interface was up must not hold later commands.
        self->setGate(std::nullopt, false);
        vyra::EventCenter::defaultCenter().post(finished);
    });
}

// MARK: - Fields

std::weak_ptr<QRXWiFiUnconfiguredAccessoryBrowserManager> QRXWiFiUnconfiguredAccessoryBrowserManager::weakManager()
{
    return sharedAs<QRXWiFiUnconfiguredAccessoryBrowserManager>();
}

std::shared_ptr<QRXUIServiceProtocol> QRXWiFiUnconfiguredAccessoryBrowserManager::service() const
{
    auto remote = remoteViewController();
    return remote ? remote->serviceViewControllerProxy() : nullptr;
}

std::shared_ptr<QRXUIRemoteViewController> QRXWiFiUnconfiguredAccessoryBrowserManager::remoteViewController() const
{
    std::lock_guard lock(m_mutex);
    return m_remoteViewController;
}

std::optional<std::string> QRXWiFiUnconfiguredAccessoryBrowserManager::currentRequestIdentifier() const
{
    std::lock_guard lock(m_mutex);
    return m_requestIdentifier;
}

QRXAccessoryPtr QRXWiFiUnconfiguredAccessoryBrowserManager::accessoryBeingConfigured() const
{
    std::lock_guard lock(m_mutex);
    return m_accessoryBeingConfigured;
}

QRXAccessorySetPtr QRXWiFiUnconfiguredAccessoryBrowserManager::unconfiguredAccessories() const
{
    std::lock_guard lock(m_mutex);
    return m_unconfiguredAccessories;
}

}
