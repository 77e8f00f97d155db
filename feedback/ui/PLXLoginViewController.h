#pragma once

#include "platform/ui/MethodTable.h"
#include "platform/ui/ViewController.h"
#include "signin/Mobile/Common/Sources/ZRMExternalTavrinDelegate.h"

#include <cstdint>

namespace vyra {
class ActivityIndicatorView;
class ImageView;
class Label;
class View;
}

// The sign-in flow's root: the sign-in widget under the app's name, a marker for environments other than
// production, and the road out of the flow once the portal has answered the service ticket.
class PLXLoginViewController : public vyra::ViewController,
                               public vyra::MethodTarget,
                               public ZRMExternalTavrinDelegate {
public:
    static constexpr const char* kUnwindLoginFlow = "PLXUnwindLoginFlow";
    static constexpr const char* kUnwindToOutdatedVersion = "PLXUnwindToOutdatedVersion";
    static constexpr const char* kUnwindToNonParticipant = "PLXUnwindToNonParticipant";
    // The sign-in widget's width, centred under the app's name.
    static constexpr double kWidgetWidth = 320;

    std::string className() const override { return "PLXLoginViewController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }
    unsigned supportedInterfaceOrientations() const override;

    // Where the sign-in widget goes: centred, 8 points below the name.
    vyra::Point widgetPosition();
    // A new authentication in the embedded widget, its user field filled with the name given.
    void startTavrinWithUser(const std::optional<std::string>& userName);
    // Hands the service ticket to the login manager; its answer is carried out on the main queue.
    void loginWithUserNameTicket(const std::string& userName, const std::string& ticket);
    // The portal's answer to the ticket: out of the flow, to a notice, or the generic failure.
    void finishLoginWithSuccessFlags(bool success, uint64_t errorFlags);

    std::shared_ptr<vyra::Label> plxNameLabel() const { return m_plxNameLabel; }
    std::shared_ptr<vyra::ImageView> plxLogoView() const { return m_plxLogoView; }
    std::shared_ptr<vyra::View> stagingLabelContainer() const { return m_stagingLabelContainer; }
    std::shared_ptr<vyra::ActivityIndicatorView> spinner() const { return m_spinner; }

    // The sign-in library's questions and its end of authentication.
    void tavrinAuthenticationDidEndWithResponse(
        ZRMTavrin& tavrin, const std::shared_ptr<ZRMAuthenticationResponse>& response) override;
    std::shared_ptr<vyra::ViewController> tavrinParentViewController(ZRMTavrin& tavrin) override;
    std::optional<bool> tavrinUseCustomAppearance(ZRMTavrin&) override { return true; }
    std::optional<vyra::Point> tavrinWidgetPosition(ZRMTavrin&) override { return widgetPosition(); }
    std::shared_ptr<vyra::Image> tavrinStandardLogoImage(ZRMTavrin&) override;
    std::optional<bool> tavrinShouldAuthenticateOnUserInput(ZRMTavrin&) override { return true; }
    std::optional<bool> tavrinCanHideSignInDialog(ZRMTavrin&) override { return false; }
    std::optional<vyra::ReturnKeyType> tavrinPasswordFieldsReturnKeyType(ZRMTavrin&) override
    {
        return vyra::ReturnKeyType::Go;
    }
    void tavrinSignInDialogDidBecomeDisabled(ZRMTavrin&) override;
    void tavrinSignInDialogWillBecomeEnabled(ZRMTavrin&) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    std::shared_ptr<vyra::Label> m_plxNameLabel;
    std::shared_ptr<vyra::ImageView> m_plxLogoView;
    std::shared_ptr<vyra::View> m_stagingLabelContainer;
    std::shared_ptr<vyra::ActivityIndicatorView> m_spinner;
    std::weak_ptr<ZRMTavrin> m_tavrin;
};
