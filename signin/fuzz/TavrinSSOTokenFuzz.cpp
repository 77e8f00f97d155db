// The server's single-sign-on token ("pt"): any bytes, taken as they come or encrypted under the key a client
// derives, give a token only when it names a session, a user and a realm; nothing else comes out and nothing
// breaks. The first byte chooses the format.
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFCrypt.h"
#include "signin/Mobile/Common/Sources/ZRMSSOToken.h"
#include "signin/fuzz/TavrinFuzzSupport.h"

namespace {

// Nonce, password and creation date are fixed, so the input alone decides the result and a failing
// input fails again when replayed.
constexpr const char* kNonce = "0123456789abcdef0123456789abcdef";
constexpr const char* kPassword = "correct horse";
const vyra::Date kCreated { 800000000 };

// No token is a valid result for any input; the checks bind only a token that was made.
void check(const std::shared_ptr<ZRMSSOToken>& token)
{
    if (!token)
        return;
    VYRA_FUZZ_CHECK(token->sessionToken() && !token->sessionToken()->empty());
    VYRA_FUZZ_CHECK(token->principal() && token->principal()->userName() && token->principal()->realm());
    // The nonce is the caller's and not part of the input, so it must come back unchanged whatever
    // the bytes say.
    VYRA_FUZZ_CHECK(token->nonce() == std::optional<std::string>(kNonce));
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzServices();
    // The format byte is needed below: with no input, data[0] and data + 1 would reach past the
    // end. An input of one byte goes on with an empty token.
    if (size == 0)
        return 0;
    // Only the lowest bit counts: 0x00 and 0x02 choose the new format, 0x01 and 0x03 the old one.
    bool oldFormat = data[0] & 1;
    vyra::Data bytes(data + 1, data + size);
    check(ZRMSSOToken::tokenWithCreationDateNonceDataKeyCodeInOldFormat(
        kCreated, std::string(kNonce), bytes, std::string(kPassword), oldFormat));
    // The key comes from the same date, nonce, password and format as the token call below. Were
    // one of them different, the encrypted bytes would not decrypt to the input, and the reading
    // of the content behind the decryption would hardly be reached.
    ZRMSSOToken keyed;
    keyed.setCreationDate(kCreated);
    keyed.setNonce(std::string(kNonce));
    auto key = keyed.encryptionKeyWithKeyCodeInOldFormat(kPassword, oldFormat);
    VYRA_FUZZ_CHECK(key && key->size() == 16);
    auto encrypted = ZRFAES128_ECB_Encrypt(bytes, *key, true);
    if (encrypted)
        check(ZRMSSOToken::tokenWithCreationDateNonceDataKeyCodeInOldFormat(
            kCreated, std::string(kNonce), *encrypted, std::string(kPassword), oldFormat));
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    auto token = [](bool old, const vyra::Value& value) {
        auto bytes = vyra::PropertyListCodec::serialize(value, vyra::PropertyListCodec::Format::Xml);
        // The format byte goes in front of the property list, where the target takes it off again.
        return std::string(1, old ? '\1' : '\0') + std::string(bytes->begin(), bytes->end());
    };
    vyra::Dictionary good { { "e", vyra::Value(int64_t(1767261600000)) }, { "q", vyra::Value("session") },
        { "b", vyra::Value("ada") }, { "c", vyra::Value("PRODUCTION.TAVRIN") } };
    auto noSession = good;
    noSession.erase("q");
    // The last seed gives its length, 8, because it starts with a NUL: built from the bare literal
    // it would be an empty string and end at the size check.
    return {
        token(false, vyra::Value(good)),
        token(true, vyra::Value(good)),
        token(false, vyra::Value(noSession)),
        token(false, vyra::Value(vyra::Array { vyra::Value(1) })),
        std::string("\0garbage", 8),
    };
}
