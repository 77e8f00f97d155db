#pragma once

#include "platform/ui/ListRootController.h"

#include <memory>

// Told of every pop of the setup navigation controller made through popViewControllerAnimated (the back button
// among them); pops to the root or to a given controller are not reported.
class BRVGandleNavigationControllerDelegate {
public:
    virtual ~BRVGandleNavigationControllerDelegate() = default;
    // The popped view controller, or none when nothing was popped.
    virtual void popViewController(const std::shared_ptr<vyra::ViewController>& popped) = 0;
};

// The navigation controller the setup flow runs in. Portrait only; plain navigation transitions. The back
// button honours a back item's own action (the driver turns some back buttons into a reset prompt).
class BRVGandleNavigationController : public vyra::ListRootController {
public:
    static std::shared_ptr<BRVGandleNavigationController> create();
    BRVGandleNavigationController();
    std::string className() const override { return "BRVGandleNavigationController"; }

    std::weak_ptr<BRVGandleNavigationControllerDelegate> gandleNavDelegate() const { return m_gandleNavDelegate; }
    void setGandleNavDelegate(std::weak_ptr<BRVGandleNavigationControllerDelegate> delegate)
    {
        m_gandleNavDelegate = std::move(delegate);
    }

    bool usesTransitionController() const { return false; }
    unsigned supportedInterfaceOrientations() const override;
    std::shared_ptr<vyra::ViewController> popViewControllerAnimated(bool animated) override;

private:
    void backButtonTapped();

    std::weak_ptr<BRVGandleNavigationControllerDelegate> m_gandleNavDelegate;
};
