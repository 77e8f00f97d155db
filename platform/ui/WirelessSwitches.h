#pragma once

#include <atomic>
#include <string>

namespace vyra {

// The settings kit's Bluetooth and Wi-Fi switches (both on for a new phone), and the regional form of texts
// that name wireless networking: keys ending in "_WIFI" have a "_WLAN" variant for regions that call it so.
class WirelessSwitches {
public:
    static bool isBluetoothEnabled() { return s_bluetooth.load(); }
    static void setBluetoothEnabled(bool enabled) { s_bluetooth = enabled; }
    static bool isWiFiEnabled() { return s_wifi.load(); }
    static void setWiFiEnabled(bool enabled) { s_wifi = enabled; }
    // The key as the current region names wireless networking ("..._WIFI" or "..._WLAN").
    static std::string regionalWirelessKey(const std::string& key);
    static void resetForTesting();

private:
    static inline std::atomic<bool> s_bluetooth { true };
    static inline std::atomic<bool> s_wifi { true };
};

}
