/*
 * Carries the inputs of one service ticket check from the caller to the engine. The setters store
 * what they are given without checking it, and a field that was not set reads as none. Code that
 * uses a request therefore has to deal with missing values itself.
 */
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <string>

// Asks the sign-in service whether a service ticket is valid.
class ZRMTicketVerificationRequest {
public:
    virtual ~ZRMTicketVerificationRequest() = default;

    const std::optional<std::string>& userName() const { return m_userName; }
    void setUserName(std::optional<std::string> userName) { m_userName = std::move(userName); }
    const std::optional<std::string>& realm() const { return m_realm; }
    void setRealm(std::optional<std::string> realm) { m_realm = std::move(realm); }
    // A service ticket text.
    const std::optional<std::string>& token() const { return m_token; }
    void setToken(std::optional<std::string> token) { m_token = std::move(token); }
    // Optional, so an ID of 0 stays distinct from one that was not set.
    const std::optional<int64_t>& appID() const { return m_appID; }
    void setAppID(std::optional<int64_t> appID) { m_appID = appID; }
    const std::optional<std::string>& appIDKey() const { return m_appIDKey; }
    void setAppIDKey(std::optional<std::string> key) { m_appIDKey = std::move(key); }
    const std::optional<double>& serverResponseTimeout() const { return m_serverResponseTimeout; }
    // Counted in seconds, with fractions allowed; none means the caller chose no timeout.
    void setServerResponseTimeout(std::optional<double> seconds) { m_serverResponseTimeout = seconds; }
    // Handed back unchanged in the response.
    const std::any& userInfo() const { return m_userInfo; }
    // std::any takes any copyable value; a reader has to ask for the exact stored type to get it
    // back.
    void setUserInfo(std::any userInfo) { m_userInfo = std::move(userInfo); }

private:
    std::optional<std::string> m_userName;
    std::optional<std::string> m_realm;
    std::optional<std::string> m_token;
    std::optional<int64_t> m_appID;
    std::optional<std::string> m_appIDKey;
    std::optional<double> m_serverResponseTimeout;
    std::any m_userInfo;
};

// Adds nothing to its base; it is the concrete type that
// ZRMTavrinPrivate::ticketVerificationRequest() makes.
class ZRMTicketVerificationRequestImpl : public ZRMTicketVerificationRequest { };
