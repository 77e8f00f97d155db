#pragma once

#include "platform/foundation/Result.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TraitCollection.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vyra {

class AppearanceSettings;

class BarButtonItem;
class NavigationController;
class NavigationItem;
class SplitViewController;
class Storyboard;
class StoryboardSegue;
class TabBarController;
class TabBarItem;
class View;
class Window;

enum class ModalPresentationStyle {
    FullScreen,
    PageSheet,
    FormSheet,
    CurrentContext,
    Custom,
    OverFullScreen,
    OverCurrentContext,
    Popover,
    None
};
enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };

namespace RectEdge {
inline constexpr unsigned kNone = 0;
inline constexpr unsigned kTop = 1 << 0;
inline constexpr unsigned kLeft = 1 << 1;
inline constexpr unsigned kBottom = 1 << 2;
inline constexpr unsigned kRight = 1 << 3;
inline constexpr unsigned kAll = kTop | kLeft | kBottom | kRight;
}

// Transitions that animate take this long on the platform clock; non-animated ones complete at once.
inline constexpr double kTransitionDuration = 0.35;

// Manages one view (loaded on first use) and its lifecycle: load, will/did appear, will/did disappear,
// layout; child controllers; modal presentation. Controllers are made with std::make_shared.
class ViewController : public Responder {
public:
    enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

    ViewController();
    ~ViewController() override;
    std::string className() const override { return "ViewController"; }

    // Title; setting it also sets the navigation item's and the tab bar item's titles.
    const std::string& title() const { return m_title; }
    virtual void setTitle(std::string title);

    // The view: loadView then viewDidLoad on first access.
    std::shared_ptr<View> view();
    std::shared_ptr<View> viewIfLoaded() const { return m_view; }
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(const std::shared_ptr<View>& view);
    void loadViewIfNeeded() { view(); }
    // Default: a plain view the size of the main screen.
    virtual void loadView();
    virtual void viewDidLoad() { }
    // The settings of the appearance proxies that match this controller, applied when its view is loaded
    // (before viewDidLoad).
    virtual void applyAppearance(const AppearanceSettings& settings);

    virtual void viewWillAppear(bool) { }
    virtual void viewDidAppear(bool) { }
    virtual void viewWillDisappear(bool) { }
    virtual void viewDidDisappear(bool) { }
    virtual void viewWillLayoutSubviews() { }
    virtual void viewDidLayoutSubviews() { }
    // Asked before the root view's constraints are solved while the view needs its constraints updated.
    virtual void updateViewConstraints() { }
    virtual void viewWillTransitionToSize(Size) { }
    virtual void traitCollectionDidChange(const TraitCollection&) { }
    virtual void didReceiveMemoryWarning() { }

    AppearanceState appearanceState() const { return m_appearanceState; }
    // True between viewWillAppear and viewWillDisappear (inclusive of did appear).
    bool isVisible() const
    {
        return m_appearanceState == AppearanceState::Appearing || m_appearanceState == AppearanceState::Appeared;
    }
    // Appearance callbacks for containers; forwarded to the children the container shows.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    // The children whose appearance follows this controller's (default: all children).
    virtual std::vector<std::shared_ptr<ViewController>> childViewControllersForAppearance() const;

    bool isMovingToParentViewController() const { return m_movingToParent; }
    bool isMovingFromParentViewController() const { return m_movingFromParent; }
    bool isBeingPresented() const { return m_beingPresented; }
    bool isBeingDismissed() const { return m_beingDismissed; }

    // Child controllers.
    std::shared_ptr<ViewController> parentViewController() const { return m_parent.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return m_children; }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(const std::shared_ptr<ViewController>&) { }
    virtual void didMoveToParentViewController(const std::shared_ptr<ViewController>&) { }

    // The nearest containers above this controller (its parents, not itself).
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;
    std::shared_ptr<SplitViewController> splitViewController() const;

    std::shared_ptr<NavigationItem> navigationItem();
    std::shared_ptr<TabBarItem> tabBarItem();
    void setTabBarItem(const std::shared_ptr<TabBarItem>& item) { m_tabBarItem = item; }
    // Shown in the navigation controller's toolbar while this controller is on top.
    const std::vector<std::shared_ptr<BarButtonItem>>& toolbarItems() const { return m_toolbarItems; }
    void setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBarWhenPushed; }
    void setHidesBottomBarWhenPushed(bool value) { m_hidesBottomBarWhenPushed = value; }

    // Editing (lists that edit their rows); the edit button item toggles it.
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated);
    std::shared_ptr<BarButtonItem> editButtonItem();

    // Modal presentation. Presenting from a controller that already presents one is refused (logged).
    void presentViewController(
        const std::shared_ptr<ViewController>& controller, bool animated, std::function<void()> completion = {});
    // Dismisses what this controller presents (with everything above it), or this controller itself when
    // it is presented and presents nothing.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const { return m_presented; }
    std::shared_ptr<ViewController> presentingViewController() const { return m_presenting.lock(); }
    ModalPresentationStyle modalPresentationStyle() const { return m_modalPresentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_modalPresentationStyle = style; }
    ModalTransitionStyle modalTransitionStyle() const { return m_modalTransitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_modalTransitionStyle = style; }
    bool definesPresentationContext() const { return m_definesPresentationContext; }
    void setDefinesPresentationContext(bool value) { m_definesPresentationContext = value; }
    // Shows a controller in the nearest container that can (push in a navigation controller, else present).
    virtual void showViewController(const std::shared_ptr<ViewController>& controller);
    virtual void showDetailViewController(const std::shared_ptr<ViewController>& controller);

    // Layout and presentation preferences.
    Size preferredContentSize() const { return m_preferredContentSize; }
    void setPreferredContentSize(Size size) { m_preferredContentSize = size; }
    unsigned edgesForExtendedLayout() const { return m_edgesForExtendedLayout; }
    void setEdgesForExtendedLayout(unsigned edges) { m_edgesForExtendedLayout = edges; }
    bool extendedLayoutIncludesOpaqueBars() const { return m_extendedLayoutIncludesOpaqueBars; }
    void setExtendedLayoutIncludesOpaqueBars(bool value) { m_extendedLayoutIncludesOpaqueBars = value; }
    bool automaticallyAdjustsScrollViewInsets() const { return m_automaticallyAdjustsScrollViewInsets; }
    void setAutomaticallyAdjustsScrollViewInsets(bool value) { m_automaticallyAdjustsScrollViewInsets = value; }
    // Heights of the bars over the top and bottom of the view (status and navigation bar; tab bar).
    double topLayoutGuideLength() const { return m_topLayoutGuide; }
    double bottomLayoutGuideLength() const { return m_bottomLayoutGuide; }
    // Set by containers (and the window) when they lay the view out; a scroll view that is the view (or its
    // first subview) gets matching content insets when automaticallyAdjustsScrollViewInsets.
    void setLayoutGuides(double top, double bottom);
    virtual unsigned supportedInterfaceOrientations() const { return InterfaceOrientationMask::kAllButUpsideDown; }
    // Asked when the device turns while this controller is in front; by default its supported orientations.
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const
    {
        return supportedInterfaceOrientations() & interfaceOrientationMask(orientation);
    }
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }
    TraitCollection traitCollection() const;

    std::shared_ptr<Responder> nextResponder() const override;

    // The controller at the top of what this controller shows (its presented controller, a navigation
    // controller's top, the selected tab...), itself when it shows nothing further.
    virtual std::shared_ptr<ViewController> visibleDescendant();

    // Storyboard scenes (Storyboard.h). The storyboard that made this controller, null for one made in code.
    std::shared_ptr<Storyboard> storyboard() const { return m_storyboard; }
    const std::string& storyboardIdentifier() const { return m_storyboardIdentifier; }
    // Called once the storyboard has made the controller and its relations, before its view loads.
    virtual void awakeFromNib() { }
    // Performs a segue of this controller's scene: prepareForSegueSender, then show, present or unwind. An
    // identifier the scene does not have (or a controller from no storyboard) is an Error naming it (logged).
    virtual Status performSegueWithIdentifierSender(
        const std::string& identifier, const std::shared_ptr<Object>& sender);
    virtual void prepareForSegueSender(StoryboardSegue&, const std::shared_ptr<Object>&) { }

protected:
    // For containers: the parent link without the will/did move callbacks.
    void setParentDirect(const std::shared_ptr<ViewController>& parent) { m_parent = parent; }
    std::vector<std::shared_ptr<ViewController>>& mutableChildren() { return m_children; }
    void setMovingToParent(bool value) { m_movingToParent = value; }
    void setMovingFromParent(bool value) { m_movingFromParent = value; }
    // The same for another controller (a container managing its children).
    static void setParentDirectFor(
        const std::shared_ptr<ViewController>& child, const std::shared_ptr<ViewController>& parent)
    {
        child->m_parent = parent;
    }
    static void setMovingToParentFor(const std::shared_ptr<ViewController>& child, bool value)
    {
        child->m_movingToParent = value;
    }
    static void setMovingFromParentFor(const std::shared_ptr<ViewController>& child, bool value)
    {
        child->m_movingFromParent = value;
    }

private:
    friend class Storyboard;
    // The scene's views, outlets and actions, when the view loads (ViewControllerSegues.cpp).
    void loadStoryboardContent();
    std::shared_ptr<Storyboard> m_storyboard;
    std::string m_storyboardIdentifier;

    // Completes a running present or dismiss transition of this (presented) controller now.
    void finishPendingTransition();
    // Runs `finish` now, or when an animated transition of this controller ends (sooner if another one starts).
    void runTransition(bool animated, std::function<void()> finish);
    std::function<void()> m_pendingTransition;
    uint64_t m_pendingToken = 0;

    std::string m_title;
    std::shared_ptr<View> m_view;
    AppearanceState m_appearanceState = AppearanceState::Disappeared;
    bool m_appearanceTransitionIsAppearing = false;
    bool m_appearanceTransitionAnimated = false;
    bool m_inAppearanceTransition = false;
    bool m_movingToParent = false;
    bool m_movingFromParent = false;
    bool m_beingPresented = false;
    bool m_beingDismissed = false;
    std::weak_ptr<ViewController> m_parent;
    std::vector<std::shared_ptr<ViewController>> m_children;
    std::shared_ptr<NavigationItem> m_navigationItem;
    std::shared_ptr<TabBarItem> m_tabBarItem;
    std::shared_ptr<BarButtonItem> m_editButtonItem;
    std::vector<std::shared_ptr<BarButtonItem>> m_toolbarItems;
    bool m_hidesBottomBarWhenPushed = false;
    bool m_editing = false;
    std::shared_ptr<ViewController> m_presented;
    std::weak_ptr<ViewController> m_presenting;
    ModalPresentationStyle m_modalPresentationStyle = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle m_modalTransitionStyle = ModalTransitionStyle::CoverVertical;
    bool m_definesPresentationContext = false;
    Size m_preferredContentSize;
    unsigned m_edgesForExtendedLayout = RectEdge::kAll;
    bool m_extendedLayoutIncludesOpaqueBars = false;
    bool m_automaticallyAdjustsScrollViewInsets = true;
    double m_topLayoutGuide = 0;
    double m_bottomLayoutGuide = 0;
};

using ViewControllerPtr = std::shared_ptr<ViewController>;

}
