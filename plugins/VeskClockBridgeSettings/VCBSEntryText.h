#pragma once

#include <cstdint>
#include <string>
#include <string_view>

extern "C" {
extern __attribute__((visibility("default"))) const uint32_t MonogramMinLength;
extern __attribute__((visibility("default"))) const uint32_t MonogramMaxLength;
}

// What the watch face takes as a monogram or a city abbreviation, and how a typed entry is made one.
namespace VCBSEntryText {

bool containsOnlyValidMonogramCharacters(std::string_view text);
bool isValidMonogram(std::string_view text);
bool containsOnlyValidCityAbbreviationCharacters(std::string_view text);
bool isValidCityAbbreviation(std::string_view text);
// The whole composed sequences covering the first `limit` units, upper-cased by the phone's locale; the result
// may still be longer than the limit (a sequence kept whole, "ß" grown to "SS").
std::string normalizedEntry(std::string_view text, size_t limit);

}
