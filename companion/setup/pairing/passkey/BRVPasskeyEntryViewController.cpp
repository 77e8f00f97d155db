/*
 * Takes a passkey typed by the user and submits it as soon as it reaches the expected length.
 * build() makes the controls and starts pairing; while the page is showing, each text change is
 * mirrored from a hidden field into the pin view, and the full length leads to submit().
 * Separately, the needs-passcode event brings gotPinAndDevice the device, which goes to the host
 * and whose advertised name can supply the shared material and size. submit() locks the input,
 * fades the pins into a spinner and afterwards announces that connecting has begun.
 */
#include "companion/setup/pairing/passkey/BRVPasskeyEntryViewController.h"

#include "companion/app/BRVApplicationSetupFlowHost.h"
#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVSetupResetEvent.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "companion/setup/pairing/capture/BRVPindleCaptureViewController.h"
#include "companion/setup/pairing/passkey/BRVPasscodePairing.h"
#include "companion/setup/pairing/passkey/BRVPinKeyView.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/PerformanceMonitor.h"
#include "platform/watch/WatchAttributeController.h"

#include <cmath>
#include <limits>

using namespace vyra;

std::shared_ptr<BRVPasskeyEntryViewController> BRVPasskeyEntryViewController::create(
    PairedWatchDevicePtr device, std::shared_ptr<BRVSetupFlowHost> host)
{
    if (!host)
        host = BRVApplicationSetupFlowHost::current();
    auto page = std::make_shared<BRVPasskeyEntryViewController>(std::move(device), std::move(host));
    // build() needs a page that is already owned by a shared_ptr, both for its weak callbacks and
    // for the field's delegate.
    page->build();
    return page;
}

BRVPasskeyEntryViewController::BRVPasskeyEntryViewController(
    PairedWatchDevicePtr device, std::shared_ptr<BRVSetupFlowHost> host)
    : m_device(std::move(device))
    , m_host(std::move(host))
{
}

BRVPasskeyEntryViewController::~BRVPasskeyEntryViewController()
{
    // Either token may be null here: the first if build() never ran, the second because
    // viewDidDisappear resets it.
    if (m_needsPasscodeObservation)
        m_needsPasscodeObservation->remove();
    if (m_textObservation)
        m_textObservation->remove();
}

void BRVPasskeyEntryViewController::build()
{
    // The bar item and the observation belong to the page, so their callbacks hold it weakly to
    // avoid a cycle.
    std::weak_ptr<BRVPasskeyEntryViewController> weak
        = std::static_pointer_cast<BRVPasskeyEntryViewController>(shared_from_this());
    // With the back button hidden, the bar offers only Cancel, so leaving that way goes through
    // pressedCancel and the host's reset.
    navigationItem()->setHidesBackButton(true);
    navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel,
        [weak](BarButtonItem&) {
            if (auto self = weak.lock())
                self->pressedCancel();
        },
        shared_from_this()));

    m_pinKeyView = std::make_shared<BRVPinKeyView>(Rect {});

    m_passkeyField = std::make_shared<TextField>(Rect {});
    m_passkeyField->setTextColor(Color::whiteColor());
    m_passkeyField->setFont(BRVAlternateMediumFont(20));
    m_passkeyField->setDelegate(std::static_pointer_cast<TextFieldDelegate>(
        std::static_pointer_cast<BRVPasskeyEntryViewController>(shared_from_this())));
    m_passkeyField->setSecureTextEntry(true);
    m_passkeyField->setKeyboardType(KeyboardType::NumberPad);
    // The field only collects the typing; m_pinKeyView, placed at the same height, is what the
    // user sees.
    m_passkeyField->setHidden(true);

    m_instructionLabel = std::make_shared<Label>(Rect {});
    m_instructionLabel->setNumberOfLines(0);
    m_instructionLabel->setTextColor(Color::whiteColor());
    m_instructionLabel->setFont(BRVAlternateMediumFont(20));
    m_instructionLabel->setTextAlignment(TextAlignment::Center);
    m_instructionLabel->setText(BRVLocalizedStringWithProductName("PINKEY_INSTRUCTIONS_%@"));

    m_activityView = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
    // Invisible until submit() fades it in.
    m_activityView->setAlpha(0);

    // The token is kept so that gotPinAndDevice can end the observation at the first event, or the
    // destructor can if none came.
    m_needsPasscodeObservation = BRVBeginPasscodePairing(
        m_device,
        [weak](const Notification& notification) {
            if (auto self = weak.lock())
                self->gotPinAndDevice(notification);
        },
        "########### (NEW QVT) Pair Began", "########### (NEW QVT) Pair Failed");
}

void BRVPasskeyEntryViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    view()->addSubview(m_instructionLabel);
    view()->addSubview(m_passkeyField);
    view()->addSubview(m_pinKeyView);
    view()->addSubview(m_activityView);

    double width = view()->bounds().width();
    // Measured at the width left between margins of 18, so a view 320 wide gives the text 284. The
    // frame then takes the measured size, which may be narrower.
    Size instruction = m_instructionLabel->sizeThatFits({ width - 36, std::numeric_limits<double>::max() });
    m_instructionLabel->setFrame({ 18, 80, instruction.width, instruction.height });
    // The field, the pin view and the spinner share this top edge, because submit() fades the pins
    // out where the spinner comes in. With an instruction 48 high it is 80 + 48 + 30 = 158.
    double below = m_instructionLabel->frame().maxY() + 30;
    m_passkeyField->setFrame({ 18, below, width - 36, 50 });
    m_pinKeyView->setFrame({ 25, below, width - 50, 50 });
    m_activityView->sizeToFit();
    Size spinner = m_activityView->frame().size;
    // Centred across the view and floored to a whole position: a spinner 21 wide in a view 320
    // wide starts at 149, not 149.5.
    m_activityView->setFrame({ std::floor((width - spinner.width) * 0.5), below, spinner.width, spinner.height });
}

void BRVPasskeyEntryViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    m_passkeyField->becomeFirstResponder();
    // Ends an earlier observation before a new one replaces it, so a text change isn't handled
    // twice if the page appears again without having disappeared.
    if (m_textObservation)
        m_textObservation->remove();
    std::weak_ptr<BRVPasskeyEntryViewController> weak
        = std::static_pointer_cast<BRVPasskeyEntryViewController>(shared_from_this());
    m_textObservation
        = EventCenter::defaultCenter().observe(kTextFieldTextDidChangeNotification, [weak](const Notification& n) {
              if (auto self = weak.lock())
                  self->textDidChange(n);
          });
}

// Tries again for focus if viewWillAppear didn't get it. A field that submit() has disabled is
// left alone, so this step doesn't ask for the keyboard after the passkey was sent.
void BRVPasskeyEntryViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // A pushed page reaches the window only after it was told it will appear.
    if (!m_passkeyField->isFirstResponder() && m_passkeyField->isEnabled())
        m_passkeyField->becomeFirstResponder();
}

void BRVPasskeyEntryViewController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    if (m_textObservation)
        m_textObservation->remove();
    // Cleared so that the destructor and the next viewWillAppear don't remove the same observation
    // again.
    m_textObservation.reset();
}

void BRVPasskeyEntryViewController::textDidChange(const Notification& notification)
{
    // Text fields of other pages post the same event.
    if (notification.object && notification.object.get() != m_passkeyField.get())
        return;
    // An event without an object also gets this far, so the text is read from the page's own field
    // and not from the event.
    std::string text = m_passkeyField->text();
    // The pin view is updated before the length check, so the last digit is passed to it as well
    // before submit() starts the fade.
    m_pinKeyView->setDigits(text);
    m_pinKeyView->setCodeLength(text.size());
    // The text is the passkey itself, so only its length goes to the log.
    PAIRING_LOG_WARNING("########### Passkey text changed (%zu characters)", text.size());
    // Only an exact match submits; shorter or longer text changes the display and nothing else.
    if (text.size() != BRVPinKeyView::kExpectedPinLength)
        return;
    submit(text);
}

void BRVPasskeyEntryViewController::submit(const std::string& passcode)
{
    // The digits go over as typed: a passkey that begins with 0 keeps all six.
    PairedWatchRegistry::sharedInstance()->setPasscodeForDevice(passcode, m_device);
    if (PairingSupportKit::isLoggingPerformanceMetrics())
        PerformanceMonitor::responseMonitor().beginMacroActivity(
            PerformanceMonitor::kPairingActivity, RunLoopTimers::now());
    PAIRING_LOG_WARNING("########### Passkey entered");
    m_passkeyField->resignFirstResponder();
    // Giving up focus alone would let the user tap back in and edit; disabling the field keeps a
    // later edit from reaching the length check and submitting again.
    m_passkeyField->setEnabled(false);
    // The block holds the two views by shared pointer, so it doesn't need the page.
    auto spinner = m_activityView;
    auto pins = m_pinKeyView;
    View::animate(kSubmitAnimationDuration, [spinner, pins] {
        spinner->startAnimating();
        spinner->setAlpha(1);
        pins->setAlpha(0);
    });
    // The passkey has been handed over by now, so Cancel is switched off along with the field. The
    // item is checked because the navigation item may have none.
    if (auto cancel = navigationItem()->rightBarButtonItem())
        cancel->setEnabled(false);
    // Waits as long as the fade lasts before it posts. The task captures nothing from the page, so
    // the event goes out even if the page is gone by then.
    TaskQueues::main()->asyncAfter(kSubmitAnimationDuration,
        [] { EventCenter::defaultCenter().post(kBRVDeviceAlternatePathBeganConnectingNotification, nullptr); });
}

// Copies material and size from the advertised name into the shared attributes, but only if the
// name's pairing version equals this phone's. The result tells whether that happened.
bool BRVPasskeyEntryViewController::applyAdvertisedAttributes(const std::string& advertisedName)
{
    // Empty unless the name has the expected fields, each a number where a number belongs.
    auto info = PairingSupportKit::advertisingInfoFromAdvertisedName(advertisedName);
    // A name that couldn't be parsed gives an empty map, so the lookup fails and the function
    // returns before the shared attributes are touched.
    auto version = info.find(PairingSupportConstants::kAdvertisingPairingVersionKey);
    if (version == info.end() || version->second.toInteger() != PairingSupportConstants::kPairingVersionNumber)
        return false;
    auto& attributes = WatchAttributeController::shared();
    // Reached only after the version matched, so a false answer means that the earlier material
    // and size still stand.
    attributes.setMaterial(info[PairingSupportConstants::kAdvertisingMaterialKey].toInteger());
    attributes.setSize(info[PairingSupportConstants::kAdvertisingSizeKey].toInteger());
    return true;
}

void BRVPasskeyEntryViewController::gotPinAndDevice(const Notification& notification)
{
    // One event is enough: the observation ends here, so a later passcode event doesn't give the
    // host another device.
    if (m_needsPasscodeObservation)
        m_needsPasscodeObservation->remove();
    auto device = PairedWatchRegistry::deviceFromNotification(notification);
    // A null device gives an empty name, which has no version field and so takes the error branch
    // below.
    auto advertised = device ? device->valueForProperty(PairedWatchDevice::kAdvertisedName).string() : std::string();
    PAIRING_LOG_WARNING("########### Setting paired device (%s)", advertised.c_str());
    if (!applyAdvertisedAttributes(advertised))
        PAIRING_LOG_ERROR("########### Attempt to pair with invalid device (version Magic Code mismatch).");
    if (m_host)
        m_host->setPairedPindle(device);
}

// Sends the host the same reset event as cancelling the PIN comparison page, so the host sees one
// kind of passkey cancellation. Without a host the press is only logged.
void BRVPasskeyEntryViewController::pressedCancel()
{
    PAIRING_LOG_WARNING("########### %s", __func__);
    if (m_host)
        m_host->resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventUserCancelledPasskey);
}
