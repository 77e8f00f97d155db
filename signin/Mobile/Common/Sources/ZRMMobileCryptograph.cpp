/*
 * Supplies random bytes, public-key encryption and raw signatures by passing the work to the
 * platform's cryptography. Both key operations first go through validParameters(), and failures
 * come back as nullopt.
 */
#include "signin/Mobile/Common/Sources/ZRMMobileCryptograph.h"

#include "platform/security/CertificateTrust.h"
#include "platform/security/DigestCipherLib.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"

namespace {

bool validParameters(const vyra::Data& data, const vyra::AsymmetricKey* key)
{
    // The key is tested before its block size is read. With a block size of 256, data of 256 bytes
    // passes and 257 is refused; empty data is refused as well.
    if (data.empty() || !key || data.size() > key->blockSize()) {
        ZRF_LOG(kZRFLogError, "Invalid parameters");
        return false;
    }
    return true;
}

// The status of a failed key operation: the platform's parameter error.
constexpr int kFailedStatus = -50;

}

std::optional<vyra::Data> ZRMMobileCryptograph::randomBytesWithSize(size_t count)
{
    vyra::Data bytes(count);
    // On failure the buffer is dropped, so a caller never receives bytes that were not filled.
    if (!vyra::DigestCipherLib::randomBytes(bytes.data(), bytes.size()))
        return std::nullopt;
    return bytes;
}

std::optional<vyra::Data> ZRMMobileCryptograph::encryptDataWithKey(
    const vyra::Data& data, const vyra::AsymmetricKey* key)
{
    if (!validParameters(data, key))
        return std::nullopt;
    auto encrypted = key->encryptPkcs1(data);
    if (!encrypted)
        ZRF_LOG(kZRFLogError, "Failed to encrypt random key with public key. Status - %d", kFailedStatus);
    // Also runs after a failed encryption, and then reports a size of 0.
    ZRF_LOG(kZRFLogDebug, "SIZE TEST: Encrypted random key size is %d", encrypted ? int(encrypted->size()) : 0);
    return encrypted;
}

std::optional<vyra::Data> ZRMMobileCryptograph::signatureForDataWithKey(
    const vyra::Data& data, const vyra::AsymmetricKey* key)
{
    if (!validParameters(data, key))
        return std::nullopt;
    auto signature = key->signRaw(data);
    if (!signature)
        ZRF_LOG(kZRFLogError, "Failed to generate sign. Status - %d", kFailedStatus);
    return signature;
}
