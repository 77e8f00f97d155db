#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The weather app's saved cities as the default-city chooser numbers them: the local-weather city, kept first
// by the app, is never listed (the current-location row stands for it), so visible city i is saved city i + L,
// L = 1 when the first saved city is the local-weather city.
class WeatherPrefsMonitor {
public:
    static WeatherPrefsMonitor& sharedPrefsMonitor();

    std::vector<std::string> cityNames() const;
    // -1 for the current location, else the visible index of the selected city.
    int64_t activeCityIndex() const;
    void setActiveCityIndex(int64_t visibleIndex);
    // Selects the current location when local weather is on; false (and nothing changed) when it is off.
    bool setLocalCityEnabled(bool enabled);
    bool isLocalCityEnabled() const { return activeCityIndex() == -1; }
    void synchronizeStateWithDisk();
    void readInDiskState();

private:
    WeatherPrefsMonitor() = default;
    static int64_t localOffset();
};
