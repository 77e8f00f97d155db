/*
 * Escapes and unescapes text byte by byte, without looking at whole characters, so a two-byte
 * UTF-8 character becomes two "%XX" groups.
 */
#include "platform/foundation/PercentEscaping.h"

namespace vyra {

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentEscaped(std::string_view text, std::string_view alsoAllowed)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    // The byte must be unsigned: a negative char would make c >> 4 a negative index into kHex.
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        // Bytes from 0x80 up are escaped even when alsoAllowed contains them, so a multi-byte
        // character is never left partly raw.
        if (unreserved || (c < 0x80 && alsoAllowed.find(static_cast<char>(c)) != std::string_view::npos)) {
            result.push_back(static_cast<char>(c));
            continue;
        }
        result.push_back('%');
        result.push_back(kHex[c >> 4]);
        result.push_back(kHex[c & 0xf]);
    }
    return result;
}

std::optional<std::string> percentUnescaped(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: "%4" fails here, while "%41" passes and gives 4 *
        // 16 + 1 = 65, the letter "A".
        if (i + 2 >= text.size())
            return std::nullopt;
        int high = hexDigitValue(text[i + 1]);
        int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        result.push_back(static_cast<char>(high * 16 + low));
        // Steps over the two digits; the loop's own increment steps over the "%".
        i += 2;
    }
    return result;
}

}
