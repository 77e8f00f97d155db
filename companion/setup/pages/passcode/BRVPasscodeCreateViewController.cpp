/*
 * Shows an instruction while the passcode is made on the watch and moves on when the
 * creation-complete event arrives. The observation starts in viewWillAppear() and ends with the
 * event, the disappearance or the destructor, whichever comes first. If the policy service then
 * reports a passcode as set, the unlock page follows; otherwise the page finishes without naming a
 * next one. The long-passcode variant is registered here too and differs by its class name and by
 * isComplex(), which picks the instruction text.
 */
#include "companion/setup/pages/passcode/BRVPasscodeCreateViewController.h"

#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVGandleControllerClass.h"
#include "companion/setup/flow/BRVResetGandlePrompt.h"
#include "companion/setup/pages/optin/BRVOptinPageSupport.h"
#include "companion/setup/pages/passcode/BRVPasscodeCreateComplexViewController.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/DevicePolicyService.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/watch/PairingSupportConstants.h"

#include <cmath>

using namespace vyra;

BRV_REGISTER_GANDLE_CONTROLLER(BRVPasscodeCreateViewController, "");
BRV_REGISTER_GANDLE_CONTROLLER(BRVPasscodeCreateComplexViewController, "BRVPasscodeCreateViewController");

BRVPasscodeCreateViewController::BRVPasscodeCreateViewController()
{
    navigationItem()->setTitle("");
}

BRVPasscodeCreateViewController::~BRVPasscodeCreateViewController()
{
    stopObserving();
}

std::optional<std::string> BRVPasscodeCreateViewController::titleString() const
{
    return BRVLocalizedString("PASSCODE_CREATING_TITLE");
}

void BRVPasscodeCreateViewController::viewDidLoad()
{
    BRVSetupPageViewController::viewDidLoad();
    // The setup bars honour a back item's own action: backing out past this page is a reset.
    std::weak_ptr<BRVPasscodeCreateViewController> weak
        = std::static_pointer_cast<BRVPasscodeCreateViewController>(shared_from_this());
    // The action holds the page weakly: the item belongs to the page's own navigation item, so a
    // strong capture would keep the page alive.
    navigationItem()->setBackBarButtonItem(std::make_shared<BarButtonItem>(
        BRVLocalizedString("BACK"), BarButtonItemStyle::Plain,
        [weak](BarButtonItem&) {
            if (auto self = weak.lock())
                self->back();
        },
        shared_from_this()));
    m_instructionLabel = std::make_shared<Label>(Rect {});
    m_instructionLabel->setTextColor(Color::whiteColor());
    m_instructionLabel->setFont(BRVAlternateMediumFont(15));
    m_instructionLabel->setNumberOfLines(0);
    m_instructionLabel->setTextAlignment(TextAlignment::Center);
    m_instructionLabel->setText(BRVLocalizedStringWithProductName(
        isComplex() ? "PASSCODE_CREATING_TEXT_COMPLEX_%@" : "PASSCODE_CREATING_TEXT_SIMPLE_%@"));
    view()->addSubview(m_instructionLabel);
}

void BRVPasscodeCreateViewController::viewDidLayoutSubviews()
{
    BRVSetupPageViewController::viewDidLayoutSubviews();
    if (!m_instructionLabel)
        return;
    double width = view()->bounds().width();
    // The text wraps 45 points short of each side and is centred on y = 255. In a 320 point wide
    // view, a text measuring 200 by 60 lands at x = 60, y = 225.
    Size size = m_instructionLabel->sizeThatFits({ width - 90, 100 });
    m_instructionLabel->setFrame(Screen::mainScreen().integralRect(
        { std::floor((width - size.width) / 2), 255 - size.height / 2, size.width, size.height }));
}

void BRVPasscodeCreateViewController::viewWillAppear(bool)
{
    std::weak_ptr<BRVPasscodeCreateViewController> weak
        = std::static_pointer_cast<BRVPasscodeCreateViewController>(shared_from_this());
    // Drops an earlier observation first, so that two appearances in a row do not leave two
    // observers.
    stopObserving();
    // The watch link posts the event; the page's work belongs on the main queue.
    m_creationObservation = EventCenter::defaultCenter().observe(
        PairingSupportConstants::kPasscodeCreationCompleteNotification,
        [weak](const Notification&) {
            if (auto self = weak.lock())
                self->passcodeCreationComplete();
        },
        nullptr, TaskQueues::main());
}

void BRVPasscodeCreateViewController::viewWillDisappear(bool)
{
    stopObserving();
}

// Calling this again does nothing, which matters because the event, the disappearance and the
// destructor can follow one another.
void BRVPasscodeCreateViewController::stopObserving()
{
    if (m_creationObservation)
        m_creationObservation->remove();
    m_creationObservation.reset();
}

void BRVPasscodeCreateViewController::passcodeCreationComplete()
{
    // Stopping before anything else keeps a repeated event from finishing the page twice.
    stopObserving();
    PAIRING_LOG_WARNING("########### %d %s", __LINE__, __func__);
    if (DevicePolicyService::sharedConnection().isPasscodeSet()) {
        // The item that leads to the reset prompt is taken off before the unlock page follows;
        // that page sets a back item of its own.
        navigationItem()->setBackBarButtonItem(nullptr);
        BRVSetupPageDone(*this, "BRVUnlockConfirmationViewController");
        return;
    }
    BRVSetupPageDone(*this);
}

void BRVPasscodeCreateViewController::back()
{
    BRVPresentResetGandlePrompt(std::static_pointer_cast<ViewController>(shared_from_this()));
}
