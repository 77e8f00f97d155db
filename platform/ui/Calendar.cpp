/*
 * Converts between instants and calendar fields for the Gregorian, Japanese and Buddhist
 * calendars, and turns dates into localized text. Field arithmetic runs on a count of days since
 * 1970 in the Gregorian calendar; the other two calendars differ only in era and year numbers,
 * which are mapped on the way in and out. TimeZone supplies the offset for a given instant, from a
 * fixed value, ICU or the C library. The text functions use small built-in tables for medium dates
 * and short times, and ICU for the rest.
 */
#include "platform/ui/Calendar.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/LocaleServices.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace vyra {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (valid for any year).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Years are counted from March here, so the leap day falls at the end and month lengths follow
    // one formula. January and February therefore belong to the year before.
    y -= m <= 2;
    // An era is 400 years or 146097 days, after which the leap year pattern repeats. The shift for
    // negative years makes the division round down.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The last number moves day 0 to 1970-01-01. For 2000-03-01 the era is 5 and the day within it
    // 0, so the result is 730485 - 719468 = 11017.
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil(), with the same March-based years. Day 11017 becomes 730485, which
// is day 0 of era 5, and so 2000-03-01.
void civilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // Takes the leap days out of the day count before dividing by 365; otherwise the last days of
    // a leap year would land in the next one.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted with the previous year, so they get the year back here.
    year = static_cast<int>(y + (month <= 2));
}

// Integer division that rounds down instead of towards zero, for a non-zero divisor. One second
// before 1970 must be day -1, where plain division would give day 0.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The first day of an era in Gregorian terms, with its name in Latin letters and in Japanese.
struct JapaneseEra {
    int year, month, day;
    const char* name;
    const char* nativeName;
};
// The index in this table is the era number stored in DateComponents. Entries must stay in order
// of their start, and a new era may only go at the end, or stored era numbers would change
// meaning.
constexpr std::array<JapaneseEra, 5> kJapaneseEras { {
    { 1868, 10, 23, "Meiji", "明治" },
    { 1912, 7, 30, "Taishō", "大正" },
    { 1926, 12, 25, "Shōwa", "昭和" },
    { 1989, 1, 8, "Heisei", "平成" },
    { 2019, 5, 1, "Reiwa", "令和" },
} };

// Buddhist years run this far ahead of Gregorian ones: 2024 is 2567.
constexpr int kBuddhistOffset = 543;

}

namespace {
// Guards the device zone name, which is why the getter returns a copy made under the lock. An
// empty name means that none is set.
std::mutex s_zoneLock;
std::string s_deviceZoneName;
}

void TimeZone::setDeviceZoneName(std::string name)
{
    std::lock_guard lock(s_zoneLock);
    s_deviceZoneName = std::move(name);
}

std::string TimeZone::deviceZoneName()
{
    std::lock_guard lock(s_zoneLock);
    return s_deviceZoneName;
}

int TimeZone::secondsFromGMTInNamedZone(const std::string& name, Date date)
{
    // The lock covers both the map and the use of the zone object. A zone is created once per name
    // and kept for the life of the process.
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<icu::TimeZone>> zones;
    std::lock_guard guard(lock);
    auto& zone = zones[name];
    if (!zone)
        zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
    int32_t raw = 0, daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The false says that the time is in UTC, not local. Both parts come back in milliseconds: New
    // York in summer has -18000000 and 3600000, which gives -14400 seconds.
    zone->getOffset(date.unixTime() * 1000.0, false, raw, daylight, status);
    if (U_FAILURE(status))
        return 0;
    return (raw + daylight) / 1000;
}

std::string TimeZone::name() const
{
    if (m_name)
        return *m_name;
    if (m_fixedOffset) {
        if (*m_fixedOffset == 0)
            return "GMT";
        // The sign is written separately, so the digits come from the absolute value. 19800
        // seconds are 330 minutes and give GMT+0530; seconds beyond a full minute are dropped.
        int minutes = std::abs(*m_fixedOffset) / 60;
        char text[16];
        std::snprintf(text, sizeof text, "GMT%c%02d%02d", *m_fixedOffset < 0 ? '-' : '+', minutes / 60, minutes % 60);
        return text;
    }
    // The device name is read at each call, so a zone with neither a name nor a fixed offset
    // follows later changes. The host's zone comes next, and GMT is the last resort.
    if (auto device = deviceZoneName(); !device.empty())
        return device;
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString identifier;
    std::string name;
    if (host)
        host->getID(identifier).toUTF8String(name);
    return name.empty() ? "GMT" : name;
}

int TimeZone::secondsFromGMTForDate(Date date) const
{
    if (m_fixedOffset)
        return *m_fixedOffset;
    if (m_name)
        return secondsFromGMTInNamedZone(*m_name, date);
    if (auto device = deviceZoneName(); !device.empty())
        return secondsFromGMTInNamedZone(device, date);
    static std::once_flag once;
    // localtime_r is not required to read the zone settings itself, so they are loaded once
    // beforehand.
    std::call_once(once, [] { tzset(); });
    // Years 1 to 9999, as dates are written: a hostile date (NaN, 1e19) must not overflow the conversion.
    double unix = date.unixTime();
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up at
    // the lower limit.
    if (!(unix >= -62135596800.0))
        unix = -62135596800.0;
    if (unix > 253402300799.0)
        unix = 253402300799.0;
    // Rounding down keeps times before 1970 in their own second: -0.5 becomes -1, not 0.
    auto t = static_cast<time_t>(std::floor(unix));
    struct tm local { };
    if (!localtime_r(&t, &local))
        return 0;
    // This offset already includes daylight saving time.
    return static_cast<int>(local.tm_gmtoff);
}

Calendar Calendar::current()
{
    return Calendar(identifierForLocale(LocaleServices::currentLocaleIdentifier()), TimeZone::local());
}

CalendarIdentifier Calendar::identifierForLocale(std::string_view localeIdentifier)
{
    // Reads the calendar keyword of a locale identifier, so ja_JP@calendar=japanese;numbers=latn
    // gives Japanese. A missing or unknown calendar counts as Gregorian.
    auto at = localeIdentifier.find("calendar=");
    if (at == std::string_view::npos)
        return CalendarIdentifier::Gregorian;
    // 9 is the length of the searched text. The value ends at the next separator, or at the end of
    // the string if there is none.
    auto name = localeIdentifier.substr(at + 9);
    name = name.substr(0, name.find_first_of(";@"));
    if (name == "japanese")
        return CalendarIdentifier::Japanese;
    if (name == "buddhist")
        return CalendarIdentifier::Buddhist;
    return CalendarIdentifier::Gregorian;
}

int Calendar::daysInGregorianMonth(int year, int month)
{
    static constexpr std::array<int, 12> kDays { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // A month outside 1 to 12 has 0 days, which also keeps the table index in range.
    if (month < 1 || month > 12)
        return 0;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return kDays[static_cast<size_t>(month - 1)] + (month == 2 && leap ? 1 : 0);
}

DateComponents Calendar::components(Date date) const
{
    // Adding the zone's offset gives local time as if it were UTC, so plain day arithmetic works
    // from here on. Fractions of a second are dropped, and dates rebuilt from these components
    // fall on whole seconds.
    double localSeconds = std::floor(date.unixTime()) + m_timeZone.secondsFromGMTForDate(date);
    auto whole = static_cast<int64_t>(localSeconds);
    // Rounding down keeps secondOfDay between 0 and 86399 before 1970 as well.
    int64_t days = floorDiv(whole, kSecondsPerDay);
    int64_t secondOfDay = whole - days * kSecondsPerDay;
    DateComponents c;
    civilFromDays(days, c.year, c.month, c.day);
    c.hour = static_cast<int>(secondOfDay / 3600);
    c.minute = static_cast<int>(secondOfDay / 60 % 60);
    c.second = static_cast<int>(secondOfDay % 60);
    // 1970-01-01 was a Thursday (5).
    c.weekday = static_cast<int>((days % 7 + 7 + 4) % 7) + 1;
    switch (m_identifier) {
    case CalendarIdentifier::Gregorian:
        c.era = 1;
        break;
    case CalendarIdentifier::Buddhist:
        c.era = 0;
        c.year += kBuddhistOffset;
        break;
    // The last era that began on or before the day wins. 2019-04-30 is year 31 of era 3, and the
    // next day is year 1 of era 4. The year must stay Gregorian until the loop is done, since the
    // comparison uses it.
    case CalendarIdentifier::Japanese: {
        // Dates before the first era count on in it (year 0 and below).
        int era = 0;
        for (size_t i = 0; i < kJapaneseEras.size(); ++i) {
            auto& e = kJapaneseEras[i];
            if (std::tuple(c.year, c.month, c.day) >= std::tuple(e.year, e.month, e.day))
                era = static_cast<int>(i);
        }
        c.era = era;
        c.year = c.year - kJapaneseEras[static_cast<size_t>(era)].year + 1;
        break;
    }
    }
    return c;
}

// Undoes the year numbering of components(): year 31 of era 3 is 1989 + 31 - 1 = 2019. The era
// matters only in the Japanese calendar, where an unknown one is clamped to the nearest table
// entry.
int Calendar::gregorianYear(int era, int year) const
{
    switch (m_identifier) {
    case CalendarIdentifier::Gregorian:
        return year;
    case CalendarIdentifier::Buddhist:
        return year - kBuddhistOffset;
    case CalendarIdentifier::Japanese: {
        size_t index = static_cast<size_t>(std::clamp(era, 0, static_cast<int>(kJapaneseEras.size()) - 1));
        return kJapaneseEras[index].year + year - 1;
    }
    }
    return year;
}

Date Calendar::dateFromComponents(const DateComponents& c) const
{
    int64_t year = gregorianYear(c.era, c.year);
    // Months outside 1 to 12 carry into the year. Month 14 of 2023 becomes February 2024, and
    // month 0 becomes December of the year before.
    int64_t month0 = c.month - 1;
    year += floorDiv(month0, 12);
    month0 -= floorDiv(month0, 12) * 12;
    // Counting on from the first of the month lets the day overflow too; day 0 is the last day of
    // the previous month. Hours, minutes and seconds carry the same way below.
    int64_t days = daysFromCivil(year, month0 + 1, 1) + c.day - 1;
    int64_t localSeconds = days * kSecondsPerDay + int64_t(c.hour) * 3600 + int64_t(c.minute) * 60 + c.second;
    // The offset depends on the instant; taking it at the first guess and again at the result finds the
    // instant for every wall time that exists.
    double guess = static_cast<double>(localSeconds);
    int offset = m_timeZone.secondsFromGMTForDate(Date::fromUnixTime(guess));
    // The second look matters near a clock change. For 03:30 on the morning New York moves from
    // UTC-5 to UTC-4, the first guess finds -5 hours and so 08:30 UTC; the offset there is -4
    // hours, which gives the right 07:30 UTC.
    offset = m_timeZone.secondsFromGMTForDate(Date::fromUnixTime(guess - offset));
    return Date::fromUnixTime(guess - offset);
}

Date Calendar::dateByAddingMonths(Date date, int months) const
{
    auto c = components(date);
    // The sum is done in Gregorian years, because a plain year number would go wrong where an era
    // ends.
    int year = gregorianYear(c.era, c.year);
    int month0 = c.month - 1 + months;
    // Rounding down makes negative steps work. March less four months is -2, which becomes
    // November of the year before.
    year += static_cast<int>(floorDiv(month0, 12));
    month0 -= static_cast<int>(floorDiv(month0, 12)) * 12;
    DateComponents target = c;
    Calendar gregorian(CalendarIdentifier::Gregorian, m_timeZone);
    target.era = 1;
    target.year = year;
    target.month = month0 + 1;
    // The day is cut to the length of the target month, so January 31 plus one month is February
    // 29 in 2024. Repeated steps lose the original day, so a series should be counted from its
    // first date.
    target.day = std::min(c.day, daysInGregorianMonth(year, month0 + 1));
    return gregorian.dateFromComponents(target);
}

Date Calendar::dateByAddingYears(Date date, int years) const
{
    // The day is cut here as well: 2024-02-29 plus one year is 2025-02-28.
    return dateByAddingMonths(date, years * 12);
}

Date Calendar::dateByAddingDays(Date date, int days) const
{
    // Works on calendar fields instead of adding 86400 seconds per day, so the wall clock time
    // stays the same across a change to or from daylight saving time.
    auto c = components(date);
    c.day += days;
    // The old weekday no longer fits the new day. dateFromComponents() does not read it.
    c.weekday = 0;
    // Day overflow carries through the Gregorian date of the same era and year.
    Calendar gregorian(CalendarIdentifier::Gregorian, m_timeZone);
    c.year = gregorianYear(c.era, c.year);
    c.era = 1;
    // Going through the day count turns an overflowing day into a real date: January 32 becomes
    // February 1.
    int64_t daysSinceEpoch = daysFromCivil(c.year, c.month, 1) + c.day - 1;
    civilFromDays(daysSinceEpoch, c.year, c.month, c.day);
    return gregorian.dateFromComponents(c);
}

Date Calendar::startOfDay(Date date) const
{
    auto c = components(date);
    // The day is the one in this calendar's time zone, so the same instant can start a different
    // day in another zone.
    c.hour = c.minute = c.second = 0;
    return dateFromComponents(c);
}

bool Calendar::isDateInToday(Date date) const
{
    auto a = components(date), b = components(Clock::currentDate());
    // The era is compared too, because year numbers start again in each era.
    return a.era == b.era && a.year == b.year && a.month == b.month && a.day == b.day;
}

std::string Calendar::eraName(int era, std::string_view languageCode) const
{
    switch (m_identifier) {
    // An empty name tells callers such as mediumDate() to write the year without an era.
    case CalendarIdentifier::Gregorian:
        return {};
    case CalendarIdentifier::Buddhist:
        return "BE";
    case CalendarIdentifier::Japanese: {
        size_t index = static_cast<size_t>(std::clamp(era, 0, static_cast<int>(kJapaneseEras.size()) - 1));
        return languageCode == "ja" ? kJapaneseEras[index].nativeName : kJapaneseEras[index].name;
    }
    }
    return {};
}

// Keeps the ICU type in this source. The lock is needed because formatting first replaces the time
// zone of the shared format object.
struct DatePatternFormatter::Impl {
    std::mutex lock;
    std::unique_ptr<icu::SimpleDateFormat> format;
};

DatePatternFormatter::DatePatternFormatter(std::string_view pattern, std::string_view localeIdentifier)
    : m_impl(std::make_unique<Impl>())
    , m_localeIdentifier(localeIdentifier)
{
    UErrorCode status = U_ZERO_ERROR;
    // The stored copy is used because ICU wants a terminated string, which a string_view does not
    // promise.
    icu::Locale locale(m_localeIdentifier.c_str());
    auto format
        = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(std::string(pattern)), locale, status);
    // If ICU rejects the input the format stays null, and format() then returns an empty string
    // instead of failing.
    if (U_SUCCESS(status))
        m_impl->format = std::move(format);
}

// Defaulted here, where Impl is complete; a unique_ptr cannot delete a type that is only declared.
DatePatternFormatter::~DatePatternFormatter() = default;

// Only the time zone is taken from the calendar argument. The calendar system used for years and
// eras comes from the locale identifier given to the constructor.
std::string DatePatternFormatter::format(Date date, const Calendar& calendar) const
{
    std::lock_guard guard(m_impl->lock);
    if (!m_impl->format)
        return {};
    // The offset the calendar's zone has at this instant; the text needs nothing more of the zone.
    m_impl->format->adoptTimeZone(
        new icu::SimpleTimeZone(calendar.timeZone().secondsFromGMTForDate(date) * 1000, "GMT"));
    icu::UnicodeString text;
    m_impl->format->format(date.unixTime() * 1000.0, text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

namespace DateText {

namespace {

// Returns null for Japanese, Chinese and Korean, whose month names monthName() builds from the
// number. A language without a table gets English. The tables are static, so the pointer stays
// valid.
const std::array<const char*, 12>* monthTable(std::string_view language, bool abbreviated)
{
    static constexpr std::array<const char*, 12> kEnglish { "January", "February", "March", "April", "May", "June",
        "July", "August", "September", "October", "November", "December" };
    static constexpr std::array<const char*, 12> kEnglishShort { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug",
        "Sep", "Oct", "Nov", "Dec" };
    static constexpr std::array<const char*, 12> kFrench { "janvier", "février", "mars", "avril", "mai", "juin",
        "juillet", "août", "septembre", "octobre", "novembre", "décembre" };
    static constexpr std::array<const char*, 12> kFrenchShort { "janv.", "févr.", "mars", "avr.", "mai", "juin",
        "juil.", "août", "sept.", "oct.", "nov.", "déc." };
    static constexpr std::array<const char*, 12> kGerman { "Januar", "Februar", "März", "April", "Mai", "Juni", "Juli",
        "August", "September", "Oktober", "November", "Dezember" };
    static constexpr std::array<const char*, 12> kGermanShort { "Jan.", "Feb.", "März", "Apr.", "Mai", "Juni", "Juli",
        "Aug.", "Sept.", "Okt.", "Nov.", "Dez." };
    static constexpr std::array<const char*, 12> kSpanish { "enero", "febrero", "marzo", "abril", "mayo", "junio",
        "julio", "agosto", "septiembre", "octubre", "noviembre", "diciembre" };
    static constexpr std::array<const char*, 12> kSpanishShort { "ene", "feb", "mar", "abr", "may", "jun", "jul", "ago",
        "sept", "oct", "nov", "dic" };
    if (language == "fr")
        return abbreviated ? &kFrenchShort : &kFrench;
    if (language == "de")
        return abbreviated ? &kGermanShort : &kGerman;
    if (language == "es")
        return abbreviated ? &kSpanishShort : &kSpanish;
    if (language == "ja" || language == "zh" || language == "ko")
        return nullptr;
    return abbreviated ? &kEnglishShort : &kEnglish;
}

// Pads to two digits but never cuts: 5 gives 05 and 123 stays 123.
std::string twoDigits(int value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

}

std::string monthName(int month, std::string_view languageCode, bool abbreviated)
{
    if (month < 1 || month > 12)
        return {};
    if (auto table = monthTable(languageCode, abbreviated))
        return (*table)[static_cast<size_t>(month - 1)];
    if (languageCode == "ko")
        return std::to_string(month) + "월";
    return std::to_string(month) + "月";
}

// Each language has its own order. For 1 May 2024 in the Gregorian calendar: May 1, 2024 for
// en_US, 1 May 2024 for en_GB, 01.05.2024 for de, 2024/05/01 for ja and 2024. 5. 1. for ko.
std::string mediumDate(Date date, const Calendar& calendar, std::string_view localeIdentifier)
{
    auto c = calendar.components(date);
    std::string language = LocaleServices::languageCodeOfIdentifier(localeIdentifier);
    std::string region = LocaleServices::regionCodeOfIdentifier(localeIdentifier);
    std::string era = calendar.eraName(c.era, language);
    std::string year = std::to_string(c.year);
    std::string day = std::to_string(c.day);
    if (language == "ja") {
        if (!era.empty())
            return era + year + "年" + std::to_string(c.month) + "月" + day + "日";
        return year + "/" + twoDigits(c.month) + "/" + twoDigits(c.day);
    }
    if (language == "zh")
        return era + year + "年" + std::to_string(c.month) + "月" + day + "日";
    if (language == "ko")
        return (era.empty() ? "" : era + " ") + year + ". " + std::to_string(c.month) + ". " + day + ".";
    std::string yearText = era.empty() ? year : year + " " + era;
    if (language == "de")
        return twoDigits(c.day) + "." + twoDigits(c.month) + "." + yearText;
    std::string month = monthName(c.month, language, true);
    // The region matters only for English: without one, or in the US, the month comes first.
    if (language == "en" && (region.empty() || region == "US"))
        return month + " " + day + ", " + yearText;
    return day + " " + month + " " + yearText;
}

std::string withStyles(
    Date date, Style dateStyle, Style timeStyle, const Calendar& calendar, std::string_view localeIdentifier)
{
    auto icuStyle = [](Style style) {
        switch (style) {
        case Style::None:
            return icu::DateFormat::kNone;
        case Style::Short:
            return icu::DateFormat::kShort;
        case Style::Medium:
            return icu::DateFormat::kMedium;
        case Style::Long:
            return icu::DateFormat::kLong;
        }
        return icu::DateFormat::kNone;
    };
    // With neither part wanted there is nothing to format, so ICU is not asked.
    if (dateStyle == Style::None && timeStyle == Style::None)
        return {};
    icu::Locale locale(std::string(localeIdentifier).c_str());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), locale));
    if (!format)
        return {};
    // The format takes ownership of the zone object. As in DatePatternFormatter, just the offset
    // comes from the calendar argument, and the locale decides the calendar system.
    format->adoptTimeZone(new icu::SimpleTimeZone(calendar.timeZone().secondsFromGMTForDate(date) * 1000, "GMT"));
    icu::UnicodeString text;
    format->format(date.unixTime() * 1000.0, text);
    std::string utf8;
    text.toUTF8String(utf8);
    // Newer locale data puts a narrow no-break space before the day period; the system writes a plain one.
    for (size_t at; (at = utf8.find("\u202F")) != std::string::npos;)
        utf8.replace(at, 3, " ");
    return utf8;
}

std::string shortDate(Date date, const Calendar& calendar, std::string_view localeIdentifier)
{
    return withStyles(date, Style::Short, Style::None, calendar, localeIdentifier);
}

std::string longDate(Date date, const Calendar& calendar, std::string_view localeIdentifier)
{
    return withStyles(date, Style::Long, Style::None, calendar, localeIdentifier);
}

std::string withPattern(
    Date date, std::string_view pattern, const Calendar& calendar, std::string_view localeIdentifier)
{
    // Builds a new formatter for each call. Code that formats many dates with one pattern can keep
    // a DatePatternFormatter instead.
    return DatePatternFormatter(pattern, localeIdentifier).format(date, calendar);
}

// The template names the wanted fields and the locale decides their order and punctuation: yMMMd
// becomes MMM d, y for en_US. On failure the template itself comes back, so callers still have a
// pattern to format with.
std::string patternFromTemplate(std::string_view fieldTemplate, std::string_view localeIdentifier)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(std::string(localeIdentifier).c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return std::string(fieldTemplate);
    auto pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(std::string(fieldTemplate)), status);
    if (U_FAILURE(status))
        return std::string(fieldTemplate);
    std::string utf8;
    pattern.toUTF8String(utf8);
    return utf8;
}

// Returns seven symbols starting with Sunday, so the weekday from components() less 1 is the
// index. The English fallback has the same order and length.
std::vector<std::string> veryShortWeekdaySymbols(std::string_view localeIdentifier)
{
    static const std::vector<std::string> fallback { "S", "M", "T", "W", "T", "F", "S" };
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icu::Locale(std::string(localeIdentifier).c_str()), status);
    if (U_FAILURE(status))
        return fallback;
    int32_t count = 0;
    // ICU's weekday arrays start with an empty entry so that index 1 is Sunday.
    const icu::UnicodeString* names
        = symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::NARROW);
    if (!names || count < 8)
        return fallback;
    std::vector<std::string> out;
    // The strings belong to the symbols object, so they are copied out before it goes away.
    for (int32_t i = 1; i < 8; ++i) {
        std::string utf8;
        names[i].toUTF8String(utf8);
        out.push_back(std::move(utf8));
    }
    return out;
}

std::string relativeWordForToday(std::string_view localeIdentifier)
{
    // The word alone, not a date formatted relative to the machine's own clock.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(std::string(localeIdentifier).c_str());
    icu::RelativeDateTimeFormatter format(
        locale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, status);
    if (U_FAILURE(status))
        return "Today";
    icu::UnicodeString text;
    // This direction combined with the day unit means today. The null number format above lets ICU
    // pick the locale's default.
    format.format(UDAT_DIRECTION_THIS, UDAT_ABSOLUTE_DAY, text, status);
    if (U_FAILURE(status))
        return "Today";
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

std::string shortTime(Date date, const Calendar& calendar, std::string_view localeIdentifier, bool uses24HourTime)
{
    auto c = calendar.components(date);
    // The caller's choice of 24 hours overrides what the locale would suggest.
    if (uses24HourTime)
        return twoDigits(c.hour) + ":" + twoDigits(c.minute);
    // Hours 0 and 12 are both written as 12: 00:05 becomes 12:05 AM and 13:05 becomes 1:05 PM.
    // Japanese and Chinese put the day period before the time.
    int hour = c.hour % 12 == 0 ? 12 : c.hour % 12;
    bool pm = c.hour >= 12;
    std::string time = std::to_string(hour) + ":" + twoDigits(c.minute);
    std::string language = LocaleServices::languageCodeOfIdentifier(localeIdentifier);
    if (language == "ja")
        return std::string(pm ? "午後" : "午前") + time;
    if (language == "zh")
        return std::string(pm ? "下午" : "上午") + time;
    return time + (pm ? " PM" : " AM");
}

}

}
