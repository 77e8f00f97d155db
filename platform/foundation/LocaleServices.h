#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

// The phone's language and region choices. Values are process-wide; tests set them.
class LocaleServices {
public:
    // Most preferred first, e.g. ["fr-CA", "en"]. Never empty: clearing it gives ["en"].
    static std::vector<std::string> preferredLanguages();
    static void setPreferredLanguages(std::vector<std::string> languages);

    // A locale identifier such as "en_US" or "ja_JP@calendar=japanese".
    static std::string currentLocaleIdentifier();
    static void setCurrentLocaleIdentifier(std::string identifier);

    // The region code of the current locale ("US"); empty when the identifier carries none.
    static std::string regionCode();
    static std::string languageCode();

    // Whether times show on a 24-hour clock: the user's forced choice when there is one, else the region's custom.
    static bool uses24HourTime();
    // nullopt: follow the region.
    static void setForced24HourTime(std::optional<bool> forced);
    static std::optional<bool> forced24HourTime();

    // Parts of a locale identifier ("zh-Hant_TW@calendar=chinese": "zh", "Hant", "TW").
    static std::string languageCodeOfIdentifier(std::string_view identifier);
    static std::string regionCodeOfIdentifier(std::string_view identifier);
    static bool regionUses24HourTime(std::string_view regionCode);
    // Whether a language ("ar", "he-IL") is written right to left.
    static bool isRightToLeftLanguage(std::string_view language);

    // Back to "en" / "en_US" / follow the region.
    static void resetToDefaults();
};

}
