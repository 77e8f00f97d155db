#include "companion/app/BRVFlags.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/SystemConsoleLog.h"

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
        if (!s_skipSyncTrap)
            s_skipSyncTrap = appDefaultBool("SkipSyncTrap");
        skip = *s_skipSyncTrap;
    }
    vyra::SystemConsoleLog::logf(
        vyra::LogLevel::Notice, "Bridge", "########### %s", skip ? "Skip SyncTrap" : "SyncTrap Mode");
    return skip;
}

bool BRVWalletSettingsSupported(std::function<void(bool)> completion)
{
    auto defaults = vyra::PrefsDomainStore::standard();
    bool exists = false;
    bool cached = defaults->boolForKey(kWalletSupportedKey, &exists);
    bool answer = exists ? cached : true;
    // The platform has no wallet companion agent to ask yet, so no fresh answer ever arrives; the cached one
    // (or YES) stands.
    (void)completion;
    return answer;
}

void BRVResetFlagCachesForTesting()
{
    std::lock_guard lock(s_skipSyncTrapMutex);
    s_skipSyncTrap.reset();
}
