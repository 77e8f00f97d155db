/*
 * Shows one child controller at a time above a tab bar and keeps children, tab items and selected
 * index in step. Taps arrive from the bar at userSelectIndex, which consults the delegate; code
 * goes through the setters, which do not. Both end in select, which swaps the views and wraps the
 * swap in begin and end appearance calls when this controller is visible. Before the view is
 * loaded only the index and the bar change, and loadView later puts the selected child's view in
 * place.
 */
#include "platform/ui/TabBarController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace vyra {

TabBarController::TabBarController() = default;

std::shared_ptr<TabBar> TabBarController::tabBar()
{
    // Made on first use because shared_from_this does not work inside the constructor. The bar's
    // handler holds the controller weakly, since the controller owns the bar.
    if (!m_tabBar) {
        m_tabBar = std::make_shared<TabBar>();
        std::weak_ptr<TabBarController> weak = std::static_pointer_cast<TabBarController>(shared_from_this());
        m_tabBar->setSelectionHandler([weak](size_t index) {
            if (auto self = weak.lock())
                self->userSelectIndex(index);
        });
    }
    return m_tabBar;
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool)
{
    auto self = std::static_pointer_cast<TabBarController>(shared_from_this());
    // Read before the children change, because the index refers to the old list.
    auto old = selectedViewController();
    bool visible = isVisible();
    // Iterates over a copy, as removing a child alters the list being walked.
    for (auto& c : std::vector<std::shared_ptr<ViewController>>(childViewControllers())) {
        if (std::find(controllers.begin(), controllers.end(), c) != controllers.end())
            continue;
        // Only the selected child is on screen, so only it is told that it disappears.
        if (c == old && visible)
            c->beginAppearanceTransition(false, false);
        if (auto v = c->viewIfLoaded(); v && v->superview() == viewIfLoaded())
            v->removeFromSuperview();
        if (c == old && visible)
            c->endAppearanceTransition();
        c->willMoveToParentViewController(nullptr);
        c->removeFromParentViewController();
    }
    for (auto& c : controllers) {
        if (c->parentViewController() != self) {
            addChildViewController(c);
            c->didMoveToParentViewController(self);
        }
    }
    // Puts the children in the given order, kept and new ones alike, so that child i, item i and
    // tab i belong together.
    mutableChildren() = controllers;
    std::vector<TabBarItemPtr> items;
    for (auto& c : controllers)
        items.push_back(c->tabBarItem());
    tabBar()->setItems(items);
    // The old selection follows its controller: with B selected in A, B, C, the new list D, B
    // selects index 1. If it is gone, the first tab is selected.
    size_t index = 0;
    if (old) {
        auto it = std::find(controllers.begin(), controllers.end(), old);
        if (it != controllers.end())
            index = static_cast<size_t>(it - controllers.begin());
    }
    // Without this reset select would return early when the new index equals the old one, and the
    // new child's view would not be shown. With an empty list the selection stays at none.
    m_selectedIndex = kNoSelection;
    if (!controllers.empty())
        select(index);
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const
{
    auto& children = childViewControllers();
    // kNoSelection is the largest size_t, so this one range test also covers having no selection.
    return m_selectedIndex < children.size() ? children[m_selectedIndex] : nullptr;
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& controller)
{
    auto& children = childViewControllers();
    auto it = std::find(children.begin(), children.end(), controller);
    if (it != children.end())
        select(static_cast<size_t>(it - children.begin()));
}

void TabBarController::setSelectedIndex(size_t index)
{
    // An index out of range is ignored and leaves the selection as it was.
    if (index < childViewControllers().size())
        select(index);
}

void TabBarController::userSelectIndex(size_t index)
{
    auto& children = childViewControllers();
    if (index >= children.size())
        return;
    // Keeps this controller alive to the end even if a delegate or appearance callback releases
    // its last owner.
    auto keep = shared_from_this();
    auto controller = children[index];
    auto delegate = m_delegate.lock();
    // Asked for a tap on the selected tab too, so a refusal also stops the pop to the root.
    if (delegate && !delegate->tabBarControllerShouldSelectViewController(*this, controller))
        return;
    if (index == m_selectedIndex) {
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(controller))
            nav->popToRootViewControllerAnimated(true);
    } else {
        select(index);
    }
    if (delegate)
        delegate->tabBarControllerDidSelectViewController(*this, controller);
}

void TabBarController::select(size_t index)
{
    auto& children = childViewControllers();
    if (index >= children.size() || index == m_selectedIndex)
        return;
    auto old = selectedViewController();
    auto next = children[index];
    bool visible = isVisible();
    // Loaded first so that the view exists when the appearance callbacks run.
    if (visible)
        next->loadViewIfNeeded();
    if (visible && old)
        old->beginAppearanceTransition(false, false);
    if (visible)
        next->beginAppearanceTransition(true, false);
    // Must change before layoutSelected, which finds the view to insert through the selected
    // index.
    m_selectedIndex = index;
    tabBar()->setSelectedItem(next->tabBarItem());
    if (auto container = viewIfLoaded()) {
        if (old) {
            if (auto v = old->viewIfLoaded(); v && v->superview() == container)
                v->removeFromSuperview();
        }
        layoutSelected();
        // Lays out now, so the new view has its frame before the appearance transition ends.
        container->layoutIfNeeded();
    }
    if (visible && old)
        old->endAppearanceTransition();
    if (visible)
        next->endAppearanceTransition();
}

void TabBarController::layoutSelected()
{
    auto container = viewIfLoaded();
    auto selected = selectedViewController();
    if (!container || !selected)
        return;
    // Loads the child's view if needed. It goes below the bar, which must already be in the
    // container.
    auto v = selected->view();
    if (v->superview() != container)
        container->insertSubviewBelowSubview(v, tabBar());
    container->setNeedsLayout();
    v->setNeedsLayout();
}

void TabBarController::loadView()
{
    auto container = std::make_shared<View>(Screen::mainScreen().bounds());
    container->setAutoresizingMask(AutoresizingMask::kFlexibleWidth | AutoresizingMask::kFlexibleHeight);
    // Comes before layoutSelected, which does nothing until a view is loaded.
    setView(container);
    container->addSubview(tabBar());
    layoutSelected();
}

bool TabBarController::isTabBarVisible() const
{
    auto selected = selectedViewController();
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(selected)) {
        auto& stack = nav->viewControllers();
        // Starts at 1, so the root's own flag is ignored. A flag anywhere above it counts: with
        // root, A and B stacked and only A hiding the bar, it stays hidden while B is on top.
        for (size_t i = 1; i < stack.size(); ++i)
            if (stack[i]->hidesBottomBarWhenPushed())
                return false;
    }
    return true;
}

void TabBarController::viewWillLayoutSubviews()
{
    auto container = viewIfLoaded();
    if (!container)
        return;
    Rect b = container->bounds();
    bool barVisible = isTabBarVisible();
    tabBar()->setHidden(!barVisible);
    // In a container 480 high the bar starts at 480 - 49 = 431.
    tabBar()->setFrame({ 0, b.height() - TabBar::kHeight, b.width(), TabBar::kHeight });
    container->bringSubviewToFront(tabBar());
    if (auto selected = selectedViewController()) {
        if (auto v = selected->viewIfLoaded(); v && v->superview() == container) {
            // The child fills the whole container and runs beneath the bar; the bottom layout
            // guide tells it how much is covered, 49 or 0. Navigation controllers get no guides
            // from here.
            v->setFrame(b);
            v->setNeedsLayout();
            if (!std::dynamic_pointer_cast<NavigationController>(selected))
                selected->setLayoutGuides(20, barVisible ? TabBar::kHeight : 0);
        }
    }
}

std::vector<std::shared_ptr<ViewController>> TabBarController::childViewControllersForAppearance() const
{
    // Limits appearance forwarding to the selected child; the other tabs are not on screen.
    if (auto selected = selectedViewController())
        return { selected };
    return {};
}

std::shared_ptr<ViewController> TabBarController::visibleDescendant()
{
    // A presented controller covers the tabs, so it is followed before the selected child.
    if (auto presented = presentedViewController())
        return presented->visibleDescendant();
    if (auto selected = selectedViewController())
        return selected->visibleDescendant();
    return std::static_pointer_cast<ViewController>(shared_from_this());
}

unsigned TabBarController::supportedInterfaceOrientations() const
{
    // The selected tab decides; the default applies only when there is none.
    if (auto selected = selectedViewController())
        return selected->supportedInterfaceOrientations();
    return ViewController::supportedInterfaceOrientations();
}

}
