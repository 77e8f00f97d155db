#pragma once

#include "brindlowd/BrindlowHangState.h"

#include <cstdint>
#include <functional>

namespace brindlowd {

class BrindlowSettings;
class BrindlowStateFile;

// The hang check the daemon's repeating timer runs on the main thread: it refills the report rate limit,
// then hands the first hung process of the watched list (newest first) to the capture thread, at most one
// per tick and one rate-limit token each.
//
//   BrindlowHangDetector detector(stateFile, settings, hangState, [&] { captureThread.wake(); });
//   timer fires → detector.checkForHangs();
class BrindlowHangDetector {
public:
    // The first argument of the tick's closing trace point.
    enum EndCode : uint64_t {
        kEndScanned = 0,
        kEndNoToken = 1,
        kEndSequenceRunning = 2,
        kEndNotEnabled = 3,
    };

    BrindlowHangDetector(BrindlowStateFile& stateFile, const BrindlowSettings& settings, BrindlowHangState& state,
        std::function<void()> handOver);

    // One tick; answers how it ended (as traced).
    EndCode checkForHangs();

private:
    EndCode scan(uint64_t now);
    void handOver(bool isLaunch, uint32_t slot, double ageMs, uint64_t now);

    BrindlowStateFile& m_stateFile;
    const BrindlowSettings& m_settings;
    BrindlowHangState& m_state;
    std::function<void()> m_handOver;
};

}
