#pragma once

#include "platform/ui/Geometry.h"
#include "signin/Mobile/Common/Sources/ZRMAlertView.h"
#include "signin/Mobile/Common/Sources/ZRMSignInDialog.h"

#include <optional>

// The alert-style dialog: the sign-in inside an alert with a title, Cancel and Sign In, and the account and
// password fields; a user name the request brings is shown but cannot be changed. The alert is built when first
// needed and shown again when the engine enables the controls after a failed try. The password takes at most
// kMaxPasswordLength characters and is entered securely.
class ZRMSonnikSignInDialog : public ZRMSignInDialog, public zrmAlertViewDelegateProtocol {
public:
    // Longest prompt kept whole, in characters.
    static constexpr size_t kMaxTitleLength = 70;

    enum FirstResponder { kFirstResponderNone = 0, kFirstResponderAccount = 1, kFirstResponderPassword = 2 };

    // The variant for the running system.
    static std::shared_ptr<ZRMSonnikSignInDialog> dialog();
    ~ZRMSonnikSignInDialog() override;
    std::string className() const override { return "ZRMSonnikSignInDialog"; }

    // The dialog's alert, built on first use.
    std::shared_ptr<ZRMAlertView> signInDialog();
    std::shared_ptr<ZRMAlertView> signInDialogIfLoaded() const { return m_alert; }
    bool isShown() const { return m_isShown; }
    bool isPortraitMode() const;
    bool isUserNameEditable() const { return m_isUserNameEditable; }
    void setUserNameEditable(bool editable) { m_isUserNameEditable = editable; }
    const std::optional<std::string>& titleField() const { return m_titleField; }
    vyra::Size titleStringSize() const { return m_titleStringSize; }
    int currentFirstResponder() const { return m_currentFirstResponder; }
    virtual vyra::Rect userNameFrame() const { return {}; }
    virtual vyra::Rect passwordFrame() const { return {}; }
    std::string dialogTitle() const;

    void showWithParentViewControllerAnimated(
        const std::shared_ptr<vyra::ViewController>& parent, bool animated) override;
    void hideWithParentViewControllerAnimated(
        const std::shared_ptr<vyra::ViewController>& parent, bool animated) override;
    void disableControls(bool disable) override;
    std::string passwordString() override;
    std::string userNameString() override;
    vyra::StatusBarStyle statusBarStyle() const override;
    void signInDialogShouldClosed() override;
    void applicationDidEnterBackground() override;

    bool textFieldShouldBeginEditing(vyra::TextField& field) override;
    bool textFieldShouldChangeCharactersInRangeReplacementString(
        vyra::TextField& field, vyra::TextRange range, const std::string& replacement) override;
    bool textFieldShouldClear(vyra::TextField& field) override;
    bool textFieldShouldReturn(vyra::TextField& field) override;

    void willPresentAlertView(vyra::AlertView& alert) override;
    void alertViewDidDismissWithButtonIndex(vyra::AlertView& alert, long index) override;

    void zrmAlertViewWillBecomeInvisible() override;
    void zrmAlertViewWillBecomeVisible() override;

protected:
    // The alert's building, as a screen's view is loaded: the base clears the tracking, the variants make it.
    virtual void loadAlertView();
    virtual void alertViewDidLoad() { }
    virtual void handleRotation() { }
    virtual void handleTextFieldShouldReturnOnNonPasswordField() { }
    virtual bool shouldPasswordTextFieldReturnOnSignInDisallowed() { return false; }
    // Closes the alert as with button 0.
    void closeAlert(bool animated);
    // Drops the alert; a new one is built when next needed.
    void dropAlert();
    bool isOwnAlert(const vyra::AlertView& alert) const { return &alert == m_alert.get(); }

    std::shared_ptr<ZRMAlertView> m_alert;
    bool m_isShown = false;
    std::optional<std::string> m_titleField;
    bool m_isUserNameEditable = false;
    vyra::InterfaceOrientation m_previousInterfaceOrientation = vyra::InterfaceOrientation::Portrait;
    vyra::Size m_titleStringSize;
    int m_currentFirstResponder = kFirstResponderNone;
};

// The toolkit's own text-input alert styles.
class ZRMSonnikSignInDialog_Modern : public ZRMSonnikSignInDialog {
public:
    std::string className() const override { return "ZRMSonnikSignInDialog_Modern"; }
    void alertViewClickedButtonAtIndex(vyra::AlertView& alert, long index) override;
    void alertViewDidDismissWithButtonIndex(vyra::AlertView& alert, long index) override;
    bool alertViewShouldEnableFirstOtherButton(vyra::AlertView&) override { return shouldSignIn(); }

protected:
    void loadAlertView() override;
    void alertViewDidLoad() override;
};

// Its own fields placed into the alert by hand, with care for long titles and phones on their side.
class ZRMSonnikSignInDialog_Legacy : public ZRMSonnikSignInDialog {
public:
    // Title width per further title line, and the width past which a title is cut on a phone on its side.
    static constexpr double kTitleLineWidth = 190;

    std::string className() const override { return "ZRMSonnikSignInDialog_Legacy"; }
    vyra::Rect userNameFrame() const override;
    vyra::Rect passwordFrame() const override;
    // Whether the layout changed.
    bool changeTitleStringIfNeeded();
    void didRotate();

    void willPresentAlertView(vyra::AlertView& alert) override;
    void didPresentAlertView(vyra::AlertView& alert) override;
    void alertViewClickedButtonAtIndex(vyra::AlertView& alert, long index) override;
    void alertViewDidDismissWithButtonIndex(vyra::AlertView& alert, long index) override;

protected:
    void loadAlertView() override;
    void alertViewDidLoad() override;
    void handleRotation() override;
    void handleTextFieldShouldReturnOnNonPasswordField() override;

private:
    bool isPhoneInLandscape() const;
    double extraTitleLines() const;
    void placeFields(double lowerBy);
    // The password field when the account field has text, else the account field.
    void focusField();
};
