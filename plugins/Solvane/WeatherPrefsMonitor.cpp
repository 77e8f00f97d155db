/*
 * Translates between the stored default selection, which counts all saved cities, and the visible
 * index, which skips a leading local-weather city. It keeps no state of its own; reads and writes
 * go through the shared ForecastCityPrefs.
 */
#include "plugins/Solvane/WeatherPrefsMonitor.h"

#include "platform/prefs/ForecastCityPrefs.h"

using namespace vyra;

WeatherPrefsMonitor& WeatherPrefsMonitor::sharedPrefsMonitor()
{
    // Allocated once and never deleted, so references to it stay valid even during program exit.
    static auto* monitor = new WeatherPrefsMonitor;
    return *monitor;
}

int64_t WeatherPrefsMonitor::localOffset()
{
    auto cities = ForecastCityPrefs::sharedPreferences().cities();
    return !cities.empty() && cities.front().isLocalWeatherCity ? 1 : 0;
}

std::vector<std::string> WeatherPrefsMonitor::cityNames() const
{
    auto cities = ForecastCityPrefs::sharedPreferences().cities();
    std::vector<std::string> names;
    for (size_t i = static_cast<size_t>(localOffset()); i < cities.size(); ++i)
        names.push_back(cities[i].name);
    return names;
}

int64_t WeatherPrefsMonitor::activeCityIndex() const
{
    auto& prefs = ForecastCityPrefs::sharedPreferences();
    int64_t d = prefs.defaultSelectedCity();
    int64_t offset = localOffset();
    // With Here, Paris and Tokyo saved and Here the local city, a stored 2 gives visible index 1,
    // while 0 and -1 both mean the current location.
    if (prefs.isLocalWeatherEnabled())
        return d < 1 ? -1 : d - offset;
    if (offset == 0)
        return d < 1 ? 0 : d;
    // Local weather off with the local city still first: its slot 0 is no visible city, and -1 would claim the
    // current location, so the first visible city stands for it.
    return d >= 1 ? d - 1 : 0;
}

void WeatherPrefsMonitor::setActiveCityIndex(int64_t visibleIndex)
{
    auto& prefs = ForecastCityPrefs::sharedPreferences();
    // The inverse of activeCityIndex() for a visible city: with a local city first, index 1 is
    // stored as 2.
    prefs.setDefaultSelectedCity(visibleIndex + localOffset());
    prefs.synchronizeToDiskWithNotification();
}

bool WeatherPrefsMonitor::setLocalCityEnabled(bool)
{
    auto& prefs = ForecastCityPrefs::sharedPreferences();
    // Checked before any write, so a refusal leaves the selection as it was and sends no
    // notification.
    if (!prefs.isLocalWeatherEnabled())
        return false;
    prefs.setDefaultSelectedCity(0);
    prefs.synchronizeToDiskWithNotification();
    return true;
}

void WeatherPrefsMonitor::synchronizeStateWithDisk()
{
    ForecastCityPrefs::sharedPreferences().synchronizeStateWithDisk();
}

void WeatherPrefsMonitor::readInDiskState()
{
    ForecastCityPrefs::sharedPreferences().synchronizeStateWithDisk();
}
