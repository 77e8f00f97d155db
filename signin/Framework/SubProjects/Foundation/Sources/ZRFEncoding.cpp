/*
 * Converts bytes and text to and from Base64 and hexadecimal, computes digests, and fills buffers
 * with random printable characters. The text digests share one helper that cuts the UTF-8 input to
 * its UTF-16 count before hashing, and their string forms pass the digest on to a common
 * hexadecimal step. Missing input is logged where it is first seen, and the empty result then
 * travels up unchanged.
 */
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFEncoding.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/PercentEscaping.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFUtilities.h"

#include <cstring>

namespace {

// Gives the six-bit value of a Base64 character: 'A' is 0, 'a' is 26, '0' is 52. The -1 for other
// bytes, '=' included, is what lets the decoder skip them.
int alphabetIndex(uint8_t byte)
{
    if (byte >= 'A' && byte <= 'Z')
        return byte - 'A';
    if (byte >= 'a' && byte <= 'z')
        return byte - 'a' + 26;
    if (byte >= '0' && byte <= '9')
        return byte - '0' + 52;
    if (byte == '+')
        return 62;
    if (byte == '/')
        return 63;
    return -1;
}

// The first UTF-16-length bytes of the text's UTF-8 form.
std::string_view countedPrefix(const std::string& text)
{
    // Pure ASCII is kept whole, but "aé" has three bytes and two units, so the cut falls inside
    // the é and only its first byte is kept. The minimum matters for malformed text: a lone final
    // 0xF0 byte counts as two units.
    return std::string_view(text).substr(0, std::min(text.size(), ZRFUTF16Length(text)));
}

std::optional<vyra::Data> digestOfText(const std::string* text, vyra::Data (*digest)(const uint8_t*, size_t))
{
    if (!text) {
        ZRF_LOG(kZRFLogError, "Invalid parameter!");
        return std::nullopt;
    }
    auto prefix = countedPrefix(*text);
    auto result = digest(reinterpret_cast<const uint8_t*>(prefix.data()), prefix.size());
    // The digest of an empty text is not itself empty, so an empty result here means the digest
    // failed.
    if (result.empty())
        return std::nullopt;
    return result;
}

std::optional<std::string> upperHex(const std::optional<vyra::Data>& bytes)
{
    if (!bytes)
        return std::nullopt;
    return ZRFDataCreateByteString(&*bytes);
}

}

size_t ZRFUTF16Length(std::string_view utf8)
{
    size_t units = 0;
    for (size_t i = 0; i < utf8.size();) {
        auto lead = static_cast<uint8_t>(utf8[i]);
        // The lead byte alone decides the step, and a stray continuation byte counts as one unit.
        // A four-byte character is a surrogate pair in UTF-16, hence two units: "a€😀" has 1 + 3 +
        // 4 = 8 bytes and 1 + 1 + 2 = 4 units.
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}

void ZRFMakeRandomString(char* buffer, size_t length)
{
    // With a zero length nothing is written, not even the terminator.
    if (!buffer || !length)
        return;
    size_t filled = 0;
    uint8_t pool[64];
    while (filled < length) {
        if (!vyra::DigestCipherLib::randomBytes(pool, sizeof pool)) {
            ZRF_LOG(kZRFLogError, "Failed to read the secure random source");
            std::memset(buffer + filled, '.', length - filled);
            break;
        }
        for (uint8_t byte : pool) {
            // 240 is the largest multiple of 40 a byte holds: below it every r is equally likely.
            if (byte >= 240 || filled == length)
                continue;
            int r = byte % 40;
            // Byte 100 gives r = 20 and so 66, 'B'. Byte 52 gives r = 12, which would be 58, ':',
            // and becomes ';' instead, so a colon never appears in the filler.
            buffer[filled++] = char(r == 12 ? 59 : 46 + r);
        }
    }
    buffer[length] = '\0';
}

std::optional<std::string> ZRFEncodeBase64(const vyra::Data* bytes)
{
    if (!bytes) {
        ZRF_LOG(kZRFLogError, "Invalid parameter!");
        return std::nullopt;
    }
    // Empty input is an error here, while the decoder answers an empty text with empty bytes.
    if (bytes->empty()) {
        ZRF_LOG(kZRFLogError, "Failed to encode!");
        return std::nullopt;
    }
    return vyra::Base64::encode(*bytes);
}

std::optional<vyra::Data> ZRFDecodeBase64(const std::string* text)
{
    if (!text) {
        ZRF_LOG(kZRFLogError, "Invalid parameter!");
        return std::nullopt;
    }
    size_t counted = ZRFUTF16Length(*text);
    // Only as many bytes as the text has UTF-16 units are decoded, so non-ASCII characters among
    // the input shorten it at the end.
    auto input = std::string_view(*text).substr(0, counted ? std::min(counted, text->size()) : 0);
    vyra::Data out;
    if (input.empty())
        return out;
    uint32_t group = 0;
    int characters = 0;
    int lastIndex = 0;
    for (char c : input) {
        int index = alphabetIndex(static_cast<uint8_t>(c));
        if (index < 0)
            continue;
        // Four characters make 24 bits, or three bytes: "TWFu" has the indexes 19, 22, 5 and 46,
        // giving 0x4D616E, "Man".
        group = (group << 6) | uint32_t(index);
        lastIndex = index;
        if (++characters == 4) {
            out.push_back(uint8_t(group >> 16));
            out.push_back(uint8_t(group >> 8));
            out.push_back(uint8_t(group));
            group = 0;
            characters = 0;
        }
    }
    // Only the very last byte decides this, so "TQ==" followed by a newline counts as unpadded. In
    // "TQ==" the last index is 16, whose low four bits are zero, and it decodes to "M"; "TR==" has
    // index 17 and is refused. A final "=" after zero or one leftover characters is refused too.
    bool padded = input.back() == '=';
    if (padded) {
        bool leftoverZero
            = (characters == 2 && (lastIndex & 0x0F) == 0) || (characters == 3 && (lastIndex & 0x03) == 0);
        if (!leftoverZero) {
            ZRF_LOG(kZRFLogError, "Failed to encode!");
            return std::nullopt;
        }
    }
    // Two characters hold 12 bits, one byte and four spare; three hold 18 bits, two bytes and two
    // spare. A single leftover character has too few bits for a byte and is dropped.
    if (characters == 2) {
        out.push_back(uint8_t(group >> 4));
    } else if (characters == 3) {
        out.push_back(uint8_t(group >> 10));
        out.push_back(uint8_t(group >> 2));
    }
    return out;
}

std::optional<std::string> ZRFEncodeBase16(const vyra::Data* bytes)
{
    if (!bytes) {
        ZRF_LOG(kZRFLogError, "Invalid parameter!");
        return std::nullopt;
    }
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : *bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::optional<vyra::Data> ZRFDecodeBase16(const std::string* text)
{
    if (!text) {
        ZRF_LOG(kZRFLogError, "Invalid parameter!");
        return std::nullopt;
    }
    vyra::Data out;
    // A negative value means that no first digit is waiting, which lets a pair span skipped
    // characters: "4-1" gives 0x41.
    int high = -1;
    for (char c : *text) {
        int digit = vyra::hexDigitValue(c);
        if (digit < 0)
            continue;
        if (high < 0) {
            high = digit;
            continue;
        }
        out.push_back(uint8_t(high << 4 | digit));
        high = -1;
    }
    // "abc" ends as the bytes 0xAB and 0xC0.
    if (high >= 0)
        out.push_back(uint8_t(high << 4));
    return out;
}

std::optional<vyra::Data> ZRFMD5(const std::string* text)
{
    return digestOfText(text, &vyra::DigestCipherLib::md5);
}

std::optional<std::string> ZRFMD5AsString(const std::string* text)
{
    return upperHex(ZRFMD5(text));
}

std::optional<vyra::Data> ZRFSHA1(const std::string* text)
{
    return digestOfText(text, &vyra::DigestCipherLib::sha1);
}

std::optional<std::string> ZRFSHA1AsString(const std::string* text)
{
    return upperHex(ZRFSHA1(text));
}

// Hashes the whole buffer; the UTF-16 counting applies only to the text digests.
std::optional<vyra::Data> ZRFSHA256(const vyra::Data* bytes)
{
    if (!bytes) {
        ZRF_LOG(kZRFLogError, "Invalid parameter!");
        return std::nullopt;
    }
    auto result = vyra::DigestCipherLib::sha256(bytes->data(), bytes->size());
    if (result.empty())
        return std::nullopt;
    return result;
}

std::optional<std::string> ZRFSHA256AsString(const vyra::Data* bytes)
{
    return upperHex(ZRFSHA256(bytes));
}

// The caller shares ownership of the state and passes it to each update in order. How the input is
// split does not change the digest.
std::shared_ptr<ZRFSHA1State> ZRFSHA1Init()
{
    return std::make_shared<ZRFSHA1State>();
}

void ZRFSHA1Update(ZRFSHA1State* state, const vyra::Data* bytes)
{
    if (!state || !bytes) {
        ZRF_LOG(kZRFLogError, "Invalid parameters!");
        return;
    }
    state->update(bytes->data(), bytes->size());
}

std::optional<vyra::Data> ZRFSHA1Final(ZRFSHA1State* state)
{
    if (!state) {
        ZRF_LOG(kZRFLogError, "Invalid parameter!");
        return std::nullopt;
    }
    auto digest = state->final();
    if (digest.empty())
        return std::nullopt;
    return digest;
}
