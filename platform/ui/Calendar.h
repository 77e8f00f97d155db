#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

// A time zone: the device's own (the host's zone rules, daylight saving included, unless a device zone is
// set), one by name ("Asia/Tokyo", with its daylight saving), or a fixed offset.
class TimeZone {
public:
    static TimeZone local() { return TimeZone(); }
    // A zone of the zone database; an unknown name gives GMT.
    static TimeZone withName(std::string name)
    {
        TimeZone zone;
        zone.m_name = std::move(name);
        return zone;
    }
    // The zone local() follows from now on (the device's setting); empty returns to the host's rules.
    static void setDeviceZoneName(std::string name);
    static std::string deviceZoneName();
    static TimeZone gmt() { return withSecondsFromGMT(0); }
    static TimeZone withSecondsFromGMT(int seconds)
    {
        TimeZone zone;
        zone.m_fixedOffset = seconds;
        return zone;
    }

    bool isLocal() const { return !m_fixedOffset && !m_name; }
    // The zone database's name ("Europe/Paris"): the device zone's or the host's for the local zone; "GMT" or
    // "GMT+0130" for a fixed offset.
    std::string name() const;
    int secondsFromGMTForDate(Date date) const;

    friend bool operator==(const TimeZone&, const TimeZone&) = default;

private:
    static int secondsFromGMTInNamedZone(const std::string& name, Date date);

    std::optional<int> m_fixedOffset;
    std::optional<std::string> m_name;
};

enum class CalendarIdentifier { Gregorian, Buddhist, Japanese };

// The fields of a date in a calendar. `era` is 1 (AD) in the Gregorian calendar, 0 (BE) in the Buddhist one,
// and the index of the era in the Japanese one (0 Meiji ... 4 Reiwa). Weekday: 1 Sunday ... 7 Saturday.
struct DateComponents {
    int era = 1;
    int year = 2001;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 0;

    friend bool operator==(const DateComponents&, const DateComponents&) = default;
};

// Calendar arithmetic in a time zone. Every calendar shares the Gregorian months and days and differs in
// how years are counted.
class Calendar {
public:
    explicit Calendar(
        CalendarIdentifier identifier = CalendarIdentifier::Gregorian, TimeZone timeZone = TimeZone::local())
        : m_identifier(identifier)
        , m_timeZone(timeZone)
    {
    }
    // The calendar the current locale names ("@calendar=japanese"), Gregorian otherwise, in the local zone.
    static Calendar current();
    static CalendarIdentifier identifierForLocale(std::string_view localeIdentifier);

    CalendarIdentifier identifier() const { return m_identifier; }
    TimeZone timeZone() const { return m_timeZone; }
    void setTimeZone(TimeZone zone) { m_timeZone = zone; }

    DateComponents components(Date date) const;
    // Fields out of range carry over (month 13 is January of the next year, day 0 the last day of the month
    // before); the weekday is ignored.
    Date dateFromComponents(const DateComponents& components) const;
    // The same day and time `years` years (or `months` months) later; a day the target month lacks becomes
    // its last day (29 February plus one year is 28 February).
    Date dateByAddingYears(Date date, int years) const;
    Date dateByAddingMonths(Date date, int months) const;
    Date dateByAddingDays(Date date, int days) const;
    // Midnight at the start of the date's day.
    Date startOfDay(Date date) const;
    bool isDateInToday(Date date) const;

    static int daysInGregorianMonth(int year, int month);
    // The era's name in a language ("Heisei", "平成"); empty for the Gregorian era.
    std::string eraName(int era, std::string_view languageCode) const;

private:
    int gregorianYear(int era, int year) const;

    CalendarIdentifier m_identifier;
    TimeZone m_timeZone;
};

// A date format made once and used for many dates: the pattern parsed and the locale's symbols loaded a single
// time. Safe to use from several threads.
class DatePatternFormatter {
public:
    DatePatternFormatter(std::string_view pattern, std::string_view localeIdentifier);
    ~DatePatternFormatter();
    DatePatternFormatter(const DatePatternFormatter&) = delete;
    DatePatternFormatter& operator=(const DatePatternFormatter&) = delete;
    const std::string& localeIdentifier() const { return m_localeIdentifier; }
    // The date in the calendar's time zone.
    std::string format(Date date, const Calendar& calendar) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_localeIdentifier;
};

// Locale-aware texts of dates, as the system shows them.
namespace DateText {
// The system's date and time styles; None leaves that part out.
enum class Style { None, Short, Medium, Long };
// The date and the time in their styles, in the calendar's time zone, as the locale writes them together
// (short date "1/5/90", long date "January 5, 1990", medium time "2:05:09 PM" in en_US).
std::string withStyles(
    Date date, Style dateStyle, Style timeStyle, const Calendar& calendar, std::string_view localeIdentifier);
// Short date style ("1/5/90" in en_US, "05.01.90" in de_DE).
std::string shortDate(Date date, const Calendar& calendar, std::string_view localeIdentifier);
// Long date style ("January 5, 1990" in en_US, "5. Januar 1990" in de_DE).
std::string longDate(Date date, const Calendar& calendar, std::string_view localeIdentifier);
// Medium date style ("Jan 5, 1990" in en_US, "05.01.1990" in de_DE, "1990/01/05" in ja_JP).
std::string mediumDate(Date date, const Calendar& calendar, std::string_view localeIdentifier);
// Short time style ("2:05 PM", "14:05").
std::string shortTime(Date date, const Calendar& calendar, std::string_view localeIdentifier, bool uses24HourTime);
// A date by a fixed pattern of the locale data ("h:mm", "a" for the locale's AM/PM symbol), in the calendar's
// time zone.
std::string withPattern(
    Date date, std::string_view pattern, const Calendar& calendar, std::string_view localeIdentifier);
// The locale's pattern for a template of fields ("MMM d" gives "MMM d" in en_US, "d. MMM" in de_DE).
std::string patternFromTemplate(std::string_view fieldTemplate, std::string_view localeIdentifier);
// The locale's word for the current day in relative dates ("Today", "Heute").
std::string relativeWordForToday(std::string_view localeIdentifier);
// The locale's very short weekday symbols, index 0 Sunday ... 6 Saturday ("S", "M", "T" in en_US).
std::vector<std::string> veryShortWeekdaySymbols(std::string_view localeIdentifier);
// Month names of a language (1 ... 12), abbreviated or in full.
std::string monthName(int month, std::string_view languageCode, bool abbreviated);
}

}
