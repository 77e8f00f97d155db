/*
 * Rebuilds the list of world-clock cities from the clock app's preferences, letting a custom
 * abbreviation from the watch face settings replace the stored one. The list stays empty until
 * loadCities is called.
 */
#include "platform/store/WorldClockStore.h"

#include "platform/prefs/PrefsDomainStore.h"
#include "platform/watch/WatchFaceSettings.h"

namespace vyra {

WorldClockStore& WorldClockStore::sharedManager()
{
    static WorldClockStore store;
    return store;
}

void WorldClockStore::loadCities()
{
    auto domain = PrefsDomainStore::forDomain(kClockAppIdentifier);
    (void)domain->synchronize();
    std::vector<WorldClockCity> cities;
    for (auto& entry : domain->arrayForKey(kCitiesKey).value_or(Array {})) {
        if (!entry.isDictionary())
            continue;
        auto name = entry["name"];
        auto identifier = entry["identifier"];
        if (!name.isString() || name.string().empty() || !identifier.isInteger())
            continue;
        WorldClockCity city { name.string(), entry["abbreviation"].toString(), identifier.toInteger() };
        // The watch face settings key their abbreviations by the identifier as decimal text, so 42
        // is looked up as "42".
        if (auto custom
            = WatchFaceSettings::shared().customAbbreviationForCityIdentifier(std::to_string(city.identifier)))
            city.abbreviation = *custom;
        cities.push_back(std::move(city));
    }
    // Replaced only once complete; references to earlier elements of cities() end here.
    m_cities = std::move(cities);
}

}
