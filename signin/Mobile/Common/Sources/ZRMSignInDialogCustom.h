#pragma once

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "signin/Mobile/Common/Sources/ZRMSignInDialog.h"

// The custom-appearance dialog: the sign-in widget placed into the client's own screen at the client's point,
// driven by the client's own sign-in and cancel controls, which are enabled only while both fields have text.
// It is not presented: showing adds the widget's table to the parent's view, hiding removes it.
class ZRMSignInDialogCustom : public ZRMSignInDialog {
public:
    ~ZRMSignInDialogCustom() override;
    std::string className() const override { return "ZRMSignInDialogCustom"; }

    vyra::Point widgetPosition() { return widget()->position(); }
    void setWidgetPosition(vyra::Point position) { widget()->setPosition(position); }
    std::string widgetAccountLabel() { return widget()->accountLabel()->text(); }
    void setWidgetAccountLabel(std::string label) { widget()->accountLabel()->setText(std::move(label)); }
    vyra::ReturnKeyType widgetPasswordReturnKeyType() { return widget()->passwordField()->returnKeyType(); }
    void setWidgetPasswordReturnKeyType(vyra::ReturnKeyType type) { widget()->passwordField()->setReturnKeyType(type); }

    std::shared_ptr<vyra::Button> signInButton() const { return m_signInButton; }
    void setSignInButton(std::shared_ptr<vyra::Button> button);
    std::shared_ptr<vyra::Button> cancelButton() const { return m_cancelButton; }
    void setCancelButton(std::shared_ptr<vyra::Button> button);
    std::shared_ptr<vyra::BarButtonItem> signInBarButton() const { return m_signInBarButton; }
    void setSignInBarButton(std::shared_ptr<vyra::BarButtonItem> item);
    std::shared_ptr<vyra::BarButtonItem> cancelBarButton() const { return m_cancelBarButton; }
    void setCancelBarButton(std::shared_ptr<vyra::BarButtonItem> item);
    bool shouldAuthenticateOnUserInput() override { return m_shouldAuthenticateOnUserInput; }
    void setShouldAuthenticateOnUserInput(bool should) { m_shouldAuthenticateOnUserInput = should; }

    void showWithParentViewControllerAnimated(
        const std::shared_ptr<vyra::ViewController>& parent, bool animated) override;
    void hideWithParentViewControllerAnimated(
        const std::shared_ptr<vyra::ViewController>& parent, bool animated) override;
    void loadView() override;

    bool shouldSignIn() override;
    void checkFields();
    void disableControls(bool disable) override;
    using ZRMSignInDialog::onSignIn;
    void onSignIn(vyra::Object* sender) override;

private:
    std::shared_ptr<vyra::Button> m_signInButton;
    std::shared_ptr<vyra::Button> m_cancelButton;
    std::shared_ptr<vyra::BarButtonItem> m_signInBarButton;
    std::shared_ptr<vyra::BarButtonItem> m_cancelBarButton;
    bool m_shouldAuthenticateOnUserInput = true;
    // The target of the actions put on the client's controls, so they can be taken off again while this dialog
    // is being destroyed.
    std::shared_ptr<vyra::Object> m_actionTarget = std::make_shared<vyra::Object>();
};
