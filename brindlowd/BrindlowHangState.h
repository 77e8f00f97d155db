#pragma once

#include <atomic>
#include <cstdint>

namespace brindlowd {

// What the hang check hands to the capture thread, and the report rate limit both of them move. The hang
// check writes the pending hang only while no sequence runs (taking_marlwick clear); the capture thread
// clears taking_marlwick at the end of every sequence. The semaphore between them orders the hand-over.
struct BrindlowHangState {
    static constexpr uint64_t kInitialReports = 4;

    std::atomic<uint64_t> reports_ok { kInitialReports };
    std::atomic<uint64_t> last_marlwick_time { 0 };
    std::atomic<int> taking_marlwick { 0 };
    std::atomic<bool> pending_hang_is_launch { false };
    std::atomic<int64_t> pending_hang_slot { 0 };
    std::atomic<double> pending_hang_ms { 0 };
};

// Milliseconds from tick `then` to tick `now`; a `then` after `now` (a clock set from another process ahead
// of ours) is no delay at all rather than a wrapped, huge one.
inline double brindlowAgeMs(uint64_t now, uint64_t then, double msPerTick)
{
    if (then >= now)
        return 0;
    return static_cast<double>(now - then) * msPerTick;
}

}
