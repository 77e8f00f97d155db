#pragma once

// The small library of the calendar's day names that apps open at run time by its device path and look the
// function up in (it is not linked).
//
//   using Abbreviation = const char* (*)(int, const char*);
//   void* library = dlopen(ContainerPaths::resolve(kDayNamesLibraryPath).c_str(), RTLD_NOW | RTLD_LOCAL);
//   auto abbreviation = reinterpret_cast<Abbreviation>(dlsym(library, kDayNamesAbbreviationSymbol));
//   abbreviation(1, "en"); // "Mon"
inline constexpr const char* kDayNamesLibraryPath = "/System/Library/PrivateFrameworks/DayNames.framework/DayNames";
inline constexpr const char* kDayNamesAbbreviationSymbol = "DayNamesWeekdayAbbreviation";

extern "C" {
// The abbreviated name of a weekday (0 Sunday ... 6 Saturday) in a language ("en", "ja"; others get English);
// null for an index outside 0 to 6. The text is static.
const char* DayNamesWeekdayAbbreviation(int weekdayIndex, const char* languageCode);
}
