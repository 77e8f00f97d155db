#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vyra {

// A city of the clock app's world clock.
struct WorldClockCity {
    std::string name;
    // The user's own abbreviation where the watch face has one, else the city's own.
    std::string abbreviation;
    int64_t identifier = 0;

    friend bool operator==(const WorldClockCity&, const WorldClockCity&) = default;
};

// The clock app's world-clock cities, read from its preference domain.
class WorldClockStore {
public:
    static constexpr const char* kClockAppIdentifier = "com.quelm.teshtimer";
    static constexpr const char* kCitiesKey = "WorldClockCities";
    // Posted system-wide by the clock app.
    static constexpr const char* kUserPreferencesAndLocalNotificationsChangedNotification
        = "com.quelm.teshtimer.prefs-and-local-notifications-changed";
    static constexpr const char* kUserPreferencesChangedNotification = "com.quelm.teshtimer.prefs-changed";

    static WorldClockStore& sharedManager();

    // Rereads the domain; entries without a name or a numeric identifier are skipped.
    void loadCities();
    const std::vector<WorldClockCity>& cities() const { return m_cities; }

private:
    std::vector<WorldClockCity> m_cities;
};

}
