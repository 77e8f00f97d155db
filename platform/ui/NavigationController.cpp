/*
 * Keeps a stack of child view controllers and shows the last one under a navigation bar, optional
 * palettes and a toolbar. Pushes, pops and whole new stacks all go through transition, which
 * compares the old stack with the new one, sends the parent and appearance callbacks, and stores
 * the closing half in m_finishTransition when the change is animated. A timer or a custom animator
 * runs that half later, and a new stack change runs it first, so two transitions never overlap.
 * Layout then reads the shown controller, the bars and the palettes to place the views.
 */
#include "platform/ui/NavigationController.h"

#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace vyra {

namespace {
// Starts at 1 because a token of 0 in the controller means that no transition is waiting.
uint64_t s_nextTransitionToken = 1;
constexpr double kStatusBarHeight = NavigationBar::kStatusBarHeight;
}

NavigationController::NavigationController() = default;
NavigationController::~NavigationController() = default;

std::shared_ptr<NavigationController> NavigationController::createWithRootViewController(
    std::shared_ptr<ViewController> root)
{
    auto nav = std::make_shared<NavigationController>();
    // The stack is set after make_shared because transition calls shared_from_this, which needs an
    // owner and so cannot run in the constructor.
    if (root)
        nav->setViewControllers({ std::move(root) }, false);
    return nav;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const
{
    auto& stack = childViewControllers();
    return stack.empty() ? nullptr : stack.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const
{
    // Something presented over the whole navigation controller covers anything presented over its
    // top controller, so it is asked first.
    if (auto presented = presentedViewController())
        return presented->visibleDescendant();
    auto top = topViewController();
    if (top && top->presentedViewController())
        return top->presentedViewController()->visibleDescendant();
    return top;
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar()
{
    if (!m_navigationBar) {
        m_navigationBar = std::make_shared<NavigationBar>();
        // The controller owns the bar and the bar owns this action, so a strong pointer would keep
        // both alive for good.
        std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
        m_navigationBar->setBackAction([weak] {
            if (auto self = weak.lock())
                self->popViewControllerAnimated(true);
        });
        // Earlier stack changes skipped the bar because it did not exist, so it is filled from the
        // current stack now.
        updateBar();
    }
    return m_navigationBar;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    // The flag is kept even without a bar or view; loadView applies it later. The layout pass is
    // needed because topBarHeight changes, without palettes from 64 to 20 when the bar hides.
    m_navigationBarHidden = hidden;
    if (m_navigationBar)
        m_navigationBar->setHidden(hidden);
    if (isViewLoaded())
        view()->setNeedsLayout();
}

std::shared_ptr<Toolbar> NavigationController::toolbar()
{
    if (!m_toolbar) {
        m_toolbar = std::make_shared<Toolbar>();
        m_toolbar->setHidden(m_toolbarHidden);
        if (auto container = viewIfLoaded())
            container->addSubview(m_toolbar);
        // Items set before the toolbar existed were not passed on, so it takes those of the shown
        // controller here.
        updateToolbar(false);
    }
    return m_toolbar;
}

// Animated or not, the bar takes its new place at once; the content follows in the next layout pass.
void NavigationController::setToolbarHidden(bool hidden, bool)
{
    m_toolbarHidden = hidden;
    if (m_toolbar)
        m_toolbar->setHidden(hidden);
    if (isViewLoaded())
        view()->setNeedsLayout();
}

void NavigationController::toolbarItemsDidChange(const ViewController& controller, bool animated)
{
    // Changes in covered controllers are ignored; their items are read when a transition makes
    // them the shown one.
    if (m_shown.get() == &controller)
        updateToolbar(animated);
}

void NavigationController::updateToolbar(bool animated)
{
    if (!m_toolbar)
        return;
    m_toolbar->setItems(m_shown ? m_shown->toolbarItems() : std::vector<BarButtonItemPtr> {}, animated);
}

double NavigationController::topBarHeight() const
{
    return kStatusBarHeight + (m_navigationBarHidden ? 0 : NavigationBar::kHeight) + attachedPalettesHeight();
}

double NavigationController::attachedPalettesHeight() const
{
    double height = 0;
    for (auto& palette : m_palettes)
        height += palette->countedHeight();
    return height;
}

NavigationPalettePtr NavigationController::paletteForEdgeSize(int edge, Size size)
{
    // One palette per edge: an existing one is returned as it is, and the size passed in is not
    // applied to it. A new one is listed but stays out of the view until it is attached.
    if (auto existing = existingPaletteForEdge(edge))
        return existing;
    auto palette = std::make_shared<NavigationPalette>(edge, size);
    palette->m_owner = std::static_pointer_cast<NavigationController>(shared_from_this());
    m_palettes.push_back(palette);
    return palette;
}

NavigationPalettePtr NavigationController::existingPaletteForEdge(int edge) const
{
    for (auto& palette : m_palettes)
        if (palette->boundaryEdge() == edge)
            return palette;
    return nullptr;
}

void NavigationController::attachPaletteIsPinned(const NavigationPalettePtr& palette, bool pinned)
{
    if (!palette || std::find(m_palettes.begin(), m_palettes.end(), palette) == m_palettes.end())
        return;
    // The pinned flag is updated even for a palette that is already attached; the rest runs on the
    // first attach only.
    palette->m_pinned = pinned;
    if (palette->m_attached)
        return;
    palette->m_attached = true;
    // Without a loaded view the attached flag is enough, since loadView adds the attached
    // palettes.
    if (auto container = viewIfLoaded())
        container->addSubview(palette);
    paletteDidChange();
}

void NavigationController::detachPalette(const NavigationPalettePtr& palette)
{
    if (!palette || !palette->m_attached || palette->m_owner.lock().get() != this)
        return;
    // The palette stays in the list, so a later request for its edge returns the same object and
    // it can be attached again.
    palette->m_attached = false;
    palette->removeFromSuperview();
    paletteDidChange();
}

void NavigationController::paletteDidChange()
{
    auto container = viewIfLoaded();
    if (!container)
        return;
    container->setNeedsLayout();
    // A view that extends under the bars keeps its frame when a palette changes and sees new
    // layout guides only, so it is marked for layout itself.
    if (m_shown) {
        if (auto v = m_shown->viewIfLoaded())
            v->setNeedsLayout();
    }
}

double NavigationController::bottomBarHeight() const
{
    // Covers the toolbar alone; viewWillLayoutSubviews handles the tab bar separately.
    return m_toolbarHidden ? 0 : Toolbar::kHeight;
}

void NavigationController::updateBar()
{
    if (!m_navigationBar)
        return;
    std::vector<NavigationItemPtr> items;
    // Items go in from the bottom of the stack to the top, which makes the bar's last two the
    // current item and the back item.
    for (auto& controller : childViewControllers())
        items.push_back(controller->navigationItem());
    m_navigationBar->setItems(std::move(items));
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated)
{
    // The same controller twice in a stack would be shown twice: keep its first place only.
    std::vector<std::shared_ptr<ViewController>> unique;
    // Null entries are dropped too. A list of A, B, A becomes A, B, so B ends up on top.
    for (auto& c : controllers) {
        if (c && std::find(unique.begin(), unique.end(), c) == unique.end())
            unique.push_back(c);
    }
    transition(std::move(unique), animated);
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated)
{
    if (!controller)
        return;
    // A popped controller keeps its parent until its transition ends. Finishing first lets one
    // whose pop is still running be pushed again instead of being refused below as shown
    // elsewhere.
    finishTransition();
    auto stack = childViewControllers();
    if (std::find(stack.begin(), stack.end(), controller) != stack.end()) {
        SystemConsoleLog::logf(LogLevel::Error, "ui", "Pushing a %s that is already in the navigation stack is ignored",
            controller->className().c_str());
        return;
    }
    // Refuses a controller that has a parent or is being presented. setViewControllers has no such
    // check; there, transition takes the controller away from its old parent.
    if (controller->parentViewController() || controller->presentingViewController()) {
        SystemConsoleLog::logf(
            LogLevel::Error, "ui", "Pushing a %s that is shown elsewhere is ignored", controller->className().c_str());
        return;
    }
    stack.push_back(controller);
    transition(std::move(stack), animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated)
{
    finishTransition();
    auto stack = childViewControllers();
    // The root is never popped; with one controller or none, nothing changes and the result is
    // null.
    if (stack.size() <= 1)
        return nullptr;
    auto popped = stack.back();
    stack.pop_back();
    transition(std::move(stack), animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated)
{
    finishTransition();
    auto stack = childViewControllers();
    auto it = std::find(stack.begin(), stack.end(), controller);
    // Nothing is popped when the controller is not in the stack or is already on top.
    if (it == stack.end() || it + 1 == stack.end())
        return {};
    // For a stack A, B, C, D and target B, this returns C, D and leaves A, B. The copy is made
    // before the erase, which drops those entries.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack.end());
    stack.erase(it + 1, stack.end());
    transition(std::move(stack), animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    auto& stack = childViewControllers();
    if (stack.empty())
        return {};
    return popToViewController(stack.front(), animated);
}

void NavigationController::finishTransition()
{
    if (!m_finishTransition)
        return;
    // The stored function is moved out and both members are cleared before it runs. A callback
    // that calls back into this method then finds nothing to finish, and the old timer or animator
    // no longer matches the token.
    auto finish = std::move(m_finishTransition);
    m_finishTransition = nullptr;
    m_transitionToken = 0;
    finish();
}

ViewControllerAnimatedTransitioningPtr NavigationController::customAnimator(
    const std::vector<std::shared_ptr<ViewController>>& oldStack, const std::shared_ptr<ViewController>& oldTop,
    const std::shared_ptr<ViewController>& newTop)
{
    auto delegate = m_delegate.lock();
    if (!delegate || !oldTop || !newTop)
        return nullptr;
    // The direction comes from the stack before the change: a new top that was already in it is a
    // pop, any other a push. Going from A, B, C to A is a pop; replacing A, B with A, C is a push.
    bool wasShown = std::find(oldStack.begin(), oldStack.end(), newTop) != oldStack.end();
    auto operation = wasShown ? NavigationControllerOperation::Pop : NavigationControllerOperation::Push;
    return delegate->navigationControllerAnimationControllerForOperation(*this, operation, oldTop, newTop);
}

// Everything before finish is built runs at once: parents, stack, bars and the start of the
// appearance callbacks. The finish closure does the rest, either before this call returns or when
// the animation ends. Controllers found in both stacks get no parent callbacks.
void NavigationController::transition(std::vector<std::shared_ptr<ViewController>> newStack, bool animated)
{
    finishTransition();
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    auto oldStack = childViewControllers();
    auto oldTop = m_shown;
    auto newTop = newStack.empty() ? nullptr : newStack.back();

    std::vector<std::shared_ptr<ViewController>> removed, added;
    for (auto& c : oldStack)
        if (std::find(newStack.begin(), newStack.end(), c) == newStack.end())
            removed.push_back(c);
    for (auto& c : newStack)
        if (std::find(oldStack.begin(), oldStack.end(), c) == oldStack.end())
            added.push_back(c);

    // Removed controllers are told now but lose their parent in finish, so they still have one
    // while they disappear.
    for (auto& c : removed)
        c->willMoveToParentViewController(nullptr);
    for (auto& c : added) {
        // Happens when a controller comes in through setViewControllers while it still belongs to
        // another parent.
        if (auto parent = c->parentViewController())
            c->removeFromParentViewController();
        c->willMoveToParentViewController(self);
        setParentDirectFor(c, self);
    }
    mutableChildren() = newStack;
    // Set before the appearance callbacks so that these can tell a push or pop from being covered
    // or uncovered; finish clears the flags again.
    if (oldTop && std::find(removed.begin(), removed.end(), oldTop) != removed.end())
        setMovingFromParentFor(oldTop, true);
    if (newTop && std::find(added.begin(), added.end(), newTop) != added.end())
        setMovingToParentFor(newTop, true);

    bool visible = isVisible();
    // A change below an unchanged top, such as A, B, C to A, C, has nothing to animate and
    // finishes at once. So does the first controller shown, as there is no old one to leave.
    bool reallyAnimated = animated && visible && View::areAnimationsEnabled() && oldTop && oldTop != newTop;
    // Must come before updateToolbar, which reads the items of the shown controller.
    m_shown = newTop;
    updateBar();
    updateToolbar(reallyAnimated);

    auto delegate = m_delegate.lock();
    if (oldTop != newTop) {
        // The incoming controller loads before anything is told it goes.
        if (visible && newTop)
            newTop->loadViewIfNeeded();
        if (visible && delegate && newTop)
            delegate->navigationControllerWillShowViewControllerAnimated(*this, newTop, reallyAnimated);
        // The old controller begins to disappear before the new one begins to appear, and finish
        // ends them in the same order.
        if (visible && oldTop)
            oldTop->beginAppearanceTransition(false, reallyAnimated);
        if (visible && newTop)
            newTop->beginAppearanceTransition(true, reallyAnimated);
        if (isViewLoaded())
            layoutTopView();
    }

    // The closure holds the controllers strongly, so popped ones live until their last callbacks.
    // It holds the navigation controller weakly and does nothing once that is gone.
    std::weak_ptr<NavigationController> weak = self;
    auto finish = [weak, oldTop, newTop, removed, added, visible, reallyAnimated]() {
        auto self = weak.lock();
        if (!self)
            return;
        if (oldTop && oldTop != newTop) {
            // If a callback has meanwhile made the old top the shown controller again, its view
            // has to stay in the container.
            if (auto v = oldTop->viewIfLoaded(); v && oldTop != self->m_shown)
                v->removeFromSuperview();
            if (visible)
                oldTop->endAppearanceTransition();
        }
        if (newTop && oldTop != newTop && visible)
            newTop->endAppearanceTransition();
        for (auto& c : removed) {
            self->setMovingFromParentFor(c, false);
            // The parent is cleared before the did-move callback, so the controller sees itself
            // already detached there.
            self->setParentDirectFor(c, nullptr);
            c->didMoveToParentViewController(nullptr);
        }
        for (auto& c : added) {
            self->setMovingToParentFor(c, false);
            c->didMoveToParentViewController(self);
        }
        if (visible && newTop && oldTop != newTop) {
            if (auto delegate = self->m_delegate.lock())
                delegate->navigationControllerDidShowViewControllerAnimated(*self, newTop, reallyAnimated);
        }
    };
    // The did-show and did-move callbacks arrive before the caller gets control back.
    if (!reallyAnimated) {
        finish();
        return;
    }
    // A fresh token for each animated transition keeps a late timer or completion from ending a
    // newer one.
    uint64_t token = s_nextTransitionToken++;
    m_transitionToken = token;
    // Stored before the animator starts, so one that completes immediately still finds it. The
    // capture holds what beginRunningTransition returned for as long as this function exists.
    m_finishTransition = [finish, running = View::beginRunningTransition()] { finish(); };
    if (auto animator = customAnimator(oldStack, oldTop, newTop)) {
        auto context
            = std::make_shared<ViewControllerTransitionContext>(oldTop, newTop, viewIfLoaded(), [weak, token](bool) {
                  auto self = weak.lock();
                  if (self && self->m_transitionToken == token)
                      self->finishTransition();
              });
        animator->animateTransition(context);
        // The bar stays over whatever the animator put in the container.
        if (auto container = viewIfLoaded())
            container->setNeedsLayout();
        return;
    }
    // With no custom animator, the timer closes the transition unless another stack change has
    // closed it first.
    TaskQueues::main()->asyncAfter(kTransitionDuration, [weak, token] {
        auto self = weak.lock();
        if (self && self->m_transitionToken == token)
            self->finishTransition();
    });
}

void NavigationController::loadView()
{
    auto container = std::make_shared<View>(Screen::mainScreen().bounds());
    container->setAutoresizingMask(AutoresizingMask::kFlexibleWidth | AutoresizingMask::kFlexibleHeight);
    container->setBackgroundColor(Color::whiteColor());
    // The container is set before the bars are requested, because toolbar() and layoutTopView look
    // it up through viewIfLoaded.
    setView(container);
    // Added before layoutTopView, which inserts the shown controller's view just below this bar.
    container->addSubview(navigationBar());
    m_navigationBar->setHidden(m_navigationBarHidden);
    container->addSubview(toolbar());
    for (auto& palette : m_palettes)
        if (palette->isAttached())
            container->addSubview(palette);
    layoutTopView();
}

void NavigationController::layoutTopView()
{
    auto container = viewIfLoaded();
    if (!container)
        return;
    if (m_shown) {
        // Asking for the view loads it when needed. The previous top's view is left alone here;
        // finish removes it.
        auto v = m_shown->view();
        if (v->superview() != container)
            container->insertSubviewBelowSubview(v, navigationBar());
    }
    container->setNeedsLayout();
}

// Places the bars from the top down and from the bottom up, brings them in front of the content,
// then gives each child in the container its frame and layout guides. Frames of palettes and
// children are set only when they differ, so a pass that changes nothing leaves them alone.
void NavigationController::viewWillLayoutSubviews()
{
    auto container = viewIfLoaded();
    if (!container)
        return;
    Rect b = container->bounds();
    auto bar = navigationBar();
    bar->setFrame({ 0, kStatusBarHeight, b.width(), NavigationBar::kHeight });
    if (bar->superview() == container)
        container->bringSubviewToFront(bar);
    // Attached palettes stack under the bar, over the content.
    double paletteY = kStatusBarHeight + (m_navigationBarHidden ? 0 : NavigationBar::kHeight);
    for (auto& palette : m_palettes) {
        if (!palette->isAttached())
            continue;
        Rect frame { 0, paletteY, b.width(), palette->frame().size.height };
        if (palette->frame() != frame)
            palette->View::setFrame(frame);
        if (palette->superview() == container)
            container->bringSubviewToFront(palette);
        // Advances by the counted height, the same figure topBarHeight adds up, so the palettes
        // and the content below them agree.
        paletteY += palette->countedHeight();
    }
    double bottom = 0;
    if (auto tabs = tabBarController(); tabs && tabs->isTabBarVisible())
        bottom = TabBar::kHeight;
    // The toolbar sits on the tab bar, when there is one.
    auto tools = toolbar();
    tools->setFrame({ 0, b.height() - bottom - Toolbar::kHeight, b.width(), Toolbar::kHeight });
    if (tools->superview() == container)
        container->bringSubviewToFront(tools);
    for (auto& child : childViewControllers()) {
        auto v = child->viewIfLoaded();
        // Covered controllers have no view in the container and are skipped. During an animated
        // push the old top is still there and is laid out along with the new one.
        if (!v || v->superview() != container)
            continue;
        Rect frame = b;
        // A child that does not extend under the top starts below the bars: in a container 480
        // high with the bar and no palettes, y is 64 and the height 416.
        if (!(child->edgesForExtendedLayout() & RectEdge::kTop)) {
            frame.origin.y = topBarHeight();
            frame.size.height -= topBarHeight();
        }
        bool extendedBottom = child->edgesForExtendedLayout() & RectEdge::kBottom;
        if (!extendedBottom)
            frame.size.height = std::max(0.0, frame.size.height - bottomBarHeight());
        if (v->frame() != frame)
            v->setFrame(frame);
        bool extended = child->edgesForExtendedLayout() & RectEdge::kTop;
        // What the frame already leaves out is not reported again: an extended child gets the top
        // bars as a guide, another gets 0. The tab bar's height is passed as a guide in both
        // cases, since the frame is never shortened for it.
        child->setLayoutGuides(extended ? topBarHeight() : 0, bottom + (extendedBottom ? bottomBarHeight() : 0));
    }
}

std::vector<std::shared_ptr<ViewController>> NavigationController::childViewControllersForAppearance() const
{
    // Only the shown controller is listed, so the ones covered in the stack take no part in
    // appearance changes of this container.
    if (m_shown)
        return { m_shown };
    return {};
}

std::shared_ptr<ViewController> NavigationController::visibleDescendant()
{
    if (auto presented = presentedViewController())
        return presented->visibleDescendant();
    if (m_shown)
        return m_shown->visibleDescendant();
    // With an empty stack and nothing presented, the navigation controller itself is the answer.
    return std::static_pointer_cast<ViewController>(shared_from_this());
}

unsigned NavigationController::supportedInterfaceOrientations() const
{
    if (auto delegate = m_delegate.lock()) {
        // A mask of 0 from the delegate counts as no answer and the top controller decides. The
        // casts are there because the delegate takes a non-const controller and this method is
        // const.
        if (unsigned mask = delegate->navigationControllerSupportedInterfaceOrientations(
                *std::const_pointer_cast<NavigationController>(
                    std::static_pointer_cast<const NavigationController>(shared_from_this()))))
            return mask;
    }
    if (auto top = topViewController())
        return top->supportedInterfaceOrientations();
    return ViewController::supportedInterfaceOrientations();
}

void NavigationController::showViewController(const std::shared_ptr<ViewController>& controller)
{
    pushViewController(controller, true);
}

void NavigationController::popRecursivelyToRootController()
{
    popToRootViewControllerAnimated(false);
    // With an empty stack the pop above returns before it can finish a running transition, so that
    // case is closed here.
    if (isInTransition())
        finishTransition();
    // The root may itself be a navigation controller, whose stack is then unwound in the same way.
    if (auto nested = std::dynamic_pointer_cast<NavigationController>(topViewController()))
        nested->popRecursivelyToRootController();
}

}
