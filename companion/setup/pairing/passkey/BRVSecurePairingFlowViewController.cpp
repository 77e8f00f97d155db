/*
 * Wraps the list of nearby watches in a navigation controller with a clear bar and passes a cancel
 * on to the pairing delegate. create picks the host, constructs the flow and then builds its root
 * page, so a flow made with the bare constructor has no pages. The cancel arrives from the list,
 * which looks up this flow as its navigation controller.
 */
#include "companion/setup/pairing/passkey/BRVSecurePairingFlowViewController.h"

#include "companion/app/BRVApplicationSetupFlowHost.h"
#include "companion/app/BRVStyle.h"
#include "companion/setup/pairing/passkey/BRVSecurePairingViewController.h"
#include "platform/runtime/PairingLog.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/NavigationBar.h"

using namespace vyra;

namespace {

// The capture page makes the flow by name.
const bool s_registered = [] {
    ClassRegistry::shared().registerClass("BRVSecurePairingFlowViewController",
        [] { return std::static_pointer_cast<Object>(BRVSecurePairingFlowViewController::create(true)); });
    return true;
}();

}

std::shared_ptr<BRVSecurePairingFlowViewController> BRVSecurePairingFlowViewController::create(
    bool overCamera, std::shared_ptr<BRVSetupFlowHost> host)
{
    // Resolved on each call, so a flow made through the class registry gets the host that is
    // current when it is made, not the one at registration.
    if (!host)
        host = BRVApplicationSetupFlowHost::current();
    auto flow = std::make_shared<BRVSecurePairingFlowViewController>(std::move(host));
    flow->setOverCameraStyle(overCamera);
    flow->build();
    return flow;
}

BRVSecurePairingFlowViewController::BRVSecurePairingFlowViewController(std::shared_ptr<BRVSetupFlowHost> host)
    : m_host(std::move(host))
{
}

void BRVSecurePairingFlowViewController::build()
{
    // The list keeps this host too and hands it to each passkey entry page it opens.
    m_securePairingController = BRVSecurePairingViewController::create(TableViewStyle::Grouped, m_host);
    setViewControllers({ m_securePairingController }, false);
    auto bar = navigationBar();
    bar->setShadowImage(BRVClearPixelImage());
    bar->setBarStyle(BarStyle::Black);
    bar->setBackgroundImage(BRVClearPixelImage(), BarMetrics::Default);
    bar->setTintColor(BRVButtonTintColor());
}

void BRVSecurePairingFlowViewController::viewDidLoad()
{
    BRVNavigationController::viewDidLoad();
    view()->setBackgroundColor(CompanionPalette::backgroundColor());
}

void BRVSecurePairingFlowViewController::controllerCancelled()
{
    // The capture page sets itself before presenting the flow; without it there is nobody to hand the cancel to.
    auto delegate = pairingDelegate();
    if (!delegate) {
        PAIRING_LOG_ERROR("########### Passkey pairing cancelled without a pairing delegate");
        return;
    }
    // The flow holds its delegate only weakly; the strong pointer locked above keeps it alive
    // until this call returns.
    delegate->cancelledSecurePairing();
}
