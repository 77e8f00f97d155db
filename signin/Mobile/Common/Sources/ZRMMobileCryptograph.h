#pragma once

#include "signin/Mobile/Common/Sources/ZRMCryptographProtocol.h"

class ZRMMobileCryptograph : public ZRMCryptographProtocol {
public:
    std::optional<vyra::Data> randomBytesWithSize(size_t count) override;
    // One PKCS#1 block: the data must not be longer than the key's block size.
    std::optional<vyra::Data> encryptDataWithKey(const vyra::Data& data, const vyra::AsymmetricKey* key) override;
    std::optional<vyra::Data> signatureForDataWithKey(const vyra::Data& data, const vyra::AsymmetricKey* key) override;
};
