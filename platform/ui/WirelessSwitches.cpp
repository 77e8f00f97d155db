/*
 * Turns a key's "_WIFI" ending into "_WLAN" when the region code is "CN", so "JOIN_WIFI" becomes
 * "JOIN_WLAN"; other keys, and all keys elsewhere, come back unchanged.
 */
#include "platform/ui/WirelessSwitches.h"

#include "platform/foundation/LocaleServices.h"

namespace vyra {

std::string WirelessSwitches::regionalWirelessKey(const std::string& key)
{
    static constexpr std::string_view kSuffix = "_WIFI";
    if (key.size() < kSuffix.size() || key.compare(key.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return key;
    if (LocaleServices::regionCode() != "CN")
        return key;
    return key.substr(0, key.size() - kSuffix.size()) + "_WLAN";
}

void WirelessSwitches::resetForTesting()
{
    s_bluetooth = true;
    s_wifi = true;
}

}
