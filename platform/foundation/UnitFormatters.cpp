/*
 * Turns time spans and byte counts into localized text through ICU's number formatter. Both public
 * methods pick the units and scale the value themselves, then pass each number with its unit to
 * formatWithUnit, which gives an empty string when ICU fails. The duration path splits the span
 * over the allowed units, carries what rounding overfilled, joins the parts and adds phrases and
 * the capital last.
 */
#include "platform/foundation/UnitFormatters.h"

#include "platform/foundation/LocaleServices.h"

#include <unicode/measunit.h>
#include <unicode/numberformatter.h>

#include <array>
#include <cctype>
#include <cmath>

namespace vyra {

namespace {

// Built anew for each formatted number, from the identifier LocaleServices gives at that moment.
icu::Locale currentLocale()
{
    return icu::Locale(LocaleServices::currentLocaleIdentifier().c_str());
}

std::string formatWithUnit(double value, const icu::MeasureUnit& unit, UNumberUnitWidth width, int maxFraction)
{
    // ICU calls do nothing when handed a status that already holds a failure, so it must start as
    // U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    auto formatted = icu::number::NumberFormatter::withLocale(currentLocale())
                         .unit(unit)
                         .unitWidth(width)
                         .precision(icu::number::Precision::maxFraction(maxFraction))
                         .formatDouble(value, status);
    std::string text;
    if (U_FAILURE(status))
        return text;
    formatted.toString(status).toUTF8String(text);
    return U_FAILURE(status) ? std::string() : text;
}

UNumberUnitWidth widthForStyle(DurationFormatter::UnitsStyle style)
{
    switch (style) {
    case DurationFormatter::UnitsStyle::Abbreviated:
        return UNUM_UNIT_WIDTH_NARROW;
    case DurationFormatter::UnitsStyle::Short:
        return UNUM_UNIT_WIDTH_SHORT;
    case DurationFormatter::UnitsStyle::Full:
        return UNUM_UNIT_WIDTH_FULL_NAME;
    }
    // Reached only by a value outside the enum.
    return UNUM_UNIT_WIDTH_FULL_NAME;
}

}

std::optional<std::string> DurationFormatter::stringFromTimeInterval(double seconds) const
{
    if (!std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    struct UnitInfo {
        Unit unit;
        double seconds;
        icu::MeasureUnit measure;
    };
    // Must stay ordered from largest to smallest: the search for the first unit and the carries
    // below treat the preceding entry as the larger one.
    const std::array<UnitInfo, 4> units { {
        { kDay, 86400, icu::MeasureUnit::getDay() },
        { kHour, 3600, icu::MeasureUnit::getHour() },
        { kMinute, 60, icu::MeasureUnit::getMinute() },
        { kSecond, 1, icu::MeasureUnit::getSecond() },
    } };
    std::vector<const UnitInfo*> allowed;
    for (auto& info : units)
        if (m_allowedUnits & info.unit)
            allowed.push_back(&info);
    if (allowed.empty())
        return std::nullopt;

    // Counts per unit, from the largest unit that holds at least one whole count; the last unit shown is rounded.
    size_t first = 0;
    // Stops at the smallest allowed unit even if the span is shorter, so 30 s with only minutes
    // allowed rounds 0.5 up to 1 minute.
    while (first + 1 < allowed.size() && seconds < allowed[first]->seconds)
        ++first;
    // A zero or negative maximum means no limit.
    size_t limit = m_maximumUnitCount > 0 ? static_cast<size_t>(m_maximumUnitCount) : allowed.size();
    size_t last = std::min(allowed.size(), first + limit) - 1;
    std::vector<int64_t> counts(allowed.size(), 0);
    double rest = seconds;
    // 3725 s over hours, minutes and seconds: 1 h leaves 125 s, 2 min leaves 5 s, and the last
    // unit takes 5.
    for (size_t i = first; i <= last; ++i) {
        double count = i == last ? std::round(rest / allowed[i]->seconds) : std::floor(rest / allowed[i]->seconds);
        counts[i] = static_cast<int64_t>(count);
        rest -= count * allowed[i]->seconds;
    }
    // Rounding up may fill a larger unit: 59.6 minutes are an hour.
    for (size_t i = last; i > first; --i) {
        // The ratio is taken between allowed neighbours: 1440 when days are followed directly by
        // minutes. Going from small to large lets a carry ripple: 7199.7 s splits into 1 h 59 min
        // 60 s, then becomes 2 h.
        auto perLarger = static_cast<int64_t>(std::llround(allowed[i - 1]->seconds / allowed[i]->seconds));
        if (counts[i] >= perLarger) {
            counts[i] -= perLarger;
            ++counts[i - 1];
        }
    }
    // The carry may need a unit that was passed over as too large. With a maximum of one unit,
    // 3576 s rounds to 60 minutes; the minutes drop to 0 and the hour before them becomes the
    // first unit, with count 1.
    if (first > 0) {
        auto perLarger = static_cast<int64_t>(std::llround(allowed[first - 1]->seconds / allowed[first]->seconds));
        if (counts[first] >= perLarger) {
            counts[first] -= perLarger;
            --first;
            counts[first] = 1;
        }
    }

    std::string text;
    for (size_t i = first; i <= last; ++i) {
        // Zero parts are left out, except the last when nothing was written before it, so a span
        // of 0 still reads as zero of the smallest unit.
        if (counts[i] == 0 && !(i == last && text.empty()))
            continue;
        auto part = formatWithUnit(static_cast<double>(counts[i]), allowed[i]->measure, widthForStyle(m_unitsStyle), 0);
        text += (text.empty() ? "" : ", ") + part;
    }
    if (m_approximation)
        text = "about " + text;
    if (m_timeRemaining)
        text += " remaining";
    // Must follow the "about" step, so that the phrase gets the capital when there is one.
    if (m_context == FormattingContext::Standalone && !text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::string ByteCountFormatter::stringFromByteCount(int64_t bytes)
{
    // Units are chosen by magnitude while the sign stays in the value, so negative counts scale
    // alike. The limits are powers of 1000: 1,234,567,890 is divided by 1e9 and shown with at most
    // two decimals, as 1.23 GB.
    double value = static_cast<double>(bytes);
    double magnitude = std::fabs(value);
    if (magnitude < 1000)
        return formatWithUnit(value, icu::MeasureUnit::getByte(), UNUM_UNIT_WIDTH_FULL_NAME, 0);
    if (magnitude < 1e6)
        return formatWithUnit(value / 1e3, icu::MeasureUnit::getKilobyte(), UNUM_UNIT_WIDTH_SHORT, 0);
    if (magnitude < 1e9)
        return formatWithUnit(value / 1e6, icu::MeasureUnit::getMegabyte(), UNUM_UNIT_WIDTH_SHORT, 1);
    if (magnitude < 1e12)
        return formatWithUnit(value / 1e9, icu::MeasureUnit::getGigabyte(), UNUM_UNIT_WIDTH_SHORT, 2);
    return formatWithUnit(value / 1e12, icu::MeasureUnit::getTerabyte(), UNUM_UNIT_WIDTH_SHORT, 2);
}

}
