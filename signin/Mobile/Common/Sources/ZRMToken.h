#pragma once

#include "platform/foundation/Value.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFPrincipal.h"

#include <memory>
#include <optional>
#include <string>

// What the initial and the single-sign-on tokens share: whose token it is, when it was made and expires, its
// opaque bytes and the nonce that makes it unique.
class ZRMToken {
public:
    // The life of a token whose expiry was never set.
    static constexpr double kDefaultLifetime = 300;

    virtual ~ZRMToken() = default;

    static std::shared_ptr<ZRMToken> tokenWithPrincipalCreationDateTokenData(
        std::shared_ptr<ZRFPrincipal> principal, vyra::Date creationDate, std::optional<vyra::Data> tokenData);
    static std::shared_ptr<ZRMToken> tokenWithPrincipalCreationDateTokenString(
        std::shared_ptr<ZRFPrincipal> principal, vyra::Date creationDate, const std::optional<std::string>& text);

    const std::shared_ptr<ZRFPrincipal>& principal() const { return m_principal; }
    void setPrincipal(std::shared_ptr<ZRFPrincipal> principal) { m_principal = std::move(principal); }
    vyra::Date creationDate() const { return m_creationDate; }
    void setCreationDate(vyra::Date date) { m_creationDate = date; }
    // The creation date + 300 s while never set.
    vyra::Date expirationDate() const;
    void setExpirationDate(std::optional<vyra::Date> date) { m_expirationDate = date; }
    bool hasExpirationDate() const { return m_expirationDate.has_value(); }
    const std::optional<vyra::Data>& tokenData() const { return m_tokenData; }
    void setTokenData(std::optional<vyra::Data> data) { m_tokenData = std::move(data); }
    // Base64 of the token data; setting it stores the decoded bytes.
    std::optional<std::string> tokenString() const;
    void setTokenString(const std::optional<std::string>& text);
    const std::optional<std::string>& nonce() const { return m_nonce; }
    void setNonce(std::optional<std::string> nonce) { m_nonce = std::move(nonce); }

    // The lower-case hexadecimal digests the protocol compares and derives keys from.
    static std::optional<std::string> lowerHexSHA256(const vyra::Data& bytes);
    static std::optional<std::string> lowerHexSHA256(const std::string& text)
    {
        return lowerHexSHA256(vyra::Data(text.begin(), text.end()));
    }
    static std::optional<std::string> lowerHexMD5(const std::string& text);

    // Whole milliseconds since 1 January 1970, the protocol's unit of time.
    static uint64_t millisecondsSince1970(vyra::Date date);

private:
    std::shared_ptr<ZRFPrincipal> m_principal;
    vyra::Date m_creationDate;
    std::optional<vyra::Date> m_expirationDate;
    std::optional<vyra::Data> m_tokenData;
    std::optional<std::string> m_nonce;
};
