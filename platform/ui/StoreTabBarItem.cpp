/*
 * Supplies the controller behind a store tab: the app's custom root if there is one, otherwise a
 * placeholder page in a navigation controller, built on first request and kept.
 */
#include "platform/ui/StoreTabBarItem.h"

#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace vyra {

namespace {

// A store page as the catalogue service shows it: its tab's title over an empty page (the pages' content
// comes from the service, which this phone does not reach).
class StorePageViewController : public ViewController {
public:
    explicit StorePageViewController(std::string identifier)
        : m_identifier(std::move(identifier))
    {
    }
    std::string className() const override { return "StorePageViewController"; }

    void viewDidLoad() override
    {
        view()->setBackgroundColor(Color::whiteColor());
        auto label = std::make_shared<Label>(Rect { 0, 200, view()->bounds().width(), 30 });
        // The title is read once, when the view loads; a page without one shows its identifier.
        label->setText(title().empty() ? m_identifier : title());
        label->setTextAlignment(TextAlignment::Center);
        view()->addSubview(label);
    }

private:
    std::string m_identifier;
};

}

StoreTabBarItem::StoreTabBarItem(std::string identifier)
    : m_identifier(std::move(identifier))
{
}

std::shared_ptr<ViewController> StoreTabBarItem::rootViewController()
{
    if (m_customRoot)
        return m_customRoot;
    // The same page is returned each time, which the shell relies on when it finds a tab by
    // comparing controller pointers.
    if (!m_storePage) {
        auto page = std::make_shared<StorePageViewController>(m_identifier);
        if (m_tabBarItem)
            page->setTitle(m_tabBarItem->title());
        auto navigation = NavigationController::createWithRootViewController(page);
        // The navigation controller is what goes into the tab bar, so it gets the tab item, not
        // the page.
        if (m_tabBarItem)
            navigation->setTabBarItem(m_tabBarItem);
        m_storePage = navigation;
    }
    return m_storePage;
}

}
