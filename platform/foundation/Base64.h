#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace vyra::Base64 {

// Standard alphabet with '=' padding, no line breaks.
std::string encode(const uint8_t* bytes, size_t size);
inline std::string encode(const Data& bytes)
{
    return encode(bytes.data(), bytes.size());
}

// Accepts padded and unpadded text and skips ASCII whitespace (property lists wrap their data lines).
// Any other character outside the alphabet, or padding before the end, gives nullopt.
std::optional<Data> decode(std::string_view text);

}
