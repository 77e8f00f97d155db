/*
 * Formats numbers and percentages with ICU in the current locale. Both public functions go through
 * formatted(), which creates a formatter on each call, so a locale change takes effect at once.
 */
#include "platform/ui/ActivityRingsKit/ActivityFonts.h"

#include "platform/foundation/LocaleServices.h"

#include <cmath>
#include <memory>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>

namespace vyra {

namespace {
std::string formatted(double value, int decimalPlaces, bool percent)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(LocaleServices::currentLocaleIdentifier().c_str());
    std::unique_ptr<icu::NumberFormat> format(percent ? icu::NumberFormat::createPercentInstance(locale, status)
                                                      : icu::NumberFormat::createInstance(locale, status));
    if (U_FAILURE(status) || !format)
        return std::to_string(static_cast<long long>(std::llround(value)));
    // Equal minimum and maximum fix the digit count: 3 with two places reads "3.00" in English.
    format->setMinimumFractionDigits(decimalPlaces);
    format->setMaximumFractionDigits(decimalPlaces);
    // ICU rounds halves to even by default; here 2.5 with no places gives 3, not 2.
    format->setRoundingMode(icu::NumberFormat::kRoundHalfUp);
    icu::UnicodeString text;
    format->format(value, text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}
}

std::string ActivityNumberText::numberText(double value, int decimalPlaces)
{
    return formatted(value, decimalPlaces, false);
}

std::string ActivityNumberText::percentText(double fraction)
{
    // The percent format multiplies by 100 itself, so this takes a fraction: 0.125 becomes 12.5
    // and reads "13%" in English.
    return formatted(fraction, 0, true);
}

}
