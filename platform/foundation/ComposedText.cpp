/*
 * Measures, cuts and upper-cases UTF-8 text by first converting all of it to ICU's UTF-16 string,
 * so lengths and cut positions count 16-bit units rather than bytes. Nothing is kept between
 * calls.
 */
#include "platform/foundation/ComposedText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace vyra {

size_t ComposedText::utf16Length(std::string_view text)
{
    return static_cast<size_t>(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))).length());
}

std::string ComposedText::prefixCoveringUnits(std::string_view text, size_t units)
{
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Clamped while still a size_t, so a huge count cannot turn negative when narrowed to int32_t.
    if (units >= static_cast<size_t>(unicode.length()))
        units = static_cast<size_t>(unicode.length());
    int32_t end = static_cast<int32_t>(units);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // For "e" plus a combining accent and one unit, 1 is no boundary, so the end moves to 2. If
    // ICU gives no iterator, the cut stays exactly at `end`.
    if (U_SUCCESS(status) && breaks && end > 0) {
        breaks->setText(unicode);
        // The first boundary at or after the cut: a sequence that straddles it is kept whole.
        if (!breaks->isBoundary(end))
            end = breaks->following(end);
    }
    std::string prefix;
    unicode.tempSubString(0, end).toUTF8String(prefix);
    return prefix;
}

std::string ComposedText::upperCased(std::string_view text, std::string_view localeIdentifier)
{
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toUpper(icu::Locale(std::string(localeIdentifier).c_str()));
    std::string upper;
    unicode.toUTF8String(upper);
    return upper;
}

}
