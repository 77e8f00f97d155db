#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

// Helpers shared by the property-list and JSON codecs.
namespace vyra::CodecSupport {

// Deeper input is refused, so neither the readers nor Value's own recursion can exhaust the stack.
inline constexpr int kMaxNesting = 512;

// kErrorParse with the byte offset where reading stopped.
Error parseError(uint64_t offset, std::string description);
// kErrorInvalidArgument for values that have no form in the target format.
Error unencodableError(std::string description);

bool isValidUtf8(std::string_view text);
void appendUtf8(std::string& out, uint32_t codePoint);
// False when the text is not valid UTF-8.
bool utf8ToUtf16(std::string_view text, std::u16string& out);
// Unpaired surrogates become U+FFFD so the result is always valid UTF-8.
std::string utf16ToUtf8(const char16_t* units, size_t count);

// Date::iso8601 covers years 1 to 9999; anything else (including NaN) has no text form.
bool hasIso8601Form(const Date&);

}
