#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

// The texts of format strings from strings tables, whose placeholders are "%@" and the integer forms ("%d",
// "%ld", "%lld", "%i", "%u", "%lu"), in order or by position ("%2$@"); "%%" is a percent sign. The callers
// turn their values into text first, so a placeholder can never read past what it was given: a placeholder
// without an argument becomes the empty text.
//
//   formatText("%@ error: %@", { "_setHeight:", error.description() });
std::string formatText(std::string_view format, const std::vector<std::string>& arguments);

// A whole number as the current locale writes it ("1,000" in en_US, "1.000" in de_DE).
std::string localizedIntegerText(int64_t value);

}
