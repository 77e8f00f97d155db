#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vyra {

// Percent-escaping of URL text (UTF-8 bytes as "%XX"). Letters, digits and "-._~" always stand as they are;
// `alsoAllowed` names further characters that stay (a whole URL keeps its delimiters, a component does not).
std::string percentEscaped(std::string_view text, std::string_view alsoAllowed = {});
// The text with every "%XX" turned back into its byte; none when a "%" is not followed by two hex digits.
std::optional<std::string> percentUnescaped(std::string_view text);
// The value of a hexadecimal digit (either case); -1 for any other character.
int hexDigitValue(char c);

}
