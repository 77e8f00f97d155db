/*
 * Each appearance of the flow presents a due legal agreement first, stays on the sign-in screen
 * while a sign-in is due, and otherwise unwinds.
 */
#include "feedback/ui/PLXLoginFlowViewController.h"

#include "feedback/ui/PLXRootSplitViewController.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/TraitCollection.h"

VYRA_REGISTER_CLASS(PLXLoginFlowViewController);

unsigned PLXLoginFlowViewController::supportedInterfaceOrientations() const
{
    return vyra::InterfaceOrientationMask::kPortrait | vyra::InterfaceOrientationMask::kPortraitUpsideDown;
}

void PLXLoginFlowViewController::viewDidAppear(bool animated)
{
    NavigationController::viewDidAppear(animated);
    auto pending = m_pendingUI.load();
    if (pending & PLXRootSplitViewController::kLegalAgreementFlag) {
        // Cleared before presenting, so the appearance after the agreement closes moves on to the
        // sign-in test instead of presenting it again.
        m_pendingUI.fetch_and(~PLXRootSplitViewController::kLegalAgreementFlag);
        (void)performSegueWithIdentifierSender(kLicenseSegue, nullptr);
        return;
    }
    if (!(pending & PLXRootSplitViewController::kLoginFlag))
        (void)performSegueWithIdentifierSender(kUnwindSegue, nullptr);
}
