/*
 * Wraps the platform's cipher library in functions that take and return whole buffers, and
 * converts text to and from a form mixed with random bytes. The DES, triple DES and AES functions
 * differ only in the algorithm, sizes and flags they hand to ZRFCrypt_Process, which checks the
 * input, makes the call and trims the output. RC4 calls the library directly. Cipher failures are
 * logged and returned as none.
 */
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFCrypt.h"

#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFEncoding.h"

#include <vector>

using vyra::Data;
using vyra::DigestCipherLib;

namespace {

// Decodes each sequence to its code point, because correct lead and continuation bits alone do not
// make valid UTF-8.
bool isValidUtf8(const Data& bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        uint8_t lead = bytes[i];
        // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A
        // continuation byte in lead position matches nothing and gives 0.
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (!length || i + length > bytes.size())
            return false;
        // Keeps only the lead's payload bits. For C3 A9 the mask is 0x1F, leaving 3, and the loop
        // then makes 3 << 6 | 0x29, which is 0xE9.
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            code = code << 6 | (bytes[i + k] & 0x3F);
        }
        // Smallest code point allowed for each length. C0 80 decodes to 0, below 0x80, and is
        // refused as overlong; surrogates and values above 0x10FFFF are refused as well.
        static const uint32_t minimum[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (code < minimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

}

// keySize must match exactly. dataMultiple is the cipher's block size, which the data must fill
// evenly unless padding is requested.
std::optional<Data> ZRFCrypt_Process(const Data& data, const Data& key, DigestCipherLib::Algorithm algorithm,
    size_t keySize, size_t dataMultiple, bool encrypt, uint32_t options)
{
    const char* verb = encrypt ? "encrypt" : "decrypt";
    const char* process = encrypt ? "encryption" : "decryption";
    if (data.empty()) {
        ZRF_LOG(kZRFLogError, "Attempt to %s data with zero size", verb);
        return std::nullopt;
    }
    if (key.size() != keySize) {
        ZRF_LOG(kZRFLogError, "Attempt to %s data with incorrect key", verb);
        return std::nullopt;
    }
    if (!(options & DigestCipherLib::kPKCS7Padding) && data.size() % dataMultiple) {
        ZRF_LOG(kZRFLogError, "Attempt to %s data with incorrect size", verb);
        return std::nullopt;
    }
    // One spare block leaves room for padding, which adds a full block to data that already fits:
    // 16 bytes under AES become 32.
    Data out(data.size() + dataMultiple);
    size_t moved = 0;
    auto status = DigestCipherLib::crypt(
        encrypt ? DigestCipherLib::Operation::Encrypt : DigestCipherLib::Operation::Decrypt, algorithm, options,
        key.data(), key.size(), nullptr, data.data(), data.size(), out.data(), out.size(), moved);
    if (status != DigestCipherLib::Status::kSuccess) {
        ZRF_LOG(kZRFLogError, "Error with code %d has been occured during %s process", int(status), process);
        return std::nullopt;
    }
    // Cuts the spare room down to the bytes the cipher reported as written.
    out.resize(moved);
    return out;
}

namespace {

constexpr auto kDES = DigestCipherLib::Algorithm::DES;
constexpr auto kTripleDES = DigestCipherLib::Algorithm::TripleDES;
constexpr auto kAES = DigestCipherLib::Algorithm::AES128;
// The CBC functions below leave this flag out.
constexpr uint32_t kECB = DigestCipherLib::kECBMode;

uint32_t padding(bool pad)
{
    return pad ? DigestCipherLib::kPKCS7Padding : 0;
}

}

// ZRCCrypt passes this function and its decrypting partner by address, so their parameters must
// keep matching its Step type.
std::optional<Data> ZRFDES_ECB_Encrypt(const Data& data, const Data& key)
{
    return ZRFCrypt_Process(
        data, key, kDES, kZRFDES_ECB_KeySizeAndDataMultiple, kZRFDES_ECB_KeySizeAndDataMultiple, true, kECB);
}

std::optional<Data> ZRFDES_ECB_Decrypt(const Data& data, const Data& key)
{
    return ZRFCrypt_Process(
        data, key, kDES, kZRFDES_ECB_KeySizeAndDataMultiple, kZRFDES_ECB_KeySizeAndDataMultiple, false, kECB);
}

// The key has its own size, but the data multiple is that of DES because triple DES works on DES
// blocks.
std::optional<Data> ZRF3DES_CBC_Encrypt(const Data& data, const Data& key, bool pad)
{
    return ZRFCrypt_Process(
        data, key, kTripleDES, kZRF3DES_KeySizeAndDataMultiple, kZRFDES_ECB_KeySizeAndDataMultiple, true, padding(pad));
}

// No padding flag is passed, so the data must be whole blocks and any padding added when
// encrypting stays at the end of the result.
std::optional<Data> ZRF3DES_CBC_Decrypt(const Data& data, const Data& key)
{
    return ZRFCrypt_Process(
        data, key, kTripleDES, kZRF3DES_KeySizeAndDataMultiple, kZRFDES_ECB_KeySizeAndDataMultiple, false, 0);
}

std::optional<Data> ZRFAES128_CBC_Encrypt(const Data& data, const Data& key, bool pad)
{
    return ZRFCrypt_Process(
        data, key, kAES, kZRFAES128_KeySizeAndDataMultiple, kZRFAES128_KeySizeAndDataMultiple, true, padding(pad));
}

// As with triple DES, padding is not removed here.
std::optional<Data> ZRFAES128_CBC_Decrypt(const Data& data, const Data& key)
{
    return ZRFCrypt_Process(
        data, key, kAES, kZRFAES128_KeySizeAndDataMultiple, kZRFAES128_KeySizeAndDataMultiple, false, 0);
}

std::optional<Data> ZRFAES128_ECB_Encrypt(const Data& data, const Data& key, bool pad)
{
    return ZRFCrypt_Process(data, key, kAES, kZRFAES128_KeySizeAndDataMultiple, kZRFAES128_KeySizeAndDataMultiple, true,
        kECB | padding(pad));
}

// pad should match the value used for encrypting; with it set, the library is asked to handle the
// padding.
std::optional<Data> ZRFAES128_ECB_Decrypt(const Data& data, const Data& key, bool pad)
{
    return ZRFCrypt_Process(data, key, kAES, kZRFAES128_KeySizeAndDataMultiple, kZRFAES128_KeySizeAndDataMultiple,
        false, kECB | padding(pad));
}

// RC4 is a stream cipher: the output is as long as the input, no block size applies, and the same
// call also decodes.
std::optional<Data> ZRFRC4Encode(const Data& data, const Data& key)
{
    Data out(data.size());
    size_t moved = 0;
    auto status = DigestCipherLib::crypt(DigestCipherLib::Operation::Encrypt, DigestCipherLib::Algorithm::RC4, 0,
        key.data(), key.size(), nullptr, data.data(), data.size(), out.data(), out.size(), moved);
    if (status != DigestCipherLib::Status::kSuccess) {
        // What the buffer holds after a failed call is no cipher text: nothing is returned.
        ZRF_LOG(
            kZRFLogError, "RC4 encoding failed with status %d (%s)", int(status), DigestCipherLib::statusName(status));
        return std::nullopt;
    }
    out.resize(moved);
    return out;
}

std::optional<Data> ZRFEncodeObscuredString(const std::string& text, size_t size)
{
    size_t length = text.size();
    // A size too small for the text is raised to twice its length, so no character is lost.
    size_t total = size >= 2 * length ? size : 2 * length;
    Data out(total);
    if (!total)
        return out;
    std::vector<char> filler(total + 1);
    ZRFMakeRandomString(filler.data(), total);
    for (size_t p = 0; p < total; ++p) {
        // Odd positions take filler and even ones take text, then zeros once it runs out. "Hi"
        // with size 8 gives H, r, i, r, 0, r, 0, r, where r is filler.
        if (p % 2)
            out[p] = uint8_t(filler[p]);
        else
            out[p] = p / 2 < length ? uint8_t(text[p / 2]) : 0;
    }
    return out;
}

std::optional<std::string> ZRFDecodeObscuredString(const Data& bytes)
{
    if (bytes.size() <= 1)
        return std::nullopt;
    Data text;
    // Reads the first byte of each pair and skips the filler; a leftover odd byte at the end is
    // ignored.
    for (size_t p = 0; p + 1 < bytes.size(); p += 2) {
        // A zero marks the end of the text. When the text filled all even positions there is none,
        // and the end of the data stops the loop.
        if (!bytes[p])
            break;
        text.push_back(bytes[p]);
    }
    if (!isValidUtf8(text))
        return std::nullopt;
    return std::string(text.begin(), text.end());
}
