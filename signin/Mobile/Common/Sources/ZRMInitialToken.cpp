/*
 * Gathers the facts of one sign-in into an ordered list of short-keyed entries, writes it as
 * compact XML and encrypts it. createEncryptionHashWithKeycode() stores the password proof that
 * parametersDictionary() later reads, so the format flag and the proof have to be in place before
 * the envelope is made if the proof is to be part of it.
 * tokenEnvelopeWithPublicKeyDeviceIdentity() drives the rest: source text, encryption under a
 * one-time key, wrapping of that key and an optional signature.
 */
#include "signin/Mobile/Common/Sources/ZRMInitialToken.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/PropertyListXml.h"
#include "platform/security/CertificateTrust.h"
#include "platform/system/CarrierInfo.h"
#include "platform/ui/Calendar.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFCrypt.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFEncoding.h"
#include "signin/Mobile/Common/Sources/ZRMCryptographProtocol.h"
#include "signin/Mobile/Common/Sources/ZRMFactory.h"
#include "signin/Mobile/Common/Sources/ZRMSystemInfo.h"
#include "signin/Mobile/Common/Sources/ZRMVersion.h"

#include <algorithm>

namespace {

constexpr size_t kRandomKeySize = kZRFAES128_KeySizeAndDataMultiple;
constexpr size_t kNonceBytes = 16;

// Null when there is no default factory, so callers test the result before use.
std::shared_ptr<ZRMSystemInfo> systemInfo()
{
    auto factory = ZRMFactory::defaultFactory();
    return factory ? factory->systemInfo() : nullptr;
}

vyra::Value milliseconds(vyra::Date date)
{
    return vyra::Value(static_cast<int64_t>(ZRMToken::millisecondsSince1970(date)));
}

// Missing and empty text are treated alike: the key is left out instead of being written with an
// empty value.
void addText(ZRMInitialToken::Entries& entries, const char* key, const std::optional<std::string>& text)
{
    if (text && !text->empty())
        entries.emplace_back(key, vyra::Value(*text));
}

}

ZRMInitialToken::ZRMInitialToken()
{
    setCreationDate(vyra::Clock::currentDate());
}

void ZRMInitialToken::initWithRequestPrincipal(
    std::shared_ptr<ZRMBaseAuthenticationRequest> request, std::shared_ptr<ZRFPrincipal> principal)
{
    // With neither a principal nor a request the principal stays null, and parametersDictionary()
    // then returns no entries.
    if (!principal && request)
        principal = ZRFPrincipal::principalWithUserNameRealm(request->userName(), request->realm());
    setPrincipal(std::move(principal));
    if (request) {
        m_appID = request->appID();
        m_appIDKey = request->appIDKey();
    }
    // Moved only after the reads above, because the move leaves the local pointer null.
    m_request = std::move(request);
    setCreationDate(vyra::Clock::currentDate());
    setNonce(makeNonce());
}

std::optional<std::string> ZRMInitialToken::makeNonce()
{
    // The secure source, never a generator seeded with the time: a nonce guessed ahead is no nonce.
    auto bytes = ZRMSystemInfo().randomBytesWithSize(kNonceBytes);
    if (!bytes) {
        ZRF_LOG(kZRFLogError, "Failed to make a nonce");
        return std::nullopt;
    }
    return ZRFEncodeBase16(&*bytes);
}

ZRMInitialToken::Entries ZRMInitialToken::parametersDictionary()
{
    Entries entries;
    auto userName = principal() ? principal()->userName() : std::nullopt;
    auto realm = principal() ? principal()->realm() : std::nullopt;
    // Checked before anything is added, so the list either names both user and realm or is empty.
    if (!userName || userName->empty() || !realm || realm->empty())
        return entries;
    entries.emplace_back("a", vyra::Value(m_shouldUseOldEncryptionFormat ? kZRMTokenOldVersion : kZRMTokenVersion));
    entries.emplace_back("b", vyra::Value(*userName));
    entries.emplace_back("c", vyra::Value(*realm));
    // Read once and used for both "d" and the default "e". The lifetime is in seconds and the
    // entries are in milliseconds: a lifetime of 60 would put "e" 60000 above "d".
    auto created = ZRMToken::millisecondsSince1970(creationDate());
    entries.emplace_back("d", vyra::Value(static_cast<int64_t>(created)));
    // An expiry never set is exactly the default life after creation, whatever the rounding of the two dates.
    entries.emplace_back("e",
        hasExpirationDate() ? milliseconds(expirationDate())
                            : vyra::Value(static_cast<int64_t>(created + uint64_t(kDefaultLifetime * 1000))));
    // Without system information the device entries "f" to "k" are skipped and the rest of the
    // list is still made.
    if (auto info = systemInfo()) {
        addText(entries, "f", info->IPAddress());
        addText(entries, "g", info->MACAddress());
        addText(entries, "h", info->uniqueDeviceIdentifier());
        addText(entries, "j", info->deviceModel());
        addText(entries, "k", info->systemVersion());
    }
    entries.emplace_back("l", vyra::Value(kZRMLibraryVersion));
    // Written whenever it is set, zero included; the text entries around it also have to be
    // non-empty.
    if (m_appID)
        entries.emplace_back("m", vyra::Value(*m_appID));
    addText(entries, "n", m_appIDKey);
    addText(entries, "o", nonce());
    addText(entries, "t", m_dsKeyVersion);
    // Only the proof that matches the current format flag is written. Changing the flag after the
    // proof was made leaves the proof out until createEncryptionHashWithKeycode() runs again.
    if (!m_shouldUseOldEncryptionFormat && m_encryptionHash)
        entries.emplace_back("sh", vyra::Value(*m_encryptionHash));
    if (m_shouldUseOldEncryptionFormat && m_encryptionHashInOldFormat)
        entries.emplace_back("r", vyra::Value(*m_encryptionHashInOldFormat));
    if (m_sessionToken)
        entries.emplace_back("q", vyra::Value(*m_sessionToken));
    addText(entries, "ca", vyra::CarrierInfo::carrierName());
    addText(entries, "lc", vyra::LocaleServices::languageCode());
    addText(entries, "lr", vyra::LocaleServices::regionCode());
    addText(entries, "tz", vyra::TimeZone::local().name());
    return entries;
}

std::string ZRMInitialToken::strippedPropertyListString(const std::string& text)
{
    std::string stripped;
    stripped.reserve(text.size());
    // Removes these characters wherever they stand in the text, not just between elements:
    // "a\n\tb" becomes "ab".
    std::copy_if(text.begin(), text.end(), std::back_inserter(stripped), [](char c) { return c != '\n' && c != '\t'; });
    return stripped;
}

std::string ZRMInitialToken::tokenSourceString()
{
    auto written = vyra::PropertyListXml::serializeOrderedDictionary(parametersDictionary());
    if (!written) {
        ZRF_LOG(kZRFLogError, "Failed to write the token source: %s", written.error().description().c_str());
        return {};
    }
    return strippedPropertyListString(std::string(written->begin(), written->end()));
}

// Set the format flag before this call, since it decides which of the two proofs is made. The
// newer format keeps a SHA-256 of the password as lower-case hexadecimal text; the old one
// encrypts a small property list under a key derived from the password.
void ZRMInitialToken::createEncryptionHashWithKeycode(const std::string& password)
{
    if (!m_shouldUseOldEncryptionFormat) {
        m_encryptionHash = lowerHexSHA256(password);
        return;
    }
    auto info = systemInfo();
    // Holds the same user name, device identifier, nonce and creation date that the source
    // dictionary carries as "b", "h", "o" and "d". Changing one of them after this point makes the
    // proof disagree with the token around it.
    vyra::Dictionary proof;
    if (principal() && principal()->userName())
        proof["b"] = vyra::Value(*principal()->userName());
    if (info)
        proof["h"] = vyra::Value(info->uniqueDeviceIdentifier());
    if (nonce())
        proof["o"] = vyra::Value(*nonce());
    proof["d"] = milliseconds(creationDate());
    auto written = vyra::PropertyListCodec::serialize(vyra::Value(proof), vyra::PropertyListCodec::Format::Xml);
    // An MD5 digest is 16 bytes long, which is exactly the key size of AES-128.
    auto key = ZRFMD5(&password);
    // Dropping the earlier value keeps a proof from a previous call out of the token when this one
    // fails.
    if (!written || !key) {
        m_encryptionHashInOldFormat.reset();
        return;
    }
    m_encryptionHashInOldFormat = ZRFAES128_ECB_Encrypt(*written, *key, true);
}

std::optional<vyra::Dictionary> ZRMInitialToken::tokenEnvelopeWithPublicKeyDeviceIdentity(
    const vyra::AsymmetricKey* publicKey, const vyra::AsymmetricKey* deviceIdentity)
{
    auto factory = ZRMFactory::defaultFactory();
    auto cryptograph = factory ? factory->cryptograph() : nullptr;
    // A missing factory or cryptograph leaves the key empty, and the check after the encryption
    // step reports it together with the other failures.
    auto key = cryptograph ? cryptograph->randomBytesWithSize(kRandomKeySize) : std::nullopt;
    std::optional<vyra::Data> encrypted, encryptedKey;
    if (key) {
        auto source = tokenSourceString();
        // The text is encrypted under the one-time key and just that key is wrapped, so the
        // public-key step handles 16 bytes however long the text is.
        encrypted = ZRFAES128_ECB_Encrypt(vyra::Data(source.begin(), source.end()), *key, true);
        encryptedKey = cryptograph->encryptDataWithKey(*key, publicKey);
        // The plain key is wiped once both uses are over; done any earlier, zeros would be wrapped
        // or used as the key.
        std::fill(key->begin(), key->end(), 0);
    }
    if (!encrypted || !encryptedKey) {
        ZRF_LOG(kZRFLogError, "Invalid parameters");
        return std::nullopt;
    }
    // "t" is present even without a key version, as empty text, whereas the source dictionary
    // leaves its own "t" out in that case.
    vyra::Dictionary envelope { { "t", vyra::Value(m_dsKeyVersion.value_or("")) }, { "enc", vyra::Value(*encrypted) },
        { "ek", vyra::Value(*encryptedKey) } };
    if (auto kind = identifier())
        envelope["ex"] = vyra::Value(*kind);
    if (deviceIdentity) {
        vyra::Data content = *encrypted;
        // The signature covers the bytes of "enc" followed directly by those of "ek". The order
        // matters: whoever verifies it has to join them the same way before hashing.
        content.insert(content.end(), encryptedKey->begin(), encryptedKey->end());
        auto state = ZRFSHA1Init();
        ZRFSHA1Update(state.get(), &content);
        auto digest = ZRFSHA1Final(state.get());
        auto signature = digest ? cryptograph->signatureForDataWithKey(*digest, deviceIdentity) : std::nullopt;
        // A failed signature is logged and the envelope is returned without "si", so a caller that
        // needs one has to look for that entry.
        if (signature)
            envelope["si"] = vyra::Value(*signature);
        else
            ZRF_LOG(kZRFLogError, "Failed to sign the token");
    }
    return envelope;
}
