/*
 * Checks the seconds clock, the wall date and the tick counter, both real and under a
 * TaskEnvironment. While an environment lives, time is manual and moves only when a test advances
 * it; once it is destroyed the real clock is back. Ticks follow the same manual time at 24 million
 * a second, while the wall date can be set on its own without moving monotonic time.
 */
#include "platform/foundation/Clock.h"
#include "platform/foundation/TickClock.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vyra;

// The inner scope is the point of the test: manual time has to end with the environment's
// destructor, so the clock is checked before, inside and after it.
TEST(Clock, ManualWhileATaskEnvironmentLives)
{
    EXPECT_FALSE(Clock::isManual());
    {
        vyra::testing::TaskEnvironment env;
        EXPECT_TRUE(Clock::isManual());
        EXPECT_DOUBLE_EQ(Clock::now(), vyra::testing::TaskEnvironment::kStartTime);
        EXPECT_EQ(Clock::currentDate(), Date::fromUnixTime(vyra::testing::TaskEnvironment::kStartWallUnix));
        EXPECT_EQ(Clock::currentDate().iso8601(), "2026-01-01T09:00:00Z");
        env.advance(90);
        EXPECT_DOUBLE_EQ(env.now(), vyra::testing::TaskEnvironment::kStartTime + 90);
        EXPECT_EQ(env.currentDate().iso8601(), "2026-01-01T09:01:30Z");
        // The manual clock never runs backwards.
        Clock::advanceManualTo(0);
        Clock::advanceManual(-5);
        EXPECT_DOUBLE_EQ(Clock::now(), vyra::testing::TaskEnvironment::kStartTime + 90);
    }
    EXPECT_FALSE(Clock::isManual());
    // Back on the real clock: the wall clock is today's, not the fixed test date.
    EXPECT_GT(Clock::currentDate().unixTime(), vyra::testing::TaskEnvironment::kStartWallUnix - 86400.0 * 365 * 10);
    // 09:01:30 is where the manual clock stopped, 90 seconds after 09:00:00; seeing it here would
    // mean the fixed date had leaked out.
    EXPECT_NE(Clock::currentDate().iso8601(), "2026-01-01T09:01:30Z");
}

TEST(Clock, ManualClockRefusesANonFiniteAdvance)
{
    vyra::testing::TaskEnvironment env;
    for (double seconds : { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
             std::numeric_limits<double>::quiet_NaN() }) {
        SCOPED_TRACE(seconds);
        EXPECT_FALSE(env.advance(seconds));
        EXPECT_DOUBLE_EQ(env.now(), vyra::testing::TaskEnvironment::kStartTime);
    }
    // A finite negative step is accepted but moves nothing, unlike negative infinity, which is
    // refused.
    EXPECT_TRUE(env.advance(-5));
    EXPECT_DOUBLE_EQ(env.now(), vyra::testing::TaskEnvironment::kStartTime);
    // Finite spans that together pass the largest time.
    EXPECT_TRUE(env.advance(1e308));
    // 1e308 + 1e308 is past the largest double, about 1.8e308, so the sum would be infinite. The
    // refused step leaves the time where it was.
    EXPECT_FALSE(env.advance(1e308));
    EXPECT_DOUBLE_EQ(env.now(), vyra::testing::TaskEnvironment::kStartTime + 1e308);
}

TEST(Clock, RealClockIsMonotonic)
{
    double a = Clock::now();
    double b = Clock::now();
    // Equal readings are allowed, as two calls may fall within the clock's resolution.
    EXPECT_LE(a, b);
    uint64_t t1 = TickClock::now();
    uint64_t t2 = TickClock::now();
    EXPECT_LE(t1, t2);
}

TEST(TickClock, TimebaseConvertsTicksToNanoseconds)
{
    auto base = TickClock::timebase();
    ASSERT_NE(base.denominator, 0u);
    // 24 MHz: one second of ticks is 1e9 ns.
    EXPECT_EQ(TickClock::kTicksPerSecond * base.numerator / base.denominator, 1'000'000'000u);
    EXPECT_EQ(TickClock::ticksToNanoseconds(24'000'000), 1'000'000'000u);
    EXPECT_EQ(TickClock::nanosecondsToTicks(1'000'000'000), 24'000'000u);
    // 36,000,000 / 24,000,000 = 1.5.
    EXPECT_DOUBLE_EQ(TickClock::ticksToSeconds(36'000'000), 1.5);
    // Large counts do not overflow in the conversion.
    EXPECT_EQ(TickClock::ticksToNanoseconds(24'000'000ull * 86400 * 365 * 100), 1'000'000'000ull * 86400 * 365 * 100);
}

TEST(TickClock, MovesWithTheManualClock)
{
    vyra::testing::TaskEnvironment env;
    uint64_t start = TickClock::now();
    EXPECT_EQ(start, static_cast<uint64_t>(vyra::testing::TaskEnvironment::kStartTime) * TickClock::kTicksPerSecond);
    EXPECT_EQ(TickClock::now(), start);
    env.advance(0.3);
    // 0.3 * 24,000,000 = 7,200,000 ticks exactly, although 0.3 has no exact double: the conversion
    // must not lose a tick to rounding.
    EXPECT_EQ(TickClock::now() - start, 7'200'000u);
    env.advance(3600);
    // Measured from the first reading, so both advances count: 0.3 + 3600 seconds.
    EXPECT_EQ(TickClock::ticksToNanoseconds(TickClock::now() - start), 3600'300'000'000ull);
}

TEST(Clock, SettingTheWallClockLeavesMonotonicTimeAlone)
{
    vyra::testing::TaskEnvironment env;
    double before = Clock::now();
    Date set = Date::fromUnixTime(1773147900); // 2026-03-10T13:05:00Z
    Clock::setManualWallDate(set);
    EXPECT_EQ(Clock::currentDate(), set);
    EXPECT_EQ(Clock::now(), before);
    env.advance(60);
    // The wall date carries on from the date that was set, here to 13:06:00, and not from the
    // environment's start.
    EXPECT_EQ(Clock::currentDate(), (Date { set.seconds + 60 }));
}
