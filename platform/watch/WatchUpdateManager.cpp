/*
 * Passes software-update requests to the first paired watch and turns its answers and events into
 * delegate callbacks on the manager's queue. Each request looks the watch up anew, and that lookup
 * also registers the listener through which download and installation events come back. Events and
 * scan results go through deliver(), which holds manager and delegate weakly, while managerState()
 * answers its own completion. Without a watch, requests report kErrorWatchUnreachable, except for
 * accepting the terms, which is dropped silently.
 */
#include "platform/watch/WatchUpdateManager.h"

#include "platform/runtime/TaskQueues.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/SimulatedWatchListener.h"

namespace vyra {

// Bridges watch events to the manager through a raw pointer guarded by the mutex. Each handler
// copies its arguments into the closure, because the delegate call runs later on the manager's
// queue, when the references passed in may no longer be valid.
class WatchUpdateManager::Listener final : public SimulatedWatchListener {
public:
    explicit Listener(WatchUpdateManager* manager)
        : m_manager(manager)
    {
    }
    // The manager clears this before it goes away; the watch may still hold the listener for a moment.
    void detach()
    {
        // Waits for a forward() in progress, so after this returns no event can reach the manager
        // through the raw pointer.
        std::lock_guard lock(m_mutex);
        m_manager = nullptr;
    }
    void forward(const std::function<void(WatchUpdateManagerDelegate&, WatchUpdateManager&)>& call)
    {
        // Held across deliver() so that the manager's destructor, which calls detach() first,
        // cannot get past it while the manager is in use here.
        std::lock_guard lock(m_mutex);
        if (m_manager)
            m_manager->deliver(call);
    }

    void updateDownloadDidChangeProgress(SimulatedWatch&, const WatchUpdateDownload& download) override
    {
        forward([download](auto& d, auto& m) { d.managerDidChangeProgressOnDownload(m, download); });
    }
    void updateDownloadDidFail(SimulatedWatch&, const WatchUpdateDownload& download, const Error& error) override
    {
        forward([download, error](auto& d, auto& m) { d.managerDidFailDownloadWithError(m, download, error); });
    }
    void updateDownloadDidFinish(
        SimulatedWatch&, const WatchUpdateDownload& download, bool proceed, bool waiting) override
    {
        forward([download, proceed, waiting](auto& d, auto& m) {
            d.managerDidFinishDownloadWillProceedWithInstallationWaitingForAdmissionControl(
                m, download, proceed, waiting);
        });
    }
    void updateWillProceedWithInstallation(SimulatedWatch&, const WatchUpdateDescriptor& update) override
    {
        forward([update](auto& d, auto& m) { d.managerWillProceedWithInstallation(m, update); });
    }
    void updateInstallationCanProceed(SimulatedWatch&, const WatchUpdateDescriptor& update, bool can) override
    {
        forward([update, can](auto& d, auto& m) { d.managerInstallationOfUpdateCanProceed(m, update, can); });
    }
    void updateInstallationDidFail(SimulatedWatch&, const WatchUpdateDescriptor& update, const Error& error) override
    {
        forward([update, error](auto& d, auto& m) { d.managerDidFailInstallationWithError(m, update, error); });
    }
    void updateInstallationDidFinish(SimulatedWatch&, const WatchUpdateDescriptor& update) override
    {
        forward([update](auto& d, auto& m) { d.managerDidFinishInstallation(m, update); });
    }

private:
    std::mutex m_mutex;
    WatchUpdateManager* m_manager;
};

// Takes a plain integer, so numbers outside the enum can arrive: 0 gives "Unknown", while 11 falls
// to the default and gives "Invalid".
const char* WatchUpdateManager::nameForState(int32_t state)
{
    switch (state) {
    case kStateUnknown:
        return "Unknown";
    case kStateUpToDate:
        return "UpToDate";
    case kStateScanning:
        return "Scanning";
    case kStateUpdateAvailable:
        return "UpdateAvailable";
    case kStateDownloading:
        return "Downloading";
    case kStateDownloadQueued:
        return "DownloadQueued";
    case kStateReadyToInstall:
        return "ReadyToInstall";
    case kStateWaitingToInstall:
        return "WaitingToInstall";
    case kStateDownloadedWaitingForAdmission:
        return "DownloadedWaitingForAdmission";
    case kStateInstalling:
        return "Installing";
    case kStateInstalled:
        return "Installed";
    default:
        return "Invalid";
    }
}

// Only stores the listener and does not register it, so watch events start to arrive after the
// first request that finds a watch.
WatchUpdateManager::WatchUpdateManager(std::weak_ptr<WatchUpdateManagerDelegate> delegate, TaskQueuePtr queue)
    : m_delegate(std::move(delegate))
    , m_queue(queue ? std::move(queue) : TaskQueues::global())
    , m_listener(std::make_shared<Listener>(this))
{
}

WatchUpdateManager::~WatchUpdateManager()
{
    // Detaching comes before removal because the watch may be passing on an event at this moment,
    // and removal alone would not clear the pointer that event uses.
    m_listener->detach();
    if (auto watch = pairedWatch())
        watch->removeListener(m_listener.get());
}

// More than a getter: it adds the listener to the watch it finds, so a watch paired after the
// manager was made is picked up by the next request. Returns null when nothing is paired or the
// registry has no watch for the first device.
std::shared_ptr<SimulatedWatch> WatchUpdateManager::pairedWatch() const
{
    auto registry = PairedWatchRegistry::sharedInstance();
    auto paired = registry->pairedDevices();
    if (paired.empty())
        return nullptr;
    auto watch = registry->watchForDevice(paired.front());
    if (watch)
        watch->addListener(m_listener);
    return watch;
}

void WatchUpdateManager::deliver(std::function<void(WatchUpdateManagerDelegate&, WatchUpdateManager&)> call)
{
    // weak_from_this: a callback may race the manager's destruction and must then be dropped.
    std::weak_ptr<Object> weakSelf = weak_from_this();
    // Copied into the block so that the delegate can be looked up without touching a manager that
    // may be gone.
    auto delegate = m_delegate;
    m_queue->async([weakSelf, delegate, call = std::move(call)] {
        // Both strong references last for the whole call, so neither object can be freed while the
        // delegate method runs. If either is already gone, the call is dropped.
        auto self = std::static_pointer_cast<WatchUpdateManager>(weakSelf.lock());
        auto strongDelegate = delegate.lock();
        if (self && strongDelegate)
            call(*strongDelegate, *self);
    });
}

void WatchUpdateManager::managerState(StateCompletion completion)
{
    // The blocks below capture the queue and the completion but not the manager, so a state answer
    // is still delivered when the manager is freed in the meantime.
    auto queue = m_queue;
    auto watch = pairedWatch();
    if (!watch) {
        queue->async(
            [completion] { completion(kStateUnknown, std::nullopt, Error(kErrorDomain, kErrorWatchUnreachable)); });
        return;
    }
    watch->queryUpdateState(
        [queue, completion](int32_t state, std::optional<WatchUpdateDescriptor> update, std::optional<Error> error) {
            queue->async([completion, state, update, error] { completion(state, update, error); });
        });
}

void WatchUpdateManager::scanForUpdates()
{
    auto watch = pairedWatch();
    // Needs a manager owned by a shared_ptr, which is why it must be made with std::make_shared.
    auto self = std::static_pointer_cast<WatchUpdateManager>(shared_from_this());
    std::weak_ptr<WatchUpdateManager> weak = self;
    if (!watch) {
        deliver([](auto& d, auto& m) {
            d.managerScanRequestDidLocateUpdateError(m, std::nullopt, Error(kErrorDomain, kErrorWatchUnreachable));
        });
        return;
    }
    // The weak capture keeps a pending scan from extending the manager's life; a result that comes
    // after its end is dropped.
    watch->scanForUpdate([weak](std::optional<WatchUpdateDescriptor> update, std::optional<Error> error) {
        if (auto self = weak.lock())
            self->deliver(
                [update, error](auto& d, auto& m) { d.managerScanRequestDidLocateUpdateError(m, update, error); });
    });
}

void WatchUpdateManager::userDidAcceptTermsAndConditionsForUpdate(const WatchUpdateDescriptor& update)
{
    if (auto watch = pairedWatch())
        watch->acceptTerms(update);
}

void WatchUpdateManager::startDownload(const WatchUpdateDescriptor& update)
{
    if (auto watch = pairedWatch()) {
        // Nothing is reported here: progress, failure and completion come later through the
        // listener that pairedWatch() registered.
        watch->startDownload(update);
        return;
    }
    // The failure carries a download that never began, so its progress holds the defaults: portion
    // 0, phase Downloading and -1 for the time remaining.
    deliver([update](auto& d, auto& m) {
        d.managerDidFailDownloadWithError(
            m, WatchUpdateDownload { update, {} }, Error(kErrorDomain, kErrorWatchUnreachable));
    });
}

void WatchUpdateManager::resumeDownload(const WatchUpdateDescriptor& update)
{
    if (auto watch = pairedWatch()) {
        watch->resumeDownload(update);
        return;
    }
    // Reported through the same callback as a failed start, also with default progress rather than
    // the point where the download stalled.
    deliver([update](auto& d, auto& m) {
        d.managerDidFailDownloadWithError(
            m, WatchUpdateDownload { update, {} }, Error(kErrorDomain, kErrorWatchUnreachable));
    });
}

void WatchUpdateManager::installUpdate(const WatchUpdateDescriptor& update)
{
    if (auto watch = pairedWatch()) {
        watch->installUpdate(update);
        return;
    }
    // Installation failures carry the bare descriptor, not a download with progress.
    deliver([update](auto& d, auto& m) {
        d.managerDidFailInstallationWithError(m, update, Error(kErrorDomain, kErrorWatchUnreachable));
    });
}

}
