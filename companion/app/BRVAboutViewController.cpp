/*
 * Presents an about page inside its own navigation controller and closes it from a Done button.
 * The bar is styled after presentation, and the page is limited to portrait.
 */
#include "companion/app/BRVAboutViewController.h"

#include "companion/app/BRVNavigationController.h"
#include "companion/app/BRVStyle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

using namespace vyra;

BRVAboutViewController::BRVAboutViewController()
{
    // The item belongs to this page's navigation item, so the page outlives every tap on it.
    auto done = std::make_shared<BarButtonItem>(BarButtonSystemItem::Done, [this](BarButtonItem&) { donePressed(); });
    navigationItem()->setLeftBarButtonItem(done);
}

void BRVAboutViewController::presentWithController(const std::shared_ptr<ViewController>& presenter)
{
    if (!presenter)
        return;
    // The wrapper supplies the navigation bar that shows the Done item. It also becomes this
    // page's parent, which donePressed() relies on.
    auto navigation = BRVNavigationController::createWithRootViewController(
        std::static_pointer_cast<ViewController>(shared_from_this()));
    navigation->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    presenter->presentViewController(navigation, true);
    // The clear background goes with the over-full-screen style, which leaves the presenter's view
    // in place beneath the page.
    navigation->view()->setBackgroundColor(Color::clear());
    auto bar = navigation->navigationBar();
    bar->setBarStyle(BarStyle::Black);
    bar->setTranslucent(true);
    bar->setBackgroundImage(BRVForegroundPixelImage(), BarMetrics::Default);
    bar->setTintColor(BRVButtonTintColor());
}

void BRVAboutViewController::donePressed()
{
    // Dismissal is asked of the parent, the navigation controller that was presented. Without a
    // parent the tap does nothing.
    if (auto parent = parentViewController())
        parent->dismissViewController(true);
}

unsigned BRVAboutViewController::supportedInterfaceOrientations() const
{
    return InterfaceOrientationMask::kPortrait;
}
