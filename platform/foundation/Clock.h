#pragma once

#include "platform/foundation/Value.h"

namespace vyra {

// The platform clock behind every timer, delay and "now". Real by default; tests switch it to a manual
// clock (through testing::TaskEnvironment) that moves only when advanced.
class Clock {
public:
    // Monotonic seconds. On the real clock this is the system-wide monotonic clock, so times taken in
    // different processes compare.
    static double now();
    // The wall-clock date.
    static Date currentDate();

    static bool isManual();
    // Manual mode: monotonic time starts at `start`, the wall clock at `wallStart`.
    static void useManual(double start, Date wallStart);
    static void useReal();
    // Manual mode: the wall clock reads `date` now (the device's clock was set); monotonic time and the
    // timers on it do not move. Ignored on the real clock.
    static void setManualWallDate(Date date);
    // Moves the manual clock forward (never back); ignored on the real clock.
    static void advanceManual(double seconds);
    // Sets the manual clock to `time` if that is later than now.
    static void advanceManualTo(double time);
};

}
