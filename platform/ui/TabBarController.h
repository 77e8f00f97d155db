#pragma once

#include "platform/ui/TabBar.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace vyra {

class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelectViewController(TabBarController&, const std::shared_ptr<ViewController>&)
    {
        return true;
    }
    virtual void tabBarControllerDidSelectViewController(TabBarController&, const std::shared_ptr<ViewController>&) { }
};

// Tabs of controllers with a tab bar; switching tabs runs the appearance callbacks of the two controllers.
class TabBarController : public ViewController {
public:
    static constexpr size_t kNoSelection = static_cast<size_t>(-1);

    TabBarController();
    std::string className() const override { return "TabBarController"; }

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return childViewControllers(); }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<ViewController>& controller);
    size_t selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(size_t index);
    // A tap on a tab: asks the delegate, selects, tells the delegate; a tap on the selected tab pops its
    // navigation controller to the root.
    void userSelectIndex(size_t index);

    std::shared_ptr<TabBar> tabBar();
    std::weak_ptr<TabBarControllerDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    void loadView() override;
    void viewWillLayoutSubviews() override;
    std::vector<std::shared_ptr<ViewController>> childViewControllersForAppearance() const override;
    std::shared_ptr<ViewController> visibleDescendant() override;
    unsigned supportedInterfaceOrientations() const override;

    // Whether the tab bar is shown (hidden while the selected navigation stack's top hides it).
    bool isTabBarVisible() const;

private:
    void select(size_t index);
    void layoutSelected();

    std::shared_ptr<TabBar> m_tabBar;
    size_t m_selectedIndex = kNoSelection;
    std::weak_ptr<TabBarControllerDelegate> m_delegate;
};

using TabBarControllerPtr = std::shared_ptr<TabBarController>;

}
