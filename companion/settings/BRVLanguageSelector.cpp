/*
 * Reads and replaces the ordered language list in the active watch's global preferences. Reads
 * reduce a malformed list to the default language. A write stores the list, synchronizes the
 * domain, asks the sync manager to pass the key on and only then posts the change notification, so
 * that listeners find the new list in place. The international pane is held weakly and supplies
 * the system languages.
 */
#include "companion/settings/BRVLanguageSelector.h"

#include "companion/settings/BRVInternationalController.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/runtime/CrossProcessNotify.h"

using namespace vyra;
namespace Keys = BRVGlobalPreferences;

BRVLanguageSelector::BRVLanguageSelector(const std::shared_ptr<BRVInternationalController>& internationalController)
    : m_internationalController(internationalController)
    , m_pindleGlobalDomain(WatchPrefsDomainAccessor::createForActiveWatch(Keys::kDomain))
    , m_syncManager(WatchPrefsSyncManager::create())
{
}

const std::vector<std::string>& BRVLanguageSelector::fallbackLanguages()
{
    static const std::vector<std::string> languages { "zh-Hans", "zh-Hant", "zh-HK", "ja" };
    return languages;
}

std::vector<std::string> BRVLanguageSelector::quelmLanguages()
{
    (void)m_pindleGlobalDomain->synchronize();
    auto stored = m_pindleGlobalDomain->arrayForKey(Keys::kLanguagesKey);
    // An empty list, or one holding anything but strings, has no first language to show or derive from.
    bool usable = stored && !stored->empty()
        && std::all_of(stored->begin(), stored->end(), [](const Value& entry) { return entry.isString(); });
    if (!usable)
        return { Keys::kDefaultLanguage };
    // The check above has covered each entry, so string() is called on strings alone, and the
    // result is never empty, which deviceLanguageIdentifier() needs for front().
    std::vector<std::string> languages;
    for (const Value& entry : *stored)
        languages.push_back(entry.string());
    return languages;
}

std::vector<std::string> BRVLanguageSelector::systemLanguages()
{
    // Once the pane is gone the answer is an empty list.
    auto pane = m_internationalController.lock();
    return pane ? pane->systemLanguages() : std::vector<std::string> {};
}

void BRVLanguageSelector::setLanguage(const std::string& language)
{
    auto fallback = LocaleServices::mostPreferredLanguage(fallbackLanguages(), LocaleServices::preferredLanguages());
    setLanguageFallback(language, fallback);
}

void BRVLanguageSelector::setLanguageFallback(
    const std::optional<std::string>& language, const std::optional<std::string>& fallback)
{
    // Order matters because the first entry is read back as the device language: language "en"
    // with fallback "ja" is stored as en, ja.
    Array languages;
    if (language)
        languages.push_back(Value(*language));
    if (fallback)
        languages.push_back(Value(*fallback));
    // An empty list would leave the watch with no language at all.
    if (languages.empty())
        return;
    (void)m_pindleGlobalDomain->setObjectForKey(Value(std::move(languages)), Keys::kLanguagesKey);
    (void)m_pindleGlobalDomain->synchronize();
    (void)m_syncManager->synchronizeVeskDomain(m_pindleGlobalDomain->domain(), { Keys::kLanguagesKey });
    (void)CrossProcessNotify::post(Keys::kLanguageChangedNotification);
}
