/*
 * Reads and writes the airplane mode and Wi-Fi switches straight through one preferences domain,
 * with no copy kept here.
 */
#include "platform/system/RadioPreferences.h"

#include "platform/prefs/PrefsDomainStore.h"

namespace vyra {

bool RadioPreferences::airplaneMode()
{
    return PrefsDomainStore::forDomain(kDomain)->boolForKey(kAirplaneModeKey);
}

void RadioPreferences::setAirplaneMode(bool on)
{
    (void)PrefsDomainStore::forDomain(kDomain)->setBoolForKey(on, kAirplaneModeKey);
}

bool RadioPreferences::wifiEnabled()
{
    // The existence flag separates a stored false from a key never written; only the latter falls
    // back to true.
    bool exists = false;
    bool value = PrefsDomainStore::forDomain(kDomain)->boolForKey(kWifiEnabledKey, &exists);
    return exists ? value : true;
}

void RadioPreferences::setWifiEnabled(bool on)
{
    (void)PrefsDomainStore::forDomain(kDomain)->setBoolForKey(on, kWifiEnabledKey);
}

}
