#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// A user of the sign-in service: a user name within a realm, and the principal text "name@REALM" that tokens
// carry (blanks in the name written "#", at signs "%"). Two principals are the same user when their user names
// and realms are equal; the escaping is not reversible, so the text alone cannot tell ("a b" and "a#b" share it).
class ZRFPrincipal {
public:
    static constexpr const char* kArchiveNameKey = "ZRFPrincipalName";
    static constexpr const char* kArchiveRealmKey = "ZRFPrincipalRealm";

    ZRFPrincipal() = default;
    ZRFPrincipal(const ZRFPrincipal& other);
    ZRFPrincipal& operator=(const ZRFPrincipal&) = delete;

    static std::shared_ptr<ZRFPrincipal> principalWithUserNameRealm(
        const std::optional<std::string>& userName, const std::optional<std::string>& realm);
    static std::shared_ptr<ZRFPrincipal> principalWithPrincipalString(const std::optional<std::string>& text);

    std::optional<std::string> userName() const;
    // An empty text counts as none.
    void setUserName(const std::optional<std::string>& userName);
    std::optional<std::string> realm() const;
    void setRealm(const std::optional<std::string>& realm);

    // "%@@%@" of the escaped user name and the realm; none unless both are there.
    std::optional<std::string> principalString() const;
    // None clears both; a text of exactly two "@"-separated parts sets both; anything else changes nothing.
    void setPrincipalString(const std::optional<std::string>& text);
    void releaseCaches();

    std::string description() const;
    bool isEqual(const ZRFPrincipal* other) const;
    bool isEqualTo(const ZRFPrincipal* other) const { return isEqual(other); }
    size_t hash() const;
    std::shared_ptr<ZRFPrincipal> copy() const;

    vyra::Dictionary encodeWithCoder() const;
    static std::shared_ptr<ZRFPrincipal> initWithCoder(const vyra::Dictionary& archive);

    static std::string escapedUserName(const std::string& userName);
    static std::string unescapedUserName(const std::string& text);

private:
    mutable std::recursive_mutex m_lock;
    std::optional<std::string> m_userName;
    std::optional<std::string> m_realm;
    mutable std::optional<std::string> m_principalString;
};
