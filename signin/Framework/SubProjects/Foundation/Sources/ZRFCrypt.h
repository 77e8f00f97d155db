#pragma once

#include "platform/foundation/Value.h"
#include "platform/security/DigestCipherLib.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The library's symmetric ciphers: one size-checking wrapper around the platform's block cipher with named
// variants, RC4, and the obscured-string layout that hides a short text's length among filler. Every failure is
// an error line and no result.

inline constexpr size_t kZRFDES_ECB_KeySizeAndDataMultiple = 8;
inline constexpr size_t kZRF3DES_KeySizeAndDataMultiple = 24;
inline constexpr size_t kZRFAES128_KeySizeAndDataMultiple = 16;

std::optional<vyra::Data> ZRFCrypt_Process(const vyra::Data& data, const vyra::Data& key,
    vyra::DigestCipherLib::Algorithm algorithm, size_t keySize, size_t dataMultiple, bool encrypt, uint32_t options);

std::optional<vyra::Data> ZRFDES_ECB_Encrypt(const vyra::Data& data, const vyra::Data& key);
std::optional<vyra::Data> ZRFDES_ECB_Decrypt(const vyra::Data& data, const vyra::Data& key);
std::optional<vyra::Data> ZRF3DES_CBC_Encrypt(const vyra::Data& data, const vyra::Data& key, bool pad);
std::optional<vyra::Data> ZRF3DES_CBC_Decrypt(const vyra::Data& data, const vyra::Data& key);
std::optional<vyra::Data> ZRFAES128_CBC_Encrypt(const vyra::Data& data, const vyra::Data& key, bool pad);
std::optional<vyra::Data> ZRFAES128_CBC_Decrypt(const vyra::Data& data, const vyra::Data& key);
std::optional<vyra::Data> ZRFAES128_ECB_Encrypt(const vyra::Data& data, const vyra::Data& key, bool pad);
std::optional<vyra::Data> ZRFAES128_ECB_Decrypt(const vyra::Data& data, const vyra::Data& key, bool pad);

// RC4 of the data with the key; none when the cipher fails.
std::optional<vyra::Data> ZRFRC4Encode(const vyra::Data& data, const vyra::Data& key);

// max(size, 2 × the text's UTF-8 length) bytes: text byte k at offset 2k, zero at the even offsets after it,
// filler at every odd offset.
std::optional<vyra::Data> ZRFEncodeObscuredString(const std::string& text, size_t size);
std::optional<std::string> ZRFDecodeObscuredString(const vyra::Data& bytes);
