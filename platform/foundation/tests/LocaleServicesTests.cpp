/*
 * Checks locale identifiers, display names, language choice and the text of times and numbers. The
 * calls pass their locales as arguments instead of using the current one, so no fixture has to
 * restore it. Identifiers are taken apart, rebuilt or completed first, and later tests use them to
 * pick names, languages and formats. A lookup without an answer comes back as an empty string or
 * nullopt.
 */
#include "platform/foundation/LocaleServices.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vyra;

namespace {

using Components = LocaleServices::Components;

TEST(LocaleServicesTest, IdentifiersSplitIntoComponentsAndBack)
{
    struct Case {
        const char* name;
        const char* identifier;
        Components components;
        const char* rebuilt;
    };
    // Each row is checked both ways, so rebuilt shows the normal form: fr-CA is split at the dash
    // but written back with an underscore. A keyword after @ becomes a component under its own
    // name, here calendar.
    const Case cases[] = {
        { "language and country", "en_US", { { "languageCode", "en" }, { "countryCode", "US" } }, "en_US" },
        { "dash form", "fr-CA", { { "languageCode", "fr" }, { "countryCode", "CA" } }, "fr_CA" },
        { "script and keyword", "zh_Hant_TW@calendar=chinese",
            { { "languageCode", "zh" }, { "scriptCode", "Hant" }, { "countryCode", "TW" }, { "calendar", "chinese" } },
            "zh_Hant_TW@calendar=chinese" },
        { "bare language", "ja", { { "languageCode", "ja" } }, "ja" },
        { "variant", "en_US_POSIX", { { "languageCode", "en" }, { "countryCode", "US" }, { "variantCode", "POSIX" } },
            "en_US_POSIX" },
        { "keyword without country", "th@calendar=buddhist", { { "languageCode", "th" }, { "calendar", "buddhist" } },
            "th@calendar=buddhist" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocaleServices::componentsFromLocaleIdentifier(c.identifier), c.components);
        EXPECT_EQ(LocaleServices::localeIdentifierFromComponents(c.components), c.rebuilt);
    }
    EXPECT_EQ(LocaleServices::localeIdentifierFromComponents({ { "countryCode", "US" } }), "")
        << "no language, no identifier";
}

TEST(LocaleServicesTest, LikelySubtagsAndLanguageReplacementKeepRegionAndKeywords)
{
    // A bare language is completed with its most likely script and region, while keywords after @
    // must pass through unchanged.
    EXPECT_EQ(LocaleServices::addLikelySubtags("zh"), "zh_Hans_CN");
    EXPECT_EQ(LocaleServices::addLikelySubtags("en@calendar=japanese"), "en_Latn_US@calendar=japanese");
    EXPECT_EQ(LocaleServices::replacingLanguage("en_GB@calendar=buddhist", "fr"), "fr_GB@calendar=buddhist");
    EXPECT_EQ(LocaleServices::replacingLanguage("zh_Hant_TW", "en"), "en_TW") << "the old script goes";
    // A script that comes with the new language is kept, and the region still comes from the old
    // identifier.
    EXPECT_EQ(LocaleServices::replacingLanguage("en_US", "zh-Hans"), "zh_Hans_US");
    EXPECT_EQ(LocaleServices::canonicalLocaleIdentifier("de-DE"), "de_DE");
}

TEST(LocaleServicesTest, DisplayNamesInTheDisplayLanguage)
{
    EXPECT_EQ(LocaleServices::displayNameForLanguage("en", "en"), "English");
    // The context decides the capital: French writes language names in lower case within a
    // sentence, but a list item starts with a capital.
    EXPECT_EQ(LocaleServices::displayNameForLanguage("fr", "fr", LocaleServices::CapitalizationContext::ListItem),
        "Français");
    EXPECT_EQ(
        LocaleServices::displayNameForLanguage("fr", "fr", LocaleServices::CapitalizationContext::None), "français");
    EXPECT_EQ(LocaleServices::displayNameForRegion("US", "en"), "United States");
    EXPECT_EQ(LocaleServices::displayNameForRegion("DE", "de"), "Deutschland");
    EXPECT_EQ(LocaleServices::displayNameForLanguage("qqq", "en"), std::nullopt) << "no name for unknown codes";
    EXPECT_EQ(LocaleServices::displayNameForRegion("", "en"), std::nullopt);
}

TEST(LocaleServicesTest, MostPreferredLanguage)
{
    const std::vector<std::string> available { "zh-Hans", "zh-Hant", "zh-HK", "ja" };
    struct Case {
        const char* name;
        std::vector<std::string> preferred;
        std::optional<std::string> expected;
    };
    // Preferences are tried in order, and one without a match is passed over: en is not available,
    // so ja-JP selects ja before zh-CN is considered. Within Chinese the likely script decides, CN
    // giving Hans and TW giving Hant, unless an available language has the same region, as with
    // zh-HK.
    const Case cases[] = {
        { "simplified by likely script", { "zh-CN" }, "zh-Hans" },
        { "traditional by likely script", { "zh-TW" }, "zh-Hant" },
        { "an equal region ranks first", { "zh-HK" }, "zh-HK" },
        { "first served preference wins", { "en", "ja-JP", "zh-CN" }, "ja" },
        { "nothing served", { "en", "fr" }, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocaleServices::mostPreferredLanguage(available, c.preferred), c.expected);
    }
}

TEST(LocaleServicesTest, ShortTimesFollowTheLocale)
{
    std::string us = LocaleServices::shortTimeString(22, 0, "en_US");
    // Just the parts are looked for, as the space between the time and PM may be a different
    // character depending on the locale data.
    EXPECT_NE(us.find("10:00"), std::string::npos) << us;
    EXPECT_NE(us.find("PM"), std::string::npos) << us;
    EXPECT_EQ(LocaleServices::shortTimeString(7, 5, "de_DE"), "07:05");
    EXPECT_EQ(LocaleServices::shortTimeString(22, 0, "de_DE"), "22:00");
}

}

TEST(LocaleServicesDecimalTest, GroupedDigitsOfTheLocaleHalvesAwayFromZero)
{
    struct Case {
        const char* name;
        double value;
        int fractionDigits;
        const char* locale;
        const char* text;
    } cases[] = {
        { "grouped", 12345, 0, "en_US", "12,345" },
        { "one place", 12345.67, 1, "en_US", "12,345.7" },
        { "German separators", 12345.67, 1, "de_DE", "12.345,7" },
        { "French spaces", 1234567, 0, "fr_FR", "1\u202f234\u202f567" },
        { "Arabic-Indic digits", 12345, 0, "ar_EG", "\u0661\u0662\u066c\u0663\u0664\u0665" },
        { "a half rounds up", 2.5, 0, "en_US", "3" },
        { "a negative half rounds away from zero", -2.5, 0, "en_US", "-3" },
        { "fixed places", 3, 2, "en_US", "3.00" },
        { "no grouping under a thousand", 999.4, 0, "en_US", "999" },
        { "not finite", std::numeric_limits<double>::quiet_NaN(), 0, "en_US", "0" },
        { "negative places are none", 7.6, -2, "en_US", "8" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocaleServices::decimalNumberString(c.value, c.fractionDigits, c.locale), c.text);
    }
}
