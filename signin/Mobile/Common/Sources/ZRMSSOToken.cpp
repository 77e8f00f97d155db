/*
 * Turns the encrypted token bytes of a sign-in reply into a token object with session token,
 * principal and expiry. The factory method checks its inputs, sets nonce, data and creation date
 * on a new token, then asks that token to derive its key, decrypt the bytes and parse them as a
 * property list. The fields must be set before decryption, because key derivation reads them back
 * from the object. A failure at any required step is logged and ends in no token.
 */
#include "signin/Mobile/Common/Sources/ZRMSSOToken.h"

#include "platform/foundation/PropertyListCodec.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFCrypt.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFEncoding.h"
#include "signin/Mobile/Common/Sources/ZRMFactory.h"
#include "signin/Mobile/Common/Sources/ZRMInitialToken.h"
#include "signin/Mobile/Common/Sources/ZRMSystemInfo.h"

namespace {

// Treats a missing key, a value that is not a string and an empty string alike, so callers need
// one test for all three.
std::optional<std::string> nonEmptyText(const vyra::Dictionary& dictionary, const char* key)
{
    auto found = dictionary.find(key);
    if (found == dictionary.end() || !found->second.isString() || found->second.string().empty())
        return std::nullopt;
    return found->second.string();
}

}

std::optional<vyra::Data> ZRMSSOToken::encryptionKeyWithKeyCodeInOldFormat(
    const std::string& keyCode, bool inOldFormat) const
{
    // The format flag picks both the hash here and the version text below; the two must change
    // together or the derived key differs.
    auto hash = inOldFormat ? lowerHexMD5(keyCode) : lowerHexSHA256(keyCode);
    auto factory = ZRMFactory::defaultFactory();
    auto info = factory ? factory->systemInfo() : nullptr;
    if (!hash || !nonce() || !info) {
        ZRF_LOG(kZRFLogError, "Invalid parameters");
        return std::nullopt;
    }
    // The parts are joined without separators, so their order and exact text form must match the
    // encrypting side. A different creation time, nonce or device gives another key.
    std::string keyText = *hash + info->uniqueDeviceIdentifier() + std::to_string(millisecondsSince1970(creationDate()))
        + *nonce() + (inOldFormat ? kZRMTokenOldVersion : kZRMTokenVersion);
    auto digest = ZRFSHA1(&keyText);
    // SHA-1 gives 20 bytes, of which the first 16 become the AES-128 key. The size is tested first
    // because resizing a shorter digest would lengthen it instead of cutting it.
    if (!digest || digest->size() < kZRFAES128_KeySizeAndDataMultiple) {
        ZRF_LOG(kZRFLogError, "Failed to generate key hash");
        return std::nullopt;
    }
    digest->resize(kZRFAES128_KeySizeAndDataMultiple);
    return digest;
}

std::optional<vyra::Dictionary> ZRMSSOToken::tokenDictionaryWithKeyCodeInOldFormat(
    const std::string& keyCode, bool inOldFormat) const
{
    auto key = encryptionKeyWithKeyCodeInOldFormat(keyCode, inOldFormat);
    if (!tokenData() || !key) {
        ZRF_LOG(kZRFLogError, "Invalid token or key code");
        return std::nullopt;
    }
    auto plain = ZRFAES128_ECB_Decrypt(*tokenData(), *key, true);
    if (!plain) {
        // The encrypted bytes are the server's, not a secret of this device: their hexadecimal form may be logged.
        auto hex = ZRFEncodeBase16(&*tokenData());
        ZRF_LOG(kZRFLogError, "Failed to decrypt TGT: %s", hex.value_or("").c_str());
        return std::nullopt;
    }
    auto parsed = vyra::PropertyListCodec::parse(*plain);
    if (!parsed || !parsed->isDictionary()) {
        ZRF_LOG(kZRFLogError, "TGT format is not supported. %s",
            parsed ? parsed->description().c_str() : parsed.error().description().c_str());
        return std::nullopt;
    }
    return parsed->dictionary();
}

std::shared_ptr<ZRMSSOToken> ZRMSSOToken::tokenWithCreationDateNonceDataKeyCodeInOldFormat(vyra::Date creationDate,
    const std::optional<std::string>& nonce, const std::optional<vyra::Data>& data,
    const std::optional<std::string>& keyCode, bool inOldFormat)
{
    // Collects the result instead of returning at the first gap, so one call logs each missing
    // input.
    bool missing = false;
    if (!nonce || nonce->empty()) {
        ZRF_LOG(kZRFLogError, "Nonce value is empty");
        missing = true;
    }
    if (!data || data->empty()) {
        ZRF_LOG(kZRFLogError, "Data is empty");
        missing = true;
    }
    if (!keyCode || keyCode->empty()) {
        ZRF_LOG(kZRFLogError, "Key code is empty");
        missing = true;
    }
    if (missing)
        return nullptr;
    auto token = std::make_shared<ZRMSSOToken>();
    token->setNonce(nonce);
    token->setTokenData(data);
    token->setCreationDate(creationDate);
    token->setRecentAuthenticationDate(creationDate);
    auto contents = token->tokenDictionaryWithKeyCodeInOldFormat(*keyCode, inOldFormat);
    if (!contents) {
        ZRF_LOG(kZRFLogError, "Failed to create SSO token");
        return nullptr;
    }
    // The expiry is optional: without a numeric entry the token is still made and no expiration
    // date is set. The value is in milliseconds, so 1700000000500 becomes 1700000000.5 seconds.
    auto expiry = contents->find("e");
    if (expiry != contents->end() && expiry->second.isNumber())
        token->setExpirationDate(vyra::Date::fromUnixTime(expiry->second.toReal() / 1000.0));
    token->setSessionToken(nonEmptyText(*contents, "q"));
    if (!token->sessionToken()) {
        ZRF_LOG(kZRFLogError, "Session token is missing");
        return nullptr;
    }
    auto userName = nonEmptyText(*contents, "b");
    if (!userName) {
        ZRF_LOG(kZRFLogError, "User name is missing");
        return nullptr;
    }
    auto realm = nonEmptyText(*contents, "c");
    if (!realm) {
        ZRF_LOG(kZRFLogError, "Realm is missing");
        return nullptr;
    }
    token->setPrincipal(ZRFPrincipal::principalWithUserNameRealm(userName, realm));
    return token;
}
