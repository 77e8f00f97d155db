/*
 * Maps the weather settings onto keys of one preference domain, which is looked up afresh on each
 * call, so this object caches nothing. The setters for cities, the enabled flag and the selection
 * only store; synchronizeToDiskWithNotification() then has to write and announce them. The
 * authorization setter writes at once but announces nothing.
 */
#include "platform/prefs/ForecastCityPrefs.h"

#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/DistributedNotificationCenter.h"

namespace vyra {

namespace {

PrefsDomainStorePtr store()
{
    return PrefsDomainStore::forDomain(ForecastCityPrefs::kDomain);
}

}

ForecastCityPrefs& ForecastCityPrefs::sharedPreferences()
{
    static ForecastCityPrefs prefs;
    return prefs;
}

void ForecastCityPrefs::synchronizeStateWithDisk()
{
    (void)store()->synchronize();
}

std::vector<ForecastCityPrefs::City> ForecastCityPrefs::cities() const
{
    std::vector<City> cities;
    auto list = store()->arrayForKey(kCitiesKey);
    if (!list)
        return cities;
    for (auto& entry : *list) {
        auto* city = entry.ifDictionary();
        // Malformed entries are skipped, so positions can differ from the stored list: with a bad
        // second entry, the third comes back at index 1.
        if (!city)
            continue;
        auto name = city->find(kCityNameKey);
        if (name == city->end() || !name->second.isString())
            continue;
        auto local = city->find(kCityIsLocalKey);
        // An entry without the flag counts as an ordinary city.
        cities.push_back({ name->second.toString(), local != city->end() && local->second.toBool() });
    }
    return cities;
}

void ForecastCityPrefs::setCities(const std::vector<City>& cities)
{
    Array list;
    for (auto& city : cities)
        list.push_back(
            Dictionary { { kCityNameKey, Value(city.name) }, { kCityIsLocalKey, Value(city.isLocalWeatherCity) } });
    (void)store()->setObjectForKey(Value(list), kCitiesKey);
}

bool ForecastCityPrefs::isLocalWeatherEnabled() const
{
    return store()->boolForKey(kLocalWeatherEnabledKey);
}

void ForecastCityPrefs::setLocalWeatherEnabled(bool enabled)
{
    (void)store()->setBoolForKey(enabled, kLocalWeatherEnabledKey);
}

int64_t ForecastCityPrefs::defaultSelectedCity() const
{
    return store()->integerForKey(kDefaultSelectedCityKey);
}

void ForecastCityPrefs::setDefaultSelectedCity(int64_t index)
{
    (void)store()->setIntegerForKey(index, kDefaultSelectedCityKey);
}

void ForecastCityPrefs::synchronizeToDiskWithNotification()
{
    (void)store()->synchronize();
    // Posted after the write, so a program that reads on hearing it finds the new values.
    DistributedNotificationCenter::defaultCenter().post(
        kSettingsToAppUpdateNotification, DistributedNotificationCenter::processName(), {}, true);
}

bool ForecastCityPrefs::loadLocalWeatherAuthorization() const
{
    // Synchronizes first, to see an authorization that another program stored.
    auto prefs = store();
    (void)prefs->synchronize();
    return prefs->boolForKey(kLocalWeatherAuthorizedKey);
}

void ForecastCityPrefs::setLocalWeatherAuthorized(bool authorized)
{
    (void)store()->setBoolForKey(authorized, kLocalWeatherAuthorizedKey);
    (void)store()->synchronize();
}

void ForecastCityPrefs::adjustDefaultSelectionForLocationUpdate(bool authorized)
{
    // Stores without synchronizing. When authorization is lost, a selection of -1 becomes 0 and a
    // selection of 2 stays.
    setLocalWeatherEnabled(authorized);
    // Without the location, a selection of the current location falls to the first saved city.
    if (!authorized && defaultSelectedCity() < 0)
        setDefaultSelectedCity(0);
}

}
