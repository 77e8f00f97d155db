#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>

namespace vyra {
class AsymmetricKey;
}

// The public-key operations of a sign-in: random keys, encryption for the server, raw signatures.
class ZRMCryptographProtocol {
public:
    virtual ~ZRMCryptographProtocol() = default;
    virtual std::optional<vyra::Data> randomBytesWithSize(size_t count) = 0;
    virtual std::optional<vyra::Data> encryptDataWithKey(const vyra::Data& data, const vyra::AsymmetricKey* key) = 0;
    virtual std::optional<vyra::Data> signatureForDataWithKey(const vyra::Data& data, const vyra::AsymmetricKey* key)
        = 0;
};
