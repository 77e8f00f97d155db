#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/ui/AlertView.h"
#include "signin/Mobile/Common/Sources/ZRMAuthenticationRequest.h"
#include "signin/Mobile/Common/Sources/ZRMAuthenticationResponse.h"
#include "signin/Mobile/Common/Sources/ZRMSignInDialog.h"
#include "signin/Mobile/Common/Sources/ZRMTavrinPrivate.h"
#include "signin/Mobile/Common/Sources/ZRMTicketVerificationResponse.h"

class ZRMHTTPExternalAuthenticationHandler;
class ZRMHTTPTicketVerificationHandler;
class ZRMInitialToken;
class ZRMServiceTicket;
class ZRMSSOToken;

namespace vyra {
class ViewController;
}

// The client-app engine behind the facade: it checks requests, chooses and drives the sign-in dialog from the
// client's answers, sends the authentication and verification exchanges through the request pool and turns every
// outcome into exactly one delegate callback, or an alert while a dialog is on screen. Main thread.
class ZRMTavrinExternal : public ZRMTavrinPrivate, public ZRMSignInDialogDelegate, public vyra::AlertViewDelegate {
public:
    // The tag of the alerts that offer the password-reset page.
    static constexpr long kOmbridAlertTag = -100102;

    ~ZRMTavrinExternal() override;

    // Which callback, and which response record, an outcome goes to.
    enum class ResponseKind { Authentication, TicketVerification };
    enum TavrinState { kTavrinStateNormal = 0, kTavrinStateKeepsDialog = 1 };

    std::shared_ptr<ZRMSettings> settingsClass() override;
    std::shared_ptr<ZRMProvisionManagerProtocol> provisionManagerClass() override;
    std::shared_ptr<ZRMBaseAuthenticationRequest> authenticationRequest() override;
    // Everything is kept through a low-memory notice.
    bool shouldReleaseOnMemoryWarning() override { return false; }

    void authenticateRunningOnMainThreadWithRequest(
        const std::shared_ptr<ZRMBaseAuthenticationRequest>& request) override;
    void authenticateWithRequestPassword(
        const std::shared_ptr<ZRMBaseAuthenticationRequest>& request, const std::string& password) override;
    void verifyServiceTicket(const std::shared_ptr<ZRMTicketVerificationRequest>& request) override;
    void cancelRequests() override;
    std::optional<vyra::Error> hideTavrinSignInDialog() override;

    void sendAuthenticationRequestPassword(
        const std::shared_ptr<ZRMBaseAuthenticationRequest>& request, const std::string& password);
    // The reply's token when its checksum, decryption and principal all hold; none otherwise.
    std::shared_ptr<ZRMSSOToken> createSSOTokenWithTGTKeyHMACKeyCodeInitialToken(const std::optional<vyra::Data>& tgt,
        const std::optional<std::string>& keyHMAC, const std::string& keyCode,
        const std::shared_ptr<ZRMInitialToken>& initialToken);
    void returnServiceTicket(const ZRMServiceTicket& ticket);
    void returnErrorWithSelectorWithResponseClass(const vyra::Error& error, ResponseKind kind);
    void returnAuthenticationResponse(const std::shared_ptr<ZRMAuthenticationResponse>& response);
    void returnTicketVerificationResponse(const std::shared_ptr<ZRMTicketVerificationResponse>& response);
    void reportError(const vyra::Error& error);

    int tavrinState() const { return m_tavrinState; }
    std::shared_ptr<ZRMSignInDialog> signInDialog() const { return m_signInDialog; }
    const std::vector<std::shared_ptr<vyra::AlertView>>& shownAlerts() const { return m_shownAlerts; }
    void showSignIn();
    void hideSignIn();

    void onSignInWithPassword(ZRMSignInDialog& dialog, const std::string& password) override;
    void onSignInCancel(ZRMSignInDialog& dialog) override;
    void onOmbrid(ZRMSignInDialog& dialog) override;
    void signInDialogWillBecomeEnabled() override;
    void signInDialogDidBecomeEnabled() override;
    void signInDialogWillBecomeDisabled() override;
    void signInDialogDidBecomeDisabled() override;

    void alertViewDidDismissWithButtonIndex(vyra::AlertView& alert, long index) override;

protected:
    void initWithMasterObject(std::weak_ptr<ZRMTavrin> masterObject) override;

private:
    void authenticationDidFinish(ZRMHTTPExternalAuthenticationHandler& handler,
        const std::optional<vyra::Dictionary>& response, const std::optional<vyra::Error>& error);
    void ticketVerificationDidFinish(ZRMHTTPTicketVerificationHandler& handler,
        const std::optional<vyra::Dictionary>& response, const std::optional<vyra::Error>& error);
    bool useOldEncryptionFormat();
    // The dialog the client's answers ask for, when none exists and the alert style was not asked for.
    void makeSignInDialog();
    std::shared_ptr<vyra::ViewController> parentViewController();
    bool signInAnimated();
    // Closes every shown alert without opening the password-reset page.
    void dismissShownAlerts();
    void applicationDidEnterBackground();

    std::shared_ptr<ZRMSignInDialog> m_signInDialog;
    std::vector<std::shared_ptr<vyra::AlertView>> m_shownAlerts;
    vyra::EventCenter::TokenPtr m_backgroundObservation;

    int m_tavrinState = kTavrinStateNormal;
};
