#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <vector>

// Month names of the calendar screens, picked by the calendar's month number (never by reading a formatted
// number back, which a locale's own digits would defeat).
namespace MonthNames {
// Stand-alone names (January first) of the locale current when first asked, kept for the process.
const std::vector<std::string>& sharedStandaloneNames(bool abbreviated);
// The name of the date's month in the current calendar, out of `names`; empty when `names` lacks it.
std::string nameForDate(vyra::Date date, const std::vector<std::string>& names);
}
