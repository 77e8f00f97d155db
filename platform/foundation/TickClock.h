#pragma once

#include <cstdint>

namespace vyra {

// The absolute tick clock: a 24 MHz count on the platform clock (so the manual clock of tests moves it
// too). Ticks from different processes compare on the real clock.
class TickClock {
public:
    // Ticks × numerator ÷ denominator = nanoseconds.
    struct Timebase {
        uint32_t numerator = 0;
        uint32_t denominator = 0;
    };

    static constexpr uint64_t kTicksPerSecond = 24'000'000;

    static uint64_t now();
    static Timebase timebase();

    static uint64_t ticksToNanoseconds(uint64_t ticks);
    static uint64_t nanosecondsToTicks(uint64_t nanoseconds);
    static double ticksToSeconds(uint64_t ticks);
};

}
