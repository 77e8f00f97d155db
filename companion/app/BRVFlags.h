#pragma once

#include <functional>

// The app's internal switches, read from its own defaults. "SkipSetupFlow" and "BRVEnableInternalUI" take
// effect on internal installs only; "SuppressSensitiveUI" and "SkipSyncTrap" on any install.
bool BRVShouldSkipSetupFlow();
bool BRVInternalUIEnabled();
bool BRVShouldSuppressSensitiveUI();
// Read once per process; later changes of the default have no effect.
bool BRVShouldSkipSyncTrap();
// The cached answer (YES until one arrives); the completion gets the fresh one on the wallet service's queue.
bool BRVWalletSettingsSupported(std::function<void(bool)> completion);

// For tests: forget the "SkipSyncTrap" answer read so far.
void BRVResetFlagCachesForTesting();
