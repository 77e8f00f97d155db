/*
 * Handles the two ways on from a notice screen: opening the portal's website, which leaves the
 * notice up, and signing out, which closes it.
 */
#include "feedback/ui/uPLXNonParticipantViewController.h"

#include "feedback/core/session/PLXLoginManager.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "feedback/core/store/PLXData.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"

VYRA_REGISTER_CLASS(uPLXNonParticipantViewController);

const vyra::MethodTable& uPLXNonParticipantViewController::classMethodTable()
{
    static const vyra::MethodTable table = [] {
        // The base class's table is handed over as the parent, so this one lists just what is
        // added here.
        vyra::MethodTable t("uPLXNonParticipantViewController", &PLXSimpleTextNoticeController::classMethodTable());
        t.addOutlet("signOutButton", &uPLXNonParticipantViewController::m_signOutButton);
        t.add("didTapOndrelWebsite:", &uPLXNonParticipantViewController::didTapOndrelWebsite);
        t.add("didTapSignOut:", &uPLXNonParticipantViewController::didTapSignOut);
        return t;
    }();
    return table;
}

void uPLXNonParticipantViewController::didTapOndrelWebsite(const std::shared_ptr<vyra::Object>&)
{
    auto url = PLXSharedConstants::seedPortalURL();
    auto application = vyra::Application::shared();
    // Without an address or an application object the tap does nothing.
    if (url && application)
        application->openURL(*url);
}

void uPLXNonParticipantViewController::didTapSignOut(const std::shared_ptr<vyra::Object>&)
{
    // Logs out before closing; with no login manager the notice still closes.
    if (auto manager = PLXData::sharedInstance()->loginManager())
        manager->logOut();
    dismissViewController(true);
}
