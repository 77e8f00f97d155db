/*
 * Answers monotonic and wall-clock time from the system clocks or from one process-wide manual
 * state, chosen by an atomic flag. The manual wall date is not stored: it is the wall start plus
 * the monotonic time elapsed since the start, so advancing the clock moves both readings together.
 */
#include "platform/foundation/Clock.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace vyra {

namespace {

struct ManualState {
    std::mutex mutex;
    double start = 0;
    double now = 0;
    Date wallStart;
};

std::atomic<bool> g_manual { false };

ManualState& manualState()
{
    // Allocated once and never freed, so calls made during static destruction still find it alive.
    static ManualState* state = new ManualState;
    return *state;
}

}

double Clock::now()
{
    if (g_manual.load(std::memory_order_acquire)) {
        auto& state = manualState();
        std::lock_guard lock(state.mutex);
        return state.now;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Date Clock::currentDate()
{
    if (g_manual.load(std::memory_order_acquire)) {
        auto& state = manualState();
        std::lock_guard lock(state.mutex);
        return Date { state.wallStart.seconds + (state.now - state.start) };
    }
    double unixSeconds = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return Date::fromUnixTime(unixSeconds);
}

bool Clock::isManual()
{
    return g_manual.load(std::memory_order_acquire);
}

void Clock::useManual(double start, Date wallStart)
{
    auto& state = manualState();
    std::lock_guard lock(state.mutex);
    state.start = start;
    state.now = start;
    state.wallStart = wallStart;
    g_manual.store(true, std::memory_order_release);
}

void Clock::setManualWallDate(Date date)
{
    if (!isManual())
        return;
    auto& state = manualState();
    std::lock_guard lock(state.mutex);
    // Moves the start so that currentDate() reads `date` now: with start 100, now 130 and a date
    // of 1000 seconds, wallStart becomes 970, and 970 + 30 gives 1000.
    state.wallStart = Date { date.seconds - (state.now - state.start) };
}

void Clock::useReal()
{
    g_manual.store(false, std::memory_order_release);
}

void Clock::advanceManual(double seconds)
{
    // The negated comparison refuses NaN along with zero and negative steps.
    if (!(seconds > 0) || !isManual())
        return;
    auto& state = manualState();
    std::lock_guard lock(state.mutex);
    state.now += seconds;
}

void Clock::advanceManualTo(double time)
{
    if (!isManual())
        return;
    auto& state = manualState();
    std::lock_guard lock(state.mutex);
    if (time > state.now)
        state.now = time;
}

}
