/*
 * Tests a date picker through three routes: setters called by code, wheel spins and date picks
 * made as a user would, and taps on a window. The fixture counts value-changed events, which
 * separates the routes, since setters must leave the count alone and user changes must raise it.
 * Expected dates are built in GMT, and the picker is set to GMT too, so results do not depend on
 * the machine's zone. The last test checks the calendar arithmetic directly, without a picker.
 */
#include "platform/foundation/Clock.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

const Calendar kUTC(CalendarIdentifier::Gregorian, TimeZone::gmt());

// Builds expected dates from plain GMT fields, midnight by default. It goes through kUTC, so the
// picker tests also rely on dateFromComponents being right; the Calendar test at the end checks
// that separately.
Date utc(int year, int month, int day, int hour = 0, int minute = 0)
{
    DateComponents c;
    c.year = year;
    c.month = month;
    c.day = day;
    c.hour = hour;
    c.minute = minute;
    return kUTC.dateFromComponents(c);
}

class DatePickerTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Locale settings are shared by the whole process, so they are reset before and after each
        // test. Otherwise the locale and forced clock set by the display text test would leak into
        // later ones.
        LocaleServices::resetToDefaults();
        picker->setTimeZone(TimeZone::gmt());
        picker->addAction([this](Control&) { ++changes; }, ControlEvents::kValueChanged);
    }
    void TearDown() override { LocaleServices::resetToDefaults(); }

    // Members are built in declaration order, so the environment and its clock exist before the
    // picker is made. The first test compares a new picker's date with that clock and needs this
    // order.
    vyra::testing::TaskEnvironment environment;
    std::shared_ptr<DatePicker> picker = std::make_shared<DatePicker>();
    int changes = 0;
};

}

TEST_F(DatePickerTests, TheDateStaysBetweenTheLimitsAndCodeChangesSendNoEvent)
{
    // A new picker shows now, on the platform clock.
    EXPECT_EQ(picker->date(), environment.currentDate());

    picker->setDatePickerMode(DatePickerMode::Date);
    picker->setMinimumDate(utc(1876, 1, 1));
    picker->setMaximumDate(utc(2026, 1, 1));
    picker->setDate(utc(1800, 6, 1));
    EXPECT_EQ(picker->date(), utc(1876, 1, 1));
    picker->setDate(utc(2030, 6, 1));
    EXPECT_EQ(picker->date(), utc(2026, 1, 1));

    // Moving a limit past the date moves the date.
    picker->setDate(utc(1990, 1, 5));
    // The date is January 5, 1990, later than the new maximum, so setting the limit alone pulls it
    // back to 1980 with no setDate call.
    picker->setMaximumDate(utc(1980, 1, 1));
    EXPECT_EQ(picker->date(), utc(1980, 1, 1));
    // Crossed limits: the latest wins.
    picker->setMinimumDate(utc(1985, 1, 1));
    EXPECT_EQ(picker->date(), utc(1980, 1, 1));
    EXPECT_EQ(changes, 0);

    // Clearing both limits lifts the clamping: the year 1200, far below the earlier minimum of
    // 1876, is now kept as given.
    picker->setMinimumDate(std::nullopt);
    picker->setMaximumDate(std::nullopt);
    picker->setDate(utc(1200, 1, 1));
    EXPECT_EQ(picker->date(), utc(1200, 1, 1));
}

TEST_F(DatePickerTests, SpinningAWheelMovesTheDateWithinItsLimitsAndSendsValueChanged)
{
    picker->setDatePickerMode(DatePickerMode::Date);
    picker->setLocaleIdentifier("en_US");
    // Later spins name wheels by index, so the order is asserted first: 0 is the month, 1 the day
    // and 2 the year. Another locale may order them differently.
    ASSERT_EQ(picker->wheels(),
        (std::vector { DatePicker::WheelKind::Month, DatePicker::WheelKind::Day, DatePicker::WheelKind::Year }));
    // The limit carries a time, 09:00, while the date starts at 12:00. This shows later that
    // clamping takes over the limit's time as well as its day.
    picker->setMaximumDate(utc(2026, 1, 1, 9));
    picker->setDate(utc(2024, 1, 31, 12));

    // January 31 to February: the day becomes the month's last; the time of day stays.
    picker->userSpinWheel(0, 1);
    // 2024 is a leap year, so the 31st becomes the 29th and not the 28th.
    EXPECT_EQ(picker->date(), utc(2024, 2, 29, 12));
    EXPECT_EQ(changes, 1);
    // Days wrap within the month, months within the year.
    picker->userSpinWheel(1, 1);
    // One day past February 29 is the 1st of the same February, not March 1.
    EXPECT_EQ(picker->date(), utc(2024, 2, 1, 12));
    picker->userSpinWheel(0, -2);
    // Two months back from February passes January and wraps to December, with the year still
    // 2024.
    EXPECT_EQ(picker->date(), utc(2024, 12, 1, 12));
    // Past the latest date the wheel settles on it; at the limit a further spin changes nothing.
    picker->userSpinWheel(2, 5);
    // Five years on would be December 1, 2029 at 12:00, past the maximum, so the date becomes the
    // maximum itself, 09:00 included.
    EXPECT_EQ(picker->date(), utc(2026, 1, 1, 9));
    // Four spins so far and each one moved the date, so one event per spin. The next two actions
    // land on the date already held and add none.
    EXPECT_EQ(changes, 4);
    picker->userSpinWheel(2, 1);
    EXPECT_EQ(changes, 4);
    picker->userSelectDate(utc(2026, 1, 1, 9));
    EXPECT_EQ(changes, 4);
}

TEST_F(DatePickerTests, DisplayTextFollowsTheLocaleAndItsCalendar)
{
    struct Case {
        const char* locale;
        DatePickerMode mode;
        const char* text;
    };
    // Era years are counted from the era's start: 1990 is Heisei 2 because 1989 is year 1. The
    // Buddhist year is the Gregorian one plus 543, so 1990 gives 2533.
    const Case cases[] = {
        { "en_US", DatePickerMode::Date, "Jan 5, 1990" },
        { "en_GB", DatePickerMode::Date, "5 Jan 1990" },
        { "de_DE", DatePickerMode::Date, "05.01.1990" },
        { "fr_FR", DatePickerMode::Date, "5 janv. 1990" },
        { "ja_JP", DatePickerMode::Date, "1990/01/05" },
        { "ja_JP@calendar=japanese", DatePickerMode::Date, "平成2年1月5日" },
        { "en_US@calendar=japanese", DatePickerMode::Date, "Jan 5, 2 Heisei" },
        { "en_TH@calendar=buddhist", DatePickerMode::Date, "5 Jan 2533 BE" },
        { "en_US", DatePickerMode::DateAndTime, "Jan 5, 1990, 2:05 PM" },
        { "de_DE", DatePickerMode::DateAndTime, "05.01.1990, 14:05" },
        { "ja_JP", DatePickerMode::DateAndTime, "1990/01/05 14:05" },
    };
    // The date is set once and kept through all cases; just the locale and the mode change, so
    // each text differs by formatting alone.
    picker->setDate(utc(1990, 1, 5, 14, 5));
    for (auto& c : cases) {
        picker->setLocaleIdentifier(c.locale);
        picker->setDatePickerMode(c.mode);
        EXPECT_EQ(picker->displayText(), c.text) << c.locale;
    }

    // Without its own locale the picker follows the current one, and the user's forced clock.
    picker->setLocaleIdentifier(std::nullopt);
    // The mode is still DateAndTime from the last case. With the 24-hour clock forced off, en_GB
    // shows 14:05 as 2:05 PM, and the wheels gain a meridiem column at the end.
    LocaleServices::setCurrentLocaleIdentifier("en_GB");
    LocaleServices::setForced24HourTime(false);
    EXPECT_EQ(picker->displayText(), "5 Jan 1990, 2:05 PM");
    EXPECT_EQ(picker->wheels().back(), DatePicker::WheelKind::Meridiem);
}

TEST_F(DatePickerTests, TheTimeZoneDecidesTheDayShown)
{
    picker->setDatePickerMode(DatePickerMode::Date);
    picker->setLocaleIdentifier("en_US");
    picker->setDate(utc(1990, 1, 5, 23, 30));
    EXPECT_EQ(picker->displayText(), "Jan 5, 1990");
    // One hour east of GMT, 23:30 on January 5 is already 00:30 on January 6. The stored instant
    // stays the same and only the day shown moves.
    picker->setTimeZone(TimeZone::withSecondsFromGMT(3600));
    EXPECT_EQ(picker->displayText(), "Jan 6, 1990");
    // Spinning the day keeps the wall time in the picker's zone.
    picker->userSpinWheel(1, 1);
    // The spin goes from January 6 to January 7 at 00:30 local time, which is 23:30 on January 6
    // in GMT.
    EXPECT_EQ(picker->date(), utc(1990, 1, 6, 23, 30));
}

TEST_F(DatePickerTests, ScreenTextShowsTheDateAndTapsSpinTheWheels)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    window->makeKeyAndVisible();
    picker->setFrame({ 0, 352, 320, DatePicker::kHeight });
    picker->setDatePickerMode(DatePickerMode::Date);
    picker->setLocaleIdentifier("en_US");
    picker->setDate(utc(1996, 1, 1));
    window->addSubview(picker);
    vyra::testing::UIDriver driver(window, &environment);
    EXPECT_NE(
        driver.screenText().find("DatePicker \"Jan 1, 1996\"\n  Wheel \"January\"\n  Wheel \"1\"\n  Wheel \"1996\"\n"),
        std::string::npos)
        << driver.screenText();

    // A tap below the middle of the year wheel moves it one year on.
    double mid = 352 + DatePicker::kHeight / 2;
    // The x position picks the wheel: 300 falls on the year at the right, 20 on the month at the
    // left and 160 on the day between them.
    driver.tapAt({ 300, mid + 50 });
    EXPECT_EQ(picker->date(), utc(1997, 1, 1));
    driver.tapAt({ 300, mid - 50 });
    // The tap above has already brought the year back to 1996. Going up from January wraps to
    // December without touching the year.
    driver.tapAt({ 20, mid - 50 });
    EXPECT_EQ(picker->date(), utc(1996, 12, 1));
    EXPECT_EQ(changes, 3);
    // The middle row is the selection: a tap on it changes nothing.
    driver.tapAt({ 160, mid });
    EXPECT_EQ(changes, 3);

    // The hairlines around the selection are views less than a point high.
    ASSERT_EQ(picker->hairlines().size(), 2u);
    for (auto& line : picker->hairlines()) {
        EXPECT_LT(line->frame().height(), 1);
        EXPECT_GT(line->frame().width(), 1);
    }
}

TEST(Calendar, ComponentsErasAndYearArithmetic)
{
    auto c = kUTC.components(utc(2001, 1, 1, 13, 7));
    // Weekdays count from Sunday as 1, so Monday is 2.
    EXPECT_EQ(c.weekday, 2); // a Monday
    EXPECT_EQ(c.hour, 13);
    EXPECT_EQ(c.minute, 7);
    // A date before 1970 checks that instants on the negative side of the Unix epoch still fall on
    // the right day.
    EXPECT_EQ(kUTC.components(utc(1969, 12, 31)).day, 31);

    // A day the target year lacks becomes the month's last; overflowing fields carry over.
    EXPECT_EQ(kUTC.dateByAddingYears(utc(2024, 2, 29), 1), utc(2025, 2, 28));
    EXPECT_EQ(kUTC.dateByAddingYears(utc(2026, 1, 1, 9), -30), utc(1996, 1, 1, 9));
    DateComponents overflow;
    overflow.year = 2025;
    overflow.month = 13;
    overflow.day = 0;
    // Month 13 of 2025 is January 2026, and day 0 is the day before its first, which gives
    // December 31, 2025.
    EXPECT_EQ(kUTC.dateFromComponents(overflow), utc(2025, 12, 31));

    Calendar japanese(CalendarIdentifier::Japanese, TimeZone::gmt());
    struct Era {
        Date date;
        int era, year;
    };
    // The pairs sit on both sides of an era change. January 7, 1989 is still year 64 of era 2, and
    // the next day is year 1 of era 3, so the year restarts in mid-calendar-year.
    for (auto& e : { Era { utc(1989, 1, 7), 2, 64 }, Era { utc(1989, 1, 8), 3, 1 }, Era { utc(2019, 4, 30), 3, 31 },
             Era { utc(2019, 5, 1), 4, 1 } }) {
        auto parts = japanese.components(e.date);
        EXPECT_EQ(parts.era, e.era);
        EXPECT_EQ(parts.year, e.year);
        // Converting back must use the era too, since year 1 alone fits more than one era.
        EXPECT_EQ(japanese.dateFromComponents(parts), e.date);
    }
    Calendar buddhist(CalendarIdentifier::Buddhist, TimeZone::gmt());
    EXPECT_EQ(buddhist.components(utc(2026, 1, 1)).year, 2569);

    // The calendar a locale names.
    EXPECT_EQ(Calendar::identifierForLocale("ja_JP@calendar=japanese"), CalendarIdentifier::Japanese);
    EXPECT_EQ(Calendar::identifierForLocale("th_TH@calendar=buddhist"), CalendarIdentifier::Buddhist);
    EXPECT_EQ(Calendar::identifierForLocale("en_US"), CalendarIdentifier::Gregorian);
}
