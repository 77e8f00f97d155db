/*
 * Compares date and time text with exact strings for given locales. The instants are built from
 * GMT fields, and the calendar handed to the formatter decides in which zone they are read, so one
 * instant can fall on different days.
 */
#include "platform/ui/Calendar.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Reads the fields as GMT, which keeps the expected strings independent of the zone of the machine
// running the tests.
Date at(int year, int month, int day, int hour, int minute, int second)
{
    DateComponents c;
    c.year = year, c.month = month, c.day = day, c.hour = hour, c.minute = minute, c.second = second;
    return Calendar(CalendarIdentifier::Gregorian, TimeZone::gmt()).dateFromComponents(c);
}

}

TEST(DateTextStyleTest, ShortAndLongDatesFollowTheLocale)
{
    struct Case {
        const char* locale;
        const char* shortText;
        const char* longText;
    };
    const Case cases[] = {
        { "en_US", "1/5/90", "January 5, 1990" },
        { "de_DE", "05.01.90", "5. Januar 1990" },
        { "en_GB", "05/01/1990", "5 January 1990" },
    };
    Calendar gmt(CalendarIdentifier::Gregorian, TimeZone::gmt());
    Date date = at(1990, 1, 5, 14, 5, 9);
    for (auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(DateText::shortDate(date, gmt, c.locale), c.shortText);
        EXPECT_EQ(DateText::longDate(date, gmt, c.locale), c.longText);
    }
}

TEST(DateTextStyleTest, DateAndTimeTogetherInTheCalendarsZone)
{
    Date date = at(1990, 1, 5, 23, 5, 9);
    Calendar gmt(CalendarIdentifier::Gregorian, TimeZone::gmt());
    EXPECT_EQ(DateText::withStyles(date, DateText::Style::Short, DateText::Style::Medium, gmt, "en_US"),
        "1/5/90, 11:05:09 PM");
    // Two hours east the day has turned.
    Calendar east(CalendarIdentifier::Gregorian, TimeZone::withSecondsFromGMT(2 * 3600));
    // 23:05:09 GMT plus 7200 seconds is 01:05:09 on the 6th. A time style of None drops the
    // separator along with the time.
    EXPECT_EQ(DateText::withStyles(date, DateText::Style::Short, DateText::Style::None, east, "en_US"), "1/6/90");
    EXPECT_EQ(DateText::withStyles(date, DateText::Style::None, DateText::Style::None, gmt, "en_US"), "");
}
