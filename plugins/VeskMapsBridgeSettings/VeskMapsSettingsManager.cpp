/*
 * Reads and writes booleans of the maps domain through the shared accessor, fetched anew at each
 * call so that a change of watch is picked up.
 */
#include "plugins/VeskMapsBridgeSettings/VeskMapsSettingsManager.h"

#include "platform/prefs/WatchPrefsSyncManager.h"
#include "plugins/VeskMapsBridgeSettings/VeskMapsDomainAccessor.h"

using namespace vyra;

bool VeskMapsSettingsManager::boolForKeyDefaultValue(const std::string& key, bool defaultValue)
{
    auto accessor = VeskMapsDomainAccessor::veskMapsDomainAccessor();
    (void)accessor->synchronize();
    // Tells a stored false from a value that is not there: false with valid set is returned as
    // false, while valid unset gives the default.
    bool valid = false;
    bool value = accessor->boolForKey(key, &valid);
    return valid ? value : defaultValue;
}

void VeskMapsSettingsManager::setBoolForKey(bool value, const std::string& key)
{
    // The push names the key without its value, so the value must be stored and synchronized
    // before it.
    auto accessor = VeskMapsDomainAccessor::veskMapsDomainAccessor();
    (void)accessor->setBoolForKey(value, key);
    (void)accessor->synchronize();
    // Delivery is the sync service's business: the result is not the pane's to report.
    (void)WatchPrefsSyncManager::create()->synchronizeVeskDomain("com.quelm.VeskMaps", { key });
}
