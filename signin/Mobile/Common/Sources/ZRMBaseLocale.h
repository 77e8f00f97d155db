#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One link of the chain of string tables the sign-in library looks its texts up in. The code writes each text
// in English; that text is the key, and a link maps it to one language's text. A key that no link holds comes
// back as itself, so a lookup never fails. The process's chain is chosen once, on the first lookup, from the
// application's preferred localizations and the current region. Main thread only.
//
//   auto title = ZRMBaseLocale::localizedString("Sign In");
class ZRMBaseLocale {
public:
    using Strings = std::map<std::string, std::string, std::less<>>;

    ZRMBaseLocale() = default;
    virtual ~ZRMBaseLocale();

    static std::string localizedString(const std::string& key);
    static std::shared_ptr<ZRMBaseLocale> sharedInstance();
    // At most two tables for one language: language and region, then the language's English name or its code.
    static std::shared_ptr<ZRMBaseLocale> localeForLanguage(const std::string& language);
    // A new table of the kind "ZRMLocale_<identifier>"; none when there is no such kind.
    static std::shared_ptr<ZRMBaseLocale> localeForIdentifier(const std::string& identifier);
    static std::optional<std::string> currentLanguageCode();
    static void initResources() { }

    // This link's text for the key, else the next link's, else the key.
    std::string objectForKey(const std::string& key) const;
    std::shared_ptr<ZRMBaseLocale> nextLocale() const { return m_nextLocale; }
    void setNextLocale(std::shared_ptr<ZRMBaseLocale> next) { m_nextLocale = std::move(next); }
    const std::optional<Strings>& localeStrings() const { return m_localeStrings; }

    // Tests: the localizations taken for the application's (none: the main bundle's), and a chain chosen anew.
    static void setPreferredLocalizationsForTesting(std::optional<std::vector<std::string>> localizations);
    static void resetSharedInstanceForTesting();

protected:
    std::optional<Strings> m_localeStrings;
    std::shared_ptr<ZRMBaseLocale> m_nextLocale;
};
