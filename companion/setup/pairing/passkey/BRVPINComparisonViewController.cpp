/*
 * Gets a passcode for one watch, shows it and submits it once the user confirms. build() makes the
 * controls and starts pairing; the needs-passcode event then reaches gotPinAndDevice, which stores
 * the digits and the device, informs the host and enables Pair. pair() sends the stored digits to
 * the registry and presents an alert, while cancel() asks the host to reset the setup flow.
 * m_pinCodeValue links the two steps: while it is empty, pair() returns at once.
 */
#include "companion/setup/pairing/passkey/BRVPINComparisonViewController.h"

#include "companion/app/BRVApplicationSetupFlowHost.h"
#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVSetupResetEvent.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "companion/setup/flow/BRVSetupTracePoint.h"
#include "companion/setup/pairing/passkey/BRVPasscodePairing.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/PerformanceMonitor.h"

#include <cmath>
#include <limits>

using namespace vyra;

namespace {

// Supplies the name for both the log lines and the explanation text, so a null device gives the
// text "(null)" instead of being dereferenced.
std::string advertisedNameOf(const PairedWatchDevicePtr& device)
{
    return device ? device->valueForProperty(PairedWatchDevice::kAdvertisedName).string() : std::string("(null)");
}

}

std::shared_ptr<BRVPINComparisonViewController> BRVPINComparisonViewController::create(
    PairedWatchDevicePtr device, std::shared_ptr<BRVSetupFlowHost> host)
{
    if (!host)
        host = BRVApplicationSetupFlowHost::current();
    auto page = std::make_shared<BRVPINComparisonViewController>(std::move(device), std::move(host));
    // Runs after make_shared because build() needs shared_from_this() for its weak callbacks.
    page->build();
    return page;
}

BRVPINComparisonViewController::BRVPINComparisonViewController(
    PairedWatchDevicePtr device, std::shared_ptr<BRVSetupFlowHost> host)
    : m_host(std::move(host))
    , m_incomingDevice(std::move(device))
{
}

BRVPINComparisonViewController::~BRVPINComparisonViewController()
{
    // The token is null if build() never ran. An event that is already on its way finds the weak
    // pointer expired and does nothing.
    if (m_needsPasscodeObservation)
        m_needsPasscodeObservation->remove();
}

void BRVPINComparisonViewController::build()
{
    PAIRING_LOG_WARNING("########### BRVPINComparisonViewController Initialized with Device: %s",
        advertisedNameOf(m_incomingDevice).c_str());
    // The page owns the bar items and the observation token, so callbacks holding it strongly
    // would keep it alive.
    std::weak_ptr<BRVPINComparisonViewController> weak
        = std::static_pointer_cast<BRVPINComparisonViewController>(shared_from_this());

    m_explanationLabel = std::make_shared<Label>(Rect {});
    m_explanationLabel->setTextColor(Color::whiteColor());
    m_explanationLabel->setFont(BRVAlternateMediumFont(20));
    m_explanationLabel->setNumberOfLines(0);
    m_explanationLabel->setTextAlignment(TextAlignment::Center);
    // The inner format wraps the watch's name in a product phrase, and the outer one puts that
    // phrase into the explanation.
    m_explanationLabel->setText(BRVLocalizedFormat(
        "PIN_EXPLANATION_%@", { BRVLocalizedFormat("PINDLE_%@", { advertisedNameOf(m_incomingDevice) }) }));

    m_pinCode = std::make_shared<Label>(Rect {});
    m_pinCode->setTextColor(Color::whiteColor());
    m_pinCode->setFont(BRVAlternateMediumFont(35));
    m_pinCode->setTextAlignment(TextAlignment::Center);

    m_toolbar = std::make_shared<Toolbar>();
    m_toolbar->setBarStyle(BarStyle::Black);
    m_toolbar->setTranslucent(true);
    m_toolbar->setTintColor(BRVButtonTintColor());
    m_cancel = std::make_shared<BarButtonItem>(
        BRVLocalizedString("CANCEL"), BarButtonItemStyle::Plain,
        [weak](BarButtonItem&) {
            if (auto self = weak.lock())
                self->cancel();
        },
        shared_from_this());
    m_pair = std::make_shared<BarButtonItem>(
        BRVLocalizedString("PAIR"), BarButtonItemStyle::Plain,
        [weak](BarButtonItem&) {
            if (auto self = weak.lock())
                self->pair();
        },
        shared_from_this());
    // Stays off until gotPinAndDevice has a valid passcode to hand over.
    m_pair->setEnabled(false);
    m_toolbar->setItems({ m_cancel, std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace), m_pair });

    m_spinnerView = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
    m_spinnerView->setHidesWhenStopped(true);
    m_spinnerView->stopAnimating();

    // Started last, so that the label and the Pair item, which gotPinAndDevice uses without null
    // checks, exist before an event can arrive.
    m_needsPasscodeObservation = BRVBeginPasscodePairing(
        m_incomingDevice,
        [weak](const Notification& notification) {
            if (auto self = weak.lock())
                self->gotPinAndDevice(notification);
        },
        "########### PIN Pair Began", "########### PIN Pair Failed");
}

void BRVPINComparisonViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    view()->addSubview(m_pinCode);
    view()->addSubview(m_explanationLabel);
    view()->addSubview(m_toolbar);
    view()->addSubview(m_spinnerView);
}

void BRVPINComparisonViewController::viewDidLayoutSubviews()
{
    ViewController::viewDidLayoutSubviews();
    _layoutSubViews();
}

void BRVPINComparisonViewController::gotPinAndDevice(const Notification& notification)
{
    // The value counts only if the key is present, holds a string and passes the six-digit check.
    // "004213" is kept as it is; "4213", a numeric value or a missing key clears the stored code,
    // and Pair is then switched off below.
    auto passcode = notification.userInfo.find(PairedWatchRegistry::kPasscodeKey);
    // Kept as the six digits the registry gave: a number would drop a leading zero.
    if (passcode != notification.userInfo.end() && passcode->second.isString()
        && PairedWatchRegistry::isSixDigitPasscode(passcode->second.string()))
        m_pinCodeValue = passcode->second.string();
    else
        m_pinCodeValue.reset();
    // Replaces the device given at creation, so pair() submits the code for the device named by
    // the event.
    m_incomingDevice = PairedWatchRegistry::deviceFromNotification(notification);
    PAIRING_LOG_WARNING("########### (QVT) Setting paired device (%s)", advertisedNameOf(m_incomingDevice).c_str());
    if (m_host)
        m_host->setPairedPindle(m_incomingDevice);
    m_pair->setEnabled(m_pinCodeValue.has_value());
    if (m_pinCodeValue)
        m_pinCode->setText(*m_pinCodeValue);
    // Pairing starts in build(), so the event can come before the view is loaded. The layout is
    // then left to viewDidLayoutSubviews.
    if (isViewLoaded())
        _layoutSubViews();
}

void BRVPINComparisonViewController::_layoutSubViews()
{
    Rect bounds = view()->bounds();
    // Leaves 20 on each side: in a view of 375 by 667 the labels are 335 wide and the explanation
    // starts at 120.06.
    double width = bounds.width() - 40;
    // The height is left open so that the answer is what the text needs at this width.
    Size explanation = m_explanationLabel->sizeThatFits({ width, std::numeric_limits<double>::max() });
    m_explanationLabel->setFrame({ 20, bounds.height() * 0.18, width, explanation.height });
    Size pin = m_pinCode->sizeThatFits({ width, std::numeric_limits<double>::max() });
    // Reads the explanation's new frame, so that one must be set first. An explanation from 120 to
    // 168 puts the code at 186.
    m_pinCode->setFrame({ 20, m_explanationLabel->frame().maxY() + 18, width, pin.height });
    Size bar = m_toolbar->sizeThatFits({ bounds.width(), 0 });
    // Rests on the bottom edge: a bar 44 high in a view 667 high starts at 623.
    m_toolbar->setFrame({ 0, bounds.height() - bar.height, bar.width, bar.height });
    m_spinnerView->sizeToFit();
    Size spinner = m_spinnerView->frame().size;
    m_spinnerView->setFrame({ std::floor((bounds.width() - spinner.width) / 2),
        std::floor((bounds.height() - spinner.height) / 2), spinner.width, spinner.height });
}

void BRVPINComparisonViewController::pair()
{
    // pair() is public and dereferences the value further down, so it can't rely on the disabled
    // button alone.
    if (!m_pinCodeValue)
        return;
    m_spinnerView->startAnimating();
    // Copies of the shared pointers let the animation block hold the labels without capturing the
    // page.
    auto pin = m_pinCode;
    auto explanation = m_explanationLabel;
    View::animate(0.25, [pin, explanation] {
        pin->setAlpha(0);
        explanation->setAlpha(0);
    });
    // Keeps a second tap from sending the code again. A further event with a valid passcode
    // enables the item once more.
    m_pair->setEnabled(false);
    PAIRING_LOG_WARNING("########### Pressed Pair");
    PAIRING_LOG_WARNING("########### Handing the PIN over for (%s)", advertisedNameOf(m_incomingDevice).c_str());
    if (m_host)
        m_host->setPairedPindle(m_incomingDevice);
    BRVSetupTraceEmit(BRVSetupTracePairingStarted);
    PairedWatchRegistry::sharedInstance()->setPasscodeForDevice(*m_pinCodeValue, m_incomingDevice);
    // The pairing activity is timed from the moment the passcode is handed over, and only while
    // performance logging is on.
    if (PairingSupportKit::isLoggingPerformanceMetrics())
        PerformanceMonitor::responseMonitor().beginMacroActivity(
            PerformanceMonitor::kPairingActivity, RunLoopTimers::now());
    // Held in a member so that viewWillDisappear can take the alert down with the page.
    m_instructionAlert
        = AlertController::create("Accept PIN on Pindle!", "Please accept the PIN on Pidnle within 10 seconds");
    m_instructionAlert->addAction(AlertAction::create("Ok", AlertActionStyle::Cancel));
    presentViewController(m_instructionAlert, true);
}

// Takes nothing down by itself: leaving the page is up to the host's reset, and without a host the
// press is only logged.
void BRVPINComparisonViewController::cancel()
{
    PAIRING_LOG_WARNING("########### Pressed Cancel");
    PAIRING_LOG_WARNING("########### PIN pairing cancelled for (%s)", advertisedNameOf(m_incomingDevice).c_str());
    if (m_host)
        m_host->resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventUserCancelledPasskey);
}

void BRVPINComparisonViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    PAIRING_LOG_WARNING("########### QVT View Will Disappear");
    // An alert the user has already closed has no presenting controller and is skipped. One still
    // showing goes without animation, since its page is leaving too.
    if (m_instructionAlert && m_instructionAlert->presentingViewController())
        m_instructionAlert->dismissViewController(false);
    m_instructionAlert.reset();
}
