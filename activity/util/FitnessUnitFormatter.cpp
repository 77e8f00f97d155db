/*
 * Builds attributed texts by appending runs, each with its own font size, so a value and its unit
 * differ only in the attributes of their runs. Times, pairs of numbers and workout texts go
 * through the value-and-unit builder; hours and minutes are put together run by run because they
 * hold two such pairs. Time texts take a formatter from a locked cache keyed by pattern and pair
 * it with a calendar made at the call.
 */
#include "activity/util/FitnessUnitFormatter.h"

#include "activity/util/FitnessStrings.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/ActivityRingsKit/ActivityFonts.h"
#include "platform/ui/ActivityRingsKit/ActivityTexts.h"

#include <cmath>
#include <map>
#include <mutex>

using namespace vyra;
using FitnessStrings::localized;

namespace {

TextAttributes fontOf(double size)
{
    TextAttributes attributes;
    attributes.font = ActivityFonts::displayFont(size);
    return attributes;
}

Calendar deviceCalendar()
{
    // Made afresh for each text, so a change of the device's zone shows at once although the
    // formatters themselves are kept.
    return Calendar(CalendarIdentifier::Gregorian, TimeZone::local());
}

}

// The two time formats are made once and kept; only a change of the device's locale makes them again.
std::shared_ptr<const DatePatternFormatter> FitnessUnitFormatter::sharedFormatter(const std::string& pattern)
{
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const DatePatternFormatter>> formatters;
    auto locale = LocaleServices::currentLocaleIdentifier();
    // The map is shared by all callers, so lookup and replacement happen under one lock. The
    // returned pointer shares ownership: a caller still formatting keeps its formatter alive after
    // a locale change has replaced it here.
    std::lock_guard guard(lock);
    auto& formatter = formatters[pattern];
    // A pattern asked for the first time gets a null entry from the line above, so first use and a
    // changed locale take the same path.
    if (!formatter || formatter->localeIdentifier() != locale)
        formatter = std::make_shared<const DatePatternFormatter>(pattern, locale);
    return formatter;
}

std::string FitnessUnitFormatter::twelveHourText(Date date)
{
    return sharedFormatter("h:mm")->format(date, deviceCalendar());
}

std::string FitnessUnitFormatter::meridianText(Date date)
{
    return sharedFormatter("a")->format(date, deviceCalendar());
}

AttributedString FitnessUnitFormatter::attrStringWithValue(const std::string& value)
{
    return AttributedString(value, fontOf(kValuePointSize));
}

AttributedString FitnessUnitFormatter::attrStringWithValueUnit(const std::string& value, const std::string& unit)
{
    AttributedString text;
    text.append(value, fontOf(kValuePointSize));
    text.append(" ");
    text.append(unit, fontOf(kUnitPointSize));
    return text;
}

AttributedString FitnessUnitFormatter::twelveHourTimeFormatWithDate(Date date)
{
    return attrStringWithValueUnit(twelveHourText(date), meridianText(date));
}

AttributedString FitnessUnitFormatter::combinedAttrStringWithFirstSecondUnit(
    double first, double second, const std::string& unit)
{
    // Both numbers and the slash form one run at the value's size: 1234.4 and 400 read "1,234/400"
    // in en_US.
    return attrStringWithValueUnit(
        ActivityTexts::numberText(first, 0) + "/" + ActivityTexts::numberText(second, 0), unit);
}

AttributedString FitnessUnitFormatter::timeIntervalHourMinuteFormatter(double minutes)
{
    // Parts of a minute are dropped, not rounded: 125.9 gives floor(2.098) = 2 hours and 125 - 60
    // * 2 = 5 minutes, and 59.9 gives 0 hours and 59 minutes.
    double hours = std::floor(minutes / 60);
    // The remainder of the truncated minutes by 60, with the sign of the minutes.
    auto whole = static_cast<long long>(std::trunc(minutes));
    double remainder = static_cast<double>(whole - 60 * (whole / 60));
    AttributedString text;
    text.append(ActivityTexts::numberText(hours, 0), fontOf(kValuePointSize));
    text.append(" ");
    text.append(localized("HR"), fontOf(kUnitPointSize));
    text.append(" ");
    text.append(ActivityTexts::numberText(remainder, 0), fontOf(kValuePointSize));
    text.append(" ");
    text.append(localized("MIN"), fontOf(kUnitPointSize));
    return text;
}

AttributedString FitnessUnitFormatter::workoutAttrStringWithValueUnit(const std::string& value, const std::string& unit)
{
    auto text = attrStringWithValueUnit(value, unit);
    TextAttributes white;
    white.foregroundColor = Color::whiteColor();
    // The colour is added over the whole range, the space included, and the runs keep the fonts
    // they have.
    text.addAttributes(white);
    return text;
}

AttributedString FitnessUnitFormatter::workoutStandardAttributedString(const std::string& text)
{
    TextAttributes attributes = fontOf(kValuePointSize);
    attributes.foregroundColor = Color::whiteColor();
    return AttributedString(text, attributes);
}
