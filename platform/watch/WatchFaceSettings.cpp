/*
 * Reads and writes the face settings of the active watch through a preference accessor made anew
 * in each call, so no watch is remembered between calls. The getters synchronize before they read.
 * The setters end in storeAndPush, which writes the key, synchronizes, pushes that one key to the
 * watch and then posts a notification if one was named.
 */
#include "platform/watch/WatchFaceSettings.h"

#include "platform/foundation/ComposedText.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/runtime/EventCenter.h"

namespace vyra {

WatchFaceSettings& WatchFaceSettings::shared()
{
    static WatchFaceSettings settings;
    return settings;
}

WatchFaceSettings::WatchFaceSettings()
    : m_syncManager(WatchPrefsSyncManager::create())
{
}

bool WatchFaceSettings::notificationsIndicatorEnabled() const
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(kDomain);
    (void)accessor->synchronize();
    // The flag tells a stored false from a key that was never written; only the latter gives the
    // default of true.
    bool exists = false;
    bool enabled = accessor->boolForKey(kNotificationsIndicatorKey, &exists);
    return exists ? enabled : true;
}

Status WatchFaceSettings::setNotificationsIndicatorEnabled(bool enabled)
{
    // The null notification means that no event is posted for this setting.
    return storeAndPush(kNotificationsIndicatorKey, Value(enabled), nullptr);
}

// A failed write or synchronize returns at once, with nothing pushed or posted. A failed push is
// still followed by the post, and its status is what the caller gets, so an error from here does
// not mean that the phone kept the old value.
Status WatchFaceSettings::storeAndPush(const char* key, const Value& value, const char* notification)
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(kDomain);
    if (Status written = accessor->setObjectForKey(value, key); !written.ok())
        return written;
    if (Status synchronized = accessor->synchronize(); !synchronized.ok())
        return synchronized;
    Status pushed = m_syncManager->synchronizeVeskDomain(kDomain, { key });
    // Stored on the phone either way, so the pages showing it follow.
    if (notification)
        EventCenter::defaultCenter().post(notification);
    return pushed;
}

std::string WatchFaceSettings::customMonogram() const
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(kDomain);
    (void)accessor->synchronize();
    return accessor->stringForKey(kCustomMonogramKey).value_or(std::string());
}

Status WatchFaceSettings::setCustomMonogram(const std::string& monogram)
{
    // An empty monogram is stored like any other and then reads back the same as one that was
    // never set.
    return storeAndPush(kCustomMonogramKey, Value(monogram), kCustomMonogramDidChangeNotification);
}

std::optional<std::string> WatchFaceSettings::customAbbreviationForCityIdentifier(std::string_view cityIdentifier) const
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(kDomain);
    (void)accessor->synchronize();
    auto abbreviations = accessor->dictionaryForKey(kCustomWorldCityAbbreviationsKey);
    if (!abbreviations)
        return std::nullopt;
    auto found = abbreviations->find(std::string(cityIdentifier));
    // An entry of another type counts as no abbreviation.
    if (found == abbreviations->end() || !found->second.isString())
        return std::nullopt;
    return found->second.string();
}

Status WatchFaceSettings::setCustomAbbreviationForCityIdentifier(
    const std::string& abbreviation, const std::string& cityIdentifier)
{
    // Length is counted in UTF-16 units: "NYC" has 3 and passes, "LOND" has 4 and is refused, and
    // an emoji outside the basic plane takes 2 by itself.
    auto length = ComposedText::utf16Length(abbreviation);
    if (length < kWorldCityAbbreviationMinimumLength || length > kWorldCityAbbreviationMaximumLength
        || cityIdentifier.empty())
        return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, "city abbreviation length");
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(kDomain);
    (void)accessor->synchronize();
    // All cities share one dictionary under one key, so the current one is read, changed for this
    // city and written back whole. Writing only the new pair would drop the other cities.
    auto abbreviations = accessor->dictionaryForKey(kCustomWorldCityAbbreviationsKey).value_or(Dictionary {});
    abbreviations[cityIdentifier] = Value(abbreviation);
    return storeAndPush(
        kCustomWorldCityAbbreviationsKey, Value(abbreviations), kCustomWorldCityAbbreviationsDidChangeNotification);
}

}
