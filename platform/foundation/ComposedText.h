#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vyra {

// Text measured the way the platform's string type measures it (UTF-16 units), cut only between whole
// composed character sequences, and upper-cased by a locale's rules.
class ComposedText {
public:
    static size_t utf16Length(std::string_view text);
    // The shortest run of whole composed sequences from the start that covers the first `units` units (it may
    // reach beyond them, never splitting a character).
    static std::string prefixCoveringUnits(std::string_view text, size_t units);
    // Upper case by `localeIdentifier`'s rules ("ß" becomes "SS", "i" in Turkish "İ").
    static std::string upperCased(std::string_view text, std::string_view localeIdentifier);
};

}
