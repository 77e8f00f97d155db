#pragma once

#include "companion/setup/flow/BRVSetupFlowHost.h"
#include "companion/setup/welcome/BRVGetStartedView.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/NavigationController.h"

#include <memory>
#include <vector>

class BRVGetStartedInternalViewController;
class BRVUnpairingViewController;

// Start on the welcome screen, for the application object.
class BRVGetStartedViewControllerDelegate {
public:
    virtual ~BRVGetStartedViewControllerDelegate() = default;
    virtual void tappedStart() = 0;
    virtual void tappedStartInternal() = 0;
};

// The watch tab's root while no watch is set up: the welcome screen, covered by the unpairing page while the
// paired-watch registry is not ready.
class BRVGetStartedViewController : public vyra::NavigationController, public BRVGetStartedDelegate {
public:
    // The delegate is held weakly. Without one, the running application object is told (through an adapter
    // this controller keeps).
    static std::shared_ptr<BRVGetStartedViewController> create(
        std::weak_ptr<BRVGetStartedViewControllerDelegate> delegate = {},
        std::shared_ptr<BRVSetupFlowHost> host = nullptr);
    BRVGetStartedViewController();
    ~BRVGetStartedViewController() override;
    std::string className() const override { return "BRVGetStartedViewController"; }

    void presentUnpairingViewControllerAnimated(bool animated);
    void showConnectivityAlert() override;
    void tappedStartInternal() override;
    void userTappedStart() override;
    void veskRegistryStatusChanged(const vyra::Notification& notification);
    unsigned supportedInterfaceOrientations() const override;
    void viewWillAppear(bool animated) override;
    void viewWillTransitionToSize(vyra::Size size) override;

    std::shared_ptr<BRVGetStartedInternalViewController> internalController() const { return m_internalController; }
    std::shared_ptr<BRVUnpairingViewController> unpairingVC() const { return m_unpairingVC; }

private:
    void observeRegistryStatus();
    void setModeForSize(vyra::Size size);

    std::weak_ptr<BRVGetStartedViewControllerDelegate> m_getStartedDelegate;
    std::shared_ptr<BRVGetStartedViewControllerDelegate> m_ownedDelegate;
    std::shared_ptr<BRVGetStartedInternalViewController> m_internalController;
    std::shared_ptr<BRVUnpairingViewController> m_unpairingVC;
    std::vector<vyra::EventCenter::TokenPtr> m_statusObservations;
};
