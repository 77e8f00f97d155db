/*
 * Formats numbers, fractions, durations, distances, speeds and times of day as display text.
 * Locale settings are read again at each call, so a changed locale shows in the next text without
 * any state to refresh here. Distances and speeds both go through usesMiles, which keeps a number
 * and its unit in step.
 */
#include "platform/ui/ActivityRingsKit/ActivityTexts.h"

#include "platform/foundation/LocaleServices.h"
#include "platform/ui/Calendar.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <unicode/locid.h>
#include <unicode/numfmt.h>

namespace vyra {

namespace {

constexpr double kMetresPerMile = 1609.344;

std::string percentFormatted(double value)
{
    constexpr int decimalPlaces = 0;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(LocaleServices::currentLocaleIdentifier().c_str());
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createPercentInstance(locale, status));
    if (U_FAILURE(status) || !format)
        return std::to_string(static_cast<long long>(std::llround(value)));
    format->setMinimumFractionDigits(decimalPlaces);
    format->setMaximumFractionDigits(decimalPlaces);
    // ICU rounds halves to even by default; with this mode 0.125 reads 13% and not 12%.
    format->setRoundingMode(icu::NumberFormat::kRoundHalfUp);
    icu::UnicodeString text;
    // The percent format multiplies by 100 itself, so the value passed in is a fraction: 0.42
    // becomes 42%.
    format->format(value, text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

}

std::string ActivityTexts::numberText(double value, int decimalPlaces)
{
    return LocaleServices::decimalNumberString(value, decimalPlaces, LocaleServices::currentLocaleIdentifier());
}

std::string ActivityTexts::percentText(double fraction)
{
    return percentFormatted(fraction);
}

std::string ActivityTexts::timeIntervalText(double seconds, TimeIntervalType type)
{
    // NaN, infinite and negative durations all read as zero, "0:00" or "0 sec", and never reach
    // the integer cast.
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    // Partial seconds are cut, not rounded: 3909.7 becomes 3909, which splits into 1 hour, 5
    // minutes and 9 seconds, "1:05:09" or "1 hr 5 min".
    auto whole = static_cast<long long>(std::floor(seconds));
    long long hours = whole / 3600, minutes = whole / 60 % 60, rest = whole % 60;
    char text[64];
    if (type == TimeIntervalType::Clock) {
        if (hours > 0)
            std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, rest);
        else
            std::snprintf(text, sizeof text, "%lld:%02lld", minutes, rest);
        return text;
    }
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lld hr %lld min", hours, minutes);
    else if (minutes > 0)
        std::snprintf(text, sizeof text, "%lld min", minutes);
    else
        std::snprintf(text, sizeof text, "%lld sec", rest);
    return text;
}

bool ActivityTexts::usesMiles()
{
    auto region = LocaleServices::regionCode();
    return region == "US" || region == "GB" || region == "LR" || region == "MM";
}

double ActivityTexts::metresPerDistanceUnit()
{
    return usesMiles() ? kMetresPerMile : 1000;
}

std::string ActivityTexts::distanceUnitShortName()
{
    return usesMiles() ? "mi" : "km";
}

std::string ActivityTexts::distanceNumberText(double metres)
{
    // 5000 metres give "5.00" in kilometres and 5000 / 1609.344 = "3.11" in miles.
    return numberText(metres / metresPerDistanceUnit(), 2);
}

std::string ActivityTexts::distanceText(double metres)
{
    return distanceNumberText(metres) + " " + distanceUnitShortName();
}

std::string ActivityTexts::speedText(double metresPerSecond)
{
    // 3.5 metres per second are 12600 metres per hour: "12.6 km/h" or "7.8 mph".
    double perHour = metresPerSecond * 3600;
    if (usesMiles())
        return numberText(perHour / kMetresPerMile, 1) + " mph";
    return numberText(perHour / 1000, 1) + " km/h";
}

std::string ActivityTexts::shortTimeText(Date date)
{
    return DateText::shortTime(date, Calendar(CalendarIdentifier::Gregorian, TimeZone::local()),
        LocaleServices::currentLocaleIdentifier(), LocaleServices::uses24HourTime());
}

}
