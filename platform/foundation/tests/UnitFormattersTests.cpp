/*
 * Pins the text that durations and byte counts turn into, and which language tags count as
 * right-to-left. The formatter tests reset the locale first, so settings left by another test
 * cannot change the expected English.
 */
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/UnitFormatters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vyra;

TEST(DurationFormatter, LargestUnitRoundedWithItsPhrases)
{
    struct Case {
        const char* name;
        double seconds;
        int maximumUnits;
        bool phrases;
        // nullopt means the formatter gives no text at all, which is not the same as an empty
        // string.
        std::optional<std::string> text;
    };
    // 90 s is 1.5 minutes and rounds to 2. 3590 s is 59.8 minutes, which would round to 60 and so
    // moves up to 1 hour. 604800 s is 7 x 86400, shown in days because no larger unit is allowed.
    // 3725 s is 1 h 2 min 5 s, and two units leave out the 5 s.
    const Case cases[] = {
        { "seconds", 6, 1, true, "About 6 seconds remaining" },
        { "minutes round to the nearest", 90, 1, true, "About 2 minutes remaining" },
        { "almost an hour is an hour", 3590, 1, true, "About 1 hour remaining" },
        { "a week in days", 604800, 1, true, "About 7 days remaining" },
        { "two units", 3725, 2, false, "1 hour, 2 minutes" },
        { "nothing left", 0, 1, false, "0 seconds" },
        { "negative", -1, 1, true, std::nullopt },
        { "not a number", std::nan(""), 1, true, std::nullopt },
        { "infinite", std::numeric_limits<double>::infinity(), 1, true, std::nullopt },
    };
    LocaleServices::resetToDefaults();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DurationFormatter formatter;
        formatter.setAllowedUnits(DurationFormatter::kDay | DurationFormatter::kHour | DurationFormatter::kMinute
            | DurationFormatter::kSecond);
        formatter.setMaximumUnitCount(c.maximumUnits);
        formatter.setIncludesApproximationPhrase(c.phrases);
        formatter.setIncludesTimeRemainingPhrase(c.phrases);
        formatter.setFormattingContext(DurationFormatter::FormattingContext::Standalone);
        EXPECT_EQ(formatter.stringFromTimeInterval(c.seconds), c.text);
    }
    DurationFormatter none;
    // With no unit allowed even a valid interval cannot be expressed.
    none.setAllowedUnits(0);
    EXPECT_EQ(none.stringFromTimeInterval(10), std::nullopt);
}

TEST(ByteCountFormatter, DecimalUnitsAsFileSizesShowThem)
{
    LocaleServices::resetToDefaults();
    EXPECT_EQ(ByteCountFormatter::stringFromByteCount(0), "0 bytes");
    EXPECT_EQ(ByteCountFormatter::stringFromByteCount(999), "999 bytes");
    // Units step by 1000, and larger ones show more decimals: 1.5 kB rounds to a whole 2,
    // 12.345678 MB keeps one decimal, and 2.346 TB keeps two.
    EXPECT_EQ(ByteCountFormatter::stringFromByteCount(1500), "2 kB");
    EXPECT_EQ(ByteCountFormatter::stringFromByteCount(12'345'678), "12.3 MB");
    EXPECT_EQ(ByteCountFormatter::stringFromByteCount(1'500'000'000), "1.5 GB");
    EXPECT_EQ(ByteCountFormatter::stringFromByteCount(2'346'000'000'000), "2.35 TB");
}

TEST(LocaleServices, RightToLeftLanguages)
{
    EXPECT_TRUE(LocaleServices::isRightToLeftLanguage("ar"));
    // The region part does not affect the answer.
    EXPECT_TRUE(LocaleServices::isRightToLeftLanguage("he-IL"));
    EXPECT_FALSE(LocaleServices::isRightToLeftLanguage("en"));
    EXPECT_FALSE(LocaleServices::isRightToLeftLanguage(""));
}
