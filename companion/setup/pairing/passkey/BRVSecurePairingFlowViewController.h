#pragma once

#include "companion/app/BRVNavigationController.h"
#include "companion/setup/flow/BRVSetupFlowHost.h"
#include "companion/setup/pairing/passkey/BRVManualSecurePairingDelegate.h"

#include <memory>

class BRVSecurePairingViewController;

// Passkey pairing as the capture page presents it: a navigation flow whose root lists the nearby watches. The
// capture page is its pairing delegate and decides what a cancel means. Main thread.
class BRVSecurePairingFlowViewController : public BRVNavigationController, public BRVSecurePairingFlow {
public:
    // The host defaults to the running application object.
    static std::shared_ptr<BRVSecurePairingFlowViewController> create(
        bool overCamera, std::shared_ptr<BRVSetupFlowHost> host = nullptr);
    explicit BRVSecurePairingFlowViewController(std::shared_ptr<BRVSetupFlowHost> host);
    std::string className() const override { return "BRVSecurePairingFlowViewController"; }

    // The flow looks the same over the camera and without it.
    void setOverCameraStyle(bool overCamera) override { m_overCamera = overCamera; }
    bool isOverCamera() const override { return true; }
    void setPairingDelegate(std::weak_ptr<BRVManualSecurePairingDelegate> delegate) override
    {
        m_pairingDelegate = std::move(delegate);
    }
    std::shared_ptr<BRVManualSecurePairingDelegate> pairingDelegate() const { return m_pairingDelegate.lock(); }
    const std::shared_ptr<BRVSecurePairingViewController>& securePairingController() const
    {
        return m_securePairingController;
    }

    void viewDidLoad() override;
    void controllerCancelled();

private:
    void build();

    std::shared_ptr<BRVSetupFlowHost> m_host;
    std::shared_ptr<BRVSecurePairingViewController> m_securePairingController;
    std::weak_ptr<BRVManualSecurePairingDelegate> m_pairingDelegate;
    bool m_overCamera = true;
};
