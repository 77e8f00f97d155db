/*
 * Chooses a chain of string tables once and answers text lookups from it. The search goes through
 * the preferred localizations in order, and the first one with a registered table supplies the
 * chain. Each localization yields at most two linked tables, the regional one in front. Lookups
 * then walk the links until one holds the key.
 */
#include "signin/Mobile/Common/Sources/ZRMBaseLocale.h"

#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/ResourceBundle.h"
#include "signin/Mobile/Common/Sources/ZRMLocale.h"

#include <algorithm>

namespace {

std::shared_ptr<ZRMBaseLocale>& sharedChain()
{
    static std::shared_ptr<ZRMBaseLocale> chain;
    return chain;
}

std::optional<std::vector<std::string>>& testLocalizations()
{
    static std::optional<std::vector<std::string>> localizations;
    return localizations;
}

std::vector<std::string> preferredLocalizations()
{
    if (testLocalizations())
        return *testLocalizations();
    if (auto bundle = vyra::ResourceBundle::mainBundle())
        return bundle->preferredLocalizations();
    return {};
}

std::string underscored(std::string text)
{
    std::replace(text.begin(), text.end(), '-', '_');
    return text;
}

}

ZRMBaseLocale::~ZRMBaseLocale()
{
    m_nextLocale.reset();
}

std::string ZRMBaseLocale::localizedString(const std::string& key)
{
    auto chain = sharedInstance();
    return chain ? chain->objectForKey(key) : key;
}

std::shared_ptr<ZRMBaseLocale> ZRMBaseLocale::sharedInstance()
{
    if (sharedChain())
        return sharedChain();
    // Runs before the search because localeForIdentifier asks ZRMLocale which kinds are
    // registered.
    ZRMLocale::initResources();
    for (auto& localization : preferredLocalizations()) {
        std::string language;
        // These two are kept whole, since a bare language code would lose the script. With region
        // "CN", "zh-Hans" first asks for the kind "ZRMLocale_zh_Hans_CN".
        if (localization == "zh-Hans" || localization == "zh-Hant") {
            language = localization;
        } else {
            language = vyra::LocaleServices::languageCodeOfIdentifier(localization);
            if (language == "zh") {
                // A bare "zh" does not tell the script, so the user's first preferred language
                // starting with "zh" stands in; without one it stays "zh".
                for (auto& preferred : vyra::LocaleServices::preferredLanguages()) {
                    if (preferred.starts_with("zh")) {
                        language = preferred;
                        break;
                    }
                }
            }
        }
        if (auto chain = localeForLanguage(underscored(language))) {
            sharedChain() = chain;
            return chain;
        }
    }
    // No localization has a table: an empty link returns each key as itself, and storing it keeps
    // later lookups from searching again.
    sharedChain() = std::make_shared<ZRMBaseLocale>();
    return sharedChain();
}

std::shared_ptr<ZRMBaseLocale> ZRMBaseLocale::localeForLanguage(const std::string& language)
{
    auto country = vyra::LocaleServices::regionCode();
    std::shared_ptr<ZRMBaseLocale> first;
    if (!country.empty() && !language.empty())
        first = localeForIdentifier(language + "_" + country);
    std::shared_ptr<ZRMBaseLocale> second;
    if (auto englishName = vyra::LocaleServices::displayNameForLanguage(language, "en"))
        second = localeForIdentifier(*englishName);
    // The code is tried only when the English name has no table. For "en" in region "US" the order
    // is "en_US", then the display name, then "en".
    if (!second)
        second = localeForIdentifier(language);
    if (!first)
        return second;
    // Keys missing from the regional table fall through to the general one. If there is no general
    // table, this sets a null link and the chain ends here.
    first->setNextLocale(second);
    return first;
}

std::shared_ptr<ZRMBaseLocale> ZRMBaseLocale::localeForIdentifier(const std::string& identifier)
{
    if (identifier.empty() || !ZRMLocale::isRegisteredKind("ZRMLocale_" + identifier))
        return nullptr;
    return std::make_shared<ZRMLocale>(identifier);
}

std::optional<std::string> ZRMBaseLocale::currentLanguageCode()
{
    auto localizations = preferredLocalizations();
    if (localizations.empty())
        return std::nullopt;
    auto& first = localizations.front();
    auto language = vyra::LocaleServices::languageCodeOfIdentifier(first);
    // The region comes from the localization itself, whereas localeForLanguage uses the current
    // region.
    auto country = vyra::LocaleServices::regionCodeOfIdentifier(first);
    if (!country.empty())
        return language + "_" + country;
    return language;
}

std::string ZRMBaseLocale::objectForKey(const std::string& key) const
{
    if (m_localeStrings) {
        auto found = m_localeStrings->find(key);
        if (found != m_localeStrings->end())
            return found->second;
    }
    // Recurses along the links, so a chain must never loop back on itself, or a missing key would
    // recurse without end.
    if (m_nextLocale)
        return m_nextLocale->objectForKey(key);
    return key;
}

void ZRMBaseLocale::setPreferredLocalizationsForTesting(std::optional<std::vector<std::string>> localizations)
{
    // A chain already chosen stays in use until resetSharedInstanceForTesting drops it.
    testLocalizations() = std::move(localizations);
}

void ZRMBaseLocale::resetSharedInstanceForTesting()
{
    sharedChain().reset();
}
