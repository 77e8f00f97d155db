#pragma once

#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"
#include "signin/Mobile/Common/Sources/ZRMAuthenticationRequest.h"
#include "signin/Mobile/Common/Sources/ZRMDialog.h"
#include "signin/Mobile/Common/Sources/ZRMFieldEditTracking.h"
#include "signin/Mobile/Common/Sources/ZRMSignInDialogConstants.h"
#include "signin/Mobile/Common/Sources/ZRMSignInDialogDelegate.h"
#include "signin/Mobile/Common/Sources/ZRMSignInDialogProtocol.h"
#include "signin/Mobile/Common/Sources/ZRMSignInWidget.h"

#include <memory>
#include <optional>
#include <string>

// The base of the sign-in dialogs: the request being answered, the engine as delegate, the enabled/disabled
// state with its will/did notices, the sign-in, cancel and password-reset actions and the edit tracking of the
// dialogs that build their own account and password fields. The password is never logged or shown in clear.
class ZRMSignInDialog : public ZRMDialog,
                        public ZRMSignInDialogProtocol,
                        public vyra::TextFieldDelegate,
                        public vyra::AlertViewDelegate,
                        public ZRMSignInWidgetDelegate {
public:
    enum SignInDialogState {
        kSignInDialogStateInitial = 0,
        kSignInDialogStateEnabled = 1,
        kSignInDialogStateDisabled = 2,
        kSignInDialogStateBecomingEnabled = 3,
        kSignInDialogStateBecomingDisabled = 4,
    };

    ~ZRMSignInDialog() override;
    std::string className() const override { return "ZRMSignInDialog"; }

    void showWithParentViewControllerAnimated(
        const std::shared_ptr<vyra::ViewController>& parent, bool animated) override;
    void hideWithParentViewControllerAnimated(
        const std::shared_ptr<vyra::ViewController>& parent, bool animated) override;
    std::weak_ptr<ZRMSignInDialogDelegate> delegate() const override { return m_delegate; }
    void setDelegate(std::weak_ptr<ZRMSignInDialogDelegate> delegate) override { m_delegate = std::move(delegate); }
    std::shared_ptr<ZRMExternalAuthenticationRequest> request() const override { return m_request; }
    void setRequest(std::shared_ptr<ZRMExternalAuthenticationRequest> request) override
    {
        m_request = std::move(request);
    }
    // The widget's texts in this class; the dialogs with their own fields answer those.
    std::string passwordString() override;
    virtual std::string userNameString();
    std::optional<std::string> requestedUserName() const;

    // Made on first use, with this dialog as its delegate.
    std::shared_ptr<ZRMSignInWidget> widget();
    std::shared_ptr<vyra::TextField> accountNameField() const { return m_accountNameField; }
    void setAccountNameField(std::shared_ptr<vyra::TextField> field) { m_accountNameField = std::move(field); }
    std::shared_ptr<vyra::TextField> passwordField() const { return m_passwordField; }
    void setPasswordField(std::shared_ptr<vyra::TextField> field) { m_passwordField = std::move(field); }
    ZRMFieldEditTracking& editTracking() { return m_tracking; }
    int signInDialogState() const { return m_signInDialogState; }

    virtual bool shouldSignIn();
    bool shouldAuthenticateOnUserInput() override { return true; }
    void disableControls(bool disable) override;
    void controlsWillChangeState(bool disabling);
    void controlsDidChangeState(bool disabled);

    virtual void onSignIn(vyra::Object* sender);
    void onSignInTouchDown(vyra::Object* sender);
    void onSignInTouchUpOutside(vyra::Object* sender);
    void onSignInCancel(vyra::Object* sender);
    void onOmbrid(vyra::Object* sender);
    void signInDialogShouldClosed() override { }
    void applicationDidEnterBackground() override { }

    // The edit tracking of this dialog's own fields (guarded against re-entry from the change notices).
    void checkTextFields();
    void undoManagerDidUndo();
    void undoManagerDidRedo();

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The widget's requests.
    void onSignIn(ZRMSignInWidget& widget) override;
    void onOmbrid(ZRMSignInWidget& widget) override;

protected:
    // The text-field delegate steps shared by the dialogs with their own fields.
    bool isAccountField(const vyra::TextField& field) const { return &field == m_accountNameField.get(); }
    // Registers for the undo and redo notices of every undo manager.
    void observeUndoNotices();

    std::shared_ptr<ZRMExternalAuthenticationRequest> m_request;
    std::shared_ptr<ZRMSignInWidget> m_widget;
    std::shared_ptr<vyra::TextField> m_accountNameField;
    std::shared_ptr<vyra::TextField> m_passwordField;
    ZRMFieldEditTracking m_tracking;

private:
    std::weak_ptr<ZRMSignInDialogDelegate> m_delegate;
    int m_signInDialogState = kSignInDialogStateInitial;
};
