/*
 * Checks the texts made for numbers, distances, speeds, times of day and durations against exact
 * strings. The fixture's TearDown puts back the locale and the device time zone, which are set
 * through static calls and would otherwise carry over into later tests. Each test walks a table of
 * cases, and SCOPED_TRACE names the row that fails.
 */
#include "platform/foundation/LocaleServices.h"
#include "platform/ui/ActivityRingsKit/ActivityTexts.h"
#include "platform/ui/Calendar.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

class ActivityTextsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        LocaleServices::resetToDefaults();
        TimeZone::setDeviceZoneName("");
    }
};

}

TEST_F(ActivityTextsTest, TextsInTwoLocales)
{
    DateComponents c;
    c.year = 2026, c.month = 3, c.day = 10, c.hour = 13, c.minute = 5;
    Date afternoon = Calendar(CalendarIdentifier::Gregorian, TimeZone::gmt()).dateFromComponents(c);
    // The moment was built as 13:05 GMT, so the device zone is pinned to UTC; in another zone the
    // expected hour would shift.
    TimeZone::setDeviceZoneName("UTC");
    struct Case {
        const char* locale;
        std::string number, percent, distance, speed, time;
    } cases[] = {
        { "en_US", "12,345.7", "42%", "3.11 mi", "11.2 mph", "1:05 PM" },
        { "de_DE", "12.345,7", "42\u00A0%", "5,00 km", "18,0 km/h", "13:05" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.locale);
        LocaleServices::setCurrentLocaleIdentifier(c.locale);
        EXPECT_EQ(ActivityTexts::numberText(12345.67, 1), c.number);
        EXPECT_EQ(ActivityTexts::percentText(0.42), c.percent);
        // The input is in metres: 5000 / 1609.344 gives 3.11 miles.
        EXPECT_EQ(ActivityTexts::distanceText(5000), c.distance);
        // The input is in metres per second: 5 * 3.6 = 18.0 km/h.
        EXPECT_EQ(ActivityTexts::speedText(5), c.speed);
        EXPECT_EQ(ActivityTexts::shortTimeText(afternoon), c.time);
    }
}

TEST_F(ActivityTextsTest, TimeIntervalsOfBothTypes)
{
    struct Case {
        double seconds;
        ActivityTexts::TimeIntervalType type;
        const char* expected;
    } cases[] = {
        { 309, ActivityTexts::TimeIntervalType::Clock, "5:09" },
        { 3909, ActivityTexts::TimeIntervalType::Clock, "1:05:09" },
        { -5, ActivityTexts::TimeIntervalType::Clock, "0:00" },
        { 3909, ActivityTexts::TimeIntervalType::Units, "1 hr 5 min" },
        { 2700, ActivityTexts::TimeIntervalType::Units, "45 min" },
        { 30.9, ActivityTexts::TimeIntervalType::Units, "30 sec" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // 3909 seconds is 3600 + 5 * 60 + 9: the clock form keeps the 9 seconds, the units form
        // drops them. In units 30.9 is cut to 30, not rounded.
        EXPECT_EQ(ActivityTexts::timeIntervalText(c.seconds, c.type), c.expected);
    }
}
