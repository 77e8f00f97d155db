#pragma once

#include "platform/prefs/WatchGlobalPreferences.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/ui/LanguageSelector.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class BRVInternationalController;

// Keys and notifications of the watch's global preferences that the language and region writers own.
namespace BRVGlobalPreferences {
inline constexpr const char* kDomain = vyra::WatchGlobalPreferences::kDomain;
inline constexpr const char* kLanguagesKey = vyra::WatchGlobalPreferences::kLanguagesKey;
inline constexpr const char* kLocaleKey = vyra::WatchGlobalPreferences::kLocaleKey;
inline constexpr const char* kForce12HourKey = vyra::WatchGlobalPreferences::kForce12HourKey;
inline constexpr const char* kForce24HourKey = vyra::WatchGlobalPreferences::kForce24HourKey;
inline constexpr const char* kLanguageChangedNotification = "com.quelm.vesk.watchlanguagechanged";
inline constexpr const char* kLocaleChangedNotification = "com.quelm.vesk.watchlocalechanged";
inline constexpr const char* kDefaultLanguage = "en";
inline constexpr const char* kDefaultLocale = vyra::WatchGlobalPreferences::kDefaultLocale;
}

// Writes the watch's language list. Every read synchronizes first, so other writers' values are seen.
class BRVLanguageSelector : public vyra::LanguageSelector {
public:
    explicit BRVLanguageSelector(const std::shared_ptr<BRVInternationalController>& internationalController);

    // The stored list; anything but a non-empty list of strings reads as "en".
    std::vector<std::string> quelmLanguages();
    std::vector<std::string> preferredLanguages() override { return quelmLanguages(); }
    std::string deviceLanguageIdentifier() override { return quelmLanguages().front(); }
    std::vector<std::string> systemLanguages() override;
    // Stores the language with the phone's preferred Chinese or Japanese language as the fallback.
    void setLanguage(const std::string& language) override;
    // Stores the language, then the fallback, each when present; with neither nothing is written.
    void setLanguageFallback(const std::optional<std::string>& language, const std::optional<std::string>& fallback);

    static const std::vector<std::string>& fallbackLanguages();

private:
    std::weak_ptr<BRVInternationalController> m_internationalController;
    std::shared_ptr<vyra::WatchPrefsDomainAccessor> m_pindleGlobalDomain;
    std::shared_ptr<vyra::WatchPrefsSyncManager> m_syncManager;
};
