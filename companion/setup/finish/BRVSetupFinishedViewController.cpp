/*
 * Runs the closing page of setup from hold to dismissal. build() makes the controls, listens for
 * the pair event and picks the first screen; holdBeforeDisplaying() then asks the watch to
 * prepare, and its answer releases the hold through the delegate. Once the page has appeared with
 * a paired watch, or the pair event arrives, a sync monitor is attached. Its callbacks all pass
 * through afterMonitorCallback() into setIsSyncComplete(), which switches between the syncing and
 * the ready screen. The page's state belongs to the main thread, so work from other queues hops
 * there first.
 */
#include "companion/setup/finish/BRVSetupFinishedViewController.h"

#include "companion/app/BRVApplicationSetupFlowHost.h"
#include "companion/app/BRVFlags.h"
#include "companion/app/BRVScreenSize.h"
#include "companion/app/BRVStyle.h"
#include "companion/setup/finish/BRVInitialSyncMonitor.h"
#include "companion/setup/finish/BRVSetupDeviceSyncView.h"
#include "companion/setup/flow/BRVGandleControllerClass.h"
#include "companion/setup/flow/BRVResetGandleAlert.h"
#include "companion/setup/flow/BRVSetupResetEvent.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressRingView.h"
#include "platform/ui/Screen.h"
#include "platform/watch/AggregateReporter.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/PerformanceMonitor.h"
#include "platform/watch/SetupChannelController.h"
#include "platform/watch/WatchAttributeController.h"

#include <cmath>
#include <cstdio>

using namespace vyra;

namespace {

std::string localized(const std::string& key)
{
    return ResourceBundle::mainBundle()->localizedStringForKey(key, "", "Localizable");
}

// A localized text passed through string formatting with no arguments: only "%%" changes.
std::string formattedWithoutArguments(std::string text)
{
    // Searching again from at + 1 steps over the percent sign just kept, so each pair shrinks
    // once: "50%%" becomes "50%", and "%%%%" becomes "%%", not "%".
    for (size_t at = text.find("%%"); at != std::string::npos; at = text.find("%%", at + 1))
        text.erase(at, 1);
    return text;
}

// The constant exists for its initialiser, which registers the page before it can be asked for by
// name. No superclass name is given, so isKindOf() matches this page only under its own name.
const bool s_registered = [] {
    BRVGandleControllerClass pageClass;
    pageClass.name = "BRVSetupFinishedViewController";
    pageClass.create
        = [] { return std::static_pointer_cast<BRVGandleController>(BRVSetupFinishedViewController::create()); };
    BRVGandleControllerClassRegistry::shared().registerClass(std::move(pageClass));
    return true;
}();

}

// Pages must be made here and not by the constructor alone: build() calls shared_from_this(),
// which works only once a shared_ptr owns the object, and until build() has run the control
// pointers are null.
std::shared_ptr<BRVSetupFinishedViewController> BRVSetupFinishedViewController::create(
    std::shared_ptr<BRVSetupFlowHost> host)
{
    // The fallback may itself give no host, which is why the uses of m_host in this file test it
    // first.
    if (!host)
        host = BRVApplicationSetupFlowHost::current();
    auto page = std::make_shared<BRVSetupFinishedViewController>(std::move(host));
    page->build();
    return page;
}

BRVSetupFinishedViewController::BRVSetupFinishedViewController(std::shared_ptr<BRVSetupFlowHost> host)
    : m_host(std::move(host))
{
}

BRVSetupFinishedViewController::~BRVSetupFinishedViewController()
{
    // The token and the observer entry are registrations held outside the page, so both are undone
    // here. The monitor is given the plain pointer because shared_from_this() no longer works
    // during destruction.
    if (m_pairToken)
        m_pairToken->remove();
    if (m_syncMonitor)
        m_syncMonitor->removeObserver(this);
}

std::weak_ptr<BRVSetupFinishedViewController> BRVSetupFinishedViewController::weakSelf()
{
    // Closures kept by buttons, the event centre and the setup channel capture this weak pointer,
    // so they neither keep the page alive nor touch it after it has gone.
    return std::static_pointer_cast<BRVSetupFinishedViewController>(shared_from_this());
}

void BRVSetupFinishedViewController::build()
{
    auto weak = weakSelf();
    // Registry events come on the watch link's queue; the monitor's observers change on the main thread.
    m_pairToken = EventCenter::defaultCenter().observe(
        PairedWatchRegistry::kDeviceDidPairNotification,
        [weak](const Notification&) {
            if (auto self = weak.lock())
                self->deviceDidPair();
        },
        nullptr, TaskQueues::main());
    PAIRING_LOG_WARNING("########### Observing device-did-pair");

    m_titleLabel = std::make_shared<Label>();
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setBackgroundColor(Color::clear());
    m_titleLabel->setTextColor(Color::whiteColor());
    m_titleLabel->setFont(BRVAlternateMediumFont(24));
    m_titleLabel->setTextAlignment(TextAlignment::Center);

    m_doneButton = Button::buttonWithType(ButtonType::Custom);
    m_doneButton->setBackgroundImage(
        BRVPillImageWithMinimumSize(localized("GO_TO_BRIDGE"), false, BRVValueForScreenSize(288, 288, 270), 0));
    m_doneButton->setAccessibilityIdentifier("GO_TO_BRIDGE");
    // The button has no title of its own, since its text goes into the pill image, so the
    // accessibility label has to be set separately.
    m_doneButton->setAccessibilityLabel(localized("GO_TO_BRIDGE"));
    m_doneButton->addTarget(
        shared_from_this(),
        [weak](Control&) {
            if (auto self = weak.lock())
                self->dismissSetup();
        },
        ControlEvents::kTouchUpInside);

    m_learnMoreButton = Button::buttonWithType(ButtonType::System);
    m_learnMoreButton->setTitleColor(BRVButtonTintColor());
    m_learnMoreButton->setTitle(localized("HOW_HORVIK_WORKS"));
    m_learnMoreButton->addTarget(
        shared_from_this(),
        [weak](Control&) {
            if (auto self = weak.lock())
                self->learnMoreTapped();
        },
        ControlEvents::kTouchUpInside);

    m_appTitleLabel = std::make_shared<Label>();
    m_appTitleLabel->setBackgroundColor(Color::clear());
    m_appTitleLabel->setNumberOfLines(0);
    m_appTitleLabel->setTextColor(Color::whiteColor());
    m_appTitleLabel->setFont(BRVAlternateMediumFont(15));
    m_appTitleLabel->setTextAlignment(TextAlignment::Center);
    m_appDetailLabel = std::make_shared<Label>();
    m_appDetailLabel->setBackgroundColor(Color::clear());
    m_appDetailLabel->setTextColor(Color::gray());
    m_appDetailLabel->setFont(BRVAlternateMediumFont(15));
    m_appDetailLabel->setTextAlignment(TextAlignment::Center);
    m_appDetailLabel->setNumberOfLines(0);

    // A flow resumed at launch never passed the capture page, which learns the watch's case: take it from the
    // paired watch so the picture is of that watch.
    auto device = m_host ? m_host->pairedPindle() : nullptr;
    // The host's watch comes first, then the first one in the registry. With neither, the
    // attribute controller keeps the device it already had.
    if (!device) {
        auto paired = PairedWatchRegistry::sharedInstance()->pairedDevices();
        device = paired.empty() ? nullptr : paired.front();
    }
    // This has to come before the setIsSyncComplete() calls below, which read the watch size from
    // this controller to place the ring.
    if (device)
        WatchAttributeController::shared().setDevice(device);
    m_watchView = std::make_shared<BRVSetupDeviceSyncView>(BRVWatchViewStyleBlank);
    // The progress text exists only with the internal UI on, so m_progress is null otherwise and
    // each use has to test it.
    if (BRVInternalUIEnabled()) {
        m_progress = std::make_shared<Label>();
        m_progress->setBackgroundColor(Color::clear());
        m_progress->setTextColor(Color::whiteColor());
        m_progress->setFont(BRVAlternateMediumFont(9));
        m_progress->setTextAlignment(TextAlignment::Center);
        m_progress->setNumberOfLines(0);
        m_watchView->addSubview(m_progress);
    }
    // The ring is a subview of the watch picture, so its frame is in the picture's coordinates and
    // it moves along with the picture.
    m_progressView = std::make_shared<ProgressRingView>(0);
    m_progressView->setHidden(true);
    m_watchView->addSubview(m_progressView);

    // The first screen is chosen last because setIsSyncComplete() touches the controls made above.
    // With the trap skipped, the page goes straight to its ready state here, before it is shown.
    if (!BRVShouldSkipSyncTrap()) {
        if (m_host)
            m_host->setSyncTrapEnabled(true);
        setIsSyncComplete(false);
    } else {
        setIsSyncComplete(true);
    }

    // Not once the ready screen has taken the back item away.
    if (!m_isSyncComplete)
        navigationItem()->setLeftBarButtonItem(fakeBackButtonItemForDelegateWithAction(shared_from_this(),
                                                   [weak] {
                                                       if (auto self = weak.lock())
                                                           self->back();
                                                   }),
            true);
}

void BRVSetupFinishedViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Color::black());
    for (const std::shared_ptr<View>& subview : std::initializer_list<std::shared_ptr<View>> {
             m_titleLabel, m_doneButton, m_appTitleLabel, m_appDetailLabel, m_watchView, m_learnMoreButton })
        view()->addSubview(subview);
    // The layout calls made during build() may have returned early for lack of a loaded view, so
    // the first real layout can be this one.
    updateLayout();
}

void BRVSetupFinishedViewController::viewDidLayoutSubviews()
{
    ViewController::viewDidLayoutSubviews();
    updateLayout();
}

// MARK: - Hold

bool BRVSetupFinishedViewController::holdBeforeDisplaying()
{
    PAIRING_LOG_WARNING("########### Holding controller to ensure Watch is ready for InitialSync.");
    auto channel = m_host ? m_host->bridgeController() : nullptr;
    if (!channel) {
        PAIRING_LOG_ERROR("########### No setup channel to ask the watch to prepare for InitialSync");
        return true;
    }
    // The answer arrives later through this callback, so the method returns true at once to keep
    // the page held. The hold ends in checkHoldReleaseConditions().
    auto weak = weakSelf();
    channel->prepareForInitialSync([weak] {
        PAIRING_LOG_WARNING("########### Watch reported being prepared for InitialSync.");
        if (auto self = weak.lock())
            self->finishedInitialSyncPrep();
    });
    return true;
}

void BRVSetupFinishedViewController::finishedInitialSyncPrep()
{
    // The flag and the delegate are main-thread state, and nothing here relies on the queue the
    // watch's answer comes on. The weak pointer is locked inside the block, as the page may go
    // away while the block waits.
    auto weak = weakSelf();
    TaskQueues::main()->async([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // Set before the check, which returns without releasing anything while the flag is false.
        self->m_isRemotePreparedForInitialSync = true;
        self->checkHoldReleaseConditions();
    });
}

void BRVSetupFinishedViewController::checkHoldReleaseConditions()
{
    if (!m_isRemotePreparedForInitialSync)
        return;
    PAIRING_LOG_WARNING("########### Conditions met, starting Initial Sync");
    // The delegate is held weakly, so the driver may have gone; then there is no one to release
    // the hold to.
    if (auto driver = delegate())
        driver->gandleControllerReleaseHold(
            std::static_pointer_cast<BRVSetupFinishedViewController>(shared_from_this()));
}

void BRVSetupFinishedViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    auto device = m_host ? m_host->pairedPindle() : nullptr;
    // Without a device the flow is reset and the method returns before the success is recorded, so
    // a setup that ended with no watch is not counted as completed.
    if (!device) {
        PAIRING_LOG_ERROR("########### ERROR!! pairedPindle was nil!!");
        if (m_host)
            m_host->resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventFinishedWithoutDevice);
        return;
    }
    // Starts the timed phase that setIsSyncComplete(true) ends and logs.
    PerformanceMonitor::setupMonitor().beginMacroActivity(kInitialPairingPhase, Clock::now());
    PairedWatchRegistry::sharedInstance()->deviceDidCompleteSetupWithSuccess(device, true);
    AggregateReporter::shared().incrementSuccessType(kSetupCompletedSuccessType);

    // On the usual road the watch paired pages ago, so its pair event came before this page existed; and a
    // sync that finished before the monitor watched sends no further callback. Neither may trap the user.
    if (m_isSyncComplete || BRVShouldSkipSyncTrap() || !device->isPaired())
        return;
    // The watch is already paired, so this path takes over from the pair event. Dropping the token
    // keeps deviceDidPair() from doing the same work later.
    if (m_pairToken) {
        m_pairToken->remove();
        m_pairToken.reset();
    }
    setupSyncMonitorIfNeeded();
    // Only a finished sync is acted on here. The syncing screen is already up from build(), so an
    // unfinished one needs no change.
    if (_isSyncComplete())
        setIsSyncComplete(true);
}

// MARK: - Monitor

void BRVSetupFinishedViewController::deviceDidPair()
{
    PAIRING_LOG_WARNING("########### Device did pair (PairedWatchRegistry)");
    // One pair event is enough, so the subscription ends with the first.
    if (m_pairToken) {
        m_pairToken->remove();
        m_pairToken.reset();
    }
    if (BRVShouldSkipSyncTrap()) {
        PAIRING_LOG_WARNING("########### Skipped Sync Monitor Creation.");
        return;
    }
    setupSyncMonitorIfNeeded();
}

void BRVSetupFinishedViewController::setupSyncMonitorIfNeeded()
{
    // Reached from viewDidAppear(), deviceDidPair() and continueOstrel() in whatever order they
    // come, so the monitor is created and observed once, while the state below is read afresh on
    // each call.
    if (!m_syncMonitor) {
        m_syncMonitor = BRVInitialSyncMonitor::create();
        // The cast goes by way of the page class because shared_from_this() yields a base pointer,
        // and a static cast cannot cross from that base to the unrelated observer interface.
        m_syncMonitor->addObserver(std::static_pointer_cast<InitialSyncProgressObserverDelegate>(
            std::static_pointer_cast<BRVSetupFinishedViewController>(shared_from_this())));
    }
    auto observer = m_syncMonitor->progressObserver();
    // The monitor may have no progress observer yet; the state then counts as unknown, not as
    // complete.
    m_progressState = observer ? observer->state() : InitialSyncProgressObserver::kStateUnknown;
    PAIRING_LOG_WARNING("########### Created: Sync State was %d", m_progressState);
}

void BRVSetupFinishedViewController::continueOstrel()
{
    setupSyncMonitorIfNeeded();
    // The global figure is a percentage and m_totalProgress a fraction: 42 becomes 0.42. This
    // refreshes the display only and does not decide whether the sync is complete.
    m_totalProgress = static_cast<float>(PairingSupportKit::globalPairingProgress()) / 100.0f;
    _updateProgressUI();
}

void BRVSetupFinishedViewController::progressObserverDidChangeState(InitialSyncProgressObserver& observer)
{
    int32_t state = observer.state();
    // Logged before the assignment, while m_progressState still holds the old state.
    PAIRING_LOG_WARNING("########### State Transition: %d -> %d", m_progressState, state);
    m_progressState = state;
    afterMonitorCallback();
}

void BRVSetupFinishedViewController::progressObserverDidChangeProgress(InitialSyncProgressObserver& observer)
{
    double progress = observer.totalProgress();
    PAIRING_LOG_WARNING("########### Sync Progress Changed: %f -> %f", m_totalProgress, progress);
    m_totalProgress = progress;
    afterMonitorCallback();
}

void BRVSetupFinishedViewController::progressObserverDidFinishActivityWithError(
    InitialSyncProgressObserver&, const std::string& label, const std::optional<Error>& error)
{
    // An error does not stop the page: it waits for the sync to complete.
    PAIRING_LOG_WARNING(
        "########### Finished: %s  (With Error: %s)", label.c_str(), error ? error->description().c_str() : "(null)");
    afterMonitorCallback();
}

void BRVSetupFinishedViewController::afterMonitorCallback()
{
    // The display is refreshed first because completing drops the monitor, and with it the
    // activity label the progress text reads.
    _updateProgressUI();
    // Each callback before completion passes false and so applies the syncing screen again; that
    // branch must stay harmless to repeat.
    setIsSyncComplete(_isSyncComplete());
}

bool BRVSetupFinishedViewController::_isSyncComplete()
{
    // The state is read live from the observer and not from m_progressState. Only the complete
    // state counts: a progress of 1.0 in another state still answers false, and so does having no
    // monitor.
    auto observer = m_syncMonitor ? m_syncMonitor->progressObserver() : nullptr;
    int32_t state = observer ? observer->state() : InitialSyncProgressObserver::kStateUnknown;
    PAIRING_LOG_WARNING("########### Complete? State: %d Progress: %f", state, m_totalProgress);
    if (state == InitialSyncProgressObserver::kStateComplete) {
        PAIRING_LOG_WARNING("########### Sync Was Complete");
        return true;
    }
    if (state == InitialSyncProgressObserver::kStateUnknown)
        PAIRING_LOG_WARNING("########### Sync Progress State Was Unknown at Synch Screen!");
    return false;
}

void BRVSetupFinishedViewController::_updateProgressUI()
{
    PAIRING_LOG_WARNING("########### Update UI -- State: %d Progress: %f", m_progressState, m_totalProgress);
    m_progressView->setCurrentProgress(static_cast<float>(m_totalProgress));
    if (m_progress) {
        auto observer = m_syncMonitor ? m_syncMonitor->progressObserver() : nullptr;
        char text[64];
        // The fraction is turned back into a percentage: 0.42 gives "[ENG-UI Sync: 42%]" and opens
        // a second line for the activity label. snprintf cuts the text at the buffer size. Without
        // an observer the second line reads "[]".
        std::snprintf(text, sizeof text, "[ENG-UI Sync: %.0f%%]\n[", m_totalProgress * 100);
        m_progress->setText(text + (observer ? observer->activityLabel() : std::string()) + "]");
        // build() adds the ring after this label, so the label has to be raised to stay readable
        // over it.
        m_watchView->bringSubviewToFront(m_progress);
    }
    updateLayout();
}

void BRVSetupFinishedViewController::dropSyncMonitor()
{
    // Once the monitor is gone _isSyncComplete() answers false, so the lasting result is the one
    // kept in m_isSyncComplete.
    if (!m_syncMonitor)
        return;
    m_syncMonitor->removeObserver(this);
    m_syncMonitor.reset();
}

// MARK: - Screens

void BRVSetupFinishedViewController::setIsSyncComplete(bool complete)
{
    if (!complete) {
        m_progressView->setHidden(false);
        // The ring has to sit on the screen drawn in the picture, so its origin depends on the
        // display scale and the watch size. At scale 3 with size 2 it is (32, 85); at scale 2 with
        // another size it is (23, 62).
        bool bigScreen = Screen::mainScreen().scale() > 2;
        bool size2 = WatchAttributeController::shared().size() == 2;
        Point origin = bigScreen ? (size2 ? Point { 32, 85 } : Point { 30.5, 82 })
                                 : (size2 ? Point { 27, 64 } : Point { 23, 62 });
        Size ring = m_progressView->sizeThatFits({});
        m_progressView->setFrame({ origin.x, origin.y, ring.width, ring.height });
        m_titleLabel->setText(localized("WATCH_IS_SYNCING"));
        m_appTitleLabel->setText(localized("SYNC_DETAIL_TITLE"));
        m_appDetailLabel->setText(formattedWithoutArguments(localized("SYNC_DETAIL")));
        m_watchView->setScreenImageName({});
        // Hiding Done is what keeps the user here during the sync; the learn-more button is
        // offered in its place.
        m_doneButton->setHidden(true);
        m_learnMoreButton->setHidden(false);
    } else {
        // Fetched once for two uses: timeouts are suppressed here, and the setup transaction may
        // be ended on the same channel below.
        auto channel = m_host ? m_host->bridgeController() : nullptr;
        if (channel)
            channel->suppressTransportReachabilityTimeout(true);
        m_titleLabel->setText(localized("READY_TO_GO"));
        m_appTitleLabel->setText(localized("BRIDGE_DETAIL_Title"));
        m_appDetailLabel->setText(formattedWithoutArguments(localized("BRIDGE_DETAIL")));
        m_watchView->setScreenImageName(BRVDeviceAssetName("Screen-Merrow"));
        m_doneButton->setHidden(false);
        m_learnMoreButton->setHidden(true);

        // The ready screen is final: no further sync callback reaches the page.
        dropSyncMonitor();
        if (m_progress)
            m_progress->setHidden(true);
        m_progressView->setHidden(true);
        // The host learns both that the trap is off and that it was completed, which are separate
        // settings.
        if (m_host) {
            m_host->setSyncTrapEnabled(false);
            m_host->setSyncTrapCompleted(true);
        }
        // An empty view replaces the start-over back item, so the reset alert can no longer be
        // opened from the ready screen.
        navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(std::make_shared<View>()), true);

        double seconds = PerformanceMonitor::setupMonitor().endMacroActivity(kInitialPairingPhase, Clock::now());
        // The same span in two units: 90 seconds is also logged as 1.5 minutes.
        PAIRING_LOG_WARNING("########### SyncTrapped For: %f seconds (%f minutes)", static_cast<float>(seconds),
            static_cast<float>(seconds) / 60);
        // When performance metrics are being logged, this page leaves the transaction open.
        if (!PairingSupportKit::isLoggingPerformanceMetrics()) {
            PAIRING_LOG_WARNING("########### End Transaction For Non Perf Result Devices");
            if (channel)
                channel->endSetupTransaction();
        }
    }
    // The two screens carry different texts, so the label heights and everything placed below them
    // must be measured again.
    updateLayout();
    m_isSyncComplete = complete;
    PAIRING_LOG_WARNING("########### Set Sync Complete: %d", complete ? 1 : 0);
}

void BRVSetupFinishedViewController::updateLayout()
{
    // Callers may come before the view is loaded, as build() does through setIsSyncComplete().
    // Returning here avoids forcing a load; viewDidLoad() lays the page out later.
    auto page = viewIfLoaded();
    if (!page)
        return;
    Rect frame = page->frame();
    double W = frame.width();
    double H = frame.height();

    // Frames are worked out from the top down, each starting from the bottom edge of the one
    // above, so the order of these steps matters. For a page 667 high the title starts at
    // floor(80.04) = 80.
    Size title = m_titleLabel->sizeThatFits({ W, 0 });
    m_titleLabel->setFrame({ 0, std::floor(0.12 * H), W, title.height });

    // Centred on a whole point: a picture 200 wide on a page 375 wide starts at floor(87.5) = 87.
    Size picture = m_watchView->sizeThatFits({});
    m_watchView->setFrame(
        { std::floor((W - picture.width) * 0.5), m_titleLabel->frame().maxY() + 4, picture.width, picture.height });

    // Relative to the watch picture, not the page: the text starts half way down the picture.
    if (m_progress)
        m_progress->setFrame({ 0, std::floor(picture.height * 0.5), picture.width, picture.height });

    // Measured at the width it will be drawn in, with a margin of 30 on each side: 315 on a page
    // 375 wide. Measuring at another width could give the wrong number of lines.
    Size appTitle = m_appTitleLabel->sizeThatFits({ W - 60, 0 });
    m_appTitleLabel->setFrame({ 30, m_watchView->frame().maxY() + 0.06 * H, W - 60, appTitle.height });
    Size appDetail = m_appDetailLabel->sizeThatFits({ W - 60, 0 });
    m_appDetailLabel->setFrame({ 30, m_appTitleLabel->frame().maxY() + 0.018 * H, W - 60, appDetail.height });

    Size done = m_doneButton->sizeThatFits({});
    m_doneButton->setFrame(
        { std::floor((W - done.width) * 0.5), m_appDetailLabel->frame().maxY() + 0.07 * H, done.width, done.height });

    // This button hangs from the bottom edge, apart from the chain above: with a page height of
    // 667, a button height of 30 and an inset of 64 its top is at 573. It may share space with
    // Done, as only one of them is shown at a time.
    Size learn = m_learnMoreButton->sizeThatFits({});
    m_learnMoreButton->setFrame({ std::floor((W - learn.width) * 0.5),
        H - (learn.height + BRVValueForScreenSize(64, 88, 95)), learn.width, learn.height });
}

// MARK: - Actions

void BRVSetupFinishedViewController::dismissSetup()
{
    // The flow ends here; the driver is not told that the page is done.
    if (m_host)
        m_host->dismissSetupFlowCompleteAnimated(true, true);
}

void BRVSetupFinishedViewController::learnMoreTapped()
{
    if (auto app = Application::shared())
        app->openURL(BRVGuidedToursURL());
}

void BRVSetupFinishedViewController::back()
{
    PAIRING_LOG_WARNING("########### User Backed Out to Reset Gandle");
    // The registry's unpair or abort event reaches the application object, which resets the flow.
    presentViewController(BRVResetGandleAlert([] {
        // This handler and the one inside it capture nothing, so they do not depend on the page
        // still being alive.
        PAIRING_LOG_WARNING("########### User Reset Gandle!");
        BRVUnpairFirstDeviceForReset([] {
            PAIRING_LOG_WARNING("########### User Reset Gandle! - Aborting Pairing");
            PairedWatchRegistry::sharedInstance()->abortPairingWithReason(
                PairedWatchRegistry::kAbortReasonUserRequested);
        });
        // Outside the inner callback, so the reset is counted whether or not that callback runs.
        AggregateReporter::shared().incrementSuccessType(kUserResetSuccessType);
    }),
        true);
}

std::shared_ptr<BarButtonItem> BRVSetupFinishedViewController::fakeBackButtonItemForDelegateWithAction(
    const std::shared_ptr<Object>& target, std::function<void()> action)
{
    auto container = std::make_shared<View>();
    // The button draws nothing itself; it only takes the taps for the chevron and label, which
    // supply the look.
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setAccessibilityIdentifier("BRVFakeBackButton");
    button->addTarget(
        target,
        [action = std::move(action)](Control&) {
            // Calling an empty std::function throws, so a missing action makes the tap do nothing.
            if (action)
                action();
        },
        ControlEvents::kTouchUpInside);
    container->addSubview(button);

    auto chevron = std::make_shared<ImageView>(NavigationBar::backIndicatorImage());
    chevron->setTintColor(BRVButtonTintColor());
    chevron->sizeToFit();
    container->addSubview(chevron);

    auto label = std::make_shared<Label>();
    label->setText(localized("BACK"));
    label->setTextColor(BRVButtonTintColor());
    label->sizeToFit();
    // Both widths must be final here, hence the sizeToFit() calls first. A chevron 12 wide and a
    // label 40 wide put the label at 16 and make the whole item 56 wide.
    label->setFrame({ chevron->frame().width() + 4, 0, label->frame().width(), 24 });
    container->addSubview(label);

    container->setAutoresizingMask(AutoresizingMask::kFlexibleWidth | AutoresizingMask::kFlexibleHeight);
    Rect frame { 0, 0, label->frame().maxX(), 24 };
    button->setFrame(frame);
    container->setFrame(frame);
    // The button is the front-most so a tap anywhere on the item goes to it.
    container->bringSubviewToFront(button);
    return std::make_shared<BarButtonItem>(container);
}
