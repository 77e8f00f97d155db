#pragma once

#include "signin/Mobile/Common/Sources/ZRMAuthenticationRequest.h"
#include "signin/Mobile/Common/Sources/ZRMInitialToken.h"
#include "signin/Mobile/Common/Sources/ZRMSSOToken.h"

#include <functional>
#include <memory>

namespace vyra {
class AsymmetricKey;
}

// What a client gets after a sign-in: the tag, then base64 of the zlib stream of the ticket envelope's XML
// property list without line feeds or tabs. Readers of tickets strip the same tag.
inline constexpr const char* ServiceTicketTag = "ZRMSVC";

// A service ticket: a new initial token around the server's session token, wrapped for the realm's key.
class ZRMServiceTicket {
public:
    using InitialTokenClass = std::function<std::shared_ptr<ZRMInitialToken>()>;

    // A plain token of the given class carrying the SSO token's principal and session token and the
    // request's application. The engine then sets its key version and the public key.
    static std::shared_ptr<ZRMServiceTicket> serviceTicketWithRequestSsoTokenInitialTokenClass(
        const std::shared_ptr<ZRMBaseAuthenticationRequest>& request, const ZRMSSOToken& ssoToken,
        const InitialTokenClass& initialTokenClass);

    // None without initial token or public key, or when compression fails.
    std::optional<std::string> tokenString() const;

    const std::shared_ptr<ZRMInitialToken>& initialToken() const { return m_initialToken; }
    void setInitialToken(std::shared_ptr<ZRMInitialToken> token) { m_initialToken = std::move(token); }
    const std::shared_ptr<vyra::AsymmetricKey>& publicKey() const { return m_publicKey; }
    void setPublicKey(std::shared_ptr<vyra::AsymmetricKey> key) { m_publicKey = std::move(key); }
    const std::shared_ptr<vyra::AsymmetricKey>& deviceIdentity() const { return m_deviceIdentity; }
    void setDeviceIdentity(std::shared_ptr<vyra::AsymmetricKey> identity) { m_deviceIdentity = std::move(identity); }

private:
    std::shared_ptr<ZRMInitialToken> m_initialToken;
    std::shared_ptr<vyra::AsymmetricKey> m_publicKey;
    std::shared_ptr<vyra::AsymmetricKey> m_deviceIdentity;
};
