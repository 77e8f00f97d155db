/*
 * Checks how time zones turn instants into offsets, calendar fields, formatted text and names.
 * Expected instants are built in GMT, so they do not depend on the host's zone. The device zone is
 * shared by the whole process, and the local zone follows it, so the tests that set it end by
 * clearing it with an empty name.
 */
#include "platform/ui/Calendar.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vyra;

namespace {

Date utc(int year, int month, int day, int hour = 0)
{
    DateComponents c;
    c.year = year, c.month = month, c.day = day, c.hour = hour;
    return Calendar(CalendarIdentifier::Gregorian, TimeZone::gmt()).dateFromComponents(c);
}

}

TEST(TimeZoneTest, NamedZonesFollowTheirDaylightSaving)
{
    struct Case {
        const char* name;
        const char* zone;
        Date date;
        // Expected seconds east of GMT, so zones to the west are negative. Los Angeles changes its
        // clocks at 10:00 UTC on 8 March 2026; the 09:00 and 11:00 cases stand an hour on each
        // side.
        int offset;
    } cases[] = {
        { "Tokyo has none", "Asia/Tokyo", utc(2026, 7, 1), 9 * 3600 },
        { "Los Angeles in winter", "America/Los_Angeles", utc(2026, 1, 15), -8 * 3600 },
        { "Los Angeles in summer", "America/Los_Angeles", utc(2026, 7, 1), -7 * 3600 },
        { "Los Angeles just before the spring change", "America/Los_Angeles", utc(2026, 3, 8, 9), -8 * 3600 },
        { "Los Angeles just after it", "America/Los_Angeles", utc(2026, 3, 8, 11), -7 * 3600 },
        { "an unknown name is GMT", "Nowhere/Atlantis", utc(2026, 7, 1), 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TimeZone::withName(c.zone).secondsFromGMTForDate(c.date), c.offset);
    }
}

TEST(TimeZoneTest, TheDeviceZoneIsTheLocalOneUntilCleared)
{
    TimeZone::setDeviceZoneName("Asia/Tokyo");
    EXPECT_EQ(TimeZone::local().secondsFromGMTForDate(utc(2026, 3, 1)), 9 * 3600);
    Calendar local(CalendarIdentifier::Gregorian, TimeZone::local());
    // 15:00 UTC on 28 February is already midnight on 1 March in Tokyo.
    EXPECT_EQ(local.components(utc(2026, 2, 28, 15)).day, 1);
    // A day of 23 hours across the change still starts at local midnight.
    TimeZone::setDeviceZoneName("America/Los_Angeles");
    // The calendar was made while the device zone was Tokyo and must follow the switch. 20:00 UTC
    // is 13:00 daylight time, but that day's midnight was in standard time, 08:00 UTC; the next is
    // at 07:00 UTC.
    auto start = local.startOfDay(utc(2026, 3, 8, 20));
    EXPECT_EQ(start, utc(2026, 3, 8, 8));
    EXPECT_EQ(local.dateByAddingDays(start, 1), utc(2026, 3, 9, 7));
    TimeZone::setDeviceZoneName("");
    EXPECT_EQ(TimeZone::deviceZoneName(), "");
}

TEST(TimeZoneTest, TheLocalZoneTakesAnyDate)
{
    // Dates read from files (crash reports' samples) can be anything; none may overflow the conversion.
    TimeZone::setDeviceZoneName("");
    // 1.8e19 lies beyond the signed 64-bit range, and NaN compares false against any bound. The
    // host's zone can vary, so the check is a limit of 18 hours and not an exact offset.
    for (double unix : { 1.8e19, -1.8e19, std::nan(""), 1e300 }) {
        int offset = TimeZone::local().secondsFromGMTForDate(Date::fromUnixTime(unix));
        EXPECT_LE(std::abs(offset), 18 * 3600) << unix;
    }
}

TEST(DateTextTest, FixedPatternsInTheCalendarsZone)
{
    Calendar tokyo(CalendarIdentifier::Gregorian, TimeZone::withName("Asia/Tokyo"));
    EXPECT_EQ(DateText::withPattern(utc(2026, 3, 10, 4), "h:mm", tokyo, "en_US"), "1:00");
    EXPECT_EQ(DateText::withPattern(utc(2026, 3, 10, 4), "a", tokyo, "en_US"), "PM");
    EXPECT_EQ(DateText::withPattern(utc(2026, 3, 10, 4), "a", tokyo, "ja_JP"), "午後");
}

TEST(DateTextTest, VeryShortWeekdaySymbolsStartOnSunday)
{
    struct Case {
        const char* locale;
        // Letters repeat within a week, so only the position tells the day: in English, index 0 is
        // Sunday's S and index 6 Saturday's.
        std::vector<std::string> symbols;
    } cases[] = {
        { "en_US", { "S", "M", "T", "W", "T", "F", "S" } },
        { "de_DE", { "S", "M", "D", "M", "D", "F", "S" } },
        { "ja_JP", { "日", "月", "火", "水", "木", "金", "土" } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(DateText::veryShortWeekdaySymbols(c.locale), c.symbols);
    }
}

TEST(TimeZoneTest, NamesOfZones)
{
    EXPECT_EQ(TimeZone::withName("Asia/Tokyo").name(), "Asia/Tokyo");
    EXPECT_EQ(TimeZone::gmt().name(), "GMT");
    EXPECT_EQ(TimeZone::withSecondsFromGMT(-(5 * 3600 + 30 * 60)).name(), "GMT-0530");
    TimeZone::setDeviceZoneName("Europe/Paris");
    EXPECT_EQ(TimeZone::local().name(), "Europe/Paris");
    TimeZone::setDeviceZoneName("");
    // The host's zone: some name of the zone database.
    EXPECT_FALSE(TimeZone::local().name().empty());
}
