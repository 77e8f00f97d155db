/*
 * Encrypts and decrypts strings under a password. Encrypting mixes the text with random filler,
 * runs the bytes through three single-DES steps and, for the string form, encodes them as Base64;
 * decrypting undoes these stages in reverse order. Both directions share one routine that receives
 * its DES steps as function pointers. A failure at any stage is logged and returned as none, so a
 * caller further up may log it again.
 */
#include "signin/Framework/SubProjects/Foundation/Sources/ZRCCrypt.h"

#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFCrypt.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFDeployment.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFEncoding.h"

#include <openssl/crypto.h>

using vyra::Data;

namespace {

constexpr size_t kSharedKeySize = 8;
// Two DES keys of 8 bytes each, placed one after the other.
constexpr size_t kKeySize = 16;

using Step = std::optional<Data> (*)(const Data&, const Data&);

// One DES call with the shared key, built for it and wiped after it.
std::optional<Data> withSharedKey(const Data& data, Step step)
{
    Data shared;
    if (!ZRCFillSharedKey(shared))
        return std::nullopt;
    // The result is held in a local so that the key is wiped before returning, whether or not the
    // step succeeded.
    auto result = step(data, shared);
    ZRCClearSharedKey(shared);
    return result;
}

// Forward: K1, the shared key, K2; backward: K2, the shared key, K1.
std::optional<Data> transform(const Data& data, const Data& key, Step first, Step second, Step third, bool forward)
{
    if (key.size() < kKeySize) {
        ZRF_LOG(kZRFLogError, "Wrong size of the key data.");
        return std::nullopt;
    }
    // Bytes 0 to 7 form K1 and bytes 8 to 15 form K2; anything longer is ignored.
    Data k1(key.begin(), key.begin() + 8), k2(key.begin() + 8, key.begin() + 16);
    std::optional<Data> result;
    // Each condition runs its step only if the one before succeeded, and x and y stay in scope
    // along the chain. A failed step leaves result empty.
    if (auto x = first(data, forward ? k1 : k2); !x) {
        ZRF_LOG(kZRFLogError, "First step is failed");
    } else if (auto y = withSharedKey(*x, second); !y) {
        ZRF_LOG(kZRFLogError, "Second step is failed");
    } else if (result = third(*y, forward ? k2 : k1); !result) {
        ZRF_LOG(kZRFLogError, "Third step is failed");
    }
    // All branches above fall through to here, so both key halves are wiped on failure as well as
    // on success.
    OPENSSL_cleanse(k1.data(), k1.size());
    OPENSSL_cleanse(k2.data(), k2.size());
    return result;
}

// An MD5 digest has 16 bytes, exactly what transform needs for its two keys.
std::optional<Data> passwordKey(const std::string& password)
{
    auto key = ZRFMD5(&password);
    if (!key)
        ZRF_LOG(kZRFLogError, "Failed to generate encryption key");
    return key;
}

}

bool ZRCFillSharedKey(Data& buffer)
{
    auto text = ZRFDeployment::stringForKey(ZRFDeployment::kSharedKeyKey);
    auto key = ZRFDecodeBase64(&text);
    // The Base64 text is the key in another form, so it is wiped as soon as it has been decoded.
    OPENSSL_cleanse(text.data(), text.size());
    // A key of the wrong length is wiped too before giving up, and the caller's buffer is left as
    // it was.
    if (!key || key->size() != kSharedKeySize) {
        if (key)
            OPENSSL_cleanse(key->data(), key->size());
        ZRF_LOG(kZRFLogError, "The deployment has no shared key of 8 bytes");
        return false;
    }
    buffer.assign(key->begin(), key->end());
    OPENSSL_cleanse(key->data(), key->size());
    return true;
}

void ZRCClearSharedKey(Data& buffer)
{
    if (buffer.size() != kSharedKeySize)
        return;
    // Wiping must come before clear, which sets the size to 0 and would leave nothing to
    // overwrite.
    OPENSSL_cleanse(buffer.data(), buffer.size());
    buffer.clear();
}

// Encrypt, decrypt, encrypt, as in triple DES, with the shared key in the middle.
std::optional<Data> ZRCEncryptData(const Data& data, const Data& key)
{
    return transform(data, key, &ZRFDES_ECB_Encrypt, &ZRFDES_ECB_Decrypt, &ZRFDES_ECB_Encrypt, true);
}

// Each step is the inverse of its counterpart in ZRCEncryptData, and the false flag swaps the
// outer keys so that the last step is undone first.
std::optional<Data> ZRCDecryptData(const Data& data, const Data& key)
{
    return transform(data, key, &ZRFDES_ECB_Decrypt, &ZRFDES_ECB_Encrypt, &ZRFDES_ECB_Decrypt, false);
}

std::optional<Data> ZRCEncryptStringAsData(const std::string& text, const std::string& password)
{
    auto key = passwordKey(password);
    if (!key)
        return std::nullopt;
    size_t length = text.size();
    // Rounds up to a multiple of 8 and then doubles for the filler: 5 characters round to 8 and
    // give 16 bytes, which the unpadded DES steps accept. An empty text gives 0 bytes, which the
    // first step refuses.
    size_t rounded = length % 8 ? (length / 8 + 1) * 8 : length;
    auto obscured = ZRFEncodeObscuredString(text, 2 * rounded);
    if (!obscured) {
        ZRF_LOG(kZRFLogError, "Failed to generate obscured string");
        return std::nullopt;
    }
    auto encrypted = ZRCEncryptData(*obscured, *key);
    // The obscured form still holds the readable text, so it is wiped before the result is
    // checked.
    OPENSSL_cleanse(obscured->data(), obscured->size());
    if (!encrypted) {
        ZRF_LOG(kZRFLogError, "Failed to encrypt data");
        return std::nullopt;
    }
    return encrypted;
}

std::optional<std::string> ZRCEncryptString(const std::string& text, const std::string& password)
{
    auto encrypted = ZRCEncryptStringAsData(text, password);
    if (!encrypted) {
        ZRF_LOG(kZRFLogError, "Failed to encrypt data");
        return std::nullopt;
    }
    auto encoded = ZRFEncodeBase64(&*encrypted);
    if (!encoded)
        ZRF_LOG(kZRFLogError, "Failed encoding Base64 string");
    return encoded;
}

std::optional<std::string> ZRCDecryptString(const std::string& text, const std::string& password)
{
    auto key = passwordKey(password);
    if (!key)
        return std::nullopt;
    auto bytes = ZRFDecodeBase64(&text);
    if (!bytes) {
        ZRF_LOG(kZRFLogError, "Failed decoding Base64 string");
        return std::nullopt;
    }
    // Decoded bytes that are empty or not a multiple of 8 fail in the first DES step.
    auto plain = ZRCDecryptData(*bytes, *key);
    if (!plain) {
        ZRF_LOG(kZRFLogError, "Failed to decrypt data");
        return std::nullopt;
    }
    auto decoded = ZRFDecodeObscuredString(*plain);
    // decoded is a separate string by now, so the buffer can be wiped even when decoding failed.
    OPENSSL_cleanse(plain->data(), plain->size());
    if (!decoded)
        ZRF_LOG(kZRFLogError, "Failed decode obscured string");
    return decoded;
}
