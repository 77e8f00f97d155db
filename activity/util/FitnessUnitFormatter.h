#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Calendar.h"

#include <memory>
#include <string>

// The app's texts of a large value followed by a smaller unit: value in the display font at 22 points, unit
// at 18, the space between without a font.
class FitnessUnitFormatter {
public:
    static constexpr double kValuePointSize = 22;
    static constexpr double kUnitPointSize = 18;

    static vyra::AttributedString attrStringWithValue(const std::string& value);
    static vyra::AttributedString attrStringWithValueUnit(const std::string& value, const std::string& unit);
    // "1:05 PM": the time by "h:mm", the locale's meridian symbol by "a".
    static vyra::AttributedString twelveHourTimeFormatWithDate(vyra::Date date);
    // "120/400 CAL".
    static vyra::AttributedString combinedAttrStringWithFirstSecondUnit(
        double first, double second, const std::string& unit);
    // "2 HR 5 MIN" from a duration in minutes.
    static vyra::AttributedString timeIntervalHourMinuteFormatter(double minutes);
    // Workout texts: the same, white on the whole text.
    static vyra::AttributedString workoutAttrStringWithValueUnit(const std::string& value, const std::string& unit);
    static vyra::AttributedString workoutStandardAttributedString(const std::string& text);

    // Texts of the two shared date formats, in the device's locale and zone.
    static std::string twelveHourText(vyra::Date date);
    static std::string meridianText(vyra::Date date);
    // The process's one formatter of a pattern in the current locale.
    static std::shared_ptr<const vyra::DatePatternFormatter> sharedFormatter(const std::string& pattern);
};
