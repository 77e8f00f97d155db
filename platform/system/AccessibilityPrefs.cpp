/*
 * Tells whether the device is a tablet, and shortens numbers for display.
 */
#include "platform/system/AccessibilityPrefs.h"

#include "platform/foundation/DeviceInfo.h"

#include <cmath>
#include <cstdio>

namespace vyra {

bool AccessibilityPrefs::isTablet()
{
    return DeviceInfo::deviceClass() == "Tablet";
}

std::string AccessibilityPrefs::formattedNumber(double value)
{
    if (!std::isfinite(value))
        return "0";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string result = text;
    // Two decimals are always printed, so stripping stops at the point: "100.00" becomes "100",
    // not "1".
    while (!result.empty() && result.back() == '0')
        result.pop_back();
    if (!result.empty() && result.back() == '.')
        result.pop_back();
    // A value such as -0.001 rounds to "-0.00".
    if (result == "-0")
        return "0";
    return result;
}

}
