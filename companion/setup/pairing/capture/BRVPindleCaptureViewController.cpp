/*
 * Builds the capture page, ties it to the view life cycle and ends or restarts the pairing it
 * runs. Creation wires up the controls and the page's observers; appearing then watches the
 * registry's status and sets up the scanner, and disappearing stops it. Events reach the page
 * through weakly bound handlers, so a late one does nothing once the page is gone. Aborting
 * silences observers and timers before the host resets the flow, while a reset clears what the
 * last code left behind and sets up scanning again if the view is loaded.
 */
#include "companion/setup/pairing/capture/BRVPindleCaptureViewController.h"

#include "companion/app/BRVApplicationSetupFlowHost.h"
#include "companion/app/BRVPreferencesAppController.h"
#include "companion/app/BRVScreenSize.h"
#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVGandleControllerClass.h"
#include "companion/setup/flow/BRVSetupResetEvent.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "companion/setup/pages/wrist/BRVPindleWristSelectionView.h"
#include "companion/setup/pairing/capture/BRVScannerActivityView.h"
#include "companion/setup/pairing/scanner/BRVMagicCodeScanner.h"
#include "companion/setup/welcome/BRVUnpairingViewController.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/watch/PairedWatchRegistry.h"

#include <cmath>
#include <limits>

using namespace vyra;

BRV_REGISTER_GANDLE_CONTROLLER(BRVPindleCaptureViewController, "");

namespace {

// Centres the label and puts its first text baseline at the given height. The label is first sized
// and placed at y 0, because its baseline is measured from its own top and depends on that size.
// With width 375 and margin 44 the text may take 287; a label 200 wide gets x = floor(87.5) = 87.
// For baseline 114 and a first baseline 26 below the label's top, y becomes 88.
void placeBaseline(Label& label, double width, double margin, double baseline)
{
    Size size = label.sizeThatFits({ width - 2 * margin, std::numeric_limits<double>::max() });
    label.setFrame({ std::floor((width - size.width) / 2), 0, size.width, size.height });
    Rect frame = label.frame();
    frame.origin.y = baseline - label.firstBaseline();
    label.setFrame(frame);
}

}

std::shared_ptr<BRVPindleCaptureViewController> BRVPindleCaptureViewController::create(
    std::shared_ptr<BRVSetupFlowHost> host)
{
    if (!host)
        host = BRVApplicationSetupFlowHost::current();
    // Building is a separate step because it calls weakSelf, which needs the shared_ptr that
    // make_shared has only set up once the constructor is done.
    auto page = std::make_shared<BRVPindleCaptureViewController>(std::move(host));
    page->build();
    return page;
}

BRVPindleCaptureViewController::BRVPindleCaptureViewController(std::shared_ptr<BRVSetupFlowHost> host)
    : m_host(std::move(host))
{
}

BRVPindleCaptureViewController::~BRVPindleCaptureViewController()
{
    invalidateTimers();
    // The event centre would otherwise keep the handlers registered; they hold the page weakly, so
    // they never keep it from getting here.
    stopObservingEverything();
}

std::weak_ptr<BRVPindleCaptureViewController> BRVPindleCaptureViewController::weakSelf()
{
    return std::static_pointer_cast<BRVPindleCaptureViewController>(shared_from_this());
}

void BRVPindleCaptureViewController::build()
{
    // Pairing is announced as soon as the page is built, before its view loads. Without a host or
    // a bridge controller this is skipped and the page still works.
    if (auto channel = m_host ? m_host->bridgeController() : nullptr)
        channel->startEstablishingPairing();

    auto weak = weakSelf();
    // Binds a member function to the weak page. The wrapper doesn't change queues itself: the hop
    // comes from the TaskQueues::main() argument of observe, so a registration without that
    // argument runs its handler wherever the event is posted.
    auto onMain = [weak](void (BRVPindleCaptureViewController::*handler)(const Notification&)) {
        return [weak, handler](const Notification& notification) {
            if (auto self = weak.lock())
                (self.get()->*handler)(notification);
        };
    };
    auto& center = EventCenter::defaultCenter();
    m_pageObservations.push_back(center.observe(
        kBRVCameraHitRuntimeErrorNotification,
        [weak](const Notification&) {
            if (auto self = weak.lock())
                self->presentNoCameraMode();
        },
        nullptr, TaskQueues::main()));
    m_pageObservations.push_back(center.observe(kBRVDeviceAlternatePathBeganConnectingNotification,
        onMain(&BRVPindleCaptureViewController::alternatePathBeganConnecting), nullptr, TaskQueues::main()));
    // Posted on the capture queue: the handler only hops to the main queue.
    m_pageObservations.push_back(
        center.observe(kBRVMagicCodeDidDecodeNotification, onMain(&BRVPindleCaptureViewController::deviceDidDecode)));
    m_pageObservations.push_back(center.observe(kBRVDevicePresentInternalManualPairingNotification,
        onMain(&BRVPindleCaptureViewController::_presentInternalManualMode), nullptr, TaskQueues::main()));

    auto makeLabel = [](Font font, std::string text) { return BRVMakeLabel({ .font = font }, std::move(text)); };
    m_instruction = makeLabel(BRVSetupTitleFont(), BRVLocalizedStringWithProductName("SCAN_INSTRUCTIONS_%@"));
    m_instructionDetail = makeLabel(
        BRVAlternateMediumFont(BRVValueForScreenSize(15, 16, 16)), BRVLocalizedString("SCAN_INSTRUCTIONS_DETAIL"));

    m_transparentNavigationBar = std::make_shared<NavigationBar>();
    auto item = std::make_shared<NavigationItem>();
    auto cancel = std::make_shared<BarButtonItem>(
        BRVLocalizedString("CANCEL_SETUP_FLOW"), BarButtonItemStyle::Plain,
        [weak](BarButtonItem&) {
            if (auto self = weak.lock())
                self->dismissSetupFlow();
        },
        shared_from_this());
    cancel->setTintColor(BRVButtonTintColor());
    item->setRightBarButtonItem(cancel);
    m_transparentNavigationBar->setTintColor(BRVButtonTintColor());
    m_transparentNavigationBar->setItems({ item });
    m_transparentNavigationBar->setBarStyle(BarStyle::Black);
    // Clear images for the shadow and the background, with the clear colour below, let the camera
    // picture show through the bar.
    m_transparentNavigationBar->setShadowImage(BRVClearPixelImage());
    m_transparentNavigationBar->setBackgroundImage(BRVClearPixelImage(), BarMetrics::Default);
    m_transparentNavigationBar->setBackgroundColor(Color::clear());

    // Covers the time between building and appearing. viewWillAppear registers for the same event
    // again, which replaces this observer instead of adding a second.
    if (PairedWatchRegistry::sharedInstance()->status() != PairedWatchRegistry::kStatusReady) {
        PAIRING_LOG_WARNING("########### Waiting for VR to be ready (Was Not Ready At Init)...");
        observeRegistry(PairedWatchRegistry::kStatusDidChangeNotification,
            &BRVPindleCaptureViewController::veskRegistryStatusChanged);
    }

    m_havingTroubleButton = Button::buttonWithType(ButtonType::System);
    m_havingTroubleButton->setTitle(BRVLocalizedStringWithProductName("PAIR_MANUALLY_%@"));
    m_havingTroubleButton->setTitleColor(BRVButtonTintColor());
    m_havingTroubleButton->addAction(
        [weak](Control&) {
            if (auto self = weak.lock())
                self->presentSecurePairingMode();
        },
        ControlEvents::kTouchUpInside);

    navigationItem()->setTitle("");
    navigationItem()->setBackBarButtonItem(
        std::make_shared<BarButtonItem>(BRVLocalizedString("BACK"), BarButtonItemStyle::Plain));
}

// Keeps at most one observer for each registry event name: an earlier one under the same name is
// removed first, so calling this repeatedly doesn't make a handler run several times for one
// event.
void BRVPindleCaptureViewController::observeRegistry(
    const char* name, void (BRVPindleCaptureViewController::*handler)(const Notification&))
{
    stopObservingRegistry(name);
    auto weak = weakSelf();
    // The registry posts on the watch link's queue; the page's state belongs to the main queue.
    auto token = EventCenter::defaultCenter().observe(
        name,
        [weak, handler](const Notification& notification) {
            if (auto self = weak.lock())
                (self.get()->*handler)(notification);
        },
        nullptr, TaskQueues::main());
    m_registryObservations.emplace_back(name, std::move(token));
}

void BRVPindleCaptureViewController::stopObservingRegistry(const char* name)
{
    // The stored name is a std::string, so names are compared by content, not by pointer. The
    // token is removed from the event centre before its entry is erased, since the predicate is
    // the last place that sees it.
    std::erase_if(m_registryObservations, [name](auto& entry) {
        if (entry.first != name)
            return false;
        entry.second->remove();
        return true;
    });
}

// May be called more than once, as happens when an aborted page is later destroyed: the lists are
// emptied, so the second call finds nothing to remove.
void BRVPindleCaptureViewController::stopObservingEverything()
{
    for (auto& token : m_pageObservations)
        token->remove();
    m_pageObservations.clear();
    for (auto& [name, token] : m_registryObservations)
        token->remove();
    m_registryObservations.clear();
}

PairedWatchDevicePtr BRVPindleCaptureViewController::pairingDevice() const
{
    // The watch found through the scanned code comes before the host's paired one. The result is
    // null when there is neither, so callers must check it.
    if (m_scannedDevice)
        return m_scannedDevice;
    return m_host ? m_host->pairedPindle() : nullptr;
}

// MARK: - View life cycle

void BRVPindleCaptureViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Color::black());
    // The subviews were made in build, so they exist however early the view loads. The bar goes in
    // last and lies above the others.
    view()->addSubview(m_instruction);
    view()->addSubview(m_instructionDetail);
    view()->addSubview(m_havingTroubleButton);
    view()->addSubview(m_transparentNavigationBar);
}

void BRVPindleCaptureViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    auto state = PairedWatchRegistry::sharedInstance()->compatibilityState();
    // In these two compatibility states the page appears without raising the unpairing view,
    // watching the status or setting up the scanner.
    if (state != PairedWatchRegistry::kCompatibilityStateUpdateRequired
        && state != PairedWatchRegistry::kCompatibilityStateConfigure) {
        auto status = PairedWatchRegistry::sharedInstance()->status();
        PAIRING_LOG_WARNING(
            "########### %d %s - VR Status: %lu", __LINE__, __func__, static_cast<unsigned long>(status));
        // Shown without animation, since the page itself is only just appearing. The steps below
        // still run, so the status is watched and the scanner is set up beneath the unpairing
        // view.
        if (status != PairedWatchRegistry::kStatusReady)
            presentUnpairingViewControllerAnimated(false);
        PAIRING_LOG_WARNING("########### Waiting for VR to be ready (View Will Appear)...");
        observeRegistry(PairedWatchRegistry::kStatusDidChangeNotification,
            &BRVPindleCaptureViewController::veskRegistryStatusChanged);
        setupScanningEngine();
    }
    // The page shows its own transparent bar instead. viewWillDisappear brings the navigation
    // controller's bar back for the page that follows.
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(true);
}

void BRVPindleCaptureViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    if (m_magicCodeScanner)
        m_magicCodeScanner->stopRunning();
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(false);
}

void BRVPindleCaptureViewController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    // Asked again after the transition, which covers a scanner started since viewWillDisappear.
    if (m_magicCodeScanner)
        m_magicCodeScanner->stopRunning();
}

void BRVPindleCaptureViewController::viewDidLayoutSubviews()
{
    ViewController::viewDidLayoutSubviews();
    Rect bounds = view()->bounds();
    const double W = bounds.width();
    // Layout can run before the scanner and the overlay exist, so both are checked; the labels,
    // the button and the bar come from build.
    if (m_magicCodeScanner)
        m_magicCodeScanner->setFrame(bounds);
    if (m_overlayiew)
        m_overlayiew->setFrame(bounds);
    double margin = BRVValueForScreenSize(30, 43.5, 44);
    placeBaseline(*m_instruction, W, margin, BRVValueForScreenSize(90, 95, 114));
    // The detail text hangs from the last line of the instruction, so it moves down when the
    // instruction wraps. With the instruction's frame at y 88 and its last baseline 60 below that,
    // lastBaseline is 148 and the detail's first baseline lands at 178.
    double lastBaseline = m_instruction->frame().y() + m_instruction->lastBaseline();
    placeBaseline(*m_instructionDetail, W, margin, lastBaseline + 30);
    m_havingTroubleButton->sizeToFit();
    Size trouble = m_havingTroubleButton->frame().size;
    m_havingTroubleButton->setFrame(
        { std::floor((W - trouble.width) / 2), BRVValueForScreenSize(514, 601, 673), trouble.width, trouble.height });
    Size bar = m_transparentNavigationBar->sizeThatFits({ W, 0 });
    m_transparentNavigationBar->setFrame({ 0, 20, bar.width, bar.height });
}

// MARK: - Ending paths

void BRVPindleCaptureViewController::back()
{
    PAIRING_LOG_WARNING("########### User Backed Out To Pairing Pane: Present Option to Reset Gandle");
    auto alert = AlertController::create(
        BRVLocalizedString("RESET_GANDLE_TITLE"), BRVLocalizedStringWithProductName("RESET_GANDLE_MESSAGE_%@"));
    // Nothing is stopped until the reset action is chosen: the timers and observers carry on while
    // the alert is up, and cancelling only writes to the log.
    auto weak = weakSelf();
    alert->addAction(
        AlertAction::create(BRVLocalizedString("RESET_GANDLE_ACTION"), AlertActionStyle::Default, [weak](AlertAction&) {
            if (auto self = weak.lock())
                self->abortPairingForEvent(BRVSetupResetEventUserStartedOver);
        }));
    alert->addAction(AlertAction::create(BRVLocalizedString("CANCEL_RESET_GANDLE_ACTION"), AlertActionStyle::Cancel,
        [](AlertAction&) { PAIRING_LOG_WARNING("########### User Did Not Reset Gandle."); }));
    presentViewController(alert, true);
}

void BRVPindleCaptureViewController::dismissSetupFlow()
{
    if (m_host)
        m_host->dismissSetupFlowCompleteAnimated(false, true);
}

// Common end for a reset by the user and for a failed first pairing; the event tells the host
// which it was. Observers and timers go first, so that no late registry event or timeout acts on a
// flow the host is already resetting.
void BRVPindleCaptureViewController::abortPairingForEvent(uint64_t event)
{
    stopObservingEverything();
    invalidateTimers();
    PAIRING_LOG_WARNING("########### User Reset Gandle!");
    if (m_host)
        m_host->resetSetupFlowAnimatedForEvent(true, event);
    navigationItem()->setBackBarButtonItem(nullptr);
}

void BRVPindleCaptureViewController::timedoutInDiscoveryPhase()
{
    // Drops the expired timer first, then takes the same path as a reset by the user but with the
    // event for a failed initial pairing.
    _cancelDiscoveryExpiryTimer();
    PAIRING_LOG_WARNING("########### Aborted Pairing Between Scanning and BT Pairing Request Attempt");
    abortPairingForEvent(BRVSetupResetEventInitialPairingFailed);
}

void BRVPindleCaptureViewController::_scannerSatTooLong()
{
    _cancelScannerTimeout();
    PAIRING_LOG_WARNING(
        "########### Scanner sat too long without doing anything, release screen assertion and save battery.");
    // Lets the screen go to sleep again, and does so even when there is no host to reset the flow.
    if (auto app = Application::shared())
        app->setIdleTimerDisabled(false);
    if (m_host)
        m_host->resetFlowForCameraExpiry();
}

// Takes the page back to the state before a code was read. Timers are stopped first and scanning
// is set up last, so neither an old timeout nor old code data reaches the new scan.
void BRVPindleCaptureViewController::reset()
{
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(true);
    invalidateTimers();
    m_manualPairingController.reset();
    m_internalPairingController.reset();
    m_scanningForQRCode = false;
    // The scanner and the overlay may not exist yet, so null entries are skipped.
    for (auto view : std::initializer_list<std::shared_ptr<View>> {
             m_magicCodeScanner, m_instruction, m_instructionDetail, m_overlayiew, m_havingTroubleButton }) {
        if (view)
            view->setHidden(false);
    }
    // The values read from the last code are dropped together, so that fields of two watches can't
    // be mixed. With m_scannedDevice empty, pairingDevice falls back to the host's watch.
    m_scannedCode.reset();
    m_versionString.clear();
    m_pairingVersionString.clear();
    m_deviceSetupName.reset();
    m_oobIdentifier.clear();
    m_scannedDevice.reset();
    m_havingTroubleButton->setEnabled(true);
    _popToCaptureView();
    dismissCaptureViews();
    // A page whose view has not loaded yet gets its scanner from viewWillAppear instead.
    if (isViewLoaded())
        setupScanningEngine();
}

void BRVPindleCaptureViewController::_popToCaptureView()
{
    // The member is cleared before the fade begins, so the page counts as back at the camera at
    // once and a second call returns early. The local copy held by the two blocks keeps the view
    // alive until the fade is over and it is removed.
    auto wrist = m_wristSelectionView;
    m_wristSelectionView.reset();
    if (!wrist)
        return;
    View::animate(
        0.35, [wrist] { wrist->setAlpha(0); }, [wrist](bool) { wrist->removeFromSuperview(); });
}

void BRVPindleCaptureViewController::presentUnpairingViewControllerAnimated(bool animated)
{
    PAIRING_LOG_WARNING("########### Presenting Unpairing UI");
    // The stored controller serves as the mark that the view is up, so a repeated request, for
    // instance from a second viewWillAppear, adds no second copy.
    if (m_unpairingVC) {
        PAIRING_LOG_WARNING("########### Error: Unpairing UI is already presented!");
        return;
    }
    m_unpairingVC = std::make_shared<BRVUnpairingViewController>();
    auto unpairing = m_unpairingVC;
    Rect bounds = view()->bounds();
    // Starts just below the visible area and is moved up by one full height: with bounds 667 high,
    // y goes from 667 to 0. Without animation the duration is 0, and the same block sets the final
    // place.
    unpairing->view()->setFrame({ 0, bounds.height(), bounds.width(), bounds.height() });
    view()->addSubview(unpairing->view());
    View::animate(animated ? 0.25 : 0, [unpairing, bounds] {
        Rect frame = unpairing->view()->frame();
        frame.origin.y -= bounds.height();
        unpairing->view()->setFrame(frame);
    });
}
