/*
 * Builds the codecs' errors, converts between UTF-8 and UTF-16, and checks whether a date has a
 * text form. Validation and the conversion to UTF-16 share one strict decoder and stop at its
 * first refusal, while the conversion back to UTF-8 cannot fail and substitutes a replacement
 * character instead.
 */
#include "platform/foundation/CodecSupport.h"

#include <cmath>

namespace vyra::CodecSupport {

Error parseError(uint64_t offset, std::string description)
{
    return Error(kPlatformErrorDomain, kErrorParse,
        Dictionary { { Error::kOffsetKey, Value(static_cast<int64_t>(offset)) },
            { Error::kDescriptionKey, Value(std::move(description)) } });
}

Error unencodableError(std::string description)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, std::move(description));
}

namespace {

// Decodes one code point at text[i], advancing i; false on any malformed, overlong or surrogate sequence.
bool nextCodePoint(std::string_view text, size_t& i, uint32_t& codePoint)
{
    auto byte = [&](size_t at) { return static_cast<uint8_t>(text[at]); };
    uint8_t lead = byte(i);
    if (lead < 0x80) {
        codePoint = lead;
        ++i;
        return true;
    }
    size_t length;
    uint32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return false;
    }
    // Refuses a sequence cut off by the end of the text before the loop below would read past it.
    // The subtraction cannot wrap, because callers only pass an i below the size.
    if (text.size() - i < length)
        return false;
    for (size_t k = 1; k < length; ++k) {
        uint8_t continuation = byte(i + k);
        if ((continuation & 0xC0) != 0x80)
            return false;
        codePoint = (codePoint << 6) | (continuation & 0x3F);
    }
    // The minimum catches overlong forms: C0 AF decodes to 0x2F, below the 0x80 that a two-byte
    // sequence must reach.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return false;
    i += length;
    return true;
}

}

bool isValidUtf8(std::string_view text)
{
    size_t i = 0;
    uint32_t codePoint;
    while (i < text.size()) {
        if (!nextCodePoint(text, i, codePoint))
            return false;
    }
    return true;
}

// Expects a valid code point and checks nothing: a surrogate such as 0xD800 would come out as
// three bytes that isValidUtf8 refuses.
void appendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool utf8ToUtf16(std::string_view text, std::u16string& out)
{
    out.clear();
    // Enough for the whole result, since no sequence yields more units than it has bytes: four
    // bytes give two units, shorter ones give one.
    out.reserve(text.size());
    size_t i = 0;
    uint32_t c;
    while (i < text.size()) {
        // On failure `out` keeps the units converted so far, so the return value must be checked
        // before using it.
        if (!nextCodePoint(text, i, c))
            return false;
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            // For U+1F600 the remainder is 0xF600: its upper bits, 0x3D, give 0xD83D, and its low
            // ten, 0x200, give 0xDE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 | (c >> 10));
            out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        }
    }
    return true;
}

std::string utf16ToUtf8(const char16_t* units, size_t count)
{
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = units[i];
        // A high surrogate in the last position fails the i + 1 test, so nothing past the array is
        // read and the next branch replaces it.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

bool hasIso8601Form(const Date& date)
{
    // 0001-01-01T00:00:00Z to 9999-12-31T23:59:59Z, whole seconds as Date::iso8601 writes them.
    double unix = std::floor(date.seconds) + Date::kUnixOffset;
    // The upper bound is the first second of year 10000, hence the strict comparison.
    return std::isfinite(unix) && unix >= -62135596800.0 && unix < 253402300800.0;
}

}
