#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vyra {

// The weather app's preferences shared with its settings pane and its watch app: the saved cities (the
// local-weather city, when there is one, first), whether local weather is on, the default selected city and
// the location authorization of local weather. They live in the app's group domain on the phone; a write is
// announced with kSettingsToAppUpdateNotification (a distributed notification, immediately).
class ForecastCityPrefs {
public:
    static constexpr const char* kDomain = "group.com.quelm.weather";
    static constexpr const char* kCitiesKey = "Cities";
    static constexpr const char* kCityNameKey = "name";
    static constexpr const char* kCityIsLocalKey = "isLocalWeatherCity";
    static constexpr const char* kLocalWeatherEnabledKey = "LocalWeatherEnabled";
    static constexpr const char* kDefaultSelectedCityKey = "DefaultSelectedCity";
    static constexpr const char* kLocalWeatherAuthorizedKey = "LocalWeatherAuthorized";
    static constexpr const char* kSettingsToAppUpdateNotification = "com.quelm.weather.settings-to-app-update";
    static constexpr const char* kAppToSettingsUpdateNotification = "com.quelm.weather.app-to-settings-update";
    static constexpr const char* kGroupPrefsUpdateNotification = "com.quelm.weather.group-prefs-update";

    struct City {
        std::string name;
        bool isLocalWeatherCity = false;
    };

    static ForecastCityPrefs& sharedPreferences();

    // Reads what other programs wrote.
    void synchronizeStateWithDisk();
    std::vector<City> cities() const;
    void setCities(const std::vector<City>& cities);
    bool isLocalWeatherEnabled() const;
    void setLocalWeatherEnabled(bool enabled);
    int64_t defaultSelectedCity() const;
    void setDefaultSelectedCity(int64_t index);
    // Writes and announces the change.
    void synchronizeToDiskWithNotification();

    // The location manager of the weather app: whether local weather may use the location, loaded on demand;
    // a change of it moves the local-weather setting along.
    bool loadLocalWeatherAuthorization() const;
    void setLocalWeatherAuthorized(bool authorized);
    void adjustDefaultSelectionForLocationUpdate(bool authorized);

private:
    ForecastCityPrefs() = default;
};

}
