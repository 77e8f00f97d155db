#pragma once

#include "platform/foundation/Value.h"

#include <string>

namespace vyra {

// The rings kit's texts of numbers and measures in the current locale.
class ActivityTexts {
public:
    // Grouped thousands and a fixed count of decimals ("1,234", "5.20").
    static std::string numberText(double value, int decimalPlaces);
    // "42%".
    static std::string percentText(double fraction);

    enum class TimeIntervalType {
        // Clock style: "5:09" under an hour, "1:05:09" from an hour on.
        Clock = 0,
        // Units: "1 hr 5 min", "45 min", "30 sec" under a minute.
        Units = 1,
    };
    static std::string timeIntervalText(double seconds, TimeIntervalType type);
    // Kilometres, or miles where the locale's region measures in miles, with two decimals: "5.00 km".
    static std::string distanceText(double metres);
    // The same number without its unit ("5.00"), the user's unit short ("km", "mi") and the metres in it.
    static std::string distanceNumberText(double metres);
    static std::string distanceUnitShortName();
    static double metresPerDistanceUnit();
    // Kilometres or miles per hour, one decimal: "12.5 km/h".
    static std::string speedText(double metresPerSecond);
    // The time of day in the device's zone and the locale's hour style: "1:05 PM", "13:05".
    static std::string shortTimeText(Date date);

    static bool usesMiles();
};

}
