/*
 * Drives a controller's view from first load through its appear and disappear callbacks, and links
 * controllers into a parent/child tree and a presenter/presented chain. Ownership runs downward:
 * children and the presented controller are held strongly, the parent and the presenter weakly.
 * Presenting and dismissing share one shape: set the links or flags, send the "will" callbacks,
 * then pass runTransition a closure that sends the "did" callbacks and tidies up, at once or after
 * kTransitionDuration. Much of this calls shared_from_this, so a controller must already be owned
 * by a shared_ptr when these methods run.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/Appearance.h"

#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace vyra {

namespace {

// Shared by all controllers and starting at 1, because an m_pendingToken of 0 means that no
// transition is waiting.
uint64_t s_nextToken = 1;

// False means the presenter stays in the window under the new view and gets no appearance
// callbacks. For the other styles, such as FullScreen or PageSheet, its view is taken out when the
// presentation ends and put back on dismissal.
bool coversPresenter(ModalPresentationStyle style)
{
    switch (style) {
    case ModalPresentationStyle::OverFullScreen:
    case ModalPresentationStyle::OverCurrentContext:
    case ModalPresentationStyle::Custom:
    case ModalPresentationStyle::Popover:
    case ModalPresentationStyle::None:
        return false;
    default:
        return true;
    }
}

}

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

void ViewController::setTitle(std::string title)
{
    m_title = std::move(title);
    // The navigation item is created here if need be, but the tab bar item is only updated when it
    // exists, since tabBarItem() gives a new one the current title.
    navigationItem()->setTitle(m_title);
    if (m_tabBarItem)
        m_tabBarItem->setTitleFromController(m_title);
}

void ViewController::applyAppearance(const AppearanceSettings& settings)
{
    if (auto value = settings.flag(AppearanceKey::kExtendedLayoutIncludesOpaqueBars))
        setExtendedLayoutIncludesOpaqueBars(*value);
}

// m_view is set before viewDidLoad runs, so an override that calls view() gets the view back
// instead of loading again. A loadView override must therefore hand its view over with setView and
// not call view() first, which would still find m_view null and recurse.
std::shared_ptr<View> ViewController::view()
{
    if (m_view)
        return m_view;
    loadView();
    if (!m_view)
        m_view = std::make_shared<View>(Screen::mainScreen().bounds());
    // Needed for the fallback view above, which is stored directly and not through setView.
    m_view->setViewController(std::static_pointer_cast<ViewController>(shared_from_this()));
    loadStoryboardContent();
    if (auto settings = Appearance::resolve(*this); !settings.empty())
        applyAppearance(settings);
    viewDidLoad();
    return m_view;
}

void ViewController::setView(const std::shared_ptr<View>& view)
{
    // Unlinks the replaced view, so it no longer names this controller as its own. Setting the
    // same view again skips this.
    if (m_view && m_view != view)
        m_view->setViewController(nullptr);
    m_view = view;
    if (m_view)
        m_view->setViewController(std::static_pointer_cast<ViewController>(shared_from_this()));
}

void ViewController::loadView()
{
    auto view = std::make_shared<View>(Screen::mainScreen().bounds());
    view->setAutoresizingMask(AutoresizingMask::kFlexibleWidth | AutoresizingMask::kFlexibleHeight);
    setView(view);
}

std::vector<std::shared_ptr<ViewController>> ViewController::childViewControllersForAppearance() const
{
    return m_children;
}

// Goes from parent to children. A repeated call in the same direction is ignored, but a change of
// direction midway is accepted: a controller that is Appearing and is told to disappear gets
// viewWillDisappear without ever getting viewDidAppear.
void ViewController::beginAppearanceTransition(bool isAppearing, bool animated)
{
    // A callback may release the last outside reference to this controller; this one keeps it
    // alive until the method returns.
    auto keep = shared_from_this();
    if (isAppearing) {
        if (m_appearanceState == AppearanceState::Appearing || m_appearanceState == AppearanceState::Appeared)
            return;
        // Loading first means viewDidLoad comes before viewWillAppear, and runs while the state is
        // still the old one.
        loadViewIfNeeded();
        m_appearanceState = AppearanceState::Appearing;
        m_appearanceTransitionAnimated = animated;
        viewWillAppear(animated);
    } else {
        if (m_appearanceState == AppearanceState::Disappearing || m_appearanceState == AppearanceState::Disappeared)
            return;
        m_appearanceState = AppearanceState::Disappearing;
        m_appearanceTransitionAnimated = animated;
        viewWillDisappear(animated);
    }
    for (auto& child : childViewControllersForAppearance())
        child->beginAppearanceTransition(isAppearing, animated);
}

// Settles whichever direction was begun, using the animated flag stored at that time. Without a
// begun transition it returns before reaching the children, so an unmatched call sends no
// callbacks.
void ViewController::endAppearanceTransition()
{
    auto keep = shared_from_this();
    bool animated = m_appearanceTransitionAnimated;
    if (m_appearanceState == AppearanceState::Appearing) {
        m_appearanceState = AppearanceState::Appeared;
        viewDidAppear(animated);
    } else if (m_appearanceState == AppearanceState::Disappearing) {
        m_appearanceState = AppearanceState::Disappeared;
        viewDidDisappear(animated);
    } else {
        return;
    }
    // Goes through all children, not just those from childViewControllersForAppearance; one whose
    // transition was never begun returns early by itself.
    for (auto& child : m_children)
        child->endAppearanceTransition();
}

// A child has at most one parent, so it leaves its old one first. Only the "will move" callback is
// sent from here; didMoveToParentViewController is not called.
void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child)
{
    if (!child || child.get() == this)
        return;
    auto self = std::static_pointer_cast<ViewController>(shared_from_this());
    if (child->parentViewController() == self)
        return;
    if (child->parentViewController())
        child->removeFromParentViewController();
    // During this callback the child's parentViewController() is null, because the new link is set
    // only after it.
    child->willMoveToParentViewController(self);
    m_children.push_back(child);
    child->m_parent = self;
}

void ViewController::removeFromParentViewController()
{
    auto parent = parentViewController();
    if (!parent)
        return;
    // The parent's list may hold the last strong reference, so the erase below could otherwise
    // destroy this object before the parent link is reset and the callback is sent.
    auto keep = shared_from_this();
    auto& siblings = parent->m_children;
    siblings.erase(
        std::remove_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; }), siblings.end());
    m_parent.reset();
    didMoveToParentViewController(nullptr);
}

// The search starts at the parent, so a navigation controller asking for its own
// navigationController() gets an enclosing one or null, not itself.
template <typename T> static std::shared_ptr<T> ancestorOfType(const ViewController& controller)
{
    for (auto p = controller.parentViewController(); p; p = p->parentViewController()) {
        if (auto typed = std::dynamic_pointer_cast<T>(p))
            return typed;
    }
    return nullptr;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const
{
    return ancestorOfType<NavigationController>(*this);
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const
{
    return ancestorOfType<TabBarController>(*this);
}

std::shared_ptr<SplitViewController> ViewController::splitViewController() const
{
    return ancestorOfType<SplitViewController>(*this);
}

void ViewController::setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated)
{
    // Null entries are dropped, and the list is stored before the navigation controller is told,
    // so it can read the new items from toolbarItems().
    std::erase(items, nullptr);
    m_toolbarItems = std::move(items);
    if (auto nav = navigationController())
        nav->toolbarItemsDidChange(*this, animated);
}

std::shared_ptr<NavigationItem> ViewController::navigationItem()
{
    if (!m_navigationItem)
        m_navigationItem = std::make_shared<NavigationItem>(m_title);
    return m_navigationItem;
}

std::shared_ptr<TabBarItem> ViewController::tabBarItem()
{
    // An item installed with setTabBarItem is returned as it is; the controller's title reaches it
    // only at the next setTitle.
    if (!m_tabBarItem) {
        m_tabBarItem = std::make_shared<TabBarItem>();
        m_tabBarItem->setTitleFromController(m_title);
    }
    return m_tabBarItem;
}

// The base class ignores the animated flag. The button is relabelled only if it was already made;
// editButtonItem() picks the label from m_editing when it makes one.
void ViewController::setEditing(bool editing, bool)
{
    m_editing = editing;
    if (m_editButtonItem)
        m_editButtonItem->setTitle(editing ? "Done" : "Edit");
}

std::shared_ptr<BarButtonItem> ViewController::editButtonItem()
{
    if (!m_editButtonItem) {
        // The controller owns the button and the button owns this action, so a strong capture
        // would form a cycle and neither would be freed. The toggle goes through the virtual
        // setEditing, so subclass overrides see it.
        std::weak_ptr<ViewController> weak = std::static_pointer_cast<ViewController>(shared_from_this());
        m_editButtonItem = std::make_shared<BarButtonItem>(
            m_editing ? "Done" : "Edit", BarButtonItemStyle::Plain, [weak](BarButtonItem&) {
                if (auto self = weak.lock())
                    self->setEditing(!self->isEditing(), true);
            });
    }
    return m_editButtonItem;
}

void ViewController::finishPendingTransition()
{
    if (!m_pendingTransition)
        return;
    // The closure is moved out and the pending state cleared before it runs, because its
    // completion may start another transition on this controller. Clearing the token also makes
    // the timer still queued for this transition do nothing.
    auto finish = std::move(m_pendingTransition);
    m_pendingTransition = nullptr;
    m_pendingToken = 0;
    finish();
}

// Storing a new closure replaces a waiting one without running it, so callers must settle an
// earlier transition with finishPendingTransition first.
void ViewController::runTransition(bool animated, std::function<void()> finish)
{
    if (!animated) {
        finish();
        return;
    }
    // The token ties the timer to one transition. If transition 5 is finished early and transition
    // 6 starts, the timer of 5 finds m_pendingToken at 6 and leaves it alone.
    uint64_t token = s_nextToken++;
    m_pendingToken = token;
    // The running value is never read; it is captured so that it lives exactly as long as the
    // stored closure, through the finish call.
    m_pendingTransition = [finish = std::move(finish), running = View::beginRunningTransition()] { finish(); };
    std::weak_ptr<ViewController> weakSelf = std::static_pointer_cast<ViewController>(shared_from_this());
    TaskQueues::main()->asyncAfter(kTransitionDuration, [weakSelf, token] {
        auto self = weakSelf.lock();
        if (self && self->m_pendingToken == token)
            self->finishPendingTransition();
    });
}

void ViewController::presentViewController(
    const std::shared_ptr<ViewController>& controller, bool animated, std::function<void()> completion)
{
    if (!controller)
        return;
    // The presentation is recorded on the outermost parent. Called on a controller inside a
    // navigation controller inside a tab bar controller, it makes the tab bar controller the
    // presenter.
    auto presenter = std::static_pointer_cast<ViewController>(shared_from_this());
    while (auto parent = presenter->parentViewController())
        presenter = parent;
    // If the presented controller is still animating, that ends now. A running dismissal thereby
    // clears m_presented and the new presentation goes ahead; a running presentation leaves it set
    // and the request is refused below. A refused request does not call its completion.
    if (presenter->m_presented)
        presenter->m_presented->finishPendingTransition();
    if (presenter->m_presented) {
        SystemConsoleLog::logf(LogLevel::Warning, "ui", "Attempt to present %s on %s which is already presenting %s",
            controller->className().c_str(), presenter->className().c_str(),
            presenter->m_presented->className().c_str());
        return;
    }
    if (controller->presentingViewController() || controller->parentViewController()) {
        SystemConsoleLog::logf(
            LogLevel::Warning, "ui", "Attempt to present %s which is already shown", controller->className().c_str());
        return;
    }
    // viewIfLoaded keeps this check from loading the presenter's view as a side effect.
    auto presenterView = presenter->viewIfLoaded();
    auto window = presenterView ? presenterView->window() : nullptr;
    if (!window) {
        SystemConsoleLog::logf(LogLevel::Warning, "ui",
            "Attempt to present %s on %s whose view is not in the window hierarchy", controller->className().c_str(),
            presenter->className().c_str());
        return;
    }

    // Links and flag are set before any callback, so viewWillAppear already sees
    // presentingViewController() and isBeingPresented().
    presenter->m_presented = controller;
    controller->m_presenting = presenter;
    controller->m_beingPresented = true;
    bool covers = coversPresenter(controller->modalPresentationStyle());
    bool reallyAnimated = animated && View::areAnimationsEnabled();

    controller->beginAppearanceTransition(true, reallyAnimated);
    if (covers)
        presenter->beginAppearanceTransition(false, reallyAnimated);
    auto view = controller->view();
    window->addPresentedView(view);
    controller->setLayoutGuides(20, 0);
    window->layoutNow();

    std::weak_ptr<ViewController> weakPresenter = presenter;
    std::weak_ptr<ViewController> weakController = controller;
    // The presenter's view is removed only here, so it stays in place beneath the new one while
    // the transition runs. The presenter gets viewDidDisappear before the controller gets
    // viewDidAppear, and m_beingPresented is still true during both. If the controller is gone by
    // then, nothing runs, the completion included.
    auto finish = [weakPresenter, weakController, covers, completion]() {
        auto presenter = weakPresenter.lock();
        auto controller = weakController.lock();
        if (!controller)
            return;
        if (covers && presenter) {
            if (auto presenterView = presenter->viewIfLoaded())
                presenterView->removeFromSuperview();
            presenter->endAppearanceTransition();
        }
        controller->endAppearanceTransition();
        controller->m_beingPresented = false;
        if (completion)
            completion();
    };
    controller->runTransition(reallyAnimated, std::move(finish));
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    // The controller that presents: this one or an ancestor presenting something, else the presenter of
    // this one (or of its presented ancestor).
    std::shared_ptr<ViewController> presenter;
    // Presenting takes precedence over being presented. If A presents B and B presents C, a
    // dismiss on B removes C; once that has ended, a second dismiss on B finds nothing presented
    // and removes B through A.
    for (auto c = std::static_pointer_cast<ViewController>(shared_from_this()); c; c = c->parentViewController()) {
        if (c->m_presented) {
            presenter = c;
            break;
        }
    }
    if (!presenter) {
        for (auto c = std::static_pointer_cast<ViewController>(shared_from_this()); c; c = c->parentViewController()) {
            if (auto p = c->presentingViewController()) {
                presenter = p;
                break;
            }
        }
    }
    // With nothing to dismiss, the completion is still called, but queued on the main queue and
    // not run inside this call.
    if (!presenter || !presenter->m_presented) {
        if (completion)
            TaskQueues::main()->async(completion);
        return;
    }
    auto controller = presenter->m_presented;
    // Ends a presentation still in progress, so the controller gets viewDidAppear before
    // viewWillDisappear. If it was already being dismissed, this completes that and unlinks it,
    // which the check further down detects.
    controller->finishPendingTransition();
    // Whatever the dismissed controller presents goes away with it, without animation.
    if (controller->m_presented)
        controller->dismissViewController(false);
    if (presenter->m_presented != controller)
        return;

    // The window is taken from the dismissed view, because a covered presenter's view was removed
    // from it when the presentation ended.
    auto window = controller->viewIfLoaded() ? controller->viewIfLoaded()->window() : nullptr;
    bool covers = coversPresenter(controller->modalPresentationStyle());
    bool reallyAnimated = animated && View::areAnimationsEnabled();
    controller->m_beingDismissed = true;
    controller->beginAppearanceTransition(false, reallyAnimated);
    if (covers) {
        presenter->beginAppearanceTransition(true, reallyAnimated);
        auto presenterView = presenter->view();
        // Goes beneath the outgoing view, so it is uncovered as that one leaves. The frame is set
        // again because the window may have changed size while the view was out of it.
        if (window && !presenterView->superview()) {
            window->insertSubviewBelowSubview(presenterView, controller->view());
            presenterView->setFrame(window->bounds());
        }
        if (window)
            window->layoutNow();
    }
    if (auto w = window) {
        // Focus is given up if it lies inside the outgoing view, so the first responder isn't left
        // in a view about to be removed. A responder that is not a View fails the cast and is left
        // alone.
        if (auto responder = w->firstResponder()) {
            auto* rv = dynamic_cast<View*>(responder.get());
            if (rv && rv->isDescendantOfView(controller->view().get()))
                responder->resignFirstResponder();
        }
    }

    std::weak_ptr<ViewController> weakPresenter = presenter;
    // The finish is kept by the dismissed controller itself until its transition ends, so it holds the
    // controller weakly (the presenter keeps it until then); a strong hold would never be let go if the
    // transition never ended.
    std::weak_ptr<ViewController> weakController = controller;
    // The local strong reference keeps the controller alive after the presenter drops it, so the
    // resets that follow still have an object. Both "did" callbacks run while the links are
    // intact; the completion runs last with them cleared, so it can present something new from the
    // same presenter.
    auto finish = [weakPresenter, weakController, covers, completion]() {
        auto controller = weakController.lock();
        if (!controller)
            return;
        if (auto view = controller->viewIfLoaded())
            view->removeFromSuperview();
        controller->endAppearanceTransition();
        auto presenter = weakPresenter.lock();
        if (presenter) {
            if (covers)
                presenter->endAppearanceTransition();
            if (presenter->m_presented == controller)
                presenter->m_presented = nullptr;
        }
        controller->m_presenting.reset();
        controller->m_beingDismissed = false;
        if (completion)
            completion();
    };
    controller->runTransition(reallyAnimated, std::move(finish));
}

void ViewController::showViewController(const std::shared_ptr<ViewController>& controller)
{
    if (auto nav = navigationController()) {
        nav->pushViewController(controller, true);
        return;
    }
    presentViewController(controller, true);
}

// Falls back step by step: an enclosing split view controller, then showViewController, which
// pushes in a navigation controller or else presents.
void ViewController::showDetailViewController(const std::shared_ptr<ViewController>& controller)
{
    if (auto split = splitViewController()) {
        split->showDetailViewController(controller);
        return;
    }
    showViewController(controller);
}

// An inset is changed only while it still equals the previous guide, so a custom one survives.
// With guides going from 0 to 20, a top inset of 0 becomes 20 and content resting at offset 0
// moves to -20; a custom top inset of 50 stays 50. The guides are stored before the early returns,
// so the getters are right even when no scroll view is adjusted.
void ViewController::setLayoutGuides(double top, double bottom)
{
    double oldTop = m_topLayoutGuide, oldBottom = m_bottomLayoutGuide;
    m_topLayoutGuide = top;
    m_bottomLayoutGuide = bottom;
    if (!m_automaticallyAdjustsScrollViewInsets || !m_view)
        return;
    auto scroll = std::dynamic_pointer_cast<ScrollView>(m_view);
    if (!scroll && !m_view->subviews().empty())
        scroll = std::dynamic_pointer_cast<ScrollView>(m_view->subviews().front());
    if (!scroll)
        return;
    // A container's first subview may be a child's own scroll view: the child's guides set its insets.
    for (const auto& child : childViewControllers()) {
        if (child->viewIfLoaded() == scroll)
            return;
    }
    EdgeInsets insets = scroll->contentInset();
    // Must be read before the insets change, as "at the top" is measured against the old inset.
    bool atTop = scroll->contentOffset().y == -insets.top;
    if (insets.top == oldTop)
        insets.top = top;
    if (insets.bottom == oldBottom)
        insets.bottom = bottom;
    scroll->setContentInset(insets);
    scroll->setScrollIndicatorInsets(insets);
    if (atTop)
        scroll->setContentOffset({ scroll->contentOffset().x, -insets.top });
}

// Worked out anew on each call from the window's bounds, or the main screen's when the view is not
// in a window. The limits are exclusive: 320 by 568 gives Compact width and Regular height, 568 by
// 320 gives Compact for both, and a width of exactly 700 is still Compact.
TraitCollection ViewController::traitCollection() const
{
    TraitCollection traits;
    Rect bounds = Screen::mainScreen().bounds();
    if (m_view) {
        if (auto window = m_view->window())
            bounds = window->bounds();
    }
    traits.horizontalSizeClass
        = bounds.width() > 700 ? UserInterfaceSizeClass::Regular : UserInterfaceSizeClass::Compact;
    traits.verticalSizeClass
        = bounds.height() > 500 ? UserInterfaceSizeClass::Regular : UserInterfaceSizeClass::Compact;
    traits.displayScale = Screen::mainScreen().scale();
    traits.userInterfaceIdiom = Device::currentDevice()->userInterfaceIdiom();
    return traits;
}

// The superview comes first, so events follow the view tree while the view is in one. The
// presenter, then the parent, are used only when there is no superview.
std::shared_ptr<Responder> ViewController::nextResponder() const
{
    if (m_view) {
        if (auto super = m_view->superview())
            return super;
    }
    if (auto presenting = presentingViewController())
        return presenting;
    return parentViewController();
}

std::shared_ptr<ViewController> ViewController::visibleDescendant()
{
    // The call is virtual, so a presented container can continue the search with its own override.
    if (m_presented)
        return m_presented->visibleDescendant();
    return std::static_pointer_cast<ViewController>(shared_from_this());
}

}
