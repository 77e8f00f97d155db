/*
 * Answers the app's switches from the standard defaults store. Two of them also demand an internal
 * install, and the sync trap switch is cached behind a mutex. Wallet support is answered from the
 * stored value while a query to the wallet agent refreshes that value for later calls.
 */
#include "companion/app/BRVFlags.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/wallet/WalletCompanionAgent.h"

#include <mutex>
#include <optional>

namespace {

bool appDefaultBool(const char* key)
{
    return vyra::PrefsDomainStore::standard()->boolForKey(key);
}

std::mutex s_skipSyncTrapMutex;
std::optional<bool> s_skipSyncTrap;

constexpr const char* kWalletSupportedKey = "walboRegistrationSupportedInRegion";

}

bool BRVShouldSkipSetupFlow()
{
    return vyra::DeviceInfo::isInternalInstall() && appDefaultBool("SkipSetupFlow");
}

bool BRVInternalUIEnabled()
{
    return vyra::DeviceInfo::isInternalInstall() && appDefaultBool("BRVEnableInternalUI");
}

bool BRVShouldSuppressSensitiveUI()
{
    return appDefaultBool("SuppressSensitiveUI");
}

bool BRVShouldSkipSyncTrap()
{
    bool skip;
    {
        std::lock_guard lock(s_skipSyncTrapMutex);
        // The optional tells "not read yet" from a stored false, so a false answer is cached too.
        if (!s_skipSyncTrap)
            s_skipSyncTrap = appDefaultBool("SkipSyncTrap");
        skip = *s_skipSyncTrap;
    }
    // Logged from the local copy, after the lock is released.
    vyra::SystemConsoleLog::logf(
        vyra::LogLevel::Notice, "Bridge", "########### %s", skip ? "Skip SyncTrap" : "SyncTrap Mode");
    return skip;
}

bool BRVWalletSettingsSupported(std::function<void(bool)> completion)
{
    auto defaults = vyra::PrefsDomainStore::standard();
    bool exists = false;
    bool cached = defaults->boolForKey(kWalletSupportedKey, &exists);
    // With nothing stored the answer is true; a stored false gives false.
    bool answer = exists ? cached : true;
    vyra::WalletCompanionAgent::shared().paymentSetupSupportedInRegion(
        [completion = std::move(completion)](vyra::WalletCompanionAgent::RegionSupport support) {
            // Just an explicit "unsupported" counts as no; every other support value is stored and
            // reported as true.
            bool supported = support != vyra::WalletCompanionAgent::kRegionUnsupported;
            (void)vyra::PrefsDomainStore::standard()->setBoolForKey(supported, kWalletSupportedKey);
            if (completion)
                completion(supported);
        });
    return answer;
}

void BRVResetFlagCachesForTesting()
{
    std::lock_guard lock(s_skipSyncTrapMutex);
    s_skipSyncTrap.reset();
}
