#pragma once

#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace vyra {

class BarButtonItem;
class SplitViewController;

enum class SplitViewControllerDisplayMode { Automatic, PrimaryHidden, AllVisible, PrimaryOverlay };

class SplitViewControllerDelegate {
public:
    virtual ~SplitViewControllerDelegate() = default;
    // True: the secondary is discarded on collapse (done); false: the default (pushed onto a navigation
    // primary).
    virtual bool splitViewControllerCollapseSecondaryViewControllerOntoPrimaryViewController(
        SplitViewController&, const std::shared_ptr<ViewController>&, const std::shared_ptr<ViewController>&)
    {
        return false;
    }
    // The secondary to use on expanding; null: the default (the controllers pushed onto the primary after
    // its root).
    virtual std::shared_ptr<ViewController> splitViewControllerSeparateSecondaryViewControllerFromPrimaryViewController(
        SplitViewController&, const std::shared_ptr<ViewController>&)
    {
        return nullptr;
    }
    virtual bool splitViewControllerShowDetailViewController(
        SplitViewController&, const std::shared_ptr<ViewController>&)
    {
        return false;
    }
    virtual void splitViewControllerWillChangeToDisplayMode(SplitViewController&, SplitViewControllerDisplayMode) { }
};

// A primary and a secondary column side by side in a regular-width window; collapsed to the primary
// alone in a compact one (phones in portrait), where the secondary is shown on the primary's stack.
class SplitViewController : public ViewController {
public:
    SplitViewController();
    std::string className() const override { return "SplitViewController"; }

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_columns; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    std::shared_ptr<ViewController> primaryViewController() const;
    std::shared_ptr<ViewController> secondaryViewController() const;

    bool isCollapsed() const { return m_collapsed; }
    SplitViewControllerDisplayMode displayMode() const;
    SplitViewControllerDisplayMode preferredDisplayMode() const { return m_preferredDisplayMode; }
    void setPreferredDisplayMode(SplitViewControllerDisplayMode mode) { m_preferredDisplayMode = mode; }
    // A bar button for the secondary's navigation bar: in the two-column layout it hides the primary column
    // (the secondary takes the width) and shows it again; the delegate is told the new mode first. It does
    // nothing in the collapsed layout. One item per split view, titled after what it does next.
    std::shared_ptr<BarButtonItem> displayModeButtonItem();
    static constexpr const char* kHidePrimaryTitle = "Full Screen";
    double preferredPrimaryColumnWidthFraction() const { return m_primaryFraction; }
    void setPreferredPrimaryColumnWidthFraction(double fraction) { m_primaryFraction = fraction; }
    double primaryColumnWidth() const;

    std::weak_ptr<SplitViewControllerDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<SplitViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    void showViewController(const std::shared_ptr<ViewController>& controller) override;
    void showDetailViewController(const std::shared_ptr<ViewController>& controller) override;

    // Collapses or expands for a horizontal size class (the window's, on layout).
    void updateForHorizontalSizeClass(UserInterfaceSizeClass sizeClass);

    void viewWillLayoutSubviews() override;
    std::vector<std::shared_ptr<ViewController>> childViewControllersForAppearance() const override;
    std::shared_ptr<ViewController> visibleDescendant() override;

private:
    void collapse();
    void expand();
    void rebuildChildren();
    void toggleDisplayMode();
    void updateDisplayModeButton();

    std::vector<std::shared_ptr<ViewController>> m_columns;
    bool m_collapsed = false;
    bool m_sizeClassKnown = false;
    SplitViewControllerDisplayMode m_preferredDisplayMode = SplitViewControllerDisplayMode::Automatic;
    double m_primaryFraction = 0.4;
    std::weak_ptr<SplitViewControllerDelegate> m_delegate;
    std::shared_ptr<BarButtonItem> m_displayModeButton;
};

using SplitViewControllerPtr = std::shared_ptr<SplitViewController>;

}
