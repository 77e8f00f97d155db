/*
 * Numbers the moments of pairing and page flow that are marked in a performance trace, and
 * declares the one call that emits them.
 */
#pragma once

#include <cstdint>

// Performance trace events of the setup flow: code kBRVSetupTraceBase + offset, four zero arguments.
enum BRVSetupTracePoint : uint32_t {
    BRVSetupTracePairingCodeParsed = 0x04,
    BRVSetupTracePairingStarted = 0x08,
    BRVSetupTraceRegistryBeganToPair = 0x0C,
    BRVSetupTracePairingRequestAttempted = 0x20,
    BRVSetupTracePagePush = 0x90,
    BRVSetupTracePagePopReported = 0x94,
    BRVSetupTraceTermsPage = 0x98,
    BRVSetupTraceStartTapped = 0x9C,
    BRVSetupTraceLockOnShown = 0xA0,
    BRVSetupTraceAccountSignInPage = 0xA8,
    BRVSetupTraceVoiceAssistantPage = 0xB0,
    BRVSetupTraceLocationPage = 0xB4,
    BRVSetupTraceDiagnosticsPage = 0xB8,
    BRVSetupTracePasscodeCreatePage = 0xBC,
    BRVSetupTraceUnlockPage = 0xC0,
    BRVSetupTraceFinishPage = 0xC4,
    BRVSetupTracePasskeyPairingPresented = 0xD0,
    BRVSetupTracePasskeyPairingCancelled = 0xD4,
    BRVSetupTraceAccountSignInStarted = 0xD8,
    BRVSetupTraceAccountSignInAnswered = 0xDC,
};

// The low 16 bits are clear, so adding an offset never disturbs the base: the terms page becomes
// 0x2BBA0098. Each offset listed above is a multiple of four, which keeps the two lowest bits of
// the code clear.
inline constexpr uint32_t kBRVSetupTraceBase = 0x2BBA0000;

void BRVSetupTraceEmit(BRVSetupTracePoint point);
