/*
 * Holds the parameters of a sign-in as plain values, layered by inheritance: the base carries
 * identity, application and timeout, and the external request adds the dialog's options. Setters
 * take their argument by value and move it in, without checking it. Nothing here locks.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What a client fills in to sign a user in. Every field is optional until the engine checks the request.
class ZRMBaseAuthenticationRequest {
public:
    // The time limit of one exchange below which 60 s hold.
    static constexpr double kMinimumServerResponseTimeout = 1;

    // Virtual, so a request may be deleted through a pointer to the base.
    virtual ~ZRMBaseAuthenticationRequest() = default;

    // The getters of optional fields return references into the request: a later set changes what
    // the reference shows, and it must not outlive the object.
    const std::optional<std::string>& realm() const { return m_realm; }
    void setRealm(std::optional<std::string> realm) { m_realm = std::move(realm); }
    const std::optional<std::string>& userName() const { return m_userName; }
    void setUserName(std::optional<std::string> userName) { m_userName = std::move(userName); }
    const std::optional<int64_t>& appID() const { return m_appID; }
    void setAppID(std::optional<int64_t> appID) { m_appID = appID; }
    const std::optional<std::string>& appIDKey() const { return m_appIDKey; }
    void setAppIDKey(std::optional<std::string> key) { m_appIDKey = std::move(key); }
    // Seconds; unset or below 1 means 60 s.
    const std::optional<double>& serverResponseTimeout() const { return m_serverResponseTimeout; }
    // Stored as given: 0.5 reads back as 0.5, since the 60 s rule is not applied here.
    void setServerResponseTimeout(std::optional<double> seconds) { m_serverResponseTimeout = seconds; }

private:
    std::optional<std::string> m_realm;
    std::optional<std::string> m_userName;
    // Unset is distinct from an application ID of 0.
    std::optional<int64_t> m_appID;
    std::optional<std::string> m_appIDKey;
    std::optional<double> m_serverResponseTimeout;
};

// Adds nothing to its base; it is a separate type between the base and the external request.
class ZRMBaseAuthenticationRequestImpl : public ZRMBaseAuthenticationRequest { };

// A client app's request: how the library's dialog looks and behaves.
class ZRMExternalAuthenticationRequest : public ZRMBaseAuthenticationRequestImpl {
public:
    bool useAlertView() const { return m_useAlertView; }
    void setUseAlertView(bool use) { m_useAlertView = use; }
    bool userNameFieldEditable() const { return m_userNameFieldEditable; }
    void setUserNameFieldEditable(bool editable) { m_userNameFieldEditable = editable; }
    const std::optional<std::string>& alertViewPrompt() const { return m_alertViewPrompt; }
    void setAlertViewPrompt(std::optional<std::string> prompt) { m_alertViewPrompt = std::move(prompt); }
    bool automaticallyCancelWhenSwitchingToBackground() const { return m_automaticallyCancel; }
    void setAutomaticallyCancelWhenSwitchingToBackground(bool cancel) { m_automaticallyCancel = cancel; }

private:
    // An untouched request asks for no alert view, leaves the user name editable and does not
    // cancel when the app goes to the background.
    bool m_useAlertView = false;
    bool m_userNameFieldEditable = true;
    // Unset is distinct from an empty prompt, which is stored as it is.
    std::optional<std::string> m_alertViewPrompt;
    bool m_automaticallyCancel = false;
};

class ZRMExternalAuthenticationRequestImpl : public ZRMExternalAuthenticationRequest { };
