#pragma once

namespace vyra {

// The phone's radio switches as the settings framework keeps them: airplane mode and Wi-Fi.
class RadioPreferences {
public:
    static constexpr const char* kDomain = "com.vyra.radios";
    static constexpr const char* kAirplaneModeKey = "AirplaneMode";
    static constexpr const char* kWifiEnabledKey = "WiFiEnabled";

    static bool airplaneMode();
    static void setAirplaneMode(bool on);
    // On unless switched off.
    static bool wifiEnabled();
    static void setWifiEnabled(bool on);
};

}
