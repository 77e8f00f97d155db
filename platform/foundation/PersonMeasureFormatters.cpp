/*
 * Writes lengths and masses as localized text through ICU and picks units by the measurement
 * system of the current locale. The locale is read again on each call, so a change shows in the
 * next text without rebuilding a formatter. Values are written in the unit passed in; nothing here
 * converts them.
 */
#include "platform/foundation/PersonMeasureFormatters.h"

#include "platform/foundation/LocaleServices.h"

#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/ulocdata.h>

namespace vyra {

namespace {

// Falls back to the metric system when ICU cannot tell the locale's system.
UMeasurementSystem measurementSystem()
{
    UErrorCode status = U_ZERO_ERROR;
    auto system = ulocdata_getMeasurementSystem(LocaleServices::currentLocaleIdentifier().c_str(), &status);
    return U_SUCCESS(status) ? system : UMS_SI;
}

std::string format(double value, const icu::MeasureUnit& unit, MeasureUnitStyle style)
{
    UErrorCode status = U_ZERO_ERROR;
    auto width = style == MeasureUnitStyle::Long ? UNUM_UNIT_WIDTH_FULL_NAME : UNUM_UNIT_WIDTH_SHORT;
    auto formatted
        = icu::number::NumberFormatter::withLocale(icu::Locale(LocaleServices::currentLocaleIdentifier().c_str()))
              .unit(unit)
              .unitWidth(width)
              .precision(icu::number::Precision::maxFraction(1))
              .formatDouble(value, status);
    std::string text;
    if (U_SUCCESS(status))
        formatted.toString(status).toUTF8String(text);
    return U_SUCCESS(status) ? text : std::string();
}

}

bool LengthFormatter::localeUsesMetricSystem()
{
    // ICU also knows a separate UK system, which counts as not metric here, while
    // unitForPersonMassFromKilograms still answers kilograms for it. Height and mass units
    // therefore cannot be derived from one another.
    return measurementSystem() == UMS_SI;
}

std::string LengthFormatter::stringFromValue(double value, LengthUnit unit) const
{
    switch (unit) {
    case LengthUnit::Centimetre:
        return format(value, icu::MeasureUnit::getCentimeter(), m_unitStyle);
    case LengthUnit::Metre:
        return format(value, icu::MeasureUnit::getMeter(), m_unitStyle);
    case LengthUnit::Inch:
        return format(value, icu::MeasureUnit::getInch(), m_unitStyle);
    case LengthUnit::Foot:
        return format(value, icu::MeasureUnit::getFoot(), m_unitStyle);
    }
    return {};
}

MassUnit MassFormatter::unitForPersonMassFromKilograms(double)
{
    return measurementSystem() == UMS_US ? MassUnit::Pound : MassUnit::Kilogram;
}

std::string MassFormatter::stringFromValue(double value, MassUnit unit) const
{
    switch (unit) {
    case MassUnit::Kilogram:
        return format(value, icu::MeasureUnit::getKilogram(), m_unitStyle);
    case MassUnit::Gram:
        return format(value, icu::MeasureUnit::getGram(), m_unitStyle);
    case MassUnit::Pound:
        return format(value, icu::MeasureUnit::getPound(), m_unitStyle);
    }
    return {};
}

}
