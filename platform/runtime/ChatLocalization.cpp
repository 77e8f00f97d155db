/*
 * Looks up framework texts by key, and offers logging and a blank-text check that work
 * independently of the lookup. A lookup goes from bundle to localization folder to key, and a miss
 * at any step gives the caller's fallback.
 */
#include "platform/runtime/ChatLocalization.h"

#include "platform/foundation/LocaleServices.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vyra {

ResourceBundlePtr ChatLocalization::frameworkBundle()
{
    return ResourceBundle::bundleWithPath(kFrameworkPath);
}

std::string ChatLocalization::localizedString(
    std::string_view key, std::string_view table, const std::optional<std::string>& language, std::string_view fallback)
{
    auto bundle = frameworkBundle();
    if (!bundle)
        return std::string(fallback);
    const auto& strings = bundle->stringTables();
    auto available = strings.localizations();
    std::optional<std::string> folder;
    // A given language is the only one tried; otherwise the first preferred language with a
    // matching folder wins.
    if (language) {
        folder = StringTables::bestLocalization(available, *language);
    } else {
        for (auto& candidate : LocaleServices::preferredLanguages()) {
            folder = StringTables::bestLocalization(available, candidate);
            if (folder)
                break;
        }
    }
    if (!folder)
        return std::string(fallback);
    // The folder is settled by now: a key missing there gives the fallback, and no further
    // language is tried.
    auto found = strings.lookup(key, table, *folder);
    return found ? *found : std::string(fallback);
}

std::string ChatLocalization::currentLanguageString(std::string_view key, std::string_view table)
{
    return localizedString(key, table, std::nullopt, "");
}

void ChatLocalization::log(LogLevel level, std::string_view message)
{
    SystemConsoleLog::log(level, kLogSubsystem, message);
}

bool ChatLocalization::isWhitespaceOrNewlineOnly(std::string_view text)
{
    int32_t offset = 0;
    const auto length = static_cast<int32_t>(text.size());
    while (offset < length) {
        UChar32 character = 0;
        // Moves offset past a whole character and yields a negative value for malformed bytes.
        U8_NEXT(text.data(), offset, length, character);
        // Broken UTF-8 is text, not blank.
        if (character < 0 || !u_isUWhiteSpace(character))
            return false;
    }
    // Empty text also ends here and counts as blank.
    return true;
}

}
