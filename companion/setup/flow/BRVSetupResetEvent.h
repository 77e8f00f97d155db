#pragma once

#include <cstdint>

// The event code of the one reset entry point (BRVPreferencesAppController::resetSetupFlowAnimatedForEvent).
// Codes from BRVSetupResetEventBackgroundTaskExpired up are counted as setup outcomes; the user-requested
// codes abort an unfinished pairing with the registry's user-requested reason.
enum BRVSetupResetEvent : uint64_t {
    BRVSetupResetEventDeviceUnpaired = 4,
    BRVSetupResetEventBackgroundExpiredWithoutDevice = 5,
    BRVSetupResetEventUserDeclinedUpdate = 6,
    BRVSetupResetEventCompanionTooOld = 7,
    BRVSetupResetEventBackgroundTaskExpired = 9,
    BRVSetupResetEventMessageSendFailed = 11,
    BRVSetupResetEventPairingFailed = 12,
    BRVSetupResetEventInitialPairingFailed = 13,
    BRVSetupResetEventUserCancelledUpdate = 14,
    BRVSetupResetEventUserStartedOver = 15,
    BRVSetupResetEventUserCancelledPasskey = 16,
    BRVSetupResetEventUserDisagreedToTerms = 17,
    BRVSetupResetEventInvalidPairingCode = 18,
    BRVSetupResetEventTransportReachabilityReset = 19,
    BRVSetupResetEventFinishedWithoutDevice = 20,
    BRVSetupResetEventInternalForceSetupFlow = 22,
};

// Codes at or above this one are counted as setup outcomes.
inline constexpr uint64_t BRVSetupResetEventFirstCountedOutcome = 9;

inline constexpr bool BRVSetupResetEventIsCounted(uint64_t event)
{
    return event >= BRVSetupResetEventFirstCountedOutcome;
}

inline constexpr bool BRVSetupResetEventIsUserRequested(uint64_t event)
{
    return event == BRVSetupResetEventUserDeclinedUpdate || event == BRVSetupResetEventUserCancelledUpdate
        || event == BRVSetupResetEventUserStartedOver || event == BRVSetupResetEventUserCancelledPasskey
        || event == BRVSetupResetEventUserDisagreedToTerms;
}
