#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"

// The report form's split view: collapsing drops the detail column, and the form's stack is the primary either way.
class PLXBugFormSplitViewDelegate : public vyra::Object, public vyra::SplitViewControllerDelegate {
public:
    std::string className() const override { return "PLXBugFormSplitViewDelegate"; }

    bool splitViewControllerCollapseSecondaryViewControllerOntoPrimaryViewController(vyra::SplitViewController&,
        const std::shared_ptr<vyra::ViewController>&, const std::shared_ptr<vyra::ViewController>&) override
    {
        return true;
    }
    // In one column an editor's stack is taken apart: its screen goes onto the form's own stack.
    bool splitViewControllerShowDetailViewController(
        vyra::SplitViewController& split, const std::shared_ptr<vyra::ViewController>& controller) override
    {
        auto stack = std::dynamic_pointer_cast<vyra::NavigationController>(controller);
        auto primary = std::dynamic_pointer_cast<vyra::NavigationController>(primaryViewControllerForSplitView(split));
        if (!split.isCollapsed() || !stack || !primary || stack->viewControllers().empty())
            return false;
        auto top = stack->viewControllers().front();
        stack->setViewControllers({}, false);
        primary->pushViewController(top, true);
        return true;
    }
    // The primary for collapsing and for expanding.
    static std::shared_ptr<vyra::ViewController> primaryViewControllerForSplitView(vyra::SplitViewController& split)
    {
        return split.viewControllers().empty() ? nullptr : split.viewControllers().front();
    }
};
