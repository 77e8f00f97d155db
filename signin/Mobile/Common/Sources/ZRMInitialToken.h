#pragma once

#include "signin/Mobile/Common/Sources/ZRMAuthenticationRequest.h"
#include "signin/Mobile/Common/Sources/ZRMToken.h"

#include <utility>
#include <vector>

namespace vyra {
class AsymmetricKey;
}

// Token versions of the source dictionary's "a".
inline constexpr const char* kZRMTokenVersion = "2.0";
inline constexpr const char* kZRMTokenOldVersion = "1.0";

// The credential a client makes for one sign-in: who, when, from which device and a proof of the password, in a
// source dictionary of one- and two-letter keys written as compact XML, encrypted under a fresh random key that
// is wrapped with the realm server's public key (the envelope). Made again around the server's session token it
// is the heart of the service ticket. Services come from the default factory.
class ZRMInitialToken : public ZRMToken {
public:
    static constexpr const char* kDefaultKeyVersion = "1.0";
    using Entries = std::vector<std::pair<std::string, vyra::Value>>;

    // Key version "1.0", created now; nothing else (service tickets).
    ZRMInitialToken();

    // Principal, application and request from the request (the given principal in place of the request's when
    // there is one), created now, a new nonce.
    template <typename Kind = ZRMInitialToken>
    static std::shared_ptr<Kind> initialTokenWithRequestPrincipal(
        std::shared_ptr<ZRMBaseAuthenticationRequest> request, std::shared_ptr<ZRFPrincipal> principal = nullptr)
    {
        auto token = std::make_shared<Kind>();
        token->initWithRequestPrincipal(std::move(request), std::move(principal));
        return token;
    }
    template <typename Kind = ZRMInitialToken>
    static std::shared_ptr<Kind> initialTokenWithRequest(std::shared_ptr<ZRMBaseAuthenticationRequest> request)
    {
        return initialTokenWithRequestPrincipal<Kind>(std::move(request));
    }
    // The key code plays no part in the token.
    template <typename Kind = ZRMInitialToken>
    static std::shared_ptr<Kind> initialTokenWithRequestKeyCode(
        std::shared_ptr<ZRMBaseAuthenticationRequest> request, const std::string&)
    {
        return initialTokenWithRequestPrincipal<Kind>(std::move(request));
    }
    // Token text, creation date and principal taken from another token.
    template <typename Kind = ZRMInitialToken>
    static std::shared_ptr<Kind> initialTokenWithRequestToken(
        std::shared_ptr<ZRMBaseAuthenticationRequest> request, const ZRMToken& other)
    {
        auto token = initialTokenWithRequestPrincipal<Kind>(std::move(request), other.principal());
        token->setTokenString(other.tokenString());
        token->setCreationDate(other.creationDate());
        return token;
    }

    // "external" for client apps; none here.
    virtual std::optional<std::string> identifier() const { return std::nullopt; }
    // The source dictionary in its key order; empty while user name or realm is missing.
    virtual Entries parametersDictionary();
    // The source dictionary as an XML property list, without line feeds or tabs.
    std::string tokenSourceString();
    static std::string strippedPropertyListString(const std::string& text);
    // The password proof of the token's format.
    void createEncryptionHashWithKeycode(const std::string& password);
    // {"t", "enc", "ek", "ex"?, "si"?}; none when encryption fails.
    std::optional<vyra::Dictionary> tokenEnvelopeWithPublicKeyDeviceIdentity(
        const vyra::AsymmetricKey* publicKey, const vyra::AsymmetricKey* deviceIdentity);

    const std::optional<int64_t>& appID() const { return m_appID; }
    void setAppID(std::optional<int64_t> appID) { m_appID = appID; }
    const std::optional<std::string>& appIDKey() const { return m_appIDKey; }
    void setAppIDKey(std::optional<std::string> key) { m_appIDKey = std::move(key); }
    const std::optional<std::string>& dsKeyVersion() const { return m_dsKeyVersion; }
    void setDsKeyVersion(std::optional<std::string> version) { m_dsKeyVersion = std::move(version); }
    const std::optional<std::string>& sessionToken() const { return m_sessionToken; }
    void setSessionToken(std::optional<std::string> token) { m_sessionToken = std::move(token); }
    const std::optional<std::string>& encryptionHash() const { return m_encryptionHash; }
    const std::optional<vyra::Data>& encryptionHashInOldFormat() const { return m_encryptionHashInOldFormat; }
    const std::shared_ptr<ZRMBaseAuthenticationRequest>& request() const { return m_request; }
    bool shouldUseOldEncryptionFormat() const { return m_shouldUseOldEncryptionFormat; }
    void setShouldUseOldEncryptionFormat(bool old) { m_shouldUseOldEncryptionFormat = old; }

    // 16 bytes of the secure random source as 32 lower-case hexadecimal characters.
    static std::optional<std::string> makeNonce();

protected:
    void initWithRequestPrincipal(
        std::shared_ptr<ZRMBaseAuthenticationRequest> request, std::shared_ptr<ZRFPrincipal> principal);

private:
    std::optional<int64_t> m_appID;
    std::optional<std::string> m_appIDKey;
    std::optional<std::string> m_dsKeyVersion { kDefaultKeyVersion };
    std::optional<std::string> m_sessionToken;
    std::optional<std::string> m_encryptionHash;
    std::optional<vyra::Data> m_encryptionHashInOldFormat;
    std::shared_ptr<ZRMBaseAuthenticationRequest> m_request;
    bool m_shouldUseOldEncryptionFormat = false;
};
