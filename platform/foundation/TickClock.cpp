/*
 * Reads the clock as 24 MHz ticks and converts between ticks and time with the exact ratio 125/3.
 */
#include "platform/foundation/TickClock.h"

#include "platform/foundation/Clock.h"

#include <chrono>
#include <cmath>

namespace vyra {

namespace {

// 1 tick = 125/3 ns.
constexpr uint32_t kNumerator = 125;
constexpr uint32_t kDenominator = 3;

}

uint64_t TickClock::now()
{
    // The manual clock counts seconds in floating point, so the product is rounded: 1.5 s gives
    // 36,000,000 ticks.
    if (Clock::isManual())
        return static_cast<uint64_t>(std::llround(Clock::now() * static_cast<double>(kTicksPerSecond)));
    // Straight from the monotonic clock, so no precision is lost through floating point.
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return nanosecondsToTicks(static_cast<uint64_t>(ns.count()));
}

TickClock::Timebase TickClock::timebase()
{
    return { kNumerator, kDenominator };
}

uint64_t TickClock::ticksToNanoseconds(uint64_t ticks)
{
    // The 128-bit product cannot overflow, and the division rounds down: 1 tick gives 41 ns.
    return static_cast<uint64_t>(static_cast<unsigned __int128>(ticks) * kNumerator / kDenominator);
}

uint64_t TickClock::nanosecondsToTicks(uint64_t nanoseconds)
{
    // Rounds down too: 1000 ns gives 24 ticks, 41 ns gives 0.
    return static_cast<uint64_t>(static_cast<unsigned __int128>(nanoseconds) * kDenominator / kNumerator);
}

double TickClock::ticksToSeconds(uint64_t ticks)
{
    return static_cast<double>(ticks) * kNumerator / kDenominator / 1e9;
}

}
