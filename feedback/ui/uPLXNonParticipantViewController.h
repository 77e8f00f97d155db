#pragma once

#include "feedback/ui/PLXSimpleTextNoticeController.h"

namespace vyra {
class Button;
}

// The notice for a signed-in user who takes part in no project: the portal's website, or signing out.
class uPLXNonParticipantViewController : public PLXSimpleTextNoticeController {
public:
    std::string className() const override { return "uPLXNonParticipantViewController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    std::shared_ptr<vyra::Button> signOutButton() const { return m_signOutButton.lock(); }
    void didTapOndrelWebsite(const std::shared_ptr<vyra::Object>& sender);
    void didTapSignOut(const std::shared_ptr<vyra::Object>& sender);

private:
    std::weak_ptr<vyra::Button> m_signOutButton;
};
