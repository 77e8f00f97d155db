/*
 * Builds the welcome screen and keeps its text, buttons and picture loop in step with the clock,
 * the radios and the pairing busy flag. create() makes the object, then build() adds the subviews
 * and subscribes to Bluetooth and reachability changes, which lead to updateContinueState(). That
 * method sets the ready line and the enabled buttons and, when not busy, refreshes the problem
 * bits. A tap on Start or Automation is checked against the same flag and bits before the delegate
 * hears of it. The greeting has its own timer and observers, and the pictures run as a chain of
 * fades that starts itself again.
 */
#include "companion/setup/welcome/BRVGetStartedView.h"

#include "companion/app/BRVApplicationSetupFlowHost.h"
#include "companion/app/BRVReachabilityMonitor.h"
#include "companion/app/BRVScreenSize.h"
#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "companion/setup/flow/BRVSetupTracePoint.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SettingsPreferences.h"
#include "platform/watch/SetupChannelController.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <mutex>

using namespace vyra;

namespace {

// Night shares the final return, so a value outside the enum also yields a key instead of running
// off the end.
const char* greetingKey(BRVGreetingTimeOfDay timeOfDay)
{
    switch (timeOfDay) {
    case BRVGreetingTimeOfDayMorning:
        return "WELCOME_MORNING";
    case BRVGreetingTimeOfDayDay:
        return "WELCOME_DAY";
    case BRVGreetingTimeOfDayNight:
        break;
    }
    return "WELCOME_NIGHT";
}

// Function-local statics are built on first use, so the mutex and the provider exist even if
// another file's static initialiser sets the provider early.
std::mutex& bluetoothMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<bool()>& bluetoothProvider()
{
    static std::function<bool()> provider;
    return provider;
}

// Reports true while no provider is set, so the Bluetooth problem bit stays clear by default. The
// provider runs with the mutex held and the mutex is not recursive, so a provider must not call
// setBluetoothStateProvider().
bool isBluetoothEnabled()
{
    std::lock_guard lock(bluetoothMutex());
    return bluetoothProvider() ? bluetoothProvider()() : true;
}

// Only the first preferred language counts, and the list must not be empty. The landscape layout
// uses the answer for text alignment and for the edge Learn More lines up with.
bool isRightToLeftLanguage()
{
    auto language = LocaleServices::languageCodeOfIdentifier(LocaleServices::preferredLanguages().front());
    return language == "ar" || language == "he" || language == "fa" || language == "ur";
}

// With a width, the height is left unbounded so that text can wrap within that width. Without one,
// the view is offered 0 by 0 and the callers take the answer as its size.
Size fittingSize(const std::shared_ptr<View>& view, double width = 0)
{
    return view->sizeThatFits({ width, width > 0 ? std::numeric_limits<double>::max() : 0 });
}

// One picture takes 1.17 to fade in, 1.36 of delay and 1.17 to fade out, 3.7 in all, which equals
// kZoomDuration. Change one value alone and the zoom no longer ends with the fade-out.
constexpr double kFadeDuration = 1.17;
constexpr double kFadeOutDelay = 1.36;
constexpr double kZoomDuration = 3.7;
constexpr double kWelcomeTextInterval = 60;

}

// Both ranges include their ends: 2 and 11 are morning, 12 and 16 are day. 17 to 23, 0 and 1 reach
// the last line, as does any number that is not an hour.
BRVGreetingTimeOfDay BRVGreetingTimeOfDayForHour(int hour)
{
    if (hour >= 2 && hour <= 11)
        return BRVGreetingTimeOfDayMorning;
    if (hour >= 12 && hour <= 16)
        return BRVGreetingTimeOfDayDay;
    return BRVGreetingTimeOfDayNight;
}

int BRVCurrentLocalHour()
{
    // The cast alone would cut toward zero; floor makes a time before the epoch round down, so
    // -0.5 becomes -1 and not 0.
    auto seconds = static_cast<time_t>(std::floor(Clock::currentDate().unixTime()));
    struct tm local { };
    // localtime_r fills the struct passed in, so no result buffer is shared with other threads.
    localtime_r(&seconds, &local);
    return local.tm_hour;
}

// The provider is shared by every view in the process. Setting it refreshes no view: the new
// answer counts from the next updateProblemState(). An empty function brings back the default of
// true.
void BRVGetStartedView::setBluetoothStateProvider(std::function<bool()> provider)
{
    std::lock_guard lock(bluetoothMutex());
    bluetoothProvider() = std::move(provider);
}

std::shared_ptr<BRVGetStartedView> BRVGetStartedView::create(std::shared_ptr<BRVSetupFlowHost> host)
{
    if (!host)
        host = BRVApplicationSetupFlowHost::current();
    auto view = std::make_shared<BRVGetStartedView>(std::move(host));
    // build() calls shared_from_this(), which works only once a shared_ptr owns the object, so
    // this step cannot move into the constructor.
    view->build();
    return view;
}

BRVGetStartedView::BRVGetStartedView(std::shared_ptr<BRVSetupFlowHost> host)
    : m_host(std::move(host))
{
}

// The callbacks hold weak pointers and do not keep the view alive. What is ended here is the
// registrations and the timer themselves.
BRVGetStartedView::~BRVGetStartedView()
{
    for (auto& token : m_welcomeTextObservations)
        token->remove();
    if (m_welcomeTextUpdater)
        m_welcomeTextUpdater->invalidate();
    if (m_reachabilityObservation)
        m_reachabilityObservation->remove();
    // The token stays 0 when the registration failed, and then there is nothing to cancel.
    if (m_bluetoothToken > 0)
        CrossProcessNotify::cancel(m_bluetoothToken);
}

void BRVGetStartedView::build()
{
    setBackgroundColor(Color::black());
    m_radioState = 0;

    auto folder = ResourceBundle::mainBundle()->bundlePath();
    // A missing picture is logged and left out, so the queue holds zero to three images. With
    // none, startAnimating() does nothing.
    for (int i = 0; i < 3; ++i) {
        auto name = BRVDeviceAssetName("openingWatch" + std::to_string(i));
        if (auto image = Image::named(name, folder))
            m_animationImageQueue.push_back(image);
        else
            PAIRING_LOG_ERROR("########### Missing Image (%s)", name.c_str());
    }
    // The last picture only gives the layout a size before the first cycle. It is not seen, as
    // alpha starts at 0 and the cycle begins with the front of the queue.
    m_animationImageView
        = std::make_shared<ImageView>(m_animationImageQueue.empty() ? nullptr : m_animationImageQueue.back());
    m_animationImageView->setAlpha(0);
    addSubview(m_animationImageView);

    // m_timeOfDay must match the text set here, because updateWelcomeText() touches the label only
    // when the value differs.
    m_timeOfDay = BRVGreetingTimeOfDayForHour(BRVCurrentLocalHour());
    auto makeLabel = [](double size) { return BRVMakeLabel({ .font = BRVAlternateRegularFont(size) }); };
    m_welcomeLabel = makeLabel(BRVValueForScreenSize(25, 27, 27));
    m_welcomeLabel->setText(BRVLocalizedString(greetingKey(m_timeOfDay)));
    addSubview(m_welcomeLabel);
    m_titleLabel = makeLabel(BRVValueForScreenSize(15, 18, 18));
    m_titleLabel->setText(BRVLocalizedString("READY_TO_START"));
    addSubview(m_titleLabel);

    // The button actions capture this weak pointer. A strong one would form a cycle, since the
    // view owns the buttons that hold the actions.
    std::weak_ptr<BRVGetStartedView> weak = std::static_pointer_cast<BRVGetStartedView>(shared_from_this());
    auto start = BRVLocalizedString("YES_START");
    double startWidth = BRVValueForScreenSize(288, 288, 270);
    m_acceptButton = Button::buttonWithType(ButtonType::System);
    m_acceptButton->setBackgroundImage(BRVPillImageWithMinimumSize(start, false, startWidth, 0), ControlState::kNormal);
    m_acceptButton->setBackgroundImage(
        BRVPillImageWithMinimumSize(start, true, startWidth, 0), ControlState::kHighlighted);
    m_acceptButton->setAccessibilityLabel(start);
    m_acceptButton->setAccessibilityIdentifier("BRVGetStartedStart");
    m_acceptButton->setTintColor(Color::whiteColor());
    m_acceptButton->addAction(
        [weak](Control&) {
            if (auto self = weak.lock())
                self->tappedStart();
        },
        ControlEvents::kTouchUpInside);
    addSubview(m_acceptButton);

    // The preference is read once, here. When it is off the button stays null, so later uses test
    // the pointer first.
    if (SettingsPreferences::read(kAutomationDomain, kShowAutomationKey).toBool()) {
        m_automationButton = Button::buttonWithType(ButtonType::System);
        m_automationButton->setBackgroundImage(BRVPillImage(std::string("Automation"), false), ControlState::kNormal);
        m_automationButton->setBackgroundImage(BRVPillImage(std::string("Automation"), true), ControlState::kSelected);
        m_automationButton->setAccessibilityLabel("Automation");
        m_automationButton->setTintColor(Color::whiteColor());
        m_automationButton->addAction(
            [weak](Control&) {
                if (auto self = weak.lock())
                    self->_tappedInternalManualMode();
            },
            ControlEvents::kTouchUpInside);
        addSubview(m_automationButton);
    }

    m_learnMoreButton = Button::buttonWithType(ButtonType::System);
    m_learnMoreButton->setTitle(BRVLocalizedString("LEARN_MORE"));
    m_learnMoreButton->setTitleColor(BRVButtonTintColor());
    m_learnMoreButton->addAction(
        [weak](Control&) {
            if (auto self = weak.lock())
                self->learnMoreTapped();
        },
        ControlEvents::kTouchUpInside);
    addSubview(m_learnMoreButton);

    auto token
        = CrossProcessNotify::registerDispatch(kBluetoothPowerChangedNotification, TaskQueues::main(), [weak](int) {
              if (auto self = weak.lock())
                  self->updateContinueState();
          });
    if (token.ok())
        m_bluetoothToken = *token;
    // The monitor posts on its observer's thread; the view is updated on the main queue.
    m_reachabilityObservation = EventCenter::defaultCenter().observe(
        kBRVReachabilityMonitorChangedNotification,
        [weak](const Notification& notification) {
            if (auto self = weak.lock())
                self->updateRadioStateForNotification(notification);
        },
        nullptr, TaskQueues::main());

    startUpdatingWelcomeText();
    // Sets the problem bits for the first tap without touching the ready line or the buttons.
    updateProblemState();
}

// MARK: - Greeting

void BRVGetStartedView::startUpdatingWelcomeText()
{
    // Dropping the old observers and timer first means that a repeated call does not handle each
    // change twice.
    stopUpdatingWelcomeText();
    std::weak_ptr<BRVGetStartedView> weak = std::static_pointer_cast<BRVGetStartedView>(shared_from_this());
    for (auto* name : { kApplicationWillEnterForegroundNotification, kApplicationDidBecomeActiveNotification,
             kApplicationSignificantTimeChangeNotification }) {
        m_welcomeTextObservations.push_back(EventCenter::defaultCenter().observe(name, [weak](const Notification&) {
            if (auto self = weak.lock())
                self->updateWelcomeText();
        }));
    }
    // The repeating timer catches a boundary crossed while the screen simply stays open, such as
    // 11 to 12 o'clock.
    m_welcomeTextUpdater = Timer::scheduled(kWelcomeTextInterval, true, [weak](Timer&) {
        if (auto self = weak.lock())
            self->updateWelcomeText();
    });
}

void BRVGetStartedView::stopUpdatingWelcomeText()
{
    for (auto& token : m_welcomeTextObservations)
        token->remove();
    // Clearing the list and the pointer lets this run again, or before any start, with nothing
    // left to remove.
    m_welcomeTextObservations.clear();
    if (m_welcomeTextUpdater)
        m_welcomeTextUpdater->invalidate();
    m_welcomeTextUpdater.reset();
}

// Compares before writing, so a timer tick costs a new layout only when the greeting changes. At
// hour 11 the key stays WELCOME_MORNING; at 12 it becomes WELCOME_DAY and the label is measured
// again.
void BRVGetStartedView::updateWelcomeText()
{
    auto timeOfDay = BRVGreetingTimeOfDayForHour(BRVCurrentLocalHour());
    if (timeOfDay != m_timeOfDay) {
        m_welcomeLabel->setText(BRVLocalizedString(greetingKey(timeOfDay)));
        setNeedsLayout();
    }
    m_timeOfDay = timeOfDay;
}

// MARK: - Problem state and the ready line

void BRVGetStartedView::logConnectionDescription()
{
    bool bluetoothDown = m_radioState & kRadioStateBluetoothOff;
    bool networkDown = m_radioState & kRadioStateNoNetwork;
    if (!bluetoothDown && !networkDown)
        return;
    // With both bits set, only the network key is logged.
    const char* key = networkDown ? "PROBLEM_NO_REACHABILITY" : "PROBLEM_NO_BT";
    PAIRING_LOG_ERROR("########### Showing Problem Message: (%s)", key);
}

// Rebuilds the bits from zero, so a problem that has gone drops out. With Bluetooth off and no
// network the result is 2 | 8 = 10; with neither problem it is 0, the value startChecksPass()
// needs.
void BRVGetStartedView::updateProblemState()
{
    m_radioState = 0;
    if (!isBluetoothEnabled()) {
        PAIRING_LOG_ERROR("########### Bluetooth NOT available!");
        m_radioState |= kRadioStateBluetoothOff;
    }
    if (!BRVReachabilityMonitor::sharedMonitor()->isNetworkReachable()) {
        PAIRING_LOG_ERROR("########### Network NOT available!");
        m_radioState |= kRadioStateNoNetwork;
    }
    logConnectionDescription();
}

// While busy, the radios are not read and m_radioState keeps its last value. startChecksPass()
// refuses on the busy flag before it looks at the bits, and when the flag clears this method runs
// again and reads them afresh.
void BRVGetStartedView::updateContinueState()
{
    if (m_pairingInfrastructureIsBusy) {
        m_titleLabel->setText(BRVLocalizedString("WAITING_FOR_VR"));
    } else {
        updateProblemState();
        m_titleLabel->setText(BRVLocalizedString("READY_TO_START"));
    }
    // Start cannot begin a pairing while the registry is still busy with an earlier watch.
    m_acceptButton->setEnabled(!m_pairingInfrastructureIsBusy);
    if (m_automationButton)
        m_automationButton->setEnabled(!m_pairingInfrastructureIsBusy);
    setNeedsLayout();
}

// The notification's contents are ignored; the state is read from the monitor itself.
void BRVGetStartedView::updateRadioStateForNotification(const Notification&)
{
    updateContinueState();
}

void BRVGetStartedView::setPairingInfrastructureIsBusy(bool busy)
{
    // The flag must be stored first, because updateContinueState() reads it to choose the text and
    // enable the buttons.
    m_pairingInfrastructureIsBusy = busy;
    PAIRING_LOG_WARNING("########### setPairingInfrastructureIsBusy: %d ", busy ? 1 : 0);
    updateContinueState();
}

// Mode 1 selects the landscape layout and every other value the portrait one. An unchanged mode
// asks for no new layout.
void BRVGetStartedView::setMode(unsigned mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    setNeedsLayout();
}

// MARK: - Actions

bool BRVGetStartedView::startChecksPass()
{
    logConnectionDescription();
    // Busy refuses without an alert, as the ready line already shows the waiting text. Only a
    // radio problem brings up the alert.
    if (m_pairingInfrastructureIsBusy)
        return false;
    // These are the bits of the last updateProblemState(), not a fresh reading.
    if (m_radioState == 0)
        return true;
    if (auto delegate = m_delegate.lock())
        delegate->showConnectivityAlert();
    return false;
}

void BRVGetStartedView::tappedStart()
{
    if (!startChecksPass())
        return;
    // The host's watch is cleared and the setup transaction begun before the delegate is told, so
    // whatever the delegate starts finds both done. Without a host or channel those steps are
    // skipped, but the delegate and the trace point still follow.
    if (m_host) {
        m_host->setPairedPindle(nullptr);
        if (auto channel = m_host->bridgeController())
            channel->beginSetupTransaction();
    }
    if (auto delegate = m_delegate.lock())
        delegate->userTappedStart();
    BRVSetupTraceEmit(BRVSetupTraceStartTapped);
}

// Passes the same checks as Start, but leaves the host alone and emits no trace point.
void BRVGetStartedView::_tappedInternalManualMode()
{
    if (!startChecksPass())
        return;
    if (auto delegate = m_delegate.lock())
        delegate->tappedStartInternal();
}

void BRVGetStartedView::learnMoreTapped()
{
    if (auto app = Application::shared())
        app->openURL(BRVLearnMoreURL());
}

// MARK: - Opening animation

void BRVGetStartedView::startAnimating()
{
    if (m_animating || m_animationImageQueue.empty())
        return;
    m_animating = true;
    startFadeCycle();
}

// Only clears the flag: a running cycle plays to its end, and the startFadeCycle() called there
// then returns. If startAnimating() comes before that, the running chain simply goes on.
void BRVGetStartedView::stopAnimating()
{
    m_animating = false;
}

void BRVGetStartedView::startFadeCycle()
{
    // The in-flight test keeps a single chain running, so that two cycles never work on the one
    // image view together.
    if (!m_animating || m_isFadeAnimationInFlight || !superview() || isHidden() || m_animationImageQueue.empty())
        return;
    // Moves the front picture to the back: from 0, 1, 2 it shows 0 and leaves 1, 2, 0, so the
    // pictures repeat in order.
    auto image = m_animationImageQueue.front();
    m_animationImageQueue.erase(m_animationImageQueue.begin());
    m_animationImageQueue.push_back(image);
    m_animationImageView->setImage(image);

    // Pulls each side in by 4 percent: a picture 200 wide starts 184 wide and 8 further right. The
    // zoom below grows it back to the saved frame.
    Rect frame = m_animationImageView->frame();
    double dx = frame.width() * 0.04, dy = frame.height() * 0.04;
    m_animationImageView->setFrame({ frame.x() + dx, frame.y() + dy, frame.width() - 2 * dx, frame.height() - 2 * dy });
    m_isFadeAnimationInFlight = true;

    std::weak_ptr<BRVGetStartedView> weak = std::static_pointer_cast<BRVGetStartedView>(shared_from_this());
    View::animate(
        kFadeDuration,
        [weak] {
            if (auto self = weak.lock())
                self->m_animationImageView->setAlpha(1);
        },
        [weak](bool) {
            // Started from the first fade's completion, so the two alpha changes do not overlap.
            // The delay holds the picture at full alpha in between.
            View::animate(
                kFadeDuration, kFadeOutDelay, ViewAnimationOptions::kNone,
                [weak] {
                    if (auto self = weak.lock())
                        self->m_animationImageView->setAlpha(0);
                },
                [weak](bool) {
                    auto self = weak.lock();
                    if (!self)
                        return;
                    // Must be cleared before the call, or startFadeCycle() would return at its
                    // first test and the loop would end after one picture.
                    self->m_isFadeAnimationInFlight = false;
                    self->startFadeCycle();
                });
        });
    // Runs alongside the fades and captures the full frame by value, as the view's own frame is
    // already the smaller one.
    View::animate(kZoomDuration, [weak, frame] {
        if (auto self = weak.lock())
            self->m_animationImageView->setFrame(frame);
    });
}

// MARK: - Layout

void BRVGetStartedView::layoutSubviews()
{
    View::layoutSubviews();
    if (m_mode == 1)
        layoutLandscape();
    else
        layoutPortrait();
}

void BRVGetStartedView::layoutPortrait()
{
    double width = bounds().width();
    double padding = BRVValueForScreenSize(36, 50, 70);
    m_welcomeLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setTextAlignment(TextAlignment::Center);

    // Without a picture the size is zero, so Start is placed from the picture's top edge instead
    // of its bottom.
    Size imageSize = m_animationImageView->image() ? m_animationImageView->image()->size() : Size {};
    Rect picture { (width - imageSize.width) / 2, BRVValueForScreenSize(112, 175, 192), imageSize.width,
        imageSize.height };
    m_animationImageView->setFrame(picture);

    // The padding comes off both sides: a width of 320 with padding 36 leaves 248 for the text to
    // wrap in.
    double titleWidth = width - 2 * padding;
    m_titleLabel->setFrame(
        { padding, BRVValueForScreenSize(99, 111, 129), titleWidth, fittingSize(m_titleLabel, titleWidth).height });
    m_welcomeLabel->setFrame(
        { 25, BRVValueForScreenSize(64, 70, 90), width - 50, fittingSize(m_welcomeLabel, width - 50).height });

    // Start hangs from the picture's bottom edge, and Learn More and Automation hang from Start's
    // frame, so this frame must be set before theirs.
    Size start = fittingSize(m_acceptButton);
    m_acceptButton->setFrame({ std::floor((width - start.width) / 2), picture.maxY() + BRVValueForScreenSize(0, 20, 30),
        start.width, start.height });
    Size learn = fittingSize(m_learnMoreButton, titleWidth);
    m_learnMoreButton->setFrame({ std::floor((width - learn.width) / 2),
        m_acceptButton->frame().maxY() + BRVValueForScreenSize(20, 20, 35), learn.width, learn.height });
    if (m_automationButton) {
        Size automation = fittingSize(m_automationButton, width - 50);
        m_automationButton->setFrame({ std::floor((width - automation.width) / 2), m_acceptButton->frame().maxY() + 8,
            automation.width, automation.height });
    }
}

void BRVGetStartedView::layoutLandscape()
{
    double width = bounds().width();
    bool rightToLeft = isRightToLeftLanguage();
    auto alignment = rightToLeft ? TextAlignment::Right : TextAlignment::Left;
    m_welcomeLabel->setTextAlignment(alignment);
    m_titleLabel->setTextAlignment(alignment);

    Size imageSize = m_animationImageView->image() ? m_animationImageView->image()->size() : Size {};
    // The picture stays on the left for right-to-left languages too; only the text and Learn More
    // change sides.
    Rect picture { 40, 35, imageSize.width, imageSize.height };
    m_animationImageView->setFrame(picture);

    Size start = fittingSize(m_acceptButton);
    // Centres Start in the space to the right of the picture. With a width of 667 and a picture
    // 227 wide, maxX is 267, and a Start 270 wide gets x = 267 + floor(130 / 2) = 332.
    Rect startFrame { picture.maxX() + std::floor((width - picture.maxX() - start.width) / 2), 220, start.width,
        start.height };
    m_acceptButton->setFrame(startFrame);
    if (m_automationButton) {
        Size automation = fittingSize(m_automationButton, width - 50);
        m_automationButton->setFrame({ startFrame.x(), startFrame.maxY() + 2, automation.width, automation.height });
    }
    // Both labels take Start's x and width, so Start is measured first. The title then hangs 12
    // below the welcome label, whose frame must be set before it.
    m_welcomeLabel->setFrame(
        { startFrame.x(), 94, startFrame.width(), fittingSize(m_welcomeLabel, startFrame.width()).height });
    m_titleLabel->setFrame({ startFrame.x(), m_welcomeLabel->frame().maxY() + 12, startFrame.width(),
        fittingSize(m_titleLabel, startFrame.width()).height });
    Size learn = fittingSize(m_learnMoreButton);
    // For right-to-left text Learn More ends on Start's right edge: with Start from 332 to 602 and
    // a link 90 wide, x is 512 instead of 332.
    double learnX = rightToLeft ? startFrame.maxX() - learn.width : startFrame.x();
    m_learnMoreButton->setFrame({ learnX, startFrame.maxY() + 25, learn.width, learn.height });
}
