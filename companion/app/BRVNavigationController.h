#pragma once

#include "platform/ui/NavigationController.h"

// The navigation controller of the setup pairing flows and the about pages: plain push and pop transitions.
class BRVNavigationController : public vyra::NavigationController {
public:
    std::string className() const override { return "BRVNavigationController"; }
    // No interactive transition controller: pushes and pops use the plain navigation transitions.
    virtual bool usesTransitionController() const { return false; }

    static std::shared_ptr<BRVNavigationController> createWithRootViewController(
        std::shared_ptr<vyra::ViewController> root);
};
