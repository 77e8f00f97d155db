/*
 * Keeps the update pane in step with the watch's update service. Manager callbacks and query
 * answers are moved to the main queue, where they change the tracked update, its download and the
 * pane's state. startCallingIntoKVD has to come first, since no query or scan request goes out
 * without a manager. A scan that finds something new does not set the state itself: it asks the
 * service for its state, and that answer stores the update and moves the pane. Callbacks about an
 * update other than the tracked one are ignored.
 */
#include "companion/setup/update/BRVSoftwareUpdateController.h"

#include "companion/setup/update/BRVSoftwareUpdateControllerInternal.h"
#include "companion/setup/update/BRVSoftwareUpdateTitleCell.h"
#include "platform/foundation/UnitFormatters.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/ui/SoftwareUpdateTableView.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/PairingSupportKit.h"

using namespace vyra;
using namespace BRVSoftwareUpdateControllerInternal;

namespace {

// The distant future of the platform's dates, counted from now: an unknown estimate.
constexpr double kDistantFutureSeconds = 63113904000.0;

}

// MARK: - Manager

void BRVSoftwareUpdateController::startCallingIntoKVD()
{
    // A second call does nothing, so the manager and the property observer are set up once.
    if (m_kvdManager)
        return;
    // shared_from_this needs an owning shared_ptr, so this method cannot be called from the
    // constructor.
    m_kvdManager = std::make_shared<WatchUpdateManager>(std::static_pointer_cast<WatchUpdateManagerDelegate>(
        std::static_pointer_cast<BRVSoftwareUpdateController>(shared_from_this())));
    queryManagerState();
    // A background scan leaves the pane's state alone; what to show meanwhile comes from the query
    // above.
    scanForUpdatesInBackgound(true);
    m_pairedDevice = m_host ? m_host->pairedPindle() : nullptr;
    // The build version is how _devicePropertyDidChange learns that the watch now runs the update.
    if (m_pairedDevice)
        m_pairedDevice->addPropertyObserver(
            std::static_pointer_cast<PairedWatchDevicePropertyObserver>(
                std::static_pointer_cast<BRVSoftwareUpdateController>(shared_from_this())),
            { PairedWatchDevice::kSystemBuildVersion });
}

void BRVSoftwareUpdateController::queryManagerState()
{
    PAIRING_LOG_WARNING("%s - Querying for current state", __func__);
    if (!m_kvdManager)
        return;
    // The pane may be gone before the answer comes. A weak reference does not keep it alive, and a
    // late answer is then dropped.
    auto weak = weakSelf();
    m_kvdManager->managerState(
        [weak](int32_t state, std::optional<WatchUpdateDescriptor> update, std::optional<Error> error) {
            // The arguments are copied into the closure because they end with the callback, while
            // the closure runs later.
            TaskQueues::main()->async([weak, state, update, error] {
                if (auto self = weak.lock())
                    self->handleManagerStateUpdateError(state, update, error);
            });
        });
}

// Turns the service's answer into the pane's state. An error leaves the tracked update and the
// state as they were and only shows an alert.
void BRVSoftwareUpdateController::handleManagerStateUpdateError(
    int32_t state, const std::optional<WatchUpdateDescriptor>& update, const std::optional<Error>& error)
{
    PAIRING_LOG_WARNING("%s - state: (%s) update: (%s) error: (%s)", __func__, stateName(state).c_str(),
        describe(update).c_str(), describe(error).c_str());
    if (error) {
        handleManagerStateError(*error);
        return;
    }
    // Up to date is believed only once a scan has given a valid result. At startup the background
    // scan is usually still out when this answer comes: the call below then shows scanning and
    // sends no second request, and the scan's own result settles the state.
    if (state == WatchUpdateManager::kStateUpToDate) {
        dropUpdate();
        if (m_hasReceivedValidFirstScanResult)
            transitionToState(WatchUpdateManager::kStateUpToDate);
        else
            scanForUpdatesInBackgound(false);
        return;
    }
    if (state == WatchUpdateManager::kStateScanning) {
        // The service is scanning again but still reports the tracked update, so the pane keeps
        // showing it instead of falling back to scanning.
        if (m_update && update && *m_update == *update)
            return;
        dropUpdate();
        transitionToState(WatchUpdateManager::kStateScanning);
        return;
    }
    // A missing update counts as a different one. The old update and its download are cleared, and
    // the pane leaves the old state, before the new values go in.
    if (m_update && !(update && *update == *m_update)) {
        dropUpdate();
        transitionToState(WatchUpdateManager::kStateUnknown);
    }
    // Stored before the transition, so that the new state is entered with its update in place.
    m_update = update;
    transitionToState(state);
}

// The download belongs to the update, so the two are cleared together. The state is not touched
// here; callers follow with a transition.
void BRVSoftwareUpdateController::dropUpdate()
{
    m_update.reset();
    m_download.reset();
}

// A foreground scan clears the pane and shows scanning at once, even when no new request is sent.
// A background scan changes nothing until its result arrives.
void BRVSoftwareUpdateController::scanForUpdatesInBackgound(bool background)
{
    if (!background) {
        dropUpdate();
        transitionToState(WatchUpdateManager::kStateScanning);
    }
    // One request is out at a time. A foreground call made during a background scan shares the
    // result of that scan.
    if (m_isExpectingScanResult || !m_kvdManager)
        return;
    m_isExpectingScanResult = true;
    m_kvdManager->scanForUpdates();
}

void BRVSoftwareUpdateController::willEnterForeground()
{
    // Other states are left alone, so coming back to the app does not disturb a download or an
    // installation. After a successful update there is no new scan either.
    if (m_kvdState == WatchUpdateManager::kStateUpToDate && !m_hasUpdatedSuccessfully)
        scanForUpdatesInBackgound(false);
}

// Manager callbacks arrive on its queue and go on on the main queue.
void BRVSoftwareUpdateController::managerScanRequestDidLocateUpdateError(
    WatchUpdateManager&, const std::optional<WatchUpdateDescriptor>& update, const std::optional<Error>& error)
{
    // Captured by copy, because the references need not outlive this call. The same holds for the
    // forwarders below; the work is done in the methods with a leading underscore.
    onMain([update, error](auto& self) { self._managerScanRequestDidLocateUpdateError(update, error); });
}

void BRVSoftwareUpdateController::managerDidChangeProgressOnDownload(
    WatchUpdateManager&, const WatchUpdateDownload& download)
{
    onMain([download](auto& self) { self._managerDidChangeProgressOnDownload(download); });
}

void BRVSoftwareUpdateController::managerDidFailDownloadWithError(
    WatchUpdateManager&, const WatchUpdateDownload& download, const Error& error)
{
    onMain([download, error](auto& self) { self._managerDidFailDownloadWithError(download, error); });
}

void BRVSoftwareUpdateController::managerDidFinishDownloadWillProceedWithInstallationWaitingForAdmissionControl(
    WatchUpdateManager&, const WatchUpdateDownload& download, bool willProceed, bool waiting)
{
    onMain([download, willProceed, waiting](auto& self) {
        self._managerDidFinishDownloadWillProceedWithInstallationWaitingForAdmissionControl(
            download, willProceed, waiting);
    });
}

void BRVSoftwareUpdateController::managerWillProceedWithInstallation(
    WatchUpdateManager&, const WatchUpdateDescriptor& update)
{
    onMain([update](auto& self) { self._managerWillProceedWithInstallation(update); });
}

void BRVSoftwareUpdateController::managerInstallationOfUpdateCanProceed(
    WatchUpdateManager&, const WatchUpdateDescriptor& update, bool canProceed)
{
    onMain([update, canProceed](auto& self) { self._managerInstallationOfUpdateCanProceed(update, canProceed); });
}

void BRVSoftwareUpdateController::managerDidFailInstallationWithError(
    WatchUpdateManager&, const WatchUpdateDescriptor& update, const Error& error)
{
    onMain([update, error](auto& self) { self._managerDidFailInstallationWithError(update, error); });
}

void BRVSoftwareUpdateController::managerDidFinishInstallation(WatchUpdateManager&, const WatchUpdateDescriptor& update)
{
    onMain([update](auto& self) { self._managerDidFinishInstallation(update); });
}

void BRVSoftwareUpdateController::devicePropertyDidChangeFromValue(
    const PairedWatchDevicePtr& device, const std::string& property, const Value&)
{
    // The registry changes records on its own queue; the pane's state and table are the main thread's.
    onMain([device, property](auto& self) { self._devicePropertyDidChange(device, property); });
}

// Decides whether a callback concerns the pane. With no update tracked, the callback's one is
// taken over, so progress that arrives before the first state answer still counts. With another
// one tracked, it returns false and the caller must stop. The function argument is the caller's
// name for the log.
bool BRVSoftwareUpdateController::adoptUpdate(const WatchUpdateDescriptor& update, const char* function)
{
    if (m_update && !(*m_update == update)) {
        PAIRING_LOG_WARNING(
            "%s - Ignoring callback as we are tracking a different update: (%s)", function, describe(update).c_str());
        return false;
    }
    m_update = update;
    return true;
}

void BRVSoftwareUpdateController::_managerScanRequestDidLocateUpdateError(
    const std::optional<WatchUpdateDescriptor>& update, const std::optional<Error>& error)
{
    // Cleared for errors as well, or no later scan could be requested.
    m_isExpectingScanResult = false;
    // Two answers mean up to date: neither update nor error, or the service's own error for no
    // update found. Both count as a valid first result.
    if ((!update && !error) || (error && isServiceError(*error, WatchUpdateManager::kErrorNoUpdateFound))) {
        m_hasReceivedValidFirstScanResult = true;
        dropUpdate();
        transitionToState(WatchUpdateManager::kStateUpToDate);
        return;
    }
    if (error) {
        handleScanError(*error);
        return;
    }
    // The update is set from here on, since the cases without one have returned above. If a
    // background scan finds the very update that is being downloaded, the pane stays as it is.
    if (m_kvdState != WatchUpdateManager::kStateUnknown && m_kvdState != WatchUpdateManager::kStateScanning && m_update
        && *update == *m_update)
        return;
    m_hasReceivedValidFirstScanResult = true;
    // The scan tells only that an update exists. Whether it is downloading, ready or waiting comes
    // from the service's state.
    queryManagerState();
}

// Shows a download's phase in the title cell and the install row. The phases handled here all map
// to the downloading state; they differ in texts, progress style and row action.
void BRVSoftwareUpdateController::_managerDidChangeProgressOnDownload(const WatchUpdateDownload& download)
{
    if (!adoptUpdate(download.descriptor, __func__))
        return;
    m_download = download;
    ensureTitleCell();
    m_titleCell->setProgress(download.progress.portionComplete);
    bool stalled = false;
    switch (download.progress.phase) {
    case WatchUpdateDownloadPhase::Downloading: {
        transitionToState(WatchUpdateManager::kStateDownloading);
        m_titleCell->setProgressDisplayStyle(SoftwareUpdateTitleCell::kProgressBar);
        double remaining = download.progress.estimatedTimeRemaining;
        // A negative estimate, such as -1, becomes 63113904000 and so is judged by the same upper
        // limit as a very long one. Zero is caught by the second half of the test below.
        if (remaining < 0)
            remaining = kDistantFutureSeconds;
        if (remaining > kLongestShownEstimate || remaining <= 0) {
            m_titleCell->setStatusMessage(localized("ESTIMATING_TIME_REMAINING"));
        } else {
            DurationFormatter formatter;
            formatter.setUnitsStyle(DurationFormatter::UnitsStyle::Full);
            formatter.setAllowedUnits(DurationFormatter::kDay | DurationFormatter::kHour | DurationFormatter::kMinute
                | DurationFormatter::kSecond);
            // Four units are allowed but one is shown, so 3700 seconds is given in hours without
            // the minutes.
            formatter.setMaximumUnitCount(1);
            formatter.setIncludesApproximationPhrase(true);
            formatter.setIncludesTimeRemainingPhrase(true);
            formatter.setFormattingContext(DurationFormatter::FormattingContext::Standalone);
            m_titleCell->setStatusMessage(formatter.stringFromTimeInterval(remaining));
        }
        m_installButtonSpecifier->setName(localized("DOWNLOADING"));
        break;
    }
    case WatchUpdateDownloadPhase::PreparingUpdate:
    // Waiting for admission control is shown as preparing, with the same texts.
    case WatchUpdateDownloadPhase::WaitingForAdmissionControl:
        transitionToState(WatchUpdateManager::kStateDownloading);
        m_titleCell->setProgressDisplayStyle(SoftwareUpdateTitleCell::kProgressBar);
        m_titleCell->setStatusMessage(localized("PREPARING"));
        m_installButtonSpecifier->setName(localized("PREPARING"));
        break;
    case WatchUpdateDownloadPhase::Stalled:
        stalled = true;
        transitionToState(WatchUpdateManager::kStateDownloading);
        m_titleCell->setProgressDisplayStyle(SoftwareUpdateTitleCell::kProgressPaused);
        m_titleCell->setStatusMessage(localized("PAUSED"));
        // The row offers to resume, so it must resume and be enabled.
        m_installButtonSpecifier->setName(localized("RESUME_DOWNLOADING"));
        setInstallRowAction(kResumeDownloadAction);
        break;
    // An unknown phase leaves state, texts and row as they were; the stored download and the
    // progress value are already updated by then.
    default:
        return;
    }
    // A download that runs again after a stall gets its first action back. The test for the resume
    // action keeps any other action in place.
    if (!stalled && m_installButtonSpecifier->action() == kResumeDownloadAction)
        setInstallRowAction(kDownloadAndInstallAction);
    m_installButtonGroup->setFooterText(
        stalled ? localized("RESUME_DOWNLOADING_FOOTER_WIFI") : localized("INSTALL_BUTTON_FOOTER"));
    // The reloads come last, once name, action and footer are set.
    resetInstallButtonEnabledStateAndReloadSpecifier(false);
    reloadSpecifier(m_installButtonGroup, false);
}

void BRVSoftwareUpdateController::_managerDidFailDownloadWithError(
    const WatchUpdateDownload& download, const Error& error)
{
    if (!adoptUpdate(download.descriptor, __func__))
        return;
    m_download = download;
    handleDownloadError(error);
}

// The two flags choose among four states. If the installation will proceed, waiting gives
// downloaded and waiting for admission, otherwise installing. If it will not proceed, waiting
// gives waiting to install, otherwise ready to install.
void BRVSoftwareUpdateController::_managerDidFinishDownloadWillProceedWithInstallationWaitingForAdmissionControl(
    const WatchUpdateDownload& download, bool willProceed, bool waiting)
{
    if (!adoptUpdate(download.descriptor, __func__))
        return;
    // The download is over, so its progress must not outlive it.
    m_download.reset();
    if (willProceed)
        transitionToState(
            waiting ? WatchUpdateManager::kStateDownloadedWaitingForAdmission : WatchUpdateManager::kStateInstalling);
    else
        transitionToState(
            waiting ? WatchUpdateManager::kStateWaitingToInstall : WatchUpdateManager::kStateReadyToInstall);
}

void BRVSoftwareUpdateController::_managerWillProceedWithInstallation(const WatchUpdateDescriptor& update)
{
    if (!adoptUpdate(update, __func__))
        return;
    m_download.reset();
    transitionToState(WatchUpdateManager::kStateInstalling);
}

// Moves the pane between ready and waiting to install as the service's conditions change; it does
// not start the installation.
void BRVSoftwareUpdateController::_managerInstallationOfUpdateCanProceed(
    const WatchUpdateDescriptor& update, bool canProceed)
{
    if (!adoptUpdate(update, __func__))
        return;
    m_download.reset();
    transitionToState(
        canProceed ? WatchUpdateManager::kStateReadyToInstall : WatchUpdateManager::kStateWaitingToInstall);
}

void BRVSoftwareUpdateController::_managerDidFailInstallationWithError(
    const WatchUpdateDescriptor& update, const Error& error)
{
    if (!adoptUpdate(update, __func__))
        return;
    m_download.reset();
    handleInstallationError(error);
}

void BRVSoftwareUpdateController::_managerDidFinishInstallation(const WatchUpdateDescriptor& update)
{
    // adoptUpdate is not used here because it stores the update at once, and the success test
    // below must come first. Once the build version has proved success, no update is tracked and a
    // late callback would pass this check.
    if (m_update && !(*m_update == update)) {
        PAIRING_LOG_WARNING(
            "%s - Ignoring callback as we are tracking a different update: (%s)", __func__, describe(update).c_str());
        return;
    }
    // Without this test a late callback would take the pane from up to date back to installed.
    if (m_hasUpdatedSuccessfully) {
        PAIRING_LOG_WARNING("%s - Ignoring callback as the update has succeeded", __func__);
        return;
    }
    m_update = update;
    m_download.reset();
    transitionToState(WatchUpdateManager::kStateInstalled);
}

// Takes the watch's own build version as proof of success: when it equals the tracked update's
// productBuildVersion, the pane goes to up to date. With no update tracked there is nothing to
// compare.
void BRVSoftwareUpdateController::_devicePropertyDidChange(
    const PairedWatchDevicePtr& device, const std::string& property)
{
    if (property != PairedWatchDevice::kSystemBuildVersion || !device || !m_update)
        return;
    if (device->valueForProperty(PairedWatchDevice::kSystemBuildVersion).toString() != m_update->productBuildVersion)
        return;
    dropUpdate();
    // Also stops a late installation callback and the scan on return to the foreground.
    m_hasUpdatedSuccessfully = true;
    if (auto tableView = updateTableView())
        tableView->setCurrentVersion(BRVHumanReadableUpdateName(std::nullopt));
    transitionToState(WatchUpdateManager::kStateUpToDate);
}

// MARK: - Errors

void BRVSoftwareUpdateController::handleManagerStateError(const Error& error)
{
    PAIRING_LOG_WARNING("%s - error: (%s)", __func__, error.description().c_str());
    // The alert's handler holds the pane weakly, so the alert does not keep it alive.
    auto weak = weakSelf();
    auto alert = CompanionPaneController::watchUnreachableAlert([weak] {
        if (auto self = weak.lock())
            self->closePane();
    });
    presentViewControllerAnimatedCompletion(alert, true);
}

void BRVSoftwareUpdateController::handleScanError(const Error& error)
{
    PAIRING_LOG_WARNING("%s - error: (%s)", __func__, error.description().c_str());
    // A scan error is shown only while the pane is waiting for a result. If a background scan
    // fails during a download, for example, the error is logged and the download stays on screen.
    if (m_kvdState != WatchUpdateManager::kStateUnknown && m_kvdState != WatchUpdateManager::kStateScanning) {
        PAIRING_LOG_WARNING(
            "Ignoring scan error as this is a background scan. State: (%s)", stateName(m_kvdState).c_str());
        return;
    }
    int64_t code = error.code;
    // A scan that is already running is no failure to report, so the pane keeps its state.
    if (code == WatchUpdateManager::kErrorScanInProgress)
        return;
    bool network = code == WatchUpdateManager::kErrorNoNetwork || code == WatchUpdateManager::kErrorNetworkTimeout
        || code == WatchUpdateManager::kErrorServerUnavailable;
    std::string message = localized(network ? "NETWORK_SCAN_ERROR" : "GENERIC_SCAN_ERROR");
    // Internal installs see the raw error and, for some codes, a hint. Others get the localized
    // message alone.
    if (PairingSupportKit::isInternalInstall()) {
        std::string hint;
        // Catalog errors get the network hint too, although their main message is the generic one.
        if (network || code == WatchUpdateManager::kErrorCatalogUnavailable
            || code == WatchUpdateManager::kErrorCatalogInvalid)
            hint = "Check you are connected to an Internal Network. Trigger VPN manually if applicable.\n\n";
        else if (code == WatchUpdateManager::kErrorUnsupportedSystem
            || code == WatchUpdateManager::kErrorModifiedSystem)
            hint = "Check there isn't any root installed on your Watch.\n\n";
        message += "\n\n[Internal Only]\n" + hint + error.description();
    }
    auto alert = AlertController::create(localized("UNABLE_TO_CHECK_FOR_UPDATE"), message, AlertControllerStyle::Alert);
    auto weak = weakSelf();
    alert->addAction(AlertAction::create(localized("CANCEL"), AlertActionStyle::Cancel, [weak](AlertAction&) {
        if (auto self = weak.lock())
            self->closePane();
    }));
    // A new request can go out from here, because the expectation flag was cleared before the
    // error was handled.
    alert->addAction(AlertAction::create(localized("TRY_AGAIN"), AlertActionStyle::Default, [weak](AlertAction&) {
        if (auto self = weak.lock())
            self->scanForUpdatesInBackgound(false);
    }));
    presentViewControllerAnimatedCompletion(alert, true);
}

// The error itself is not shown. The pane forgets the update and asks again, and the service's
// answer decides what appears next.
void BRVSoftwareUpdateController::handleDownloadError(const Error&)
{
    dropUpdate();
    transitionToState(WatchUpdateManager::kStateUnknown);
    queryManagerState();
}

void BRVSoftwareUpdateController::handleInstallationError(const Error& error)
{
    // A denied installation keeps the update, which then waits to be installed. Both domain and
    // code must match; other errors start over from the service's state.
    if (isServiceError(error, WatchUpdateManager::kErrorInstallationDenied)) {
        transitionToState(WatchUpdateManager::kStateWaitingToInstall);
        return;
    }
    dropUpdate();
    transitionToState(WatchUpdateManager::kStateUnknown);
    queryManagerState();
}
