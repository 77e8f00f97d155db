/*
 * Reads and writes the per-account alert policies in the preferences of the active watch. Both
 * directions build their key with the same function; a write then goes through three steps,
 * setting the value, synchronizing the domain and handing the one changed key to the sync manager,
 * and stops at the first that fails.
 */
#include "platform/alerts/AlertToneCatalog.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSyncManager.h"

namespace vyra {

// A tone policy of type 2 for account "inbox" has the key "tone.2.inbox". The account comes last,
// so dots inside it cannot blur the two parts before it.
std::string AlertToneCatalog::watchPolicyKey(PolicyKind kind, int64_t alertType, const std::string& account)
{
    return std::string(kind == PolicyKind::Tone ? "tone." : "vibration.") + std::to_string(alertType) + "." + account;
}

int64_t AlertToneCatalog::watchAlertPolicy(PolicyKind kind, int64_t alertType, const std::string& account)
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(kWatchPoliciesDomain);
    (void)accessor->synchronize();
    return accessor->integerForKey(watchPolicyKey(kind, alertType, account));
}

Status AlertToneCatalog::setWatchAlertPolicy(
    PolicyKind kind, int64_t alertType, const std::string& account, int64_t policy)
{
    if (policy < 0 || policy > 3)
        return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, "an alert policy is 0 to 3");
    std::string key = watchPolicyKey(kind, alertType, account);
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(kWatchPoliciesDomain);
    if (auto set = accessor->setIntegerForKey(policy, key); !set.ok())
        return set;
    if (auto synced = accessor->synchronize(); !synced.ok())
        return synced;
    // Comes last so that the push starts only after the domain has been synchronized with the new
    // value.
    return WatchPrefsSyncManager::create()->synchronizeVeskDomain(kWatchPoliciesDomain, { key });
}

}
