/*
 * Runs the pairing step of setup: it scans a watch's code, or hands over to a passkey or manual
 * page, and follows the registry until the watch asks to pair. A decoded text is split into
 * fields, pair() starts once the registry is ready, and registry notifications then lead through
 * didBeginToPair and pairingRequestAttempted to the lock-on animation and the wrist selection
 * view. One timer limits the scanning and another the discovery. State is changed on the main
 * queue, callbacks hold the page weakly, and reset() brings everything back to scanning.
 */
#include "companion/setup/BRVPindleCaptureViewController.h"

#include "companion/app/BRVApplicationSetupFlowHost.h"
#include "companion/app/BRVFlags.h"
#include "companion/app/BRVPreferencesAppController.h"
#include "companion/app/BRVScreenSize.h"
#include "companion/app/BRVStyle.h"
#include "companion/setup/BRVGandleControllerClass.h"
#include "companion/setup/BRVMagicCodeScanner.h"
#include "companion/setup/BRVPindleWristSelectionView.h"
#include "companion/setup/BRVScannerActivityView.h"
#include "companion/setup/BRVSetupResetEvent.h"
#include "companion/setup/BRVSetupStrings.h"
#include "companion/setup/BRVSetupTracePoint.h"
#include "companion/setup/BRVUnpairingViewController.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/watch/AggregateReporter.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/PerformanceMonitor.h"
#include "platform/watch/SetupChannelController.h"
#include "platform/watch/WatchAttributeController.h"

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace vyra;

BRV_REGISTER_GANDLE_CONTROLLER(BRVPindleCaptureViewController, "");

namespace {

std::shared_ptr<PairedWatchRegistry> registry()
{
    return PairedWatchRegistry::sharedInstance();
}

// "strtol" on the field: leading blanks and a sign allowed, no digits give 0; compared as unsigned 32-bit.
uint32_t pairingVersionOfField(const std::string& field)
{
    // Reading stops at the first character that is no digit: "12abc" gives 12. A negative field
    // wraps, so "-1" becomes 4294967295 and compares as newer than any ordinary phone version.
    return static_cast<uint32_t>(std::strtol(field.c_str(), nullptr, 10));
}

// The same reading in 64 bits: no digits give 0, and a number too large for the type stops at its
// limit.
int64_t integerOfField(const std::string& field)
{
    return std::strtoll(field.c_str(), nullptr, 10);
}

// A one-shot timer on the main queue. The caller keeps the returned pointer, as that is the only
// way to invalidate it before it fires.
std::shared_ptr<Timer> scheduleOnMainRunLoop(double seconds, std::function<void()> fire)
{
    return Timer::scheduled(
        seconds, false, [fire = std::move(fire)](Timer&) { fire(); }, TaskQueues::main(), { RunLoop::kCommonModes });
}

// Centres the label and moves it so that its first line of text stands on `baseline`. It works in
// two steps because the baseline is read from a label that already has its size: with a first
// baseline of 20 and a wanted one of 95, the frame ends at y = 75.
void placeBaseline(Label& label, double width, double margin, double baseline)
{
    Size size = label.sizeThatFits({ width - 2 * margin, std::numeric_limits<double>::max() });
    label.setFrame({ std::floor((width - size.width) / 2), 0, size.width, size.height });
    Rect frame = label.frame();
    frame.origin.y = baseline - label.firstBaseline();
    label.setFrame(frame);
}

}

// Only the number of fields is tested, not what they contain; numbers that cannot be read become 0
// later.
bool BRVIsValidMagicCode(const std::string& text)
{
    return BRVMagicCodeFields(text).size() == PairingSupportConstants::kMagicCodeFieldCount;
}

// Splits at each divider and keeps empty fields, so n dividers always give n + 1 fields and an
// empty text gives one empty field. The divider must not be empty, because `start` would then
// never move on.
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
        start = at + divider.size();
    }
}

// Pages have to be made here and not with the constructor alone: build() uses shared_from_this(),
// which works only once a shared pointer owns the object.
std::shared_ptr<BRVPindleCaptureViewController> BRVPindleCaptureViewController::create(
    std::shared_ptr<BRVSetupFlowHost> host)
{
    // Without a given host the application's current one is used. That can be null too, which is
    // why the methods test m_host before using it.
    if (!host)
        host = BRVApplicationSetupFlowHost::current();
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
    // Timers and observation tokens are ended explicitly. Their callbacks hold only weak
    // references, so one that is already on its way finds no page and does nothing.
    invalidateTimers();
    stopObservingEverything();
}

std::weak_ptr<BRVPindleCaptureViewController> BRVPindleCaptureViewController::weakSelf()
{
    return std::static_pointer_cast<BRVPindleCaptureViewController>(shared_from_this());
}

void BRVPindleCaptureViewController::build()
{
    // The channel to the watch is told about the coming pairing while the page is being built,
    // before any code has been scanned.
    if (auto channel = m_host ? m_host->bridgeController() : nullptr)
        channel->startEstablishingPairing();

    auto weak = weakSelf();
    // Wraps a member function so that it runs only while the page lives. The wrapper itself does
    // not change queues; that is decided by the queue passed to observe(), and the decode
    // notification is registered without one.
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

    auto makeLabel = [](Font font, std::string text) {
        auto label = std::make_shared<Label>(Rect {});
        label->setFont(font);
        label->setBackgroundColor(Color::clear());
        label->setTextColor(Color::whiteColor());
        label->setTextAlignment(TextAlignment::Center);
        label->setNumberOfLines(0);
        label->setText(std::move(text));
        return label;
    };
    m_instruction = makeLabel(BRVSetupTitleFont(), BRVLocalizedStringWithProductName("SCAN_INSTRUCTIONS_%@"));
    m_instructionDetail = makeLabel(
        BRVAlternateMediumFont(BRVValueForScreenSize(15, 16, 16)), BRVLocalizedString("SCAN_INSTRUCTIONS_DETAIL"));

    // The page brings its own bar for the cancel button, since viewWillAppear hides the navigation
    // controller's. Clear images and a clear background let the camera picture show through.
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
    m_transparentNavigationBar->setShadowImage(BRVClearPixelImage());
    m_transparentNavigationBar->setBackgroundImage(BRVClearPixelImage(), BarMetrics::Default);
    m_transparentNavigationBar->setBackgroundColor(Color::clear());

    // The registry may still be busy when the page is built. The handler dismisses the unpairing
    // view, if there is one, and pairs if a code has been read by then.
    if (registry()->status() != PairedWatchRegistry::kStatusReady) {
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

void BRVPindleCaptureViewController::observeRegistry(
    const char* name, void (BRVPindleCaptureViewController::*handler)(const Notification&))
{
    // Any earlier observation of the same name goes first, so there is at most one per name.
    // Several methods ask for the status notification, and without this line one change would be
    // handled more than once.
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
    // The token is removed from the event centre before its entry is erased, so no handler stays
    // registered without a way to reach it.
    std::erase_if(m_registryObservations, [name](auto& entry) {
        if (entry.first != name)
            return false;
        entry.second->remove();
        return true;
    });
}

void BRVPindleCaptureViewController::stopObservingEverything()
{
    for (auto& token : m_pageObservations)
        token->remove();
    m_pageObservations.clear();
    for (auto& [name, token] : m_registryObservations)
        token->remove();
    m_registryObservations.clear();
}

// The device from the pairing notification takes precedence over the one the host knows. The
// result can be null, for instance when pairing fails before any device was reported.
PairedWatchDevicePtr BRVPindleCaptureViewController::pairingDevice() const
{
    if (m_scannedDevice)
        return m_scannedDevice;
    return m_host ? m_host->pairedPindle() : nullptr;
}

// MARK: - View life cycle

void BRVPindleCaptureViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Color::black());
    // These views are added once. The scanner and its overlay are inserted later at positions 0
    // and 1, so the texts, the button and the bar stay in front of the camera picture.
    view()->addSubview(m_instruction);
    view()->addSubview(m_instructionDetail);
    view()->addSubview(m_havingTroubleButton);
    view()->addSubview(m_transparentNavigationBar);
}

void BRVPindleCaptureViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    auto state = registry()->compatibilityState();
    // In these two states the watch is already past the scan, so neither the camera nor the
    // unpairing view is started.
    if (state != PairedWatchRegistry::kCompatibilityStateUpdateRequired
        && state != PairedWatchRegistry::kCompatibilityStateConfigure) {
        auto status = registry()->status();
        PAIRING_LOG_WARNING(
            "########### %d %s - VR Status: %lu", __LINE__, __func__, static_cast<unsigned long>(status));
        // While the registry is not ready the unpairing view covers the page, but the scanner is
        // still set up beneath it, so scanning can begin as soon as the view slides away.
        if (status != PairedWatchRegistry::kStatusReady)
            presentUnpairingViewControllerAnimated(false);
        PAIRING_LOG_WARNING("########### Waiting for VR to be ready (View Will Appear)...");
        observeRegistry(PairedWatchRegistry::kStatusDidChangeNotification,
            &BRVPindleCaptureViewController::veskRegistryStatusChanged);
        setupScanningEngine();
    }
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(true);
}

void BRVPindleCaptureViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    if (m_magicCodeScanner)
        m_magicCodeScanner->stopRunning();
    // The bar was hidden for this page only, and the page that follows gets it back.
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(false);
}

void BRVPindleCaptureViewController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    if (m_magicCodeScanner)
        m_magicCodeScanner->stopRunning();
}

void BRVPindleCaptureViewController::viewDidLayoutSubviews()
{
    ViewController::viewDidLayoutSubviews();
    Rect bounds = view()->bounds();
    const double W = bounds.width();
    if (m_magicCodeScanner)
        m_magicCodeScanner->setFrame(bounds);
    if (m_overlayiew)
        m_overlayiew->setFrame(bounds);
    double margin = BRVValueForScreenSize(30, 43.5, 44);
    placeBaseline(*m_instruction, W, margin, BRVValueForScreenSize(90, 95, 114));
    // The detail text hangs 30 points below the last line of the title, however many lines that
    // takes. If the title's first baseline is at 95 and its last one 25 lower, at 120, the detail
    // text starts at 150.
    double lastBaseline = m_instruction->frame().y() + m_instruction->lastBaseline();
    placeBaseline(*m_instructionDetail, W, margin, lastBaseline + 30);
    m_havingTroubleButton->sizeToFit();
    Size trouble = m_havingTroubleButton->frame().size;
    m_havingTroubleButton->setFrame(
        { std::floor((W - trouble.width) / 2), BRVValueForScreenSize(514, 601, 673), trouble.width, trouble.height });
    Size bar = m_transparentNavigationBar->sizeThatFits({ W, 0 });
    m_transparentNavigationBar->setFrame({ 0, 20, bar.width, bar.height });
}

// MARK: - Scanning

void BRVPindleCaptureViewController::setupScanningEngine()
{
    // Each call builds a new scanner and overlay and takes the old ones out of the view first.
    // Both viewWillAppear and reset() come here, so it has to work with and without a scanner
    // already in place.
    _extendScannerTimeout();
    // Keeps the screen from switching off while the user aims the camera. _scannerSatTooLong()
    // turns the idle timer back on when nothing happens.
    if (auto app = Application::shared())
        app->setIdleTimerDisabled(true);

    if (m_magicCodeScanner)
        m_magicCodeScanner->stopRunning();
    if (m_magicCodeScanner)
        m_magicCodeScanner->removeFromSuperview();
    m_magicCodeScanner = BRVMagicCodeScanner::create(Rect {});
    // Two casts are needed: the first goes from the base pointer down to this class, the second
    // from there to the delegate interface, which the base type does not know.
    m_magicCodeScanner->setDelegate(std::static_pointer_cast<BRVMagicCodeScannerDelegate>(
        std::static_pointer_cast<BRVPindleCaptureViewController>(shared_from_this())));
    if (m_overlayiew)
        m_overlayiew->removeFromSuperview();
    auto folder = ResourceBundle::mainBundle()->bundlePath();
    auto overlayName = BRVDeviceAssetName(BRVIsTallScreenBelowScale3() ? "targetOverlay-667h" : "targetOverlay");
    m_overlayiew = std::make_shared<ImageView>(Image::named(overlayName, folder));
    m_overlayiew->setFrame(view()->bounds());

    m_magicCodeScanner->setupCameraSession();
    AggregateReporter::shared().incrementSuccessType(kCameraScanningStartedSuccess);
    // Asked only after the session has been set up. Without a camera neither view is inserted,
    // scanning never starts, and the passkey page takes over.
    if (!m_magicCodeScanner->canUseCamera()) {
        PAIRING_LOG_WARNING("########### Camera is NOT usable");
        presentNoCameraMode();
        return;
    }
    PAIRING_LOG_WARNING("########### Camera IS usable");
    if (!m_magicCodeScanner->superview()) {
        m_magicCodeScanner->setFrame(view()->bounds());
        view()->insertSubviewAtIndex(m_magicCodeScanner, 0);
        view()->insertSubviewAtIndex(m_overlayiew, 1);
    }
    m_magicCodeScanner->startRunning();
    // Starts measuring the scanning phase; processScannedCodeOnMain() ends the measurement and
    // reports its length.
    PerformanceMonitor::responseMonitor().beginMacroActivity(kScanningPhaseActivity, RunLoopTimers::now());
}

void BRVPindleCaptureViewController::setScannerScanning(bool scanning)
{
    if (m_magicCodeScanner)
        m_magicCodeScanner->setIsScanningForCode(scanning);
}

// Gives the scanner its full time again. The call can come from the capture queue, so the work
// moves to the main queue, where the old timer is invalidated before the new one is stored and two
// never run side by side.
void BRVPindleCaptureViewController::_extendScannerTimeout()
{
    auto weak = weakSelf();
    TaskQueues::main()->async([weak] {
        auto self = weak.lock();
        if (!self)
            return;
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

// Runs on whichever queue posts the notification, so it must not touch the page's members itself;
// _extendScannerTimeout() makes the change of queue.
void BRVPindleCaptureViewController::deviceDidDecode(const Notification&)
{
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
        // Only a text with the right number of fields is stored and processed. Anything else
        // leaves the stored code alone.
        if (text && BRVIsValidMagicCode(*text)) {
            self->m_scannedCode = *text;
            self->processScannedCodeOnMain();
            return;
        }
        // Outside internal installs an unsuitable code is passed over in silence and the user
        // simply goes on scanning. The alert below appears only with the internal interface
        // enabled as well.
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
    TaskQueues::main()->async([weak] {
        if (auto self = weak.lock())
            self->processScannedCodeOnMain();
    });
}

// Turns the stored code into a pairing attempt: it splits the fields, prepares the wrist view,
// compares versions, and then either starts pairing, waits for the registry or reports that the
// phone is too old.
void BRVPindleCaptureViewController::processScannedCodeOnMain()
{
    PAIRING_LOG_WARNING("########### %d %s", __LINE__, __func__);
    auto fields = BRVMagicCodeFields(m_scannedCode.value_or(std::string()));
    BRVSetupTraceEmit(BRVSetupTracePairingCodeParsed);
    // The count is checked again because the manual path stores its code unchecked through
    // setManualPairingScannedCode(). The fields are indexed below, so a short list must not get
    // past this point.
    if (fields.size() != PairingSupportConstants::kMagicCodeFieldCount) {
        PAIRING_LOG_WARNING("########### Scanned Malformed Code (%zu fields)", fields.size());
        return;
    }
    m_scanningForQRCode = false;
    if (PairingSupportKit::isLoggingPerformanceMetrics())
        PerformanceMonitor::responseMonitor().beginMacroActivity(
            PerformanceMonitor::kPairingActivity, RunLoopTimers::now());

    // The order of the fields is fixed: version, pairing version, setup name, out-of-band
    // identifier, material, size. Setting the setup name also marks that a code is locked in,
    // since pair() and the status handler act only when it is present.
    m_versionString = fields[0];
    m_pairingVersionString = fields[1];
    m_deviceSetupName = fields[2];
    m_oobIdentifier = fields[3];
    int64_t material = integerOfField(fields[4]);
    int64_t size = integerOfField(fields[5]);
    auto& attributes = WatchAttributeController::shared();
    attributes.setSize(size);
    attributes.setMaterial(material);

    // The view is created now but fully transparent, so that the lock-on animation later only has
    // to fade it in.
    setupWristSelectionView();
    PAIRING_LOG_WARNING("########### Locked onto a code for %s", m_deviceSetupName->c_str());
    PAIRING_LOG_WARNING("########### Device Name: (%s) OOB ID: (%zu hex digits) (Material: %s; Size: %s; Pairing "
                        "Version: %s)",
        m_deviceSetupName->c_str(), m_oobIdentifier.size(),
        WatchAttributeController::descriptionForMaterial(material).c_str(),
        WatchAttributeController::descriptionForSize(size).c_str(), m_pairingVersionString.c_str());

    if (PairingSupportKit::isInternalInstall() && BRVInternalUIEnabled()) {
        Rect b = view()->bounds();
        m_activityView = BRVScannerActivityView::create(
            { std::floor((b.width() - 100) / 2), std::floor((b.height() - 100) / 2), 100, 100 });
        view()->addSubview(m_activityView);
    }

    // With phone version 8, a watch at 9 is refused with an alert, a watch at 7 is paired but
    // marked for an update during setup, and a watch at 8 is simply paired.
    uint32_t watchVersion = pairingVersionOfField(m_pairingVersionString);
    uint32_t phoneVersion = registry()->pairingCompatibilityVersion();
    if (watchVersion > phoneVersion) {
        PAIRING_LOG_WARNING("########### Pindle is Ahead");
        presentPhoneTooOldAlert();
    } else {
        if (watchVersion < phoneVersion && m_host)
            m_host->setIsUpdatingPindleInSetupFlow(true);
        // Both observers are in place before pair() is called, so a notification that follows at
        // once is not missed.
        observeRegistry(
            PairedWatchRegistry::kDeviceDidBeginPairingNotification, &BRVPindleCaptureViewController::didBeginToPair);
        observeRegistry(PairedWatchRegistry::kPairingRequestAttemptedNotification,
            &BRVPindleCaptureViewController::pairingRequestAttempted);
        auto status = registry()->status();
        _cancelDiscoveryExpiryTimer();
        auto weak = weakSelf();
        // Limits the time between reading the code and the watch's pairing request.
        // fireLockOnOnMain() cancels the timer when that request has come; otherwise the attempt
        // is aborted and the flow reset.
        m_discoveryExpiryTimer = scheduleOnMainRunLoop(kDiscoveryTimeout, [weak] {
            if (auto self = weak.lock())
                self->timedoutInDiscoveryPhase();
        });
        if (status == PairedWatchRegistry::kStatusReady) {
            pair();
        } else {
            // Nothing is lost by waiting: the setup name is already stored, and the status handler
            // calls pair() when the registry becomes ready.
            PAIRING_LOG_WARNING("########### Waiting for VR to be ready (Process Code)...");
            observeRegistry(PairedWatchRegistry::kStatusDidChangeNotification,
                &BRVPindleCaptureViewController::veskRegistryStatusChanged);
        }
    }
    double duration
        = PerformanceMonitor::responseMonitor().endMacroActivity(kScanningPhaseActivity, RunLoopTimers::now());
    AggregateReporter::shared().reportTiming(kScanningPhaseTiming, duration);
    // Passkey pairing must not be started beside the attempt now running. reset() enables the
    // button again.
    m_havingTroubleButton->setEnabled(false);
}

void BRVPindleCaptureViewController::presentPhoneTooOldAlert()
{
    if (m_host)
        m_host->resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventCompanionTooOld);
    // The alert's handler keeps the host and not the page, because the flow has been reset just
    // before and the page may be gone when the user dismisses the alert.
    auto host = m_host;
    if (auto driver = delegate()) {
        driver->displayCompanionTooOldPairingFailureAlertWithDismissalHandler([host] {
            if (host)
                host->dismissSetupFlowCompleteAnimated(false, true);
        });
    }
}

// Starts discovery under the name taken from the code and does nothing without one. It is called
// straight after a scan or later, when the registry turns ready.
void BRVPindleCaptureViewController::pair()
{
    PAIRING_LOG_WARNING(
        "########### Tell VR to pair with device named %s", m_deviceSetupName ? m_deviceSetupName->c_str() : "(null)");
    if (!m_deviceSetupName)
        return;
    PAIRING_LOG_WARNING("########### Stop waiting for VR to be ready. (We're Pairing)");
    // From here on a further change to ready must not start a second attempt.
    stopObservingRegistry(PairedWatchRegistry::kStatusDidChangeNotification);
    BRVSetupTraceEmit(BRVSetupTracePairingStarted);
    auto key = PairingSupportKit::dataFromHexString(m_oobIdentifier).value_or(Data {});
    std::string name = *m_deviceSetupName;
    auto weak = weakSelf();
    // The answer may arrive after the page has gone, so the name is copied into the closure and
    // the failure is posted either way. Without a page or a device the details carry the text
    // "NULL Device" in place of a pairing identifier.
    registry()->discoverAndPairWithOutOfBandName(name, std::move(key), [weak, name](std::optional<Error> error) {
        if (!error) {
            PAIRING_LOG_WARNING("########### Began to discover and Pair: %s", name.c_str());
            return;
        }
        PAIRING_LOG_ERROR("########### Error Pairing %s -- %s", name.c_str(), error->description().c_str());
        auto self = weak.lock();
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
    // A notification without a numeric status, or with one other than ready, is ignored and the
    // observation stays, so the page goes on waiting.
    if (status == notification.userInfo.end() || !status->second.isNumber())
        return;
    if (status->second.toInteger() != PairedWatchRegistry::kStatusReady)
        return;
    if (m_unpairingVC) {
        PAIRING_LOG_WARNING("########### Dismissing Unpairing UI since VR is Ready");
        // The closures hold the controller until the slide has ended, while the member is cleared
        // at once. On a view 667 points high the frame moves from y = 0 to y = 667 and is then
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
    // A name is present only if a code was read while the registry was busy; pairing then starts
    // now. Otherwise the user has yet to scan.
    if (m_deviceSetupName)
        pair();
    PAIRING_LOG_WARNING("########### Stop waiting for VR to be ready. (Changed To Ready)");
    stopObservingRegistry(PairedWatchRegistry::kStatusDidChangeNotification);
}

// Handled once for each attempt. The animation is only queued here, so the registry is told to
// continue without waiting for it.
void BRVPindleCaptureViewController::pairingRequestAttempted(const Notification&)
{
    BRVSetupTraceEmit(BRVSetupTracePairingRequestAttempted);
    stopObservingRegistry(PairedWatchRegistry::kPairingRequestAttemptedNotification);
    _fireLockOnAnimation();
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
    // The watch has answered, so neither waiting limit applies any more. The screen is still kept
    // on for the rest of the pairing.
    _cancelScannerTimeout();
    _cancelDiscoveryExpiryTimer();
    if (auto app = Application::shared())
        app->setIdleTimerDisabled(true);
    PAIRING_LOG_WARNING("########### Fire Lock-On Animation!");
    // The animation needs the view, and it can be missing here, for example when no code was
    // processed before the request.
    if (!m_wristSelectionView)
        setupWristSelectionView();
    // No choice may be made before a device is known. The device can be reported before or after
    // the animation ends: the completion below enables the view in the first case,
    // didBeginToPair() in the second.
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
            // Without a scanned code the watch came by another path and the insignia mode is
            // shown. With one, the update mode applies if the version check found an older watch,
            // and the choice between restoring and starting new in all other cases.
            BRVWristSelectionMode mode = BRVWristSelectionModeRestoreOrNew;
            if (!self->m_scannedCode)
                mode = BRVWristSelectionModeInsignia;
            else if (self->m_host && self->m_host->isUpdatingPindleInSetupFlow())
                mode = BRVWristSelectionModeUpdate;
            self->m_wristSelectionView->setMode(mode);
            self->m_wristSelectionView->setEnabled(paired != nullptr);
            self->showBackToPairingButton();
        });
}

void BRVPindleCaptureViewController::didBeginToPair(const Notification& notification)
{
    BRVSetupTraceEmit(BRVSetupTraceRegistryBeganToPair);
    stopObservingRegistry(PairedWatchRegistry::kDeviceDidBeginPairingNotification);
    m_scannedDevice = PairedWatchRegistry::deviceFromNotification(notification);
    // The host is given the device first, because the test below and the lock-on completion both
    // ask the host whether one is paired.
    if (m_host)
        m_host->setPairedPindle(m_scannedDevice);
    if (m_wristSelectionView && m_host && m_host->pairedPindle())
        m_wristSelectionView->setEnabled(true);
    PAIRING_LOG_WARNING("########### Began to pair with %s -- %s",
        m_deviceSetupName ? m_deviceSetupName->c_str() : "(null)",
        m_scannedDevice ? m_scannedDevice->valueForProperty(PairedWatchDevice::kAdvertisedName).string().c_str()
                        : "(null)");
}

// Does two jobs. When the watch becomes paired while a passkey or manual page is up, it closes
// that page and then shows the lock-on. Otherwise it sets the wrist view's mode for a watch that
// was paired without a scanned code.
void BRVPindleCaptureViewController::enteredCompatibilityState(const Notification& notification)
{
    auto device = PairedWatchRegistry::deviceFromNotification(notification);
    auto found = notification.userInfo.find(PairedWatchRegistry::kCompatibilityStateKey);
    // A notification without the state key counts as state 0.
    auto state = static_cast<uint16_t>(found != notification.userInfo.end() ? found->second.toInteger() : 0);
    if (state == PairedWatchRegistry::kCompatibilityStatePaired
        && (m_manualPairingController || m_internalPairingController)) {
        PAIRING_LOG_WARNING("########### (QVT) Clean up contoller");
        setupWristSelectionView();
        auto shown = m_manualPairingController ? m_manualPairingController : m_internalPairingController;
        auto weak = weakSelf();
        // The animation waits until the page has been dismissed, as it would otherwise play behind
        // it.
        shown->dismissViewController(true, [weak] {
            if (auto self = weak.lock())
                self->_fireLockOnAnimation();
        });
        m_manualPairingController.reset();
        m_internalPairingController.reset();
        return;
    }
    // For a scanned watch the versions were compared when the code was processed, and the lock-on
    // completion picks the mode.
    if (m_scannedCode)
        return;
    int64_t watchVersion
        = device ? device->valueForProperty(PairedWatchDevice::kPairingCompatibilityVersion).toInteger() : 0;
    auto phoneVersion = static_cast<int64_t>(registry()->pairingCompatibilityVersion());
    // A version of 0 also stands for a missing device or property, so it is not taken as a real
    // version to compare.
    if (watchVersion != 0 && watchVersion > phoneVersion) {
        presentPhoneTooOldAlert();
        return;
    }
    if (!m_wristSelectionView)
        return;
    if (state == PairedWatchRegistry::kCompatibilityStateUpdateRequired)
        m_wristSelectionView->setMode(BRVWristSelectionModeUpdate);
    else if (state == PairedWatchRegistry::kCompatibilityStateConfigure)
        m_wristSelectionView->setMode(BRVWristSelectionModeRestoreOrNew);
}

// MARK: - Other pairing paths

void BRVPindleCaptureViewController::presentSecurePairingMode()
{
    BRVSetupTraceEmit(BRVSetupTracePasskeyPairingPresented);
    _cancelScannerTimeout();
    AggregateReporter::shared().incrementSuccessType(kPasskeyModeOpenedSuccess);
    // The camera picture stays visible behind the passkey page, but codes seen by it are no longer
    // taken. cancelledSecurePairing() switches scanning on again.
    setScannerScanning(false);
    m_scanningForQRCode = false;
    presentSecurePairingFlow(true);
}

void BRVPindleCaptureViewController::presentNoCameraMode()
{
    // Remembered for cancelledSecurePairing(): with no scanner to go back to, cancelling there
    // leaves the setup flow.
    m_noCameraMode = true;
    _cancelScannerTimeout();
    presentSecurePairingFlow(false);
}

void BRVPindleCaptureViewController::presentSecurePairingFlow(bool overCamera)
{
    // The page is created by class name and must be both a view controller and a
    // BRVSecurePairingFlow. If either is missing, the error is logged and nothing is presented.
    auto flow = ClassRegistry::shared().createAs<ViewController>(kSecurePairingFlowClass);
    auto pairing = std::dynamic_pointer_cast<BRVSecurePairingFlow>(flow);
    if (!flow || !pairing) {
        PAIRING_LOG_ERROR("########### No passkey pairing class (%s)", kSecurePairingFlowClass);
        return;
    }
    pairing->setOverCameraStyle(overCamera);
    pairing->setPairingDelegate(std::static_pointer_cast<BRVManualSecurePairingDelegate>(
        std::static_pointer_cast<BRVPindleCaptureViewController>(shared_from_this())));
    m_manualPairingController = flow;
    // Registered before the page is shown. On this path there is no scanned code, so the
    // compatibility state is what tells that the watch has been paired.
    observeRegistry(PairedWatchRegistry::kDeviceDidEnterCompatibilityStateNotification,
        &BRVPindleCaptureViewController::enteredCompatibilityState);
    presentViewController(flow, true);
}

void BRVPindleCaptureViewController::_presentInternalManualMode(const Notification&)
{
    _cancelScannerTimeout();
    auto page = ClassRegistry::shared().createAs<ViewController>(kInternalManualPairingClass);
    auto manual = std::dynamic_pointer_cast<BRVInternalManualPairingFlow>(page);
    if (!page || !manual) {
        PAIRING_LOG_ERROR("########### No internal manual pairing class (%s)", kInternalManualPairingClass);
        return;
    }
    manual->setPairingDelegate(std::static_pointer_cast<BRVInternalManualPairingDelegate>(
        std::static_pointer_cast<BRVPindleCaptureViewController>(shared_from_this())));
    m_internalPairingController = page;
    presentViewController(page, true);
}

// The watch is connecting by another path, so the scanning interface is put out of sight but not
// taken apart; reset() makes the same views visible again.
void BRVPindleCaptureViewController::alternatePathBeganConnecting(const Notification&)
{
    if (m_magicCodeScanner) {
        m_magicCodeScanner->stopRunning();
        m_magicCodeScanner->setHidden(true);
    }
    for (auto view : std::initializer_list<std::shared_ptr<View>> {
             m_instruction, m_instructionDetail, m_overlayiew, m_havingTroubleButton }) {
        if (view)
            view->setHidden(true);
    }
}

// The compatibility observation is left in place on purpose of what follows: with the controller
// pointer cleared, later states go on to choose the wrist view's mode.
void BRVPindleCaptureViewController::completedSecurePairing()
{
    setScannerScanning(false);
    if (m_manualPairingController)
        m_manualPairingController->dismissViewController(true);
    m_manualPairingController.reset();
}

void BRVPindleCaptureViewController::cancelledSecurePairing()
{
    stopObservingRegistry(PairedWatchRegistry::kDeviceDidEnterCompatibilityStateNotification);
    if (m_noCameraMode) {
        if (m_host)
            m_host->dismissSetupFlowCompleteAnimated(false, true);
        return;
    }
    _extendScannerTimeout();
    BRVSetupTraceEmit(BRVSetupTracePasskeyPairingCancelled);
    // A local reference keeps the controller alive after the member is cleared, both to ask
    // whether it lay over the camera and to dismiss it.
    auto controller = m_manualPairingController;
    auto pairing = std::dynamic_pointer_cast<BRVSecurePairingFlow>(controller);
    m_scanningForQRCode = pairing && pairing->isOverCamera();
    m_manualPairingController.reset();
    auto weak = weakSelf();
    if (!controller)
        return;
    // Scanning resumes only when the page has gone, so a code in front of the camera is not taken
    // while it is still on screen.
    controller->dismissViewController(true, [weak] {
        if (auto self = weak.lock())
            self->setScannerScanning(true);
    });
}

void BRVPindleCaptureViewController::doneManualPairing()
{
    setScannerScanning(false);
    PAIRING_LOG_WARNING("########### doneManualPairing");
}

void BRVPindleCaptureViewController::cancelledManualPairing()
{
    auto controller = m_internalPairingController;
    // Cleared before the dismissal, so that a compatibility notification arriving meanwhile does
    // not try to dismiss the same page again.
    m_internalPairingController.reset();
    if (!controller)
        return;
    auto weak = weakSelf();
    controller->dismissViewController(true, [weak] {
        if (auto self = weak.lock())
            self->setScannerScanning(true);
    });
}

// Stores the code without testing it. It must be called before
// processScannedCodeForManualPairing(), which works on whatever is stored and rejects a wrong
// number of fields.
void BRVPindleCaptureViewController::setManualPairingScannedCode(const std::string& code)
{
    m_scannedCode = code;
}

void BRVPindleCaptureViewController::processScannedCodeForManualPairing()
{
    _cancelScannerTimeout();
    processScannedCode();
}

// MARK: - Wrist selection view

void BRVPindleCaptureViewController::setupWristSelectionView()
{
    // A view left from an earlier attempt is replaced, so its mode and state do not carry over.
    // The new one starts transparent and is faded in by the lock-on animation.
    if (m_wristSelectionView)
        m_wristSelectionView->removeFromSuperview();
    m_wristSelectionView = BRVPindleWristSelectionView::create(view()->frame(), m_host);
    m_wristSelectionView->setDelegate(std::static_pointer_cast<BRVPindleWristSelectionViewDelegate>(
        std::static_pointer_cast<BRVPindleCaptureViewController>(shared_from_this())));
    m_wristSelectionView->setAlpha(0);
    view()->addSubview(m_wristSelectionView);
}

void BRVPindleCaptureViewController::showBackToPairingButton()
{
    auto weak = weakSelf();
    // Puts a look-alike back button in place, because going back from here has to ask the user
    // about resetting first and cannot just pop the page.
    navigationItem()->setLeftBarButtonItem(
        BRVPindleWristSelectionView::_fakeBackButtonItemForDelegateWithAction(shared_from_this(),
            [weak] {
                if (auto self = weak.lock())
                    self->back();
            }),
        true);
}

void BRVPindleCaptureViewController::donePickedLeftArm(bool left)
{
    if (m_magicCodeScanner)
        m_magicCodeScanner->stopRunning();
    if (m_activityView)
        m_activityView->removeFromSuperview();
    auto driver = delegate();
    if (!driver)
        return;
    auto self = std::static_pointer_cast<BRVGandleController>(
        std::static_pointer_cast<BRVPindleCaptureViewController>(shared_from_this()));
    // The left arm leads to the regular successor of this page, the right arm to the crown page by
    // name.
    if (left)
        driver->gandleControllerDone(self);
    else
        driver->gandleControllerDoneNextControllerClass(self, kCrownPageClass);
}

void BRVPindleCaptureViewController::selectedRestoreChoice()
{
    auto weak = weakSelf();
    // Once this choice is made, the back button leads to the previous choice inside the wrist view
    // and no longer to the reset question.
    navigationItem()->setLeftBarButtonItem(
        BRVPindleWristSelectionView::_fakeBackButtonItemForDelegateWithAction(shared_from_this(),
            [weak] {
                if (auto self = weak.lock())
                    self->returnToRestoreChoice();
            }),
        true);
}

void BRVPindleCaptureViewController::returnToRestoreChoice()
{
    showBackToPairingButton();
    if (!m_wristSelectionView)
        return;
    // Steps back within the view: from the wrist mode to the choice of restoring or starting new,
    // and from any other mode to the wrist mode. The back button has already been set to ask about
    // a reset again.
    m_wristSelectionView->setMode(m_wristSelectionView->mode() == BRVWristSelectionModeWrist
            ? BRVWristSelectionModeRestoreOrNew
            : BRVWristSelectionModeWrist);
}

void BRVPindleCaptureViewController::proceedToRestore()
{
    // The camera is stopped and its views are removed before the restore page takes over.
    dismissCaptureViews();
    if (auto driver = delegate())
        driver->gandleControllerDoneNextControllerClass(
            std::static_pointer_cast<BRVGandleController>(
                std::static_pointer_cast<BRVPindleCaptureViewController>(shared_from_this())),
            kRestorePageClass);
}

void BRVPindleCaptureViewController::selectedUpdateChoice()
{
    auto driver = delegate();
    if (!driver)
        return;
    auto weak = weakSelf();
    // The camera views are cleared in the completion, so they do not vanish before the update page
    // has been displayed. The wrist view is switched to the restore choice at the same time, ready
    // for when the user returns.
    driver->displayUpdateControllerAnimatedCompletion(true, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->dismissCaptureViews();
        if (self->m_wristSelectionView)
            self->m_wristSelectionView->setMode(BRVWristSelectionModeRestoreOrNew);
    });
}

void BRVPindleCaptureViewController::dismissCaptureViews()
{
    if (m_overlayiew)
        m_overlayiew->removeFromSuperview();
    if (m_magicCodeScanner) {
        m_magicCodeScanner->stopRunning();
        m_magicCodeScanner->removeFromSuperview();
    }
    // With the pointer cleared, the checks for a scanner elsewhere simply skip it.
    // setupScanningEngine() creates a new scanner and overlay when scanning is wanted again.
    m_magicCodeScanner.reset();
}

// MARK: - Ending paths

void BRVPindleCaptureViewController::back()
{
    PAIRING_LOG_WARNING("########### User Backed Out To Pairing Pane: Present Option to Reset Gandle");
    // Going back would throw away a running pairing, so the user is asked first. Only the reset
    // action aborts; the cancel action just writes a log line and leaves everything as it is.
    auto alert = AlertController::create(
        BRVLocalizedString("RESET_GANDLE_TITLE"), BRVLocalizedStringWithProductName("RESET_GANDLE_MESSAGE_%@"));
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

void BRVPindleCaptureViewController::abortPairingForEvent(uint64_t event)
{
    // Observations and timers end before the host resets the flow, so that a late registry
    // notification or an expiring timer cannot act on an attempt that has been given up.
    stopObservingEverything();
    invalidateTimers();
    PAIRING_LOG_WARNING("########### User Reset Gandle!");
    if (m_host)
        m_host->resetSetupFlowAnimatedForEvent(true, event);
    navigationItem()->setBackBarButtonItem(nullptr);
}

void BRVPindleCaptureViewController::timedoutInDiscoveryPhase()
{
    _cancelDiscoveryExpiryTimer();
    PAIRING_LOG_WARNING("########### Aborted Pairing Between Scanning and BT Pairing Request Attempt");
    // Takes the same way out as a reset by the user, with an event that names the failed first
    // pairing as the reason.
    abortPairingForEvent(BRVSetupResetEventInitialPairingFailed);
}

void BRVPindleCaptureViewController::_scannerSatTooLong()
{
    _cancelScannerTimeout();
    PAIRING_LOG_WARNING(
        "########### Scanner sat too long without doing anything, release screen assertion and save battery.");
    // Gives the screen its normal idle behaviour back, which setupScanningEngine() had switched
    // off, and then leaves it to the host to reset the flow.
    if (auto app = Application::shared())
        app->setIdleTimerDisabled(false);
    if (m_host)
        m_host->resetFlowForCameraExpiry();
}

// Returns the page to scanning. Timers and the old code's data go first, then the wrist view and
// the camera views, and last a new scanner is started.
void BRVPindleCaptureViewController::reset()
{
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(true);
    invalidateTimers();
    m_manualPairingController.reset();
    m_internalPairingController.reset();
    m_scanningForQRCode = false;
    // Shows again what alternatePathBeganConnecting() had hidden. The scanner and the overlay may
    // not exist yet, hence the test for null.
    for (auto view : std::initializer_list<std::shared_ptr<View>> {
             m_magicCodeScanner, m_instruction, m_instructionDetail, m_overlayiew, m_havingTroubleButton }) {
        if (view)
            view->setHidden(false);
    }
    m_scannedCode.reset();
    m_versionString.clear();
    m_pairingVersionString.clear();
    // This has to be cleared with the rest, as a remaining name would make the next change to
    // ready pair with the previous watch.
    m_deviceSetupName.reset();
    m_oobIdentifier.clear();
    m_scannedDevice.reset();
    m_havingTroubleButton->setEnabled(true);
    _popToCaptureView();
    dismissCaptureViews();
    // If the view was never loaded there is nothing to insert the scanner into; viewWillAppear()
    // then starts it.
    if (isViewLoaded())
        setupScanningEngine();
}

void BRVPindleCaptureViewController::_popToCaptureView()
{
    // The closures hold the old view until its fade has ended, while the member is empty at once.
    // A new wrist view can therefore be made during those 0.35 seconds without being removed by
    // the old one's completion.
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
    // Only one unpairing view may exist. viewWillAppear() can run again while the registry is
    // still not ready, and the second request then stops here.
    if (m_unpairingVC) {
        PAIRING_LOG_WARNING("########### Error: Unpairing UI is already presented!");
        return;
    }
    m_unpairingVC = std::make_shared<BRVUnpairingViewController>();
    auto unpairing = m_unpairingVC;
    Rect bounds = view()->bounds();
    // The view starts one full height below the page and is moved up by that height: on 667 points
    // from y = 667 to y = 0. Without animation the same closure runs with a duration of 0.
    unpairing->view()->setFrame({ 0, bounds.height(), bounds.width(), bounds.height() });
    view()->addSubview(unpairing->view());
    View::animate(animated ? 0.25 : 0, [unpairing, bounds] {
        Rect frame = unpairing->view()->frame();
        frame.origin.y -= bounds.height();
        unpairing->view()->setFrame(frame);
    });
}
