/*
 * Supplies the language and region lists and applies a choice to the phone's settings through
 * LocaleServices.
 */
#include "platform/ui/LanguageSelector.h"

#include "platform/foundation/LocaleServices.h"

namespace vyra {

std::vector<std::string> LanguageSelector::preferredLanguages()
{
    return LocaleServices::preferredLanguages();
}

// Goes through the virtual preferredLanguages(), so a subclass that overrides that one gets a
// matching answer here; an empty list yields "en".
std::string LanguageSelector::deviceLanguageIdentifier()
{
    auto languages = preferredLanguages();
    return languages.empty() ? std::string("en") : languages.front();
}

std::vector<std::string> LanguageSelector::systemLanguages()
{
    return { "en", "fr", "de", "es", "it", "ja", "zh-Hans", "zh-Hant", "ar" };
}

// Moves the language to the front without leaving a duplicate: "fr" on {en, fr, de} gives {fr, en,
// de}.
void LanguageSelector::setLanguage(const std::string& language)
{
    auto languages = LocaleServices::preferredLanguages();
    std::erase(languages, language);
    languages.insert(languages.begin(), language);
    LocaleServices::setPreferredLanguages(std::move(languages));
}

std::optional<std::string> RegionSelector::currentLocaleIdentifier()
{
    return LocaleServices::currentLocaleIdentifier();
}

std::vector<std::string> RegionSelector::availableLocaleIdentifiers()
{
    return { "en_US", "en_GB", "fr_FR", "de_DE", "ja_JP" };
}

// Only the country component is replaced, so "en_US" with "GB" becomes "en_GB" and the language
// stays.
void RegionSelector::setLocaleFromRegionCode(const std::string& regionCode)
{
    auto components = LocaleServices::componentsFromLocaleIdentifier(LocaleServices::currentLocaleIdentifier());
    components[LocaleServices::kCountryCodeKey] = regionCode;
    LocaleServices::setCurrentLocaleIdentifier(LocaleServices::localeIdentifierFromComponents(components));
}

}
