/*
 * Fills placeholders in format strings with ready-made texts and writes whole numbers in the
 * current locale's style. Formatting is one pass from left to right, and inserted arguments are
 * not scanned again, so a percent sign inside one stays as it is.
 */
#include "platform/foundation/FormattedText.h"

#include "platform/foundation/LocaleServices.h"

#include <unicode/numberformatter.h>

#include <cctype>

namespace vyra {

std::string formatText(std::string_view format, const std::vector<std::string>& arguments)
{
    static constexpr std::string_view kIntegerForms[] = { "lld", "ld", "lu", "d", "i", "u", "@" };
    std::string text;
    size_t next = 0;
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            text += c;
            ++i;
            continue;
        }
        if (format[i + 1] == '%') {
            text += '%';
            i += 2;
            continue;
        }
        // An optional position "N$".
        size_t at = i + 1;
        size_t position = 0;
        while (at < format.size() && std::isdigit(static_cast<unsigned char>(format[at])))
            position = position * 10 + static_cast<size_t>(format[at++] - '0');
        // Digits count as a position only when a "$" follows and the number is at least 1.
        // Otherwise scanning returns to just after the percent sign, so "%5d" matches no form and
        // is copied unchanged.
        bool positional = position > 0 && at < format.size() && format[at] == '$';
        if (positional)
            ++at;
        else
            at = i + 1;
        std::string_view rest = format.substr(at);
        size_t length = 0;
        for (auto form : kIntegerForms) {
            if (rest.substr(0, form.size()) == form) {
                length = form.size();
                break;
            }
        }
        if (!length) {
            text += c;
            ++i;
            continue;
        }
        // Positions start at 1 and do not advance the running index: "%2$@ of %d" with "a" and "b"
        // gives "b of a".
        size_t index = positional ? position - 1 : next++;
        if (index < arguments.size())
            text += arguments[index];
        i = at + length;
    }
    return text;
}

std::string localizedIntegerText(int64_t value)
{
    UErrorCode status = U_ZERO_ERROR;
    auto formatted
        = icu::number::NumberFormatter::withLocale(icu::Locale(LocaleServices::currentLocaleIdentifier().c_str()))
              .formatInt(value, status);
    std::string text;
    if (U_SUCCESS(status))
        formatted.toString(status).toUTF8String(text);
    // Checked again because toString() can fail too; plain digits are the fallback.
    return U_SUCCESS(status) ? text : std::to_string(value);
}

}
