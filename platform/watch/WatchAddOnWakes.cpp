/*
 * Logs an "extension-wake" setup message with the app's bundle identifier on the first paired
 * device's watch, and does nothing when no device is paired or the registry has no watch for it.
 */
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/WatchAddOnInstaller.h"

namespace vyra {

void WatchAddOnInstaller::wakeExtensionForWatchApp(const std::string& watchAppBundleIdentifier)
{
    auto registry = PairedWatchRegistry::sharedInstance();
    auto paired = registry->pairedDevices();
    if (paired.empty())
        return;
    if (auto watch = registry->watchForDevice(paired.front()))
        watch->recordSetupMessage("extension-wake " + watchAppBundleIdentifier);
}

}
