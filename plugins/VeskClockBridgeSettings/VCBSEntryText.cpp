/*
 * Screens and shapes the text typed for a watch face. A full check joins a length range with the
 * emoji test, while the character test stands alone so that a piece of text can be judged during
 * typing. Normalising does not validate, so its result still has to pass the full check.
 */
#include "plugins/VeskClockBridgeSettings/VCBSEntryText.h"

#include "platform/foundation/ComposedText.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/store/ContactsStore.h"
#include "platform/watch/WatchFaceSettings.h"

using namespace vyra;

extern "C" {
const uint32_t MonogramMinLength = 1;
const uint32_t MonogramMaxLength = 4;
}

namespace VCBSEntryText {

namespace {

bool lengthWithin(std::string_view text, size_t minimum, size_t maximum)
{
    // Counted in UTF-16 units, not bytes: "ß" takes two bytes in UTF-8 but counts as one.
    auto length = ComposedText::utf16Length(text);
    return length >= minimum && length <= maximum;
}

}

bool containsOnlyValidMonogramCharacters(std::string_view text)
{
    return !ContactsStore::containsEmoji(text);
}

bool isValidMonogram(std::string_view text)
{
    return lengthWithin(text, MonogramMinLength, MonogramMaxLength) && containsOnlyValidMonogramCharacters(text);
}

bool containsOnlyValidCityAbbreviationCharacters(std::string_view text)
{
    return !ContactsStore::containsEmoji(text);
}

bool isValidCityAbbreviation(std::string_view text)
{
    return lengthWithin(text, WatchFaceSettings::kWorldCityAbbreviationMinimumLength,
               WatchFaceSettings::kWorldCityAbbreviationMaximumLength)
        && containsOnlyValidCityAbbreviationCharacters(text);
}

std::string normalizedEntry(std::string_view text, size_t limit)
{
    // Cutting comes first, so growth is not cut again: "ßß" with a limit of 3 is kept whole and
    // becomes "SSSS", four units.
    return ComposedText::upperCased(
        ComposedText::prefixCoveringUnits(text, limit), LocaleServices::currentLocaleIdentifier());
}

}
