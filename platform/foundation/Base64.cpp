/*
 * Encodes bytes to padded Base64 text and decodes such text back, using a reverse table built at
 * compile time from the same alphabet. The encoder works on groups of three bytes and pads the
 * remainder. The decoder collects six bits per character, skips whitespace, accepts text with or
 * without its final padding, and returns nullopt for any other deviation in characters, length or
 * padding.
 */
#include "platform/foundation/Base64.h"

#include <array>

namespace vyra::Base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> makeDecodeTable()
{
    std::array<int8_t, 256> table {};
    // Zero is a real value, that of 'A', so characters outside the alphabet need -1 to stand
    // apart.
    for (auto& entry : table)
        entry = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}

constexpr auto kDecodeTable = makeDecodeTable();

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}

std::string encode(const uint8_t* bytes, size_t size)
{
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46 and gives "TWFu".
        uint32_t n = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    size_t rest = size - i;
    // The missing low bits count as zero: "M" alone becomes "TQ==", and "Ma" becomes "TWE=".
    if (rest == 1) {
        uint32_t n = uint32_t(bytes[i]) << 16;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        uint32_t n = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<Data> decode(std::string_view text)
{
    Data out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t accumulator = 0;
    int pending = 0;
    int padding = 0;
    for (char c : text) {
        if (isSpace(c))
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        // Alphabet characters after padding mean the padding was not at the end.
        if (padding)
            return std::nullopt;
        // The cast matters where char is signed: a byte above 127 would otherwise index before the
        // table.
        int8_t sextet = kDecodeTable[static_cast<uint8_t>(c)];
        if (sextet < 0)
            return std::nullopt;
        accumulator = (accumulator << 6) | static_cast<uint32_t>(sextet);
        if (++pending == 4) {
            out.push_back(static_cast<uint8_t>(accumulator >> 16));
            out.push_back(static_cast<uint8_t>(accumulator >> 8));
            out.push_back(static_cast<uint8_t>(accumulator));
            accumulator = 0;
            pending = 0;
        }
    }
    // What remains is an incomplete group. Padding may be absent, but if present it must fill the
    // group to four, so "TQ" and "TQ==" pass while "TQ=" and "TWFu=" do not.
    switch (pending) {
    case 0:
        if (padding)
            return std::nullopt;
        break;
    // A single character carries six bits, too few for a byte.
    case 1:
        return std::nullopt;
    case 2:
        if (padding && padding != 2)
            return std::nullopt;
        // Two characters hold 12 bits; the low 4 are filler. "TQ" gives 19 * 64 + 16 = 1232, and
        // 1232 >> 4 is 77, 'M'.
        out.push_back(static_cast<uint8_t>(accumulator >> 4));
        break;
    case 3:
        if (padding && padding != 1)
            return std::nullopt;
        // Three characters hold 18 bits, two bytes and 2 filler bits: "TWE" gives 79236, from
        // which the shifts take 77 and 97, "Ma".
        out.push_back(static_cast<uint8_t>(accumulator >> 10));
        out.push_back(static_cast<uint8_t>(accumulator >> 2));
        break;
    }
    return out;
}

}
