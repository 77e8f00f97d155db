#pragma once

#include <map>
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

    // A locale identifier as components: the four keys below (each only when present) and its keywords under
    // their own names ("calendar"). Identifiers in "-" or "_" form are both understood.
    using Components = std::map<std::string, std::string>;
    static constexpr const char* kLanguageCodeKey = "languageCode";
    static constexpr const char* kScriptCodeKey = "scriptCode";
    static constexpr const char* kCountryCodeKey = "countryCode";
    static constexpr const char* kVariantCodeKey = "variantCode";
    static constexpr const char* kCalendarKey = "calendar";
    static constexpr const char* kGregorianCalendar = "gregorian";
    static Components componentsFromLocaleIdentifier(std::string_view identifier);
    // The canonical identifier of the components ("zh_Hant_TW@calendar=chinese"); empty without a language.
    static std::string localeIdentifierFromComponents(const Components& components);
    static std::string canonicalLocaleIdentifier(std::string_view identifier);
    // A bare or partial identifier gains its usual script and region ("zh" -> "zh_Hans_CN"), keywords kept.
    static std::string addLikelySubtags(std::string_view identifier);
    // The identifier with another language; region, script of the new language and keywords follow it.
    static std::string replacingLanguage(std::string_view identifier, std::string_view language);

    // Where a display name stands, which decides its capitalization.
    enum class CapitalizationContext {
        None = 0,
        MiddleOfSentence = 1,
        BeginningOfSentence = 2,
        ListItem = 3,
        Standalone = 4,
    };
    // The name of a language identifier ("fr-CA") or a region code ("DE") in the display language (empty: the
    // phone's most preferred); none when the data holds no name for it.
    static std::optional<std::string> displayNameForLanguage(std::string_view language,
        std::string_view displayLanguage = {}, CapitalizationContext = CapitalizationContext::Standalone);
    static std::optional<std::string> displayNameForRegion(std::string_view regionCode,
        std::string_view displayLanguage = {}, CapitalizationContext = CapitalizationContext::Standalone);

    // Of `available`, the one that best serves the first of `preferred` that any of them serves (same language
    // and script once likely subtags are added, an equal region ranking first); none when no preferred
    // language is served.
    static std::optional<std::string> mostPreferredLanguage(
        const std::vector<std::string>& available, const std::vector<std::string>& preferred);

    // A date (no time of day) in the locale's short ("12/27/26") or long ("December 27, 2026") date style,
    // in the phone's time zone. `unixTime` is seconds since 1970.
    enum class DateStyle { Short, Long };
    static std::string dateString(double unixTime, DateStyle style, std::string_view localeIdentifier);
    // A time of day in the short time style of a locale ("10:00 PM", "22:00").
    static std::string shortTimeString(int hour, int minute, std::string_view localeIdentifier);
    // A decimal number as the locale writes it, grouped ("12,345.7" in en_US, "12.345,7" in de_DE, the
    // locale's own digits where it has them), with exactly `fractionDigits` digits after the separator,
    // halves rounded away from zero. A value that is not finite reads "0".
    static std::string decimalNumberString(double value, int fractionDigits, std::string_view localeIdentifier);
    // The locale's twelve month names as they stand alone (a title, not inside a date), January first; full
    // ("January", "Januar") or short ("Jan", "Jan."). Its own calendar's names where the identifier names one.
    static std::vector<std::string> standaloneMonthSymbols(std::string_view localeIdentifier, bool abbreviated);
};

}
