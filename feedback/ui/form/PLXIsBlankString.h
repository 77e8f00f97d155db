#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

// YES for nothing, the null marker, an empty text and a text of white space and line breaks only; NO for
// anything else (a number is never blank).
bool PLXIsBlankString(const vyra::Value& value);

// The text without the white space and line breaks (Unicode's, not only ASCII's) at both ends.
std::string PLXTrimmedText(std::string_view text);
