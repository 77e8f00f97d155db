/*
 * Runs scanning from camera start to lock-on. A decoded text is split into fields on the main
 * queue, the watch's pairing version is compared with the phone's, and pairing starts at once or
 * when the registry reports ready. Registry notifications then drive the rest: a pairing request
 * starts the lock-on animation, the start of pairing supplies the device, and compatibility states
 * choose the mode of the wrist selection view. One timer limits the wait for a code and another
 * the discovery phase, and lock-on cancels both. Queued work, timers and callbacks hold the
 * controller weakly, so they do not keep a closed page alive.
 */
#include "companion/setup/pairing/capture/BRVPindleCaptureViewController.h"

#include "companion/app/BRVFlags.h"
#include "companion/app/BRVPreferencesAppController.h"
#include "companion/app/BRVScreenSize.h"
#include "companion/setup/flow/BRVSetupResetEvent.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "companion/setup/flow/BRVSetupTracePoint.h"
#include "companion/setup/pages/wrist/BRVPindleWristSelectionView.h"
#include "companion/setup/pairing/capture/BRVScannerActivityView.h"
#include "companion/setup/pairing/scanner/BRVMagicCodeScanner.h"
#include "companion/setup/welcome/BRVUnpairingViewController.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/watch/AggregateReporter.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/PerformanceMonitor.h"
#include "platform/watch/WatchAttributeController.h"

#include <cmath>
#include <cstdlib>

using namespace vyra;

namespace {

std::shared_ptr<PairedWatchRegistry> registry()
{
    return PairedWatchRegistry::sharedInstance();
}

// "strtol" on the field: leading blanks and a sign allowed, no digits give 0; compared as unsigned 32-bit.
uint32_t pairingVersionOfField(const std::string& field)
{
    return static_cast<uint32_t>(std::strtol(field.c_str(), nullptr, 10));
}

int64_t integerOfField(const std::string& field)
{
    // Text without leading digits gives 0, and a number too large for the type is clamped to its
    // limit instead of failing.
    return std::strtoll(field.c_str(), nullptr, 10);
}

// Shared by the scan and discovery timers. The caller keeps the returned timer so that it can
// invalidate it before it fires.
std::shared_ptr<Timer> scheduleOnMainRunLoop(double seconds, std::function<void()> fire)
{
    return Timer::scheduled(
        seconds, false, [fire = std::move(fire)](Timer&) { fire(); }, TaskQueues::main(), { RunLoop::kCommonModes });
}

}

// Checks only the number of fields, not what they hold, so a code with empty or non-numeric fields
// still passes.
bool BRVIsValidMagicCode(const std::string& text)
{
    return BRVMagicCodeFields(text).size() == PairingSupportConstants::kMagicCodeFieldCount;
}

// Splits on each divider and keeps empty pieces, so the result has one field more than there are
// dividers. If the divider were a comma, "a,,b" would give "a", "" and "b", and an empty text
// gives one empty field.
std::vector<std::string> BRVMagicCodeFields(const std::string& text)
{
    std::vector<std::string> fields;
    const std::string divider = PairingSupportConstants::kMagicCodeDivider;
    size_t start = 0;
    while (true) {
        auto at = text.find(divider, start);
        fields.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return fields;
        // The search moves on by the divider's length, so the loop ends only if the divider is not
        // empty.
        start = at + divider.size();
    }
}

// MARK: - Scanning

void BRVPindleCaptureViewController::setupScanningEngine()
{
    _extendScannerTimeout();
    if (auto app = Application::shared())
        app->setIdleTimerDisabled(true);

    // Setup can run again on the same page, so the previous scanner is stopped and removed before
    // the member is overwritten and its last handle here is lost.
    if (m_magicCodeScanner)
        m_magicCodeScanner->stopRunning();
    if (m_magicCodeScanner)
        m_magicCodeScanner->removeFromSuperview();
    m_magicCodeScanner = BRVMagicCodeScanner::create(Rect {});
    m_magicCodeScanner->setDelegate(std::static_pointer_cast<BRVMagicCodeScannerDelegate>(
        std::static_pointer_cast<BRVPindleCaptureViewController>(shared_from_this())));
    if (m_overlayiew)
        m_overlayiew->removeFromSuperview();
    auto folder = ResourceBundle::mainBundle()->bundlePath();
    // Tall screens below scale 3 have their own overlay image, and the device asset name is
    // derived from whichever name was chosen.
    auto overlayName = BRVDeviceAssetName(BRVIsTallScreenBelowScale3() ? "targetOverlay-667h" : "targetOverlay");
    m_overlayiew = std::make_shared<ImageView>(Image::named(overlayName, folder));
    m_overlayiew->setFrame(view()->bounds());

    m_magicCodeScanner->setupCameraSession();
    AggregateReporter::shared().incrementSuccessType(kCameraScanningStartedSuccess);
    // Asked only after the session has been set up. An unusable camera switches to the passkey
    // flow, and neither the scanner nor the overlay is added to the page.
    if (!m_magicCodeScanner->canUseCamera()) {
        PAIRING_LOG_WARNING("########### Camera is NOT usable");
        presentNoCameraMode();
        return;
    }
    PAIRING_LOG_WARNING("########### Camera IS usable");
    if (!m_magicCodeScanner->superview()) {
        m_magicCodeScanner->setFrame(view()->bounds());
        // Scanner at index 0 and overlay at 1 put the target above the camera picture but below
        // the page's other subviews.
        view()->insertSubviewAtIndex(m_magicCodeScanner, 0);
        view()->insertSubviewAtIndex(m_overlayiew, 1);
    }
    m_magicCodeScanner->startRunning();
    // Ended at the bottom of processScannedCodeOnMain, which reports the time between the two as
    // the scanning phase.
    PerformanceMonitor::responseMonitor().beginMacroActivity(kScanningPhaseActivity, RunLoopTimers::now());
}

void BRVPindleCaptureViewController::setScannerScanning(bool scanning)
{
    // The scanner is missing before setup and after dismissCaptureViews, and the request is then
    // dropped, not remembered.
    if (m_magicCodeScanner)
        m_magicCodeScanner->setIsScanningForCode(scanning);
}

void BRVPindleCaptureViewController::_extendScannerTimeout()
{
    auto weak = weakSelf();
    // Timers are replaced on the main queue, so callers may be on another one. The new timer does
    // not exist yet when this method returns.
    TaskQueues::main()->async([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // Cancelling first keeps a single scan timer alive, so repeated extensions restart the
        // full wait instead of adding up.
        self->_cancelScannerTimeout();
        PAIRING_LOG_WARNING("########### Began Timeout for scanning");
        self->m_scannerExpiryTimer = scheduleOnMainRunLoop(kScannerTimeout, [weak] {
            if (auto self = weak.lock())
                self->_scannerSatTooLong();
        });
    });
}

void BRVPindleCaptureViewController::_cancelScannerTimeout()
{
    PAIRING_LOG_WARNING("########### Cancel Scanner Timeout");
    if (m_scannerExpiryTimer)
        m_scannerExpiryTimer->invalidate();
    // Cleared as well as invalidated, so cancelling twice or with no timer running is harmless.
    m_scannerExpiryTimer.reset();
}

void BRVPindleCaptureViewController::_cancelDiscoveryExpiryTimer()
{
    if (m_discoveryExpiryTimer)
        m_discoveryExpiryTimer->invalidate();
    m_discoveryExpiryTimer.reset();
}

void BRVPindleCaptureViewController::invalidateTimers()
{
    if (m_scannerExpiryTimer)
        m_scannerExpiryTimer->invalidate();
    m_scannerExpiryTimer.reset();
    _cancelDiscoveryExpiryTimer();
}

void BRVPindleCaptureViewController::deviceDidDecode(const Notification&)
{
    // A decode shows that the scanner is still in use, so the whole kScannerTimeout wait begins
    // again.
    _extendScannerTimeout();
}

void BRVPindleCaptureViewController::receivedData(const std::optional<std::string>& text)
{
    // The code carries the watch's out-of-band pairing key: the log says that a code was read, never what it says.
    PAIRING_LOG_WARNING("########### %d %s (a code of %zu bytes)", __LINE__, __func__, text ? text->size() : 0);
    // The page's state belongs to the main queue; the text is stored there. Bytes that were not UTF-8 are no code.
    auto weak = weakSelf();
    TaskQueues::main()->async([weak, text] {
        auto self = weak.lock();
        if (!self)
            return;
        // Once the phone has been found too old, further codes are not processed. The next
        // delivery also shuts the scanner down.
        if (self->m_refusedAsTooOld) {
            self->setScannerScanning(false);
            if (self->m_magicCodeScanner)
                self->m_magicCodeScanner->stopRunning();
            return;
        }
        if (text && BRVIsValidMagicCode(*text)) {
            self->m_scannedCode = *text;
            self->processScannedCodeOnMain();
            return;
        }
        // Outside internal installs an unreadable or malformed code is dropped silently and
        // scanning goes on. The alert also needs the internal UI flag.
        if (!PairingSupportKit::isInternalInstall())
            return;
        PAIRING_LOG_WARNING("########### Incompatible Magic Code!");
        if (!BRVInternalUIEnabled())
            return;
        auto alert = AlertController::create(
            "[Incompatible Magic Code!]", "[Please ensure you have matching Vyra and Pirrel builds!]");
        alert->addAction(AlertAction::create("[Reset]", AlertActionStyle::Destructive, [weak](AlertAction&) {
            auto self = weak.lock();
            if (!self)
                return;
            PAIRING_LOG_WARNING("########### Incompatible Magic Code! Reset!");
            if (self->m_host)
                self->m_host->resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventInvalidPairingCode);
            self->navigationItem()->setBackBarButtonItem(nullptr);
        }));
        self->presentViewController(alert, true);
    });
}

void BRVPindleCaptureViewController::processScannedCode()
{
    auto weak = weakSelf();
    // Callers may be on another queue, while the parsing touches views and page state, so it is
    // moved to the main queue.
    TaskQueues::main()->async([weak] {
        if (auto self = weak.lock())
            self->processScannedCodeOnMain();
    });
}

void BRVPindleCaptureViewController::processScannedCodeOnMain()
{
    PAIRING_LOG_WARNING("########### %d %s", __LINE__, __func__);
    auto fields = BRVMagicCodeFields(m_scannedCode.value_or(std::string()));
    BRVSetupTraceEmit(BRVSetupTracePairingCodeParsed);
    // An unset code becomes an empty text with one field and is rejected here. The reads of
    // fields[0] to fields[5] below depend on this check and on the constant being at least six.
    if (fields.size() != PairingSupportConstants::kMagicCodeFieldCount) {
        PAIRING_LOG_WARNING("########### Scanned Malformed Code (%zu fields)", fields.size());
        return;
    }
    m_scanningForQRCode = false;
    if (PairingSupportKit::isLoggingPerformanceMetrics())
        PerformanceMonitor::responseMonitor().beginMacroActivity(
            PerformanceMonitor::kPairingActivity, RunLoopTimers::now());

    m_versionString = fields[0];
    m_pairingVersionString = fields[1];
    m_deviceSetupName = fields[2];
    m_oobIdentifier = fields[3];
    int64_t material = integerOfField(fields[4]);
    int64_t size = integerOfField(fields[5]);
    auto& attributes = WatchAttributeController::shared();
    // The shared attribute controller is filled before the wrist view is created, so the size and
    // material are known by then.
    attributes.setSize(size);
    attributes.setMaterial(material);

    setupWristSelectionView();
    PAIRING_LOG_WARNING("########### Locked onto a code for %s", m_deviceSetupName->c_str());
    PAIRING_LOG_WARNING("########### Device Name: (%s) OOB ID: (%zu hex digits) (Material: %s; Size: %s; Pairing "
                        "Version: %s)",
        m_deviceSetupName->c_str(), m_oobIdentifier.size(),
        WatchAttributeController::descriptionForMaterial(material).c_str(),
        WatchAttributeController::descriptionForSize(size).c_str(), m_pairingVersionString.c_str());

    if (PairingSupportKit::isInternalInstall() && BRVInternalUIEnabled()) {
        Rect b = view()->bounds();
        // Centres a 100 by 100 square and rounds down to whole points: in bounds of 375 by 667,
        // 137.5 and 283.5 become 137 and 283.
        m_activityView = BRVScannerActivityView::create(
            { std::floor((b.width() - 100) / 2), std::floor((b.height() - 100) / 2), 100, 100 });
        view()->addSubview(m_activityView);
    }

    // With a phone at version 7, a watch at 9 is refused with the alert, a watch at 5 is paired
    // with the host marked as updating, and a watch at 7 is paired without that mark. A field
    // without digits counts as 0.
    uint32_t watchVersion = pairingVersionOfField(m_pairingVersionString);
    uint32_t phoneVersion = registry()->pairingCompatibilityVersion();
    if (watchVersion > phoneVersion) {
        PAIRING_LOG_WARNING("########### Pindle is Ahead");
        presentPhoneTooOldAlert();
    } else {
        if (watchVersion < phoneVersion && m_host)
            m_host->setIsUpdatingPindleInSetupFlow(true);
        // Both observers must be in place before pair() runs below, or an early notification would
        // be missed.
        observeRegistry(
            PairedWatchRegistry::kDeviceDidBeginPairingNotification, &BRVPindleCaptureViewController::didBeginToPair);
        observeRegistry(PairedWatchRegistry::kPairingRequestAttemptedNotification,
            &BRVPindleCaptureViewController::pairingRequestAttempted);
        auto status = registry()->status();
        // A second code may arrive while the first is still in discovery, and its wait must not
        // end the new one.
        _cancelDiscoveryExpiryTimer();
        auto weak = weakSelf();
        m_discoveryExpiryTimer = scheduleOnMainRunLoop(kDiscoveryTimeout, [weak] {
            if (auto self = weak.lock())
                self->timedoutInDiscoveryPhase();
        });
        // Pairing needs a ready registry. Otherwise veskRegistryStatusChanged makes the same
        // pair() call later, using the name stored above.
        if (status == PairedWatchRegistry::kStatusReady) {
            pair();
        } else {
            PAIRING_LOG_WARNING("########### Waiting for VR to be ready (Process Code)...");
            observeRegistry(PairedWatchRegistry::kStatusDidChangeNotification,
                &BRVPindleCaptureViewController::veskRegistryStatusChanged);
        }
    }
    // Ends the activity begun in setupScanningEngine, for a refused watch as well as for one that
    // goes on to pair.
    double duration
        = PerformanceMonitor::responseMonitor().endMacroActivity(kScanningPhaseActivity, RunLoopTimers::now());
    AggregateReporter::shared().reportTiming(kScanningPhaseTiming, duration);
    m_havingTroubleButton->setEnabled(false);
}

void BRVPindleCaptureViewController::presentPhoneTooOldAlert()
{
    // receivedData reads this flag on the main queue and ignores later codes.
    m_refusedAsTooOld = true;
    if (m_host)
        m_host->resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventCompanionTooOld);
    // The handler captures the host instead of the controller, so dismissing the alert can still
    // close setup when this page is already gone.
    auto host = m_host;
    if (auto driver = delegate()) {
        driver->displayCompanionTooOldPairingFailureAlertWithDismissalHandler([host] {
            if (host)
                host->dismissSetupFlowCompleteAnimated(false, true);
        });
    }
}

void BRVPindleCaptureViewController::pair()
{
    PAIRING_LOG_WARNING(
        "########### Tell VR to pair with device named %s", m_deviceSetupName ? m_deviceSetupName->c_str() : "(null)");
    // Without a name there is nothing to discover. The return comes before the observer is
    // dropped, so a wait for readiness is left untouched.
    if (!m_deviceSetupName)
        return;
    PAIRING_LOG_WARNING("########### Stop waiting for VR to be ready. (We're Pairing)");
    stopObservingRegistry(PairedWatchRegistry::kStatusDidChangeNotification);
    BRVSetupTraceEmit(BRVSetupTracePairingStarted);
    // An identifier that is not valid hex becomes empty data, and the request is still made.
    auto key = PairingSupportKit::dataFromHexString(m_oobIdentifier).value_or(Data {});
    std::string name = *m_deviceSetupName;
    auto weak = weakSelf();
    // A call without an error means that discovery and pairing have begun, not that they are
    // finished. Name is copied so that the log lines work without the controller.
    registry()->discoverAndPairWithOutOfBandName(name, std::move(key), [weak, name](std::optional<Error> error) {
        if (!error) {
            PAIRING_LOG_WARNING("########### Began to discover and Pair: %s", name.c_str());
            return;
        }
        PAIRING_LOG_ERROR("########### Error Pairing %s -- %s", name.c_str(), error->description().c_str());
        auto self = weak.lock();
        // The failure is posted even if the controller is gone. Listeners then get a null device
        // and the text "NULL Device" in place of a pairing ID.
        PairedWatchDevicePtr device = self ? self->pairingDevice() : nullptr;
        Dictionary details { { "error", PairedWatchRegistry::errorToValue(*error) } };
        if (device)
            details["device"] = Value(device->pairingID());
        else
            details["device"] = Value("NULL Device");
        EventCenter::defaultCenter().post(kBRVDevicePairingFailedNotification, device, std::move(details));
    });
}

// MARK: - Registry events

void BRVPindleCaptureViewController::veskRegistryStatusChanged(const Notification& notification)
{
    auto status = notification.userInfo.find(PairedWatchRegistry::kStatusKey);
    PAIRING_LOG_WARNING("########### VR Status Changed to %s // Device name: %s",
        status != notification.userInfo.end() ? status->second.description().c_str() : "(null)",
        m_deviceSetupName ? m_deviceSetupName->c_str() : "(null)");
    // A notification without a numeric status is ignored, so the observer stays and the wait for
    // readiness continues.
    if (status == notification.userInfo.end() || !status->second.isNumber())
        return;
    if (status->second.toInteger() != PairedWatchRegistry::kStatusReady)
        return;
    if (m_unpairingVC) {
        PAIRING_LOG_WARNING("########### Dismissing Unpairing UI since VR is Ready");
        // The local copy is captured by both animation blocks, which keeps the unpairing page
        // alive after the member is reset, until it has slid down by the view's height and been
        // removed.
        auto unpairing = m_unpairingVC;
        double height = view()->bounds().height();
        View::animate(
            0.25,
            [unpairing, height] {
                Rect frame = unpairing->view()->frame();
                frame.origin.y += height;
                unpairing->view()->setFrame(frame);
            },
            [unpairing](bool) { unpairing->view()->removeFromSuperview(); });
        m_unpairingVC.reset();
    }
    if (m_deviceSetupName)
        pair();
    PAIRING_LOG_WARNING("########### Stop waiting for VR to be ready. (Changed To Ready)");
    // pair() drops this observer too, but only when there is a name. This call covers a ready
    // registry before any code was scanned.
    stopObservingRegistry(PairedWatchRegistry::kStatusDidChangeNotification);
}

void BRVPindleCaptureViewController::pairingRequestAttempted(const Notification&)
{
    BRVSetupTraceEmit(BRVSetupTracePairingRequestAttempted);
    // Dropped on the first request, so one scan starts the lock-on once. processScannedCodeOnMain
    // adds the observer again for the next code.
    stopObservingRegistry(PairedWatchRegistry::kPairingRequestAttemptedNotification);
    _fireLockOnAnimation();
    // The registry is told to go on without waiting for the animation, which has only been queued
    // at this point.
    registry()->pairingShouldContinue();
}

void BRVPindleCaptureViewController::_fireLockOnAnimation()
{
    auto weak = weakSelf();
    TaskQueues::main()->async([weak] {
        if (auto self = weak.lock())
            self->fireLockOnOnMain();
    });
}

void BRVPindleCaptureViewController::fireLockOnOnMain()
{
    // The watch has answered, so neither timeout may interrupt from here on.
    _cancelScannerTimeout();
    _cancelDiscoveryExpiryTimer();
    if (auto app = Application::shared())
        app->setIdleTimerDisabled(true);
    PAIRING_LOG_WARNING("########### Fire Lock-On Animation!");
    // A scanned code has already built the view, while other routes can arrive without one.
    if (!m_wristSelectionView)
        setupWristSelectionView();
    // Blocks taps during the fade. The completion below or didBeginToPair enables the view again
    // once a paired device is known.
    m_wristSelectionView->setEnabled(false);
    auto weak = weakSelf();
    View::animate(
        0.25,
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            if (self->m_activityView)
                self->m_activityView->removeFromSuperview();
            self->m_wristSelectionView->setAlpha(1);
        },
        [weak](bool) {
            auto self = weak.lock();
            if (!self || !self->m_wristSelectionView)
                return;
            BRVSetupTraceEmit(BRVSetupTraceLockOnShown);
            if (auto navigation = self->navigationController())
                navigation->setNavigationBarHidden(false);
            auto paired = self->m_host ? self->m_host->pairedPindle() : nullptr;
            PAIRING_LOG_WARNING("########### %d %s - pairedPindle: %s", __LINE__, __func__,
                paired ? paired->pairingID().c_str() : "(null)");
            // No scanned code means that a manual route was taken and gives Insignia. With a code,
            // an update in progress gives Update, and the rest keep RestoreOrNew.
            BRVWristSelectionMode mode = BRVWristSelectionModeRestoreOrNew;
            if (!self->m_scannedCode)
                mode = BRVWristSelectionModeInsignia;
            else if (self->m_host && self->m_host->isUpdatingPindleInSetupFlow())
                mode = BRVWristSelectionModeUpdate;
            self->m_wristSelectionView->setMode(mode);
            // Stays disabled when no device is known yet, and didBeginToPair then enables it when
            // the device arrives.
            self->m_wristSelectionView->setEnabled(paired != nullptr);
            self->showBackToPairingButton();
        });
}

void BRVPindleCaptureViewController::didBeginToPair(const Notification& notification)
{
    BRVSetupTraceEmit(BRVSetupTraceRegistryBeganToPair);
    stopObservingRegistry(PairedWatchRegistry::kDeviceDidBeginPairingNotification);
    m_scannedDevice = PairedWatchRegistry::deviceFromNotification(notification);
    // The host is given the device first, because the check below and the lock-on completion both
    // ask the host for it.
    if (m_host)
        m_host->setPairedPindle(m_scannedDevice);
    if (m_wristSelectionView && m_host && m_host->pairedPindle())
        m_wristSelectionView->setEnabled(true);
    PAIRING_LOG_WARNING("########### Began to pair with %s -- %s",
        m_deviceSetupName ? m_deviceSetupName->c_str() : "(null)",
        m_scannedDevice ? m_scannedDevice->valueForProperty(PairedWatchDevice::kAdvertisedName).string().c_str()
                        : "(null)");
}

void BRVPindleCaptureViewController::enteredCompatibilityState(const Notification& notification)
{
    auto device = PairedWatchRegistry::deviceFromNotification(notification);
    auto found = notification.userInfo.find(PairedWatchRegistry::kCompatibilityStateKey);
    // A missing state is read as 0, and the value is narrowed to 16 bits before it is compared.
    auto state = static_cast<uint16_t>(found != notification.userInfo.end() ? found->second.toInteger() : 0);
    // Handles the end of a passkey or internal manual flow. The wrist view is prepared under the
    // flow, and lock-on starts only after the dismissal, so the animation is not hidden behind it.
    if (state == PairedWatchRegistry::kCompatibilityStatePaired
        && (m_manualPairingController || m_internalPairingController)) {
        PAIRING_LOG_WARNING("########### (QVT) Clean up contoller");
        setupWristSelectionView();
        auto shown = m_manualPairingController ? m_manualPairingController : m_internalPairingController;
        auto weak = weakSelf();
        shown->dismissViewController(true, [weak] {
            if (auto self = weak.lock())
                self->_fireLockOnAnimation();
        });
        m_manualPairingController.reset();
        m_internalPairingController.reset();
        return;
    }
    // With a scanned code the version was already compared in processScannedCodeOnMain and the
    // lock-on completion picks the mode, so the rest serves only the routes without one.
    if (m_scannedCode)
        return;
    int64_t watchVersion
        = device ? device->valueForProperty(PairedWatchDevice::kPairingCompatibilityVersion).toInteger() : 0;
    auto phoneVersion = static_cast<int64_t>(registry()->pairingCompatibilityVersion());
    // 0 stands for a missing device or version and never counts as too new. With a phone at 7, a
    // watch at 9 raises the alert, while 7 or 0 carries on.
    if (watchVersion != 0 && watchVersion > phoneVersion) {
        presentPhoneTooOldAlert();
        return;
    }
    if (!m_wristSelectionView)
        return;
    // States other than these two leave the current mode as it is.
    if (state == PairedWatchRegistry::kCompatibilityStateUpdateRequired)
        m_wristSelectionView->setMode(BRVWristSelectionModeUpdate);
    else if (state == PairedWatchRegistry::kCompatibilityStateConfigure)
        m_wristSelectionView->setMode(BRVWristSelectionModeRestoreOrNew);
}
