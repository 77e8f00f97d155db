#pragma once

#include "signin/Mobile/Common/Sources/ZRMToken.h"

// The server's single-sign-on token: the reply's "pt", decrypted under a key only a client that knows the
// password, the initial token's creation time and nonce and the device can derive. It lives in memory only, for
// the time it takes to make the service ticket.
class ZRMSSOToken : public ZRMToken {
public:
    // The token of the reply's bytes, or none when any part is missing or any check fails.
    static std::shared_ptr<ZRMSSOToken> tokenWithCreationDateNonceDataKeyCodeInOldFormat(vyra::Date creationDate,
        const std::optional<std::string>& nonce, const std::optional<vyra::Data>& data,
        const std::optional<std::string>& keyCode, bool inOldFormat);

    // The first 16 bytes of SHA-1 of hash(password) + device identifier + creation milliseconds + nonce + version.
    std::optional<vyra::Data> encryptionKeyWithKeyCodeInOldFormat(const std::string& keyCode, bool inOldFormat) const;
    std::optional<vyra::Dictionary> tokenDictionaryWithKeyCodeInOldFormat(
        const std::string& keyCode, bool inOldFormat) const;

    const std::optional<std::string>& sessionToken() const { return m_sessionToken; }
    void setSessionToken(std::optional<std::string> token) { m_sessionToken = std::move(token); }
    vyra::Date recentAuthenticationDate() const { return m_recentAuthenticationDate; }
    void setRecentAuthenticationDate(vyra::Date date) { m_recentAuthenticationDate = date; }
    bool isShared() const { return m_isShared; }
    void setIsShared(bool shared) { m_isShared = shared; }

private:
    std::optional<std::string> m_sessionToken;
    vyra::Date m_recentAuthenticationDate;
    bool m_isShared = false;
};
