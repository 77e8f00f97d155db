#pragma once

#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationPalette.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewControllerTransitioning.h"

#include <memory>
#include <vector>

namespace vyra {

class NavigationController;
class View;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewControllerAnimated(
        NavigationController&, const std::shared_ptr<ViewController>&, bool)
    {
    }
    virtual void navigationControllerDidShowViewControllerAnimated(
        NavigationController&, const std::shared_ptr<ViewController>&, bool)
    {
    }
    // A custom animated push or pop; none runs the default transition.
    virtual ViewControllerAnimatedTransitioningPtr navigationControllerAnimationControllerForOperation(
        NavigationController&, NavigationControllerOperation, const std::shared_ptr<ViewController>& /*from*/,
        const std::shared_ptr<ViewController>& /*to*/)
    {
        return nullptr;
    }
    // 0: no opinion (the top controller's orientations apply).
    virtual unsigned navigationControllerSupportedInterfaceOrientations(NavigationController&) { return 0; }
};

// A stack of controllers with a navigation bar. Push and pop run the appearance callbacks of the
// controllers coming and going; animated transitions complete after kTransitionDuration on the clock, or,
// where the delegate hands out an animator, when the animator completes its context.
// A transition started while another is running finishes the running one first.
class NavigationController : public ViewController {
public:
    NavigationController();
    ~NavigationController() override;
    std::string className() const override { return "NavigationController"; }

    static std::shared_ptr<NavigationController> createWithRootViewController(std::shared_ptr<ViewController> root);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return childViewControllers(); }
    virtual void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
    std::shared_ptr<ViewController> topViewController() const;
    // The top controller, or what it (or this controller) presents modally.
    std::shared_ptr<ViewController> visibleViewController() const;

    virtual void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    // The popped controller, or null when only the root is left.
    virtual std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    // The popped controllers (empty when the controller is not in the stack or already on top).
    virtual std::vector<std::shared_ptr<ViewController>> popToViewController(
        const std::shared_ptr<ViewController>& controller, bool animated);
    virtual std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    // Pops to the root without animation, and so on down while the root is itself a navigation controller.
    void popRecursivelyToRootController();

    std::shared_ptr<NavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return m_navigationBarHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    // The bar at the bottom (hidden until shown); it shows the top controller's toolbar items.
    std::shared_ptr<Toolbar> toolbar();
    bool isToolbarHidden() const { return m_toolbarHidden; }
    void setToolbarHidden(bool hidden, bool animated = false);
    // For controllers: the toolbar items of this controller changed.
    void toolbarItemsDidChange(const ViewController& controller, bool animated);

    std::weak_ptr<NavigationControllerDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    bool isInTransition() const { return m_transitionToken != 0; }
    // Completes a running transition now.
    void finishTransition();

    void loadView() override;
    void viewWillLayoutSubviews() override;
    std::vector<std::shared_ptr<ViewController>> childViewControllersForAppearance() const override;
    std::shared_ptr<ViewController> visibleDescendant() override;
    unsigned supportedInterfaceOrientations() const override;
    void showViewController(const std::shared_ptr<ViewController>& controller) override;

    // The palette of an edge: made detached on first ask with the size given, the same one afterwards.
    NavigationPalettePtr paletteForEdgeSize(int edge, Size size);
    NavigationPalettePtr existingPaletteForEdge(int edge) const;
    // Shows the palette under the bar; detaching takes it away and keeps it (and its content) for later.
    void attachPaletteIsPinned(const NavigationPalettePtr& palette, bool pinned);
    void detachPalette(const NavigationPalettePtr& palette);
    // Height of the attached palettes that show (0 with none).
    double attachedPalettesHeight() const;
    // For the palette: its size or visibility changed, so the bar and the shown content lay out again.
    void paletteDidChange();

    // Height of the status and navigation bar over the content, an attached palette's included.
    double topBarHeight() const;
    // Height of the toolbar over the bottom of the content (0 when hidden).
    double bottomBarHeight() const;

private:
    void transition(std::vector<std::shared_ptr<ViewController>> newStack, bool animated);
    ViewControllerAnimatedTransitioningPtr customAnimator(const std::vector<std::shared_ptr<ViewController>>& oldStack,
        const std::shared_ptr<ViewController>& oldTop, const std::shared_ptr<ViewController>& newTop);
    void layoutTopView();
    void updateBar();
    void updateToolbar(bool animated);

    std::shared_ptr<NavigationBar> m_navigationBar;
    std::vector<NavigationPalettePtr> m_palettes;
    bool m_navigationBarHidden = false;
    std::shared_ptr<Toolbar> m_toolbar;
    bool m_toolbarHidden = true;
    std::weak_ptr<NavigationControllerDelegate> m_delegate;
    // The controller shown (its view in the container) and the running transition.
    std::shared_ptr<ViewController> m_shown;
    uint64_t m_transitionToken = 0;
    std::function<void()> m_finishTransition;
};

using NavigationControllerPtr = std::shared_ptr<NavigationController>;

}
