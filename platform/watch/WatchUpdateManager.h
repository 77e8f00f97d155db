#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/watch/WatchUpdateDescriptor.h"

#include <functional>
#include <memory>
#include <optional>

namespace vyra {

class WatchUpdateManager;
class SimulatedWatch;

// Callbacks of the update manager, all delivered on the manager's callback queue.
class WatchUpdateManagerDelegate {
public:
    virtual ~WatchUpdateManagerDelegate() = default;
    virtual void managerScanRequestDidLocateUpdateError(
        WatchUpdateManager&, const std::optional<WatchUpdateDescriptor>&, const std::optional<Error>&)
    {
    }
    virtual void managerDidChangeProgressOnDownload(WatchUpdateManager&, const WatchUpdateDownload&) { }
    virtual void managerDidFailDownloadWithError(WatchUpdateManager&, const WatchUpdateDownload&, const Error&) { }
    virtual void managerDidFinishDownloadWillProceedWithInstallationWaitingForAdmissionControl(
        WatchUpdateManager&, const WatchUpdateDownload&, bool /*willProceed*/, bool /*waiting*/)
    {
    }
    virtual void managerWillProceedWithInstallation(WatchUpdateManager&, const WatchUpdateDescriptor&) { }
    virtual void managerInstallationOfUpdateCanProceed(WatchUpdateManager&, const WatchUpdateDescriptor&, bool) { }
    virtual void managerDidFailInstallationWithError(WatchUpdateManager&, const WatchUpdateDescriptor&, const Error&) {
    }
    virtual void managerDidFinishInstallation(WatchUpdateManager&, const WatchUpdateDescriptor&) { }
};

// The software-update service for the paired watch: one manager per client, talking to the paired watch.
class WatchUpdateManager : public Object {
public:
    // Manager states.
    enum State : int32_t {
        kStateUnknown = 0,
        kStateUpToDate = 1,
        kStateScanning = 2,
        kStateUpdateAvailable = 3,
        kStateDownloading = 4,
        kStateDownloadQueued = 5,
        kStateReadyToInstall = 6,
        kStateWaitingToInstall = 7,
        kStateDownloadedWaitingForAdmission = 8,
        kStateInstalling = 9,
        kStateInstalled = 10,
    };
    static const char* nameForState(int32_t state);

    static constexpr const char* kErrorDomain = "com.vyra.watchupdate.error";
    enum ErrorCode : int64_t {
        kErrorWatchUnreachable = 1,
        kErrorNoNetwork = 3,
        kErrorNoUpdateFound = 4,
        kErrorNetworkTimeout = 5,
        kErrorServerUnavailable = 7,
        kErrorCatalogUnavailable = 8,
        kErrorCatalogInvalid = 9,
        kErrorUnsupportedSystem = 10,
        kErrorDownloadFailed = 11,
        kErrorModifiedSystem = 12,
        kErrorInstallFailed = 13,
        kErrorNotEnoughSpace = 14,
        kErrorNoUpdateTracked = 15,
        kErrorInstallationDenied = 18,
        kErrorScanInProgress = 21,
    };
    // Detail of a kErrorInstallationDenied error: the reason bits (unsigned 64-bit, as an integer).
    static constexpr const char* kDenialReasonsKey = "denialReasons";
    static constexpr uint64_t kDenialReasonBatteryLow = 0x10000;
    static constexpr const char* kAdmissionControlDenialDomain = "com.vyra.watchupdate.admissioncontrol";

    // Callbacks and completions arrive on `queue` (a global queue when none is given). Make it with
    // std::make_shared; callbacks for a freed manager are dropped.
    WatchUpdateManager(std::weak_ptr<WatchUpdateManagerDelegate> delegate, TaskQueuePtr queue = nullptr);
    ~WatchUpdateManager() override;
    std::string className() const override { return "WatchUpdateManager"; }

    using StateCompletion
        = std::function<void(int32_t state, std::optional<WatchUpdateDescriptor>, std::optional<Error>)>;
    void managerState(StateCompletion);
    void scanForUpdates();
    void userDidAcceptTermsAndConditionsForUpdate(const WatchUpdateDescriptor&);
    void startDownload(const WatchUpdateDescriptor&);
    // Asks a stalled download of the update to go on; progress callbacks follow as for a started one.
    void resumeDownload(const WatchUpdateDescriptor&);
    void installUpdate(const WatchUpdateDescriptor&);

private:
    class Listener;
    std::shared_ptr<SimulatedWatch> pairedWatch() const;
    void deliver(std::function<void(WatchUpdateManagerDelegate&, WatchUpdateManager&)>);

    std::weak_ptr<WatchUpdateManagerDelegate> m_delegate;
    TaskQueuePtr m_queue;
    std::shared_ptr<Listener> m_listener;
};

}
