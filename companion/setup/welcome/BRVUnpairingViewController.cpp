/*
 * Builds a waiting page of a title, a header line, a spinner and an activity line, and can present
 * itself modally. The constructor creates the labels and the running spinner, viewDidLoad puts
 * them into the page's content view, and each layout pass places them from top to bottom. Every
 * position hangs on the element above it, so the order of the steps in viewDidLayoutSubviews
 * matters.
 */
#include "companion/setup/welcome/BRVUnpairingViewController.h"
#include "companion/setup/flow/BRVSetupStrings.h"

#include "companion/app/BRVNavigationController.h"
#include "companion/app/BRVScreenSize.h"
#include "companion/app/BRVStyle.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <limits>

using namespace vyra;

namespace {

std::shared_ptr<Label> makeLabel(double fontSize, Color color, const char* key)
{
    return BRVMakeLabel(
        { .font = BRVAlternateRegularFont(fontSize), .color = color, .adjustsFontSizeToFitWidth = true },
        BRVLocalizedString(key));
}

}

BRVUnpairingViewController::BRVUnpairingViewController()
    : m_titleString(BRVLocalizedString("UNPAIRING_TITLE"))
{
    // The subviews are made here rather than in viewDidLoad, so headerLabel() and activityLabel()
    // return labels even before the view is loaded.
    m_activityIndicator = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
    m_activityIndicator->startAnimating();
    m_headerLabel = makeLabel(18, Color::whiteColor(), "UNPAIRING_DETAIL");
    m_activityLabel = makeLabel(BRVValueForScreenSize(15, 16, 16), Color::rgb255(142, 142, 147), "UNPAIRING");
}

void BRVUnpairingViewController::loadView()
{
    ViewController::loadView();
    view()->setBackgroundColor(Color::black());
}

void BRVUnpairingViewController::viewDidLoad()
{
    BRVSetupPageViewController::viewDidLoad();
    auto content = contentView();
    content->addSubview(m_headerLabel);
    content->addSubview(m_activityIndicator);
    content->addSubview(m_activityLabel);
}

void BRVUnpairingViewController::viewDidLayoutSubviews()
{
    // The base class lays out first, because the title's frame read below is the anchor for
    // everything else.
    BRVSetupPageViewController::viewDidLayoutSubviews();
    auto& screen = Screen::mainScreen();
    double width = view()->bounds().width();
    double side = BRVValueForScreenSize(16, 43.5, 44);
    auto title = titleLabel();
    // Without a title label the baseline is 0, so the header is measured from the top of the view.
    double titleBaseline = title ? title->frame().y() + title->lastBaseline() : 0;

    // Only the width limits the text: a view 320 wide with a side of 16 leaves 288, and the height
    // is unbounded.
    Size header = m_headerLabel->sizeThatFits({ width - 2 * side, std::numeric_limits<double>::max() });
    m_headerLabel->setFrame(screen.integralRect({ (width - header.width) / 2, 0, header.width, header.height }));
    auto frame = m_headerLabel->frame();
    // The label already has its size here, and only y changes. With a title baseline of 100, a gap
    // of 26 and a first baseline 17 below the label's top, y becomes 109, which puts the text's
    // baseline at 126.
    frame.origin.y = titleBaseline + BRVValueForScreenSize(26, 29, 30) - m_headerLabel->firstBaseline();
    m_headerLabel->setFrame(screen.integralRect(frame));
    double headerBaseline = m_headerLabel->frame().y() + m_headerLabel->lastBaseline();

    Size spinner = m_activityIndicator->sizeThatFits({});
    m_activityIndicator->setFrame(screen.integralRect({ (width - spinner.width) / 2,
        headerBaseline + BRVValueForScreenSize(133.5, 143.5, 137), spinner.width, spinner.height }));

    Size activity = m_activityLabel->sizeThatFits({ width - 2 * side, std::numeric_limits<double>::max() });
    m_activityLabel->setFrame(
        screen.integralRect({ (width - activity.width) / 2, 0, activity.width, activity.height }));
    frame = m_activityLabel->frame();
    // Same two steps as for the header, but the gap runs from the spinner's bottom edge to the
    // first baseline of the text.
    frame.origin.y
        = m_activityIndicator->frame().maxY() + BRVValueForScreenSize(20, 20, 22) - m_activityLabel->firstBaseline();
    m_activityLabel->setFrame(screen.integralRect(frame));
}

void BRVUnpairingViewController::presentWithController(const std::shared_ptr<ViewController>& controller)
{
    if (!controller)
        return;
    // shared_from_this needs this object to be owned by a shared_ptr already, so the page must not
    // live on the stack.
    auto navigation = BRVNavigationController::createWithRootViewController(
        std::static_pointer_cast<BRVUnpairingViewController>(shared_from_this()));
    navigation->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    navigation->view()->setBackgroundColor(Color::clear());
    BRVStyleNavigationBar(*navigation->navigationBar());
    controller->presentViewController(navigation, false);
}
