/*
 * Checks how zoom levels are written as text, through a table of values and expected strings, and
 * that the default lies strictly between the smallest and the largest level.
 */
#include "platform/system/AccessibilityPrefs.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vyra;

namespace {

TEST(AccessibilityPrefs, NumbersKeepAtMostTwoFractionDigitsWithoutTrailingZeros)
{
    struct Case {
        const char* name;
        double value;
        const char* text;
    };
    // Rounding comes before the zeros are cut: 2.376 becomes "2.38", and -0.001 becomes zero,
    // which must also lose its sign.
    const Case cases[] = {
        { "quarter steps", 2.25, "2.25" },
        { "whole number", 5.0, "5" },
        { "one digit", 1.5, "1.5" },
        { "rounded to hundredths", 2.376, "2.38" },
        { "the minimum", AccessibilityPrefs::kMinimumUserPreferredMaximumZoomLevel, "1.2" },
        { "negative zero", -0.001, "0" },
        { "not a number", std::numeric_limits<double>::quiet_NaN(), "0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AccessibilityPrefs::formattedNumber(c.value), c.text);
    }
}

TEST(AccessibilityPrefs, TheDefaultZoomLiesInsideTheLimits)
{
    EXPECT_LT(AccessibilityPrefs::kMinimumUserPreferredMaximumZoomLevel,
        AccessibilityPrefs::kDefaultUserPreferredMaximumZoomLevel);
    EXPECT_LT(AccessibilityPrefs::kDefaultUserPreferredMaximumZoomLevel, AccessibilityPrefs::kMaximumZoomLevel);
}

}
