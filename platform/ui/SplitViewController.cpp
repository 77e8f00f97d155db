/*
 * Shows a primary and a secondary controller side by side when there is room, and folds them into
 * the primary alone when there is not. m_columns holds the columns, primary first and two at most;
 * rebuildChildren() carries it over to the child list and the view tree. Each layout pass in a
 * window feeds the horizontal size class to updateForHorizontalSizeClass(), which calls collapse()
 * or expand() on a change. These two move screens between the secondary column and the primary's
 * navigation stack. Column frames are set in viewWillLayoutSubviews() alone, so the other methods
 * change state and ask for a layout.
 */
#include "platform/ui/SplitViewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace vyra {

SplitViewController::SplitViewController() = default;

std::shared_ptr<ViewController> SplitViewController::primaryViewController() const
{
    return m_columns.empty() ? nullptr : m_columns.front();
}

// Null after collapse() too, though the controller itself may live on in the primary's navigation
// stack.
std::shared_ptr<ViewController> SplitViewController::secondaryViewController() const
{
    return m_columns.size() < 2 ? nullptr : m_columns[1];
}

void SplitViewController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers)
{
    auto self = std::static_pointer_cast<SplitViewController>(shared_from_this());
    // Walks a copy of the child list, since removing a child may change the list itself.
    for (auto& c : std::vector<std::shared_ptr<ViewController>>(childViewControllers())) {
        if (auto v = c->viewIfLoaded())
            v->removeFromSuperview();
        c->willMoveToParentViewController(nullptr);
        c->removeFromParentViewController();
    }
    if (controllers.size() > 2)
        controllers.resize(2);
    m_columns = std::move(controllers);
    // The new pair starts out expanded. Were the flag still true, a Compact size class would find
    // nothing to change below and both columns would stay in m_columns.
    m_collapsed = false;
    rebuildChildren();
    // Until the view is in a window the screen width stands in for the size class: 700 counts as
    // Compact, 701 as Regular.
    auto sizeClass = Screen::mainScreen().bounds().width() > 700 ? UserInterfaceSizeClass::Regular
                                                                 : UserInterfaceSizeClass::Compact;
    if (auto v = viewIfLoaded(); v && v->window())
        sizeClass = traitCollection().horizontalSizeClass;
    m_sizeClassKnown = false;
    updateForHorizontalSizeClass(sizeClass);
}

// Can be called repeatedly: columns that already have this parent or superview are left alone. It
// does not detach controllers that dropped out of m_columns, so callers must do that first.
void SplitViewController::rebuildChildren()
{
    auto self = std::static_pointer_cast<SplitViewController>(shared_from_this());
    for (auto& c : m_columns) {
        if (c->parentViewController() != self) {
            addChildViewController(c);
            c->didMoveToParentViewController(self);
        }
    }
    mutableChildren() = m_columns;
    if (auto v = viewIfLoaded()) {
        // A hidden primary gets its view attached here as well; the layout pass takes it out
        // again.
        for (auto& c : m_columns) {
            auto cv = c->view();
            if (cv->superview() != v)
                v->addSubview(cv);
        }
        v->setNeedsLayout();
    }
}

// Collapsed answers PrimaryHidden even though the primary is then the column on screen, so callers
// that care test m_collapsed as well.
SplitViewControllerDisplayMode SplitViewController::displayMode() const
{
    if (m_collapsed)
        return SplitViewControllerDisplayMode::PrimaryHidden;
    return m_preferredDisplayMode == SplitViewControllerDisplayMode::Automatic
        ? SplitViewControllerDisplayMode::AllVisible
        : m_preferredDisplayMode;
}

std::shared_ptr<BarButtonItem> SplitViewController::displayModeButtonItem()
{
    if (!m_displayModeButton) {
        // The controller owns the button and the button owns this closure, so a strong reference
        // would keep both alive forever.
        std::weak_ptr<SplitViewController> weak = std::static_pointer_cast<SplitViewController>(shared_from_this());
        m_displayModeButton
            = std::make_shared<BarButtonItem>(kHidePrimaryTitle, BarButtonItemStyle::Plain, [weak](BarButtonItem&) {
                  if (auto self = weak.lock())
                      self->toggleDisplayMode();
              });
        updateDisplayModeButton();
    }
    return m_displayModeButton;
}

void SplitViewController::toggleDisplayMode()
{
    if (m_collapsed || !secondaryViewController())
        return;
    // Any mode other than AllVisible toggles to AllVisible.
    auto next = displayMode() == SplitViewControllerDisplayMode::AllVisible
        ? SplitViewControllerDisplayMode::PrimaryHidden
        : SplitViewControllerDisplayMode::AllVisible;
    // Holds the controller alive in case the delegate lets go of the last other reference. The
    // delegate is called before the mode is stored, so displayMode() still answers the old one
    // there.
    auto keep = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->splitViewControllerWillChangeToDisplayMode(*this, next);
    m_preferredDisplayMode = next;
    updateDisplayModeButton();
    if (auto v = viewIfLoaded()) {
        v->setNeedsLayout();
        v->layoutIfNeeded();
    }
}

void SplitViewController::updateDisplayModeButton()
{
    if (!m_displayModeButton)
        return;
    // On one column there is no other column to show or hide.
    m_displayModeButton->setEnabled(!m_collapsed);
    m_displayModeButton->setHidden(m_collapsed);
    if (displayMode() != SplitViewControllerDisplayMode::PrimaryHidden || m_collapsed) {
        m_displayModeButton->setTitle(kHidePrimaryTitle);
        return;
    }
    // Showing the primary again reads as going back to it.
    auto primary = primaryViewController();
    // Titles the button after the screen the primary would show, say "Mail"; without a primary or
    // a title it falls back to the Done title.
    auto shown = primary ? primary->visibleDescendant() : nullptr;
    std::string title = shown ? shown->title() : std::string();
    m_displayModeButton->setTitle(title.empty() ? BarButtonItem::titleForSystemItem(BarButtonSystemItem::Done) : title);
}

double SplitViewController::primaryColumnWidth() const
{
    double w = viewIfLoaded() ? viewIfLoaded()->bounds().width() : Screen::mainScreen().bounds().width();
    if (m_collapsed)
        return w;
    // The 320 minimum wins over the half-width cap. With a fraction of 0.4, a width of 1000 gives
    // 400, while 600 gives min(300, 240) = 240, raised to 320.
    return std::max(320.0, std::min(w / 2, w * m_primaryFraction));
}

void SplitViewController::updateForHorizontalSizeClass(UserInterfaceSizeClass sizeClass)
{
    // Whatever is not Regular counts as compact.
    bool compact = sizeClass != UserInterfaceSizeClass::Regular;
    if (m_sizeClassKnown && compact == m_collapsed)
        return;
    m_sizeClassKnown = true;
    if (compact && !m_collapsed)
        collapse();
    else if (!compact && m_collapsed)
        expand();
}

void SplitViewController::collapse()
{
    auto self = std::static_pointer_cast<SplitViewController>(shared_from_this());
    // Set before the early return, so a lone column counts as collapsed too.
    m_collapsed = true;
    auto primary = primaryViewController();
    auto secondary = secondaryViewController();
    if (!primary || !secondary)
        return;
    bool handled = false;
    if (auto delegate = m_delegate.lock())
        handled = delegate->splitViewControllerCollapseSecondaryViewControllerOntoPrimaryViewController(
            *this, secondary, primary);
    if (auto v = secondary->viewIfLoaded())
        v->removeFromSuperview();
    secondary->willMoveToParentViewController(nullptr);
    secondary->removeFromParentViewController();
    m_columns.resize(1);
    mutableChildren() = m_columns;
    // A delegate that answers true has dealt with the secondary itself, so the primary's stack is
    // left as it is.
    if (handled)
        return;
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(primary)) {
        // The secondary's stack continues the primary's.
        if (auto secondaryNav = std::dynamic_pointer_cast<NavigationController>(secondary)) {
            auto stack = secondaryNav->viewControllers();
            // Emptied first so that no screen sits in two stacks at once. A primary of [A, B] and
            // a secondary of [C, D] end up as [A, B, C, D].
            secondaryNav->setViewControllers({}, false);
            auto primaryStack = nav->viewControllers();
            primaryStack.insert(primaryStack.end(), stack.begin(), stack.end());
            nav->setViewControllers(primaryStack, false);
        } else {
            nav->pushViewController(secondary, false);
        }
    }
}

void SplitViewController::expand()
{
    m_collapsed = false;
    auto primary = primaryViewController();
    if (!primary)
        return;
    std::shared_ptr<ViewController> secondary;
    if (auto delegate = m_delegate.lock())
        secondary
            = delegate->splitViewControllerSeparateSecondaryViewControllerFromPrimaryViewController(*this, primary);
    if (!secondary) {
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(primary);
            nav && nav->viewControllers().size() > 1) {
            // Where the stacks were joined is not recorded: [A, B, C, D] splits after the root,
            // leaving A in the primary and the rest in a new stack.
            auto popped = nav->popToRootViewControllerAnimated(false);
            auto secondaryNav = std::make_shared<NavigationController>();
            secondaryNav->setViewControllers(popped, false);
            secondary = secondaryNav;
        }
    }
    if (secondary) {
        // A controller from the delegate may still have a parent, which it must leave before
        // rebuildChildren() adopts it.
        if (secondary->parentViewController())
            secondary->removeFromParentViewController();
        m_columns = { primary, secondary };
    }
    rebuildChildren();
}

// Pushes onto the primary's stack even when two columns are showing; a primary without a stack
// gets a presentation instead.
void SplitViewController::showViewController(const std::shared_ptr<ViewController>& controller)
{
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(primaryViewController())) {
        nav->pushViewController(controller, true);
        return;
    }
    presentViewController(controller, true);
}

void SplitViewController::showDetailViewController(const std::shared_ptr<ViewController>& controller)
{
    if (auto delegate = m_delegate.lock()) {
        if (delegate->splitViewControllerShowDetailViewController(*this, controller))
            return;
    }
    if (m_collapsed) {
        // One column: a detail that comes in its own navigation stack joins the primary stack's screens, so
        // that one bar shows them, rather than a stack inside a stack under two bars.
        auto primary = std::dynamic_pointer_cast<NavigationController>(primaryViewController());
        auto stack = std::dynamic_pointer_cast<NavigationController>(controller);
        if (primary && stack && stack != primary && !stack->viewControllers().empty()) {
            auto screens = stack->viewControllers();
            stack->setViewControllers({}, false);
            // Only the last push is animated: three screens go false, false, true.
            for (size_t i = 0; i < screens.size(); ++i)
                primary->pushViewController(screens[i], i + 1 == screens.size());
            return;
        }
        showViewController(controller);
        return;
    }
    auto self = std::static_pointer_cast<SplitViewController>(shared_from_this());
    auto old = secondaryViewController();
    // Read once, so that every begin of an appearance transition below gets its matching end.
    bool visible = isVisible();
    if (old) {
        if (visible)
            old->beginAppearanceTransition(false, false);
        if (auto v = old->viewIfLoaded())
            v->removeFromSuperview();
        if (visible)
            old->endAppearanceTransition();
        old->willMoveToParentViewController(nullptr);
        old->removeFromParentViewController();
    }
    m_columns = { primaryViewController(), controller };
    // Begun before rebuildChildren() attaches the view and ended after it, so the transition spans
    // the change.
    if (visible)
        controller->beginAppearanceTransition(true, false);
    rebuildChildren();
    if (visible)
        controller->endAppearanceTransition();
}

void SplitViewController::viewWillLayoutSubviews()
{
    auto container = viewIfLoaded();
    if (!container)
        return;
    // May collapse or expand and so change m_columns, which is why the columns are read after it.
    if (container->window())
        updateForHorizontalSizeClass(traitCollection().horizontalSizeClass);
    Rect b = container->bounds();
    auto primary = primaryViewController();
    auto secondary = secondaryViewController();
    bool primaryHidden = !m_collapsed && secondary && displayMode() == SplitViewControllerDisplayMode::PrimaryHidden;
    if (primary && primaryHidden) {
        if (auto v = primary->viewIfLoaded())
            v->removeFromSuperview();
    } else if (primary) {
        auto v = primary->view();
        // Index 0 keeps the primary beneath the secondary.
        if (v->superview() != container)
            container->insertSubviewAtIndex(v, 0);
        v->setFrame(m_collapsed || !secondary ? b : Rect(0, 0, primaryColumnWidth(), b.height()));
    }
    if (secondary && !m_collapsed) {
        auto v = secondary->view();
        if (v->superview() != container)
            container->addSubview(v);
        // Leaves a gap of 0.5 between the columns. With a width of 1000 and a primary of 400, the
        // secondary starts at 400.5 and is 599.5 wide; with the primary hidden it starts at 0 and
        // takes all 1000.
        double pw = primaryHidden ? 0 : primaryColumnWidth() + 0.5;
        v->setFrame({ pw, 0, b.width() - pw, b.height() });
    }
    updateDisplayModeButton();
}

std::vector<std::shared_ptr<ViewController>> SplitViewController::childViewControllersForAppearance() const
{
    // collapse() sets the flag before it shrinks m_columns, so for a while both columns can still
    // be listed here.
    if (m_collapsed && !m_columns.empty())
        return { m_columns.front() };
    return m_columns;
}

// A presented controller comes first, then the secondary, then the primary; with no columns the
// answer is this controller itself.
std::shared_ptr<ViewController> SplitViewController::visibleDescendant()
{
    if (auto presented = presentedViewController())
        return presented->visibleDescendant();
    auto target = m_collapsed ? primaryViewController()
                              : (secondaryViewController() ? secondaryViewController() : primaryViewController());
    if (target)
        return target->visibleDescendant();
    return std::static_pointer_cast<ViewController>(shared_from_this());
}

}
