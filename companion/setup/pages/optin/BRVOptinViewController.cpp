/*
 * Builds and lays out a setup page with a watch picture, an explanation and one or two choices.
 * viewDidLoad asks the derived page for its texts and creates the buttons, so the information-only
 * flag and the texts must be settled before then. Each layout pass places the views mostly from
 * top to bottom, one position derived from the last, and enlarges the scroll area when the content
 * runs past the bottom. Button taps go to virtual handlers, and a derived page can route a choice
 * through the confirmation alert, whose OK calls applyConfirmedOptin.
 */
#include "companion/setup/pages/optin/BRVOptinViewController.h"

#include "companion/app/BRVScreenSize.h"
#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "companion/setup/flow/BRVWatchView.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vyra;

namespace {

// Puts the prefix in place of "%@" and looks the key up: "%@_ENABLE_ALERT_OK" with "LOCATION"
// gives "LOCATION_ENABLE_ALERT_OK". The format must contain "%@", since replace throws when find
// returns npos.
std::string optinText(const std::string& format, const std::string& prefix)
{
    auto key = format;
    key.replace(key.find("%@"), 2, prefix);
    return ResourceBundle::mainBundle()->localizedStringForKey(key, "", "OptinDescriptions");
}

// Sizes the view to fit and rounds x down to a whole point: a view 101 wide in a width of 320 goes
// to x 109, not 109.5.
void centre(const std::shared_ptr<View>& view, double width, double y)
{
    Size size = view->sizeThatFits({});
    view->setFrame({ std::floor((width - size.width) / 2), y, size.width, size.height });
}

// Places a label of width `width` at x so that `lineY` (its first baseline, or first-line cap top) lands at `y`.
void placeLabel(const std::shared_ptr<Label>& label, double x, double width, double y, bool byCapTop)
{
    Size size = label->sizeThatFits({ width, std::numeric_limits<double>::max() });
    // Framed at y 0 first so that the text metrics are taken at the final size, then shifted by
    // the offset. For y 300 and a cap top of 4 the frame starts at 296.
    label->setFrame({ x, 0, width, size.height });
    double offset = byCapTop ? label->firstLineCapTop() : label->firstBaseline();
    label->setFrame({ x, y - offset, width, size.height });
}

}

BRVOptinViewController::BRVOptinViewController() = default;

// Used for both the pill width at load and the text width at layout, so an override changes both.
// With 16 a side, 320 points leave 288.
double BRVOptinViewController::sidePadding() const
{
    return BRVValueForScreenSize(16, 43.5, 53.5);
}

std::shared_ptr<Button> BRVOptinViewController::makeLinkButton(const std::string& title, double textSize)
{
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setTitle(title);
    button->setTitleColor(BRVButtonTintColor());
    button->titleLabel()->setFont(BRVAlternateRegularFont(textSize));
    return button;
}

void BRVOptinViewController::viewDidLoad()
{
    BRVSetupPageViewController::viewDidLoad();
    m_scroller = std::make_shared<ScrollView>(Rect {});
    auto content = contentView();
    double textSize = BRVValueForScreenSize(15, 16, 16);

    m_detailTitleLabel = std::make_shared<Label>(Rect {});
    m_detailTitleLabel->setBackgroundColor(Color::clear());
    m_detailTitleLabel->setTextColor(Color::whiteColor());
    m_detailTitleLabel->setFont(BRVAlternateMediumFont(textSize));
    m_detailTitleLabel->setTextAlignment(TextAlignment::Center);
    m_detailTitleLabel->setNumberOfLines(0);
    m_detailTitleLabel->setText(detailTitleString());
    content->addSubview(m_detailTitleLabel);

    m_detailLabel = std::make_shared<Label>(Rect {});
    m_detailLabel->setBackgroundColor(Color::clear());
    m_detailLabel->setTextColor(Color::rgb255(142, 142, 147));
    m_detailLabel->setFont(BRVAlternateRegularFont(textSize));
    m_detailLabel->setTextAlignment(TextAlignment::Center);
    m_detailLabel->setNumberOfLines(0);
    m_detailLabel->setText(detailString());
    content->addSubview(m_detailLabel);

    // The watch picture: the page's screen image over the blank watch.
    m_watchView = std::make_shared<BRVWatchView>(BRVWatchViewStyleBlank);
    if (auto screenImage = imageResource())
        m_watchView->setScreenImageName(*screenImage);
    content->addSubview(m_watchView);

    double available = content->bounds().width() - 2 * sidePadding();
    // The page owns the buttons and the buttons hold these actions, so a strong pointer would form
    // a cycle and keep the page alive. shared_from_this also means the page must already be owned
    // by a shared_ptr.
    std::weak_ptr<BRVOptinViewController> weak = std::static_pointer_cast<BRVOptinViewController>(shared_from_this());
    auto choiceAction = [weak](Control& sender) {
        auto self = weak.lock();
        if (!self)
            return;
        auto button = sender.sharedAs<Button>();
        self->selecedOptinChoice(button);
    };

    // The caption is part of the pill image, made once for the width known at load, so the
    // accessibility label has to carry the text.
    m_suggestedChoiceButton = Button::buttonWithType(ButtonType::Custom);
    m_suggestedChoiceButton->setBackgroundImage(
        BRVPillImageWithMinimumSize(suggestedButtonString(), false, available, 0));
    m_suggestedChoiceButton->setAccessibilityLabel(suggestedButtonString());
    m_suggestedChoiceButton->addAction(choiceAction, ControlEvents::kTouchUpInside);

    // The legacy style uses a plain titled button. Otherwise the alternate is a second pill, and
    // information-only mode makes none, leaving the pointer null for the layout to check.
    if (legacyButtonStyles()) {
        m_alternateChoiceButton = Button::buttonWithType(ButtonType::System);
        m_alternateChoiceButton->setTitle(alternateButtonString());
        m_alternateChoiceButton->setTitleColor(BRVButtonTintColor());
        m_alternateChoiceButton->titleLabel()->setFont(BRVAlternateRegularFont(textSize));
        m_alternateChoiceButton->setTintColor(Color::whiteColor());
    } else if (!m_fyiMode) {
        m_alternateChoiceButton = Button::buttonWithType(ButtonType::Custom);
        m_alternateChoiceButton->setBackgroundImage(
            BRVPillImageWithMinimumSize(alternateButtonString(), false, available, 0));
        m_alternateChoiceButton->setAccessibilityLabel(alternateButtonString());
    }
    if (m_alternateChoiceButton) {
        m_alternateChoiceButton->addAction(choiceAction, ControlEvents::kTouchUpInside);
        content->addSubview(m_alternateChoiceButton);
    }
    content->addSubview(m_suggestedChoiceButton);

    // Information-only mode drops the About link but keeps More Options.
    if (auto about = aboutButtonString(); about && !m_fyiMode) {
        m_aboutButton = makeLinkButton(*about, textSize);
        m_aboutButton->addAction(
            [weak](Control& sender) {
                if (auto self = weak.lock())
                    self->selectedAboutDetail(sender.sharedAs<Button>());
            },
            ControlEvents::kTouchUpInside);
        content->addSubview(m_aboutButton);
    }
    if (auto more = moreOptionsButtonString()) {
        m_moreOptionsButton = makeLinkButton(*more, textSize);
        m_moreOptionsButton->addAction(
            [weak](Control& sender) {
                if (auto self = weak.lock())
                    self->selectedMoreOptions(sender.sharedAs<Button>());
            },
            ControlEvents::kTouchUpInside);
        content->addSubview(m_moreOptionsButton);
    }

    view()->addSubview(m_scroller);
    m_scroller->addSubview(content);
}

// The base pass goes first because updateLayout reads the title label's frame.
void BRVOptinViewController::viewDidLayoutSubviews()
{
    BRVSetupPageViewController::viewDidLayoutSubviews();
    updateLayout();
}

void BRVOptinViewController::updateLayout()
{
    // The scroller exists only once viewDidLoad has run; an earlier call has nothing to place.
    if (!m_scroller)
        return;
    auto bounds = view()->bounds();
    double width = bounds.width(), height = bounds.height();
    double side = sidePadding();
    double textWidth = width - 2 * side;
    m_scroller->setFrame({ 0, BRVValueForScreenSizeAndZoom(64, 64, 64, 54), width, height - 64 });
    m_scroller->setAlwaysBounceVertical(false);

    auto title = titleLabel();
    double titleLastBaseline = title ? title->frame().y() + title->lastBaseline() : 0;
    centre(m_watchView, width, titleLastBaseline + BRVValueForScreenSize(5, 20, 20));
    double contentHeight = height;

    if (m_fyiMode) {
        placeLabel(
            m_detailTitleLabel, side, textWidth, m_watchView->frame().maxY() + BRVValueForScreenSize(25, 40, 27), true);
        placeLabel(m_detailLabel, side, textWidth,
            m_detailTitleLabel->frame().y() + m_detailTitleLabel->firstBaseline() + BRVValueForScreenSize(26, 27, 27),
            false);
        centre(m_suggestedChoiceButton, width, m_detailLabel->frame().maxY() + BRVValueForScreenSize(25, 40, 27));
        if (m_moreOptionsButton)
            centre(
                m_moreOptionsButton, width, m_suggestedChoiceButton->frame().maxY() + BRVValueForScreenSize(10, 7, 15));
        double bottom = m_suggestedChoiceButton->frame().maxY();
        // The content view sits 128 points above the scroller's origin, so the scroll height is
        // 128 less than the content height. With height 568 and a bottom of 600, the content
        // becomes 605 tall and the scroll size 477.
        if (bottom >= height - 5) {
            contentHeight = bottom + 5;
            m_scroller->setContentSize({ width, contentHeight - 128 });
        }
    } else {
        centre(m_suggestedChoiceButton, width, m_watchView->frame().maxY() + BRVValueForScreenSize(5, 20, 20));
        if (m_alternateChoiceButton) {
            double altHeight = m_alternateChoiceButton->sizeThatFits({}).height;
            // A legacy alternate is pinned to the bottom of the page: height 568, margin 20 and a
            // 30-point button give y 518. A pill goes 8 points below the suggested one instead.
            double y = legacyButtonStyles() ? height - BRVValueForScreenSizeAndZoom(20, 35, 33, 19) - altHeight
                                            : m_suggestedChoiceButton->frame().maxY() + 8;
            centre(m_alternateChoiceButton, width, y);
        }
        if (m_moreOptionsButton)
            centre(
                m_moreOptionsButton, width, m_suggestedChoiceButton->frame().maxY() + BRVValueForScreenSize(10, 7, 15));
        // The explanation starts below the pills. Taking the first size values, a suggested button
        // ending at 300 and a 44-point alternate pill at 308 to 352 give a cap top of 377. A
        // legacy alternate sits at the bottom, so the suggested button is the reference and the
        // result is 365.
        double capTop = legacyButtonStyles() || !m_alternateChoiceButton
            ? m_suggestedChoiceButton->frame().maxY() + BRVValueForScreenSizeAndZoom(65, 97.5, 86, 60)
            : m_alternateChoiceButton->frame().maxY() + BRVValueForScreenSize(25, 40, 27);
        placeLabel(m_detailTitleLabel, side, textWidth, capTop, true);
        placeLabel(m_detailLabel, side, textWidth,
            m_detailTitleLabel->frame().y() + m_detailTitleLabel->firstBaseline() + BRVValueForScreenSize(26, 27, 27),
            false);
        double aboutBottom = m_detailLabel->frame().height();
        if (m_aboutButton) {
            centre(m_aboutButton, width, m_detailLabel->frame().maxY() + 1);
            aboutBottom = m_aboutButton->frame().maxY();
        }
        double lastButtonBottom = (m_moreOptionsButton ? m_moreOptionsButton : m_suggestedChoiceButton)->frame().maxY();
        // Here the 5-point margin goes only into the scroll size: a bottom of 600 gives a
        // 600-point content view and a scroll size of 477.
        if (aboutBottom >= height - 5 || lastButtonBottom >= height - 5) {
            contentHeight = std::max(aboutBottom, lastButtonBottom);
            m_scroller->setContentSize({ width, contentHeight + 5 - 128 });
        }
    }
    contentView()->setFrame({ 0, -128, width, contentHeight });
}

// Cancel has no handler, so it applies nothing and the user can choose again. OK passes on the
// choice, captured by value, unless the page is gone by then.
void BRVOptinViewController::showOptinConfirmationAlert(const std::string& prefix, bool choice)
{
    auto alert = AlertController::create(
        optinText("%@_ENABLE_ALERT_TITLE", prefix), optinText("%@_ENABLE_ALERT_BODY", prefix));
    alert->addAction(AlertAction::create(optinText("%@_ENABLE_ALERT_CANCEL", prefix), AlertActionStyle::Cancel));
    std::weak_ptr<BRVOptinViewController> weak = std::static_pointer_cast<BRVOptinViewController>(shared_from_this());
    alert->addAction(AlertAction::create(
        optinText("%@_ENABLE_ALERT_OK", prefix), AlertActionStyle::Default, [weak, choice](AlertAction&) {
            if (auto self = weak.lock())
                self->applyConfirmedOptin(choice);
        }));
    presentViewController(alert, true);
}
