/*
 * Asks for the crown's side, by a tap on the watch picture or on one of two buttons, and records
 * the answer. Both inputs meet in _selectedCrownOnRight, which finds the paired device, sends the
 * side over the setup channel, writes the preference to that device's store and then reports the
 * page as done. The views are made in the constructor, so viewDidLoad only wires and attaches
 * them. In the layout the picture is placed from the bottom edge, and the text and buttons beneath
 * follow its frame.
 */
#include "companion/setup/pages/wrist/BRVCrownOrientationChoiceViewController.h"

#include "companion/app/BRVScreenSize.h"
#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVGandleControllerClass.h"
#include "companion/setup/flow/BRVSetupPagesHost.h"
#include "companion/setup/flow/BRVWatchView.h"
#include "companion/setup/pages/wrist/BRVGandlePostPairLayout.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/PairingLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/watch/SetupChannelController.h"

#include <cmath>
#include <limits>

using namespace vyra;

// The wrist selection page asks for this page by its class name in a string, so renaming the class
// means changing that string too.
BRV_REGISTER_GANDLE_CONTROLLER(BRVCrownOrientationChoiceViewController, "");

namespace {

std::string localized(const std::string& key)
{
    return ResourceBundle::mainBundle()->localizedStringForKey(key, "", "Localizable");
}

std::shared_ptr<Label> makeLabel(double fontSize, const std::string& key)
{
    return BRVMakeLabel({ .font = BRVAlternateMediumFont(fontSize) }, localized(key));
}

double fittedHeight(const std::shared_ptr<Label>& label, double width)
{
    // The height is left open, so the width alone limits the text and the result is the height it
    // needs at that width.
    return label->sizeThatFits({ width, std::numeric_limits<double>::max() }).height;
}

}

BRVCrownOrientationChoiceViewController::BRVCrownOrientationChoiceViewController()
{
    double titleFontSize = BRVGandlePostPairLayout::titleFontSize();
    double buttonWidth = BRVGandlePostPairLayout::buttonWidth();
    double detailFontSize = BRVGandlePostPairLayout::detailFontSize();

    m_crownChoiceView = std::make_shared<BRVWatchView>(BRVWatchViewStyleSideBySide);
    m_crownTitleLabel = makeLabel(titleFontSize, "CROWN_CHOICE");
    m_crownTitleDetailLabel = makeLabel(detailFontSize, "CROWN_CHOICE_TITLE_DETAIL");
    m_crownDetailLabel = makeLabel(detailFontSize, "CROWN_CHOICE_DETAIL");
    // Loops over the addresses of the two members, so that assigning through slot fills the
    // members themselves and comparing the address picks the title. The title goes into the
    // button's image, so it is also set as the accessibility label.
    for (auto* slot : { &m_leftCrownButton, &m_rightCrownButton }) {
        auto title = localized(slot == &m_leftCrownButton ? "LEFT_CROWN" : "RIGHT_CROWN");
        *slot = Button::buttonWithType(ButtonType::Custom);
        (*slot)->setImage(BRVPillImageWithMinimumSize(title, false, buttonWidth, 0));
        (*slot)->setAccessibilityLabel(title);
    }
}

void BRVCrownOrientationChoiceViewController::viewDidLoad()
{
    // The picture and the buttons are members and hold the handlers, so a strong pointer captured
    // in them would keep this controller alive in a cycle.
    std::weak_ptr<BRVCrownOrientationChoiceViewController> weak
        = std::static_pointer_cast<BRVCrownOrientationChoiceViewController>(shared_from_this());
    m_crownTapRecognizer = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& recognizer) {
        if (auto self = weak.lock())
            self->tappedCrownImage(recognizer);
    });
    m_crownChoiceView->addGestureRecognizer(m_crownTapRecognizer);
    m_crownChoiceView->setUserInteractionEnabled(true);
    for (auto& button : { m_leftCrownButton, m_rightCrownButton }) {
        button->addAction(
            [weak](Control& sender) {
                if (auto self = weak.lock())
                    self->madeCrownSelection(sender.sharedAs<Button>());
            },
            ControlEvents::kTouchUpInside);
    }
    auto root = view();
    root->setBackgroundColor(Color::black());
    root->addSubview(m_crownChoiceView);
    root->addSubview(m_crownTitleLabel);
    root->addSubview(m_crownTitleDetailLabel);
    root->addSubview(m_crownDetailLabel);
    root->addSubview(m_leftCrownButton);
    root->addSubview(m_rightCrownButton);
}

void BRVCrownOrientationChoiceViewController::viewWillLayoutSubviews()
{
    auto bounds = view()->bounds();
    double width = bounds.width(), height = bounds.height();
    double e = BRVGandlePostPairLayout::detailEdgePadding();
    double f = BRVGandlePostPairLayout::buttonEdgePadding();
    double g = BRVGandlePostPairLayout::verticalTitleInset();
    double h = BRVGandlePostPairLayout::interButtonHorizontalGap();
    double l = BRVGandlePostPairLayout::leftRightButtonInsetFromBottomDetailLabel();
    double m = BRVValueForScreenSize(171, 225, 220);
    double o = BRVValueForScreenSize(47, 75.5, 70);
    // The padding is taken off both sides: a width of 320 with a padding of 15 leaves 290 for the
    // text.
    double textWidth = width - 2 * e;

    // The order of these steps matters: the title detail reads the title's frame, the lower text
    // reads the picture's, and the buttons read the lower text's and each other's.
    m_crownTitleLabel->setFrame({ e, g, textWidth, fittedHeight(m_crownTitleLabel, textWidth) });
    m_crownTitleDetailLabel->setFrame(
        { e, m_crownTitleLabel->frame().maxY() + 5, textWidth, fittedHeight(m_crownTitleDetailLabel, textWidth) });
    Size picture = m_crownChoiceView->sizeThatFits({});
    // The picture's bottom edge lies m above the bottom of the view whatever its height. Flooring
    // keeps x on a whole point: a width of 375 and a picture of 200 give 87.5, hence 87.
    m_crownChoiceView->setFrame(
        { std::floor((width - picture.width) * 0.5), height - picture.height - m, picture.width, picture.height });
    m_crownDetailLabel->setFrame(
        { e, m_crownChoiceView->frame().maxY() + o, textWidth, fittedHeight(m_crownDetailLabel, textWidth) });
    Size button = m_leftCrownButton->sizeThatFits({});
    double buttonsY = m_crownDetailLabel->frame().maxY() + l;
    m_leftCrownButton->setFrame({ f, buttonsY, button.width, button.height });
    // Takes the size measured for the left button, so the two always match and share one line.
    m_rightCrownButton->setFrame({ m_leftCrownButton->frame().maxX() + h, buttonsY, button.width, button.height });
}

bool BRVCrownOrientationChoiceViewController::tapChoosesRightCrown(double x, double width)
{
    // For a width of 125 the middle is 62: a tap at 62 chooses the left crown, one at 62.5 the
    // right.
    return x > std::floor(width * 0.5);
}

void BRVCrownOrientationChoiceViewController::tappedCrownImage(GestureRecognizer& recognizer)
{
    // The location is asked for in the picture's own coordinates, so that x can be compared with
    // the width of its bounds.
    auto location = recognizer.locationInView(m_crownChoiceView.get());
    _selectedCrownOnRight(tapChoosesRightCrown(location.x, m_crownChoiceView->bounds().width()));
}

void BRVCrownOrientationChoiceViewController::madeCrownSelection(const std::shared_ptr<Button>& sender)
{
    // Compares pointers, so a sender other than the right button, null included, counts as the
    // left crown.
    _selectedCrownOnRight(sender == m_rightCrownButton);
}

void BRVCrownOrientationChoiceViewController::_selectedCrownOnRight(bool right)
{
    PAIRING_LOG_WARNING("########### Selected Crown on %s", right ? "Right" : "Left");
    auto host = BRVSetupPagesHost();
    auto device = host->pairedPindle();
    std::string pairingID = device ? device->pairingID() : std::string();
    std::string store
        = device ? device->valueForProperty(PairedWatchDevice::kLocalPairingDataStorePath).toString() : std::string();
    // The accessor needs both the pairing ID and the store path. If either is missing, nothing is
    // sent or stored and the delegate isn't told, so the page stays up and a further tap tries
    // again.
    if (!device || pairingID.empty() || store.empty()) {
        PAIRING_LOG_ERROR(
            "########### Crown Choice: Unexpected error; device: (%s); pairingID: (%s); pairingDataStore: (%s)",
            device ? "present" : "(null)", pairingID.empty() ? "(null)" : pairingID.c_str(),
            store.empty() ? "(null)" : store.c_str());
        return;
    }
    // Without a channel only the message to the watch is skipped; the preference is still written
    // below.
    if (auto channel = host->bridgeController())
        channel->sendCrownOnRight(right);
    // Opened for this watch's pairing ID and store path, so the value goes to the settings of the
    // watch being set up. It is written and synchronized before the delegate hears that the page
    // is done.
    auto accessor = WatchPrefsDomainAccessor::create(kWatchSystemDomain, pairingID, store);
    (void)accessor->setBoolForKey(!right, kInvertUIKey);
    (void)accessor->synchronize();
    // Names no next page, which leaves that choice to the delegate.
    if (auto delegate = this->delegate())
        delegate->gandleControllerDone(
            std::static_pointer_cast<BRVCrownOrientationChoiceViewController>(shared_from_this()));
}
