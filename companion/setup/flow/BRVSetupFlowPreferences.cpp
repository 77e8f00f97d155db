/*
 * Round-trips one setup position through a single key in the standard defaults store.
 */
#include "companion/setup/flow/BRVSetupFlowPreferences.h"

#include "platform/prefs/PrefsDomainStore.h"

using namespace vyra;

Status BRVSetupFlowPreferences::beganController(uint64_t position)
{
    auto defaults = PrefsDomainStore::standard();
    // A failed write returns here, so synchronize runs only after a successful one.
    if (auto stored = defaults->setIntegerForKey(static_cast<int64_t>(position), kCurrentControllerKey); !stored.ok())
        return stored;
    return defaults->synchronize();
}

uint64_t BRVSetupFlowPreferences::position()
{
    auto defaults = PrefsDomainStore::standard();
    // Reverses the signed cast made in beganController.
    return static_cast<uint64_t>(defaults->integerForKey(kCurrentControllerKey));
}
