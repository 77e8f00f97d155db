/*
 * Shows a phone and a watch with explanatory text, in an optional or a mandatory form, and waits
 * for the unlock step to be done. The form comes from the alphanumeric-passcode policy read in the
 * constructor, and setMandatory() can switch it later. The page finishes through the confirm
 * button, in the mandatory form, or through the unlock-pairing event; both share m_completed, so
 * that it finishes once. Layout runs from top to bottom, the parts below the title each placed
 * from the one before, so changed texts need a new layout pass.
 */
#include "companion/setup/pages/passcode/BRVUnlockConfirmationViewController.h"

#include "companion/app/BRVScreenSize.h"
#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVGandleControllerClass.h"
#include "companion/setup/flow/BRVPhoneView.h"
#include "companion/setup/flow/BRVResetGandlePrompt.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "companion/setup/flow/BRVWatchView.h"
#include "companion/setup/pages/optin/BRVOptinPageSupport.h"
#include "companion/setup/pages/wrist/BRVPindleWristSelectionView.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/DevicePolicyService.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/watch/PairingSupportConstants.h"

#include <limits>

using namespace vyra;

BRV_REGISTER_GANDLE_CONTROLLER(BRVUnlockConfirmationViewController, "");

namespace {

// Picks the value for the current screen size: S(16, 43.5, 72) is 43.5 on a medium screen.
double S(double small, double medium, double large)
{
    return BRVValueForScreenSize(small, medium, large);
}

// Places a label at (x, width) with its first baseline, last baseline reference or cap top at `y`.
void placeByFirstBaseline(const std::shared_ptr<Label>& label, double x, double width, double y)
{
    Size size = label->sizeThatFits({ width, std::numeric_limits<double>::max() });
    // The frame is set twice because the baseline is read from the label at its final size: first
    // the size at y = 0, then the move. With a first baseline of 12 and y = 90, the label's top
    // lands at 78.
    label->setFrame({ x, 0, width, size.height });
    label->setFrame({ x, y - label->firstBaseline(), width, size.height });
}

}

BRVUnlockConfirmationViewController::BRVUnlockConfirmationViewController()
{
    // Read once, here: a later policy change reaches the page only through setMandatory().
    m_mandatory = DevicePolicyService::sharedConnection().effectiveBoolValueForSetting(
                      DevicePolicyService::kFeatureRequireAlphanumericPasscode)
        == DevicePolicyService::kBoolYes;
}

BRVUnlockConfirmationViewController::~BRVUnlockConfirmationViewController()
{
    stopObserving();
}

void BRVUnlockConfirmationViewController::stopObserving()
{
    if (m_unlockObservation)
        m_unlockObservation->remove();
    m_unlockObservation.reset();
}

std::optional<std::string> BRVUnlockConfirmationViewController::titleString() const
{
    return BRVLocalizedString("UNLOCK_OPTION_TITLE");
}

std::shared_ptr<BarButtonItem> BRVUnlockConfirmationViewController::_fakeBackButtonItemForTargetWithAction(
    const std::shared_ptr<Object>& target, std::function<void()> action)
{
    // The same item as the wrist selection view's.
    return BRVPindleWristSelectionView::_fakeBackButtonItemForDelegateWithAction(target, std::move(action));
}

void BRVUnlockConfirmationViewController::setMandatory(bool mandatory)
{
    m_mandatory = mandatory;
    // Before the view is loaded there are no labels to update, so keeping the flag is enough;
    // viewDidLoad() calls updateTexts() itself.
    if (!isViewLoaded())
        return;
    updateTexts();
    view()->setNeedsLayout();
}

void BRVUnlockConfirmationViewController::viewDidLoad()
{
    BRVSetupPageViewController::viewDidLoad();
    std::weak_ptr<BRVUnlockConfirmationViewController> weak
        = std::static_pointer_cast<BRVUnlockConfirmationViewController>(shared_from_this());
    // The watch link posts the event; the page's work belongs on the main queue.
    m_unlockObservation = EventCenter::defaultCenter().observe(
        PairingSupportConstants::kUnlockPairingCompleteNotification,
        [weak](const Notification&) {
            if (auto self = weak.lock())
                self->unlockPairingComplete();
        },
        nullptr, TaskQueues::main());

    double f = S(15, 16, 16);
    m_phoneView = std::make_shared<BRVPhoneView>(1);
    // A medium screen has a phone picture of its own; the other sizes share one.
    m_phoneView->setScreenImageName(BRVDeviceAssetName(
        BRVCurrentScreenSize() == BRVScreenSizeMedium ? "Screen-Unlock-Phone-667h" : "Screen-Unlock-Phone"));
    m_watchView = std::make_shared<BRVWatchView>(BRVWatchViewStyleUnlock);
    m_subtitleLabel = std::make_shared<Label>(Rect {});
    m_subtitleLabel->setTextColor(Color::whiteColor());
    m_subtitleLabel->setFont(BRVAlternateMediumFont(f));
    m_detailLabel = std::make_shared<Label>(Rect {});
    m_detailLabel->setTextColor(Color::rgb255(142, 142, 147));
    m_detailLabel->setFont(BRVAlternateRegularFont(f));
    m_detailLabel->setNumberOfLines(0);
    m_subDetailLabel = std::make_shared<Label>(Rect {});
    m_subDetailLabel->setTextColor(m_detailLabel->textColor());
    m_subDetailLabel->setFont(m_detailLabel->font());
    m_subDetailLabel->setNumberOfLines(0);
    for (auto& label : { m_subtitleLabel, m_detailLabel, m_subDetailLabel })
        label->setTextAlignment(TextAlignment::Center);
    m_confirmButton = Button::buttonWithType(ButtonType::Custom);
    // The page owns the button, so the action holds the page weakly; a strong capture would form a
    // cycle.
    m_confirmButton->addAction(
        [weak](Control&) {
            if (auto self = weak.lock())
                self->confirmed();
        },
        ControlEvents::kTouchUpInside);
    for (auto& subview : std::initializer_list<std::shared_ptr<View>> {
             m_phoneView, m_watchView, m_subtitleLabel, m_detailLabel, m_subDetailLabel, m_confirmButton })
        view()->addSubview(subview);
    // Must come after the labels, the watch view and the button are made, since updateTexts() uses
    // them without a null check.
    updateTexts();
    view()->setNeedsLayout();
    navigationItem()->setLeftBarButtonItem(_fakeBackButtonItemForTargetWithAction(shared_from_this(),
                                               [weak] {
                                                   if (auto self = weak.lock())
                                                       self->back();
                                               }),
        true);
}

void BRVUnlockConfirmationViewController::updateTexts()
{
    m_watchView->setScreenImageName(BRVDeviceAssetName(m_mandatory ? "Screen-UnlockMandatory" : "Screen-Unlock"));
    m_subtitleLabel->setText(BRVLocalizedString("WHAT_IS_THIS"));
    m_detailLabel->setText(BRVLocalizedString(m_mandatory ? "UNLOCK_MANDATORY_TEXT" : "UNLOCK_OPTION_TEXT"));
    // In the mandatory form this label stays in the view with an empty text, and the confirm
    // button takes the space below the detail text.
    m_subDetailLabel->setText(m_mandatory ? std::string() : BRVLocalizedString("UNLOCK_OPTION_SUBTEXT"));
    m_confirmButton->setHidden(!m_mandatory);
    // The pill image is made at the first call and kept afterwards, even while the button is
    // hidden. In a medium view 375 points wide, its minimum width is 375 - 87 = 288.
    if (!m_confirmButton->backgroundImageForState(0)) {
        double m = S(16, 43.5, 72);
        auto title = BRVLocalizedString("UNLOCK_MANDATORY_BUTTON_TEXT");
        m_confirmButton->setBackgroundImage(
            BRVPillImageWithMinimumSize(title, false, view()->bounds().width() - 2 * m, 0));
        m_confirmButton->setAccessibilityLabel(title);
    }
}

void BRVUnlockConfirmationViewController::viewDidLayoutSubviews()
{
    BRVSetupPageViewController::viewDidLayoutSubviews();
    // Until viewDidLoad() has made the subviews there is nothing to place.
    if (!m_phoneView)
        return;
    double width = view()->bounds().width();
    double t = S(20, 35, 44);
    double textWidth = width - 2 * t;
    if (auto title = titleLabel()) {
        placeByFirstBaseline(title, t, textWidth, S(90, 95, 114));
        title->setFrame(Screen::mainScreen().integralRect(title->frame()));
    }
    Size phone = m_phoneView->sizeThatFits({});
    m_phoneView->setFrame({ S(39, 47.5, 57), S(126, 158, 183), phone.width, phone.height });
    Size watch = m_watchView->sizeThatFits({});
    // The watch touches the phone's right edge and shares its bottom line, so the phone's frame
    // must be set first. A phone of 100 by 200 at (39, 126) puts a watch 60 points tall at (139,
    // 266).
    m_watchView->setFrame(
        { m_phoneView->frame().maxX(), m_phoneView->frame().maxY() - watch.height, watch.width, watch.height });
    Size subtitle = m_subtitleLabel->sizeThatFits({ textWidth, std::numeric_limits<double>::max() });
    // Sized at y = 0 first, as in placeByFirstBaseline(), but then aligned by the top of its
    // capitals, which lands 14, 30 or 32 points below the phone.
    m_subtitleLabel->setFrame({ t, 0, textWidth, subtitle.height });
    double capY = m_phoneView->frame().maxY() + S(14, 30, 32);
    m_subtitleLabel->setFrame({ t, capY - m_subtitleLabel->firstLineCapTop(), textWidth, subtitle.height });
    double subtitleLast = m_subtitleLabel->frame().y() + m_subtitleLabel->lastBaseline();
    placeByFirstBaseline(m_detailLabel, t, textWidth, subtitleLast + S(26, 27, 27));
    // The sub-detail text and the button both hang from this baseline, so a longer detail text
    // pushes both down. On a small screen a baseline of 400 puts the sub-detail's first baseline
    // at 426 and the button's top at 423. They do not collide because the optional form hides the
    // button and the mandatory one empties the sub-detail.
    double detailLast = m_detailLabel->frame().y() + m_detailLabel->lastBaseline();
    placeByFirstBaseline(m_subDetailLabel, t, textWidth, detailLast + S(26, 27, 27));
    // The same margins as in updateTexts(), where the pill image gets its minimum width; change
    // both together.
    double m = S(16, 43.5, 72);
    Size button = m_confirmButton->sizeThatFits({});
    m_confirmButton->setFrame({ m, detailLast + S(23, 25.5, 26), width - 2 * m, button.height });
}

void BRVUnlockConfirmationViewController::confirmed()
{
    // Without the policy the user turns unlocking on on the watch; the button is there only when it is required.
    if (!m_mandatory || m_completed)
        return;
    // Set before the page is finished, so an event already waiting on the main queue finds it set
    // and does nothing.
    m_completed = true;
    stopObserving();
    PAIRING_LOG_WARNING("########### Unlock Screen Done: Confirmed!");
    BRVSetupPageDone(*this);
}

void BRVUnlockConfirmationViewController::unlockPairingComplete()
{
    // The confirm button may have finished the page first. A repeated event also stops here, since
    // this path leaves the observation in place.
    if (m_completed)
        return;
    m_completed = true;
    PAIRING_LOG_WARNING("########### Unlock Screen Done: Notification!");
    BRVSetupPageDone(*this);
}

void BRVUnlockConfirmationViewController::back()
{
    BRVPresentResetGandlePrompt(std::static_pointer_cast<ViewController>(shared_from_this()));
}
