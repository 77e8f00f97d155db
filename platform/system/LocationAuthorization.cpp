/*
 * Reads and writes the location switch and the per-bundle authorisations in one preferences
 * domain. The object holds no state of its own: its methods go to the store at the time of the
 * call, through store(), which synchronizes the domain first. Authorisations sit under a single
 * key as a dictionary from bundle path to type number.
 */
#include "platform/system/LocationAuthorization.h"

#include "platform/prefs/PrefsDomainStore.h"
#include "platform/system/RuntimeFramework.h"

namespace vyra {

namespace {

std::shared_ptr<PrefsDomainStore> store()
{
    auto domain = PrefsDomainStore::forDomain(LocationAuthorization::kDomain);
    (void)domain->synchronize();
    return domain;
}

Dictionary authorizations()
{
    // A key that was never written reads as an empty dictionary, so lookups simply find nothing.
    return store()->dictionaryForKey(LocationAuthorization::kBundleAuthorizationsKey).value_or(Dictionary {});
}

}

std::shared_ptr<LocationAuthorization> LocationAuthorization::load()
{
    if (!RuntimeFramework::load(kFrameworkPath))
        return nullptr;
    return std::make_shared<LocationAuthorization>();
}

bool LocationAuthorization::locationServicesEnabled() const
{
    return store()->boolForKey(kEnabledKey);
}

void LocationAuthorization::setLocationServicesEnabled(bool enabled)
{
    (void)store()->setBoolForKey(enabled, kEnabledKey);
}

int LocationAuthorization::authorizationStatusForBundlePath(const std::string& bundlePath) const
{
    auto all = authorizations();
    auto it = all.find(bundlePath);
    // Only the presence of an entry counts here, not its value: a bundle stored with type 4 reads
    // as status 3, an absent one as 0.
    return it == all.end() ? kStatusNotDetermined : kStatusAuthorized;
}

int LocationAuthorization::authorizationTypeForBundlePath(const std::string& bundlePath) const
{
    auto all = authorizations();
    auto it = all.find(bundlePath);
    return it == all.end() ? 0 : static_cast<int>(it->second.toInteger());
}

void LocationAuthorization::setAuthorizationStatusByTypeForBundlePath(int type, const std::string& bundlePath)
{
    // The dictionary is stored as one value, so it is read whole, changed in one entry and written
    // back; writing just the new entry would drop the other bundles.
    auto all = authorizations();
    all[bundlePath] = Value(static_cast<int64_t>(type));
    (void)store()->setObjectForKey(Value(all), kBundleAuthorizationsKey);
}

}
