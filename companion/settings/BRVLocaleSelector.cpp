/*
 * Derives a new region format from the stored locale and writes it to the active watch's global
 * preferences. The language, region and calendar setters each change one part of the stored
 * identifier and pass the result to setLocale(), which synchronizes the domain and the sync
 * manager before it posts the notification. They depend on the international pane's rules and do
 * nothing once that pane is gone.
 */
#include "companion/settings/BRVLocaleSelector.h"

#include "companion/settings/BRVInternationalController.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/runtime/CrossProcessNotify.h"

using namespace vyra;
namespace Keys = BRVGlobalPreferences;

BRVLocaleSelector::BRVLocaleSelector(const std::shared_ptr<BRVInternationalController>& internationalController)
    : m_internationalController(internationalController)
    , m_pindleGlobalDomain(WatchPrefsDomainAccessor::createForActiveWatch(Keys::kDomain))
    , m_syncManager(WatchPrefsSyncManager::create())
{
}

std::optional<std::string> BRVLocaleSelector::currentLocale()
{
    (void)m_pindleGlobalDomain->synchronize();
    // Missing and malformed values stay distinct: null reads as the default, while a number, say,
    // gives none, which makes the language and calendar setters write in any case.
    Value stored = m_pindleGlobalDomain->objectForKey(Keys::kLocaleKey);
    if (stored.isNull())
        return std::string(Keys::kDefaultLocale);
    if (!stored.isString())
        return std::nullopt;
    return stored.string();
}

std::string BRVLocaleSelector::localeIdentifierForDerivation()
{
    return currentLocale().value_or(Keys::kDefaultLocale);
}

std::vector<std::string> BRVLocaleSelector::availableLocaleIdentifiers()
{
    auto pane = m_internationalController.lock();
    return pane ? pane->availableLocaleIdentifiers() : std::vector<std::string> {};
}

void BRVLocaleSelector::setLocale(const std::string& identifier)
{
    (void)m_pindleGlobalDomain->setObjectForKey(Value(identifier), Keys::kLocaleKey);
    (void)m_pindleGlobalDomain->removeObjectForKey(Keys::kForce12HourKey);
    (void)m_pindleGlobalDomain->removeObjectForKey(Keys::kForce24HourKey);
    (void)m_pindleGlobalDomain->synchronize();
    (void)m_syncManager->synchronizeVeskDomain(
        m_pindleGlobalDomain->domain(), { Keys::kLocaleKey, Keys::kForce24HourKey, Keys::kForce12HourKey });
    (void)CrossProcessNotify::post(Keys::kLocaleChangedNotification);
}

void BRVLocaleSelector::setLocaleFromLanguageIdentifier(const std::string& language)
{
    auto pane = m_internationalController.lock();
    if (!pane)
        return;
    // A missing value already reads as en_US here, so a derivation that ends in en_US again writes
    // nothing and leaves the hour keys alone.
    auto current = currentLocale();
    std::string from = current.value_or(Keys::kDefaultLocale);
    std::string validated = pane->validateLocale(LocaleServices::replacingLanguage(from, language));
    auto components = LocaleServices::componentsFromLocaleIdentifier(validated);
    std::string identifier = pane->canonicalLocaleIdentifierWithValidCalendarForComponents(components);
    // A stored value that is no identifier at all is replaced.
    if (current && identifier == *current)
        return;
    setLocale(identifier);
}

void BRVLocaleSelector::setLocaleFromRegionCode(const std::string& regionCode)
{
    auto pane = m_internationalController.lock();
    if (!pane)
        return;
    // Likely subtags spell out the script before the region changes: zh_TW gains Hant, so moving
    // it to CN keeps the traditional script, which a bare zh_CN would not imply.
    auto components = LocaleServices::componentsFromLocaleIdentifier(
        LocaleServices::addLikelySubtags(localeIdentifierForDerivation()));
    components[LocaleServices::kCountryCodeKey] = regionCode;
    // Written without a comparison, so choosing the same region again also clears the hour keys.
    setLocale(pane->canonicalLocaleIdentifierWithValidCalendarForComponents(components));
}

void BRVLocaleSelector::setLocaleFromCalendarID(const std::string& calendar)
{
    auto pane = m_internationalController.lock();
    if (!pane)
        return;
    auto current = currentLocale();
    std::string from = current.value_or(Keys::kDefaultLocale);
    const auto original = LocaleServices::componentsFromLocaleIdentifier(from);
    auto components = original;
    // The default calendar is left implicit by removing its key; any other is recorded, so
    // japanese on en_US gives en_US@calendar=japanese.
    if (calendar == pane->defaultCalendarForLocaleID(from))
        components.erase(LocaleServices::kCalendarKey);
    else
        components[LocaleServices::kCalendarKey] = calendar;
    // Comparing components rather than text ignores mere differences in how the same identifier is
    // spelled.
    if (current && components == original)
        return;
    setLocale(LocaleServices::localeIdentifierFromComponents(components));
}
