/*
 * Drives the hang detector by hand on a simulated clock and checks when it hands a hang over.
 * DetectorRig fills a state table with run loops, whose beacons live in shared memory, and
 * launches; each tick() is one detector check, and the callback only counts hand-overs. A
 * hand-over spends a report token and marks a sequence as running, so endSequence() has to be
 * called before another hang can pass. The tests cover the token refill, the exact time limits,
 * the choice among several hangs and the end code left in the kernel trace.
 */
#include "brindlowd/BrindlowHangDetector.h"
#include "brindlowd/BrindlowSettings.h"
#include "brindlowd/BrindlowStateFile.h"
#include "brindlowd/BrindlowTracepoints.h"
#include "brindlowd/tests/BrindlowTestSupport.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/TickClock.h"
#include "platform/runtime/ServiceIpcSharedMemory.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/system/KernelTrace.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace brindlowd;
using brindlowd::testing::logged;
using vyra::TickClock;

namespace {

// Lets the tests place a time exactly on a limit and then one tick beyond it.
constexpr uint64_t kTicksPerMs = TickClock::kTicksPerSecond / 1000;

// A detector on a fresh table, whose hand-overs are counted.
struct DetectorRig {
    // Log lines and trace points are global and would otherwise carry over from an earlier rig.
    // The table is checked with EXPECT because the fatal ASSERT macros cannot be used in a
    // constructor.
    DetectorRig()
    {
        vyra::SystemConsoleLog::clearRecentLines();
        vyra::KernelTrace::clear();
        m_settings.not_enabled = false;
        m_settings.log_level = 3;
        EXPECT_TRUE(m_table.open().ok());
    }

    // Fills the slot first and links it with pushNode last, which puts it at the head of the list.
    // Slots are numbered from 0 in order of creation, so the newest slot is the first one
    // examined.
    uint32_t watch(pid_t pid, const char* name, WatchState state)
    {
        uint32_t slot = m_table.appendSlot().value();
        m_table.slot(slot).pid = pid;
        m_table.slot(slot).watch_state = state;
        m_table.slot(slot).time_base = TickClock::now();
        BrindlowStateFile::setSlotName(m_table.slot(slot), name);
        m_table.pushNode(slot);
        return slot;
    }
    // A run-loop slot whose beacon says word 0 and word 1; the region stays writable for the test.
    volatile run_loop_beacon* watchRunLoop(pid_t pid, const char* name, uint64_t word0, uint64_t word1 = 0)
    {
        uint32_t slot = watch(pid, name, WATCH_RUN_LOOP);
        // The test keeps the writable side of the region, while the table gets a read-only mapping
        // of the same memory through a duplicated descriptor. Later writes through the returned
        // pointer are therefore seen by the detector.
        auto region = vyra::ServiceIpcSharedMemory::create(4096).value();
        auto* words = static_cast<volatile run_loop_beacon*>(region->address());
        words->last_activity_time = word0;
        words->activity_code = word1;
        vyra::FileDescriptor fd(region->duplicateDescriptor());
        m_table.setBeacon(slot, vyra::ServiceIpcSharedMemory::mapReadOnly(fd.get(), sizeof(run_loop_beacon)).value());
        // Moving the unique_ptr does not move the region, so `words` stays valid for as long as
        // the rig lives.
        m_regions.push_back(std::move(region));
        return words;
    }
    // A launch that began `ageTicks` ago.
    uint32_t watchLaunch(pid_t pid, const char* name, uint64_t ageTicks)
    {
        uint32_t slot = watch(pid, name, WATCH_LAUNCHING);
        // Replaces the time base that watch() has just set to now.
        m_table.slot(slot).time_base = TickClock::now() - ageTicks;
        return slot;
    }
    BrindlowHangDetector::EndCode tick() { return m_detector.checkForHangs(); }
    // What the capture thread does at the end of a sequence.
    void endSequence() { m_state.taking_marlwick = 0; }
    // Walks the trace backwards to the latest end point. With none recorded it returns all ones,
    // so a missing point cannot pass for an end code of 0.
    uint64_t lastEndCode()
    {
        auto points = vyra::KernelTrace::recordedPoints();
        for (auto it = points.rbegin(); it != points.rend(); ++it)
            if (it->code == kTraceHangCheckEnd)
                return it->arguments[0];
        return ~uint64_t { 0 };
    }

    // The order of the members matters: the table takes the address of the log level, and the
    // detector refers to the table, the settings and the state, so these come first. The callback
    // captures `this`, so a rig must not be copied or moved.
    vyra::testing::ScopedRoot m_root;
    vyra::testing::TaskEnvironment m_environment;
    BrindlowSettings m_settings;
    BrindlowStateFile m_table { &m_settings.log_level };
    BrindlowHangState m_state;
    int m_handOvers = 0;
    BrindlowHangDetector m_detector { m_table, m_settings, m_state, [this] { ++m_handOvers; } };
    std::vector<std::unique_ptr<vyra::ServiceIpcSharedMemory>> m_regions;
};

// The rig is a class of its own so that the table test can build a new one for each case.
class BrindlowHangDetectorTest : public ::testing::Test, public DetectorRig { };

}

// The detector starts with four tokens and regains one when more than a quarter of the report
// period has passed.
TEST_F(BrindlowHangDetectorTest, FourHangsPassThenOneForEachTokenThatComesBack)
{
    m_environment.advance(1);
    // 400 ms without activity is beyond the 300 ms limit for run loops. The clock stands still
    // during the loop, so the same hang is reported four times.
    auto* beacon = watchRunLoop(40, "Spinner", TickClock::now() - 400 * kTicksPerMs);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tick(), BrindlowHangDetector::kEndScanned);
        EXPECT_EQ(m_handOvers, i + 1);
        EXPECT_EQ(m_state.reports_ok, uint64_t(3 - i));
        EXPECT_EQ(m_state.pending_hang_slot, 0);
        EXPECT_FALSE(m_state.pending_hang_is_launch);
        EXPECT_NEAR(m_state.pending_hang_ms, 400, 0.01);
        EXPECT_EQ(m_state.last_marlwick_time, TickClock::now());
        // Without this the next tick would end with kEndSequenceRunning instead of spending a
        // token.
        endSequence();
    }
    uint64_t fourth = TickClock::now();

    // A quarter of the report period (15 minutes) counted from the fourth hang: not one tick earlier.
    m_environment.advance(900);
    // Renewed after each long jump, so that the run loop is again 400 ms late and not 15 minutes.
    beacon->last_activity_time = TickClock::now() - 400 * kTicksPerMs;
    // Exactly 900 seconds, which is not enough: the time has to be exceeded before a token comes
    // back.
    EXPECT_EQ(TickClock::now() - fourth, m_settings.report_period / 4);
    EXPECT_EQ(tick(), BrindlowHangDetector::kEndNoToken);
    EXPECT_EQ(lastEndCode(), uint64_t(BrindlowHangDetector::kEndNoToken));
    EXPECT_EQ(m_handOvers, 4);
    EXPECT_TRUE(logged("Skipping because it's too soon - hit rate limit 900 seconds ago [rate limited message]"));

    // One millisecond more brings the token, and the same tick spends it, which is why the count
    // reads 0 afterwards.
    m_environment.advance(0.001);
    beacon->last_activity_time = TickClock::now() - 400 * kTicksPerMs;
    EXPECT_EQ(tick(), BrindlowHangDetector::kEndScanned);
    EXPECT_EQ(m_handOvers, 5);
    EXPECT_EQ(m_state.reports_ok, 0u);
    endSequence();

    // The hand-over moved the refill's start: the next token is 15 minutes after it.
    m_environment.advance(600);
    beacon->last_activity_time = TickClock::now() - 400 * kTicksPerMs;
    EXPECT_EQ(tick(), BrindlowHangDetector::kEndNoToken);
    // 600 + 301 = 901 seconds since the fifth hang, just over the 900 needed.
    m_environment.advance(301);
    EXPECT_EQ(tick(), BrindlowHangDetector::kEndScanned);
    EXPECT_EQ(m_handOvers, 6);
}

// The cases pin both limits from either side: 300 ms for a run loop and 1200 ms for a launch are
// still fine, one tick more is a hang. The expected slot and kind are compared only where a
// hand-over is expected.
TEST(BrindlowHangDetectorTable, WhichSlotHangs)
{
    struct Case {
        const char* name;
        std::function<void(DetectorRig&)> arrange;
        int handOvers;
        int64_t slot;
        bool isLaunch;
    };
    const uint64_t launch = 1200 * kTicksPerMs;
    Case cases[] = {
        { "a run loop about to wait never hangs",
            [](DetectorRig& t) {
                // An hour without activity, yet the waiting code in word 1 rules out a hang.
                t.watchRunLoop(
                    40, "Waiting", TickClock::now() - 3600 * TickClock::kTicksPerSecond, kBeaconActivityWaiting);
            },
            0, 0, false },
        { "a run loop that moved within the period does not hang",
            [](DetectorRig& t) { t.watchRunLoop(40, "Busy", TickClock::now() - 300 * kTicksPerMs); }, 0, 0, false },
        { "a run loop one tick past the period hangs",
            [](DetectorRig& t) { t.watchRunLoop(40, "Stuck", TickClock::now() - 300 * kTicksPerMs - 1); }, 1, 0,
            false },
        { "a beacon ahead of the clock is no delay",
            [](DetectorRig& t) { t.watchRunLoop(40, "Ahead", TickClock::now() + 10); }, 0, 0, false },
        { "an exiting process does not hang", [](DetectorRig& t) { t.watchRunLoop(40, "Exiting", ~uint64_t { 0 }); }, 0,
            0, false },
        { "a run-loop slot without a beacon does not hang",
            [](DetectorRig& t) { t.watch(40, "NoBeacon", WATCH_RUN_LOOP); }, 0, 0, false },
        { "a launch of exactly the launch duration does not hang",
            [=](DetectorRig& t) { t.watchLaunch(41, "Launching", launch); }, 0, 0, false },
        { "a launch one tick longer hangs", [=](DetectorRig& t) { t.watchLaunch(41, "Launching", launch + 1); }, 1, 0,
            true },
        { "a launch whose time base lies after now never hangs",
            [](DetectorRig& t) {
                // The base is 5 seconds ahead. Subtracted as unsigned numbers, now minus base
                // would wrap to a huge age, so the detector must not take this for a long launch.
                uint32_t slot = t.watch(41, "Ahead", WATCH_LAUNCHING);
                t.m_table.slot(slot).time_base = TickClock::now() + 5 * TickClock::kTicksPerSecond;
            },
            0, 0, false },
        { "of two hangs the one nearer the head goes",
            [=](DetectorRig& t) {
                // Both are over their limits. The launch was added last and is at the head, so
                // slot 1 is handed over and slot 0 is left.
                t.watchRunLoop(40, "Older", TickClock::now() - 900 * kTicksPerMs);
                t.watchLaunch(41, "Newer", launch * 2);
            },
            1, 1, true },
        { "a slot with no pid is still examined",
            [=](DetectorRig& t) { t.watchLaunch(INVALID_PID, "Nobody", launch * 2); }, 1, 0, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rig lives for one iteration: its scoped root and simulated clock are gone before the
        // next case sets up its own.
        auto fixture = std::make_unique<DetectorRig>();
        fixture->m_environment.advance(10);
        c.arrange(*fixture);
        // The end code is the same with or without a hang; only the counters below tell the cases
        // apart.
        EXPECT_EQ(fixture->tick(), BrindlowHangDetector::kEndScanned);
        EXPECT_EQ(fixture->m_handOvers, c.handOvers);
        EXPECT_EQ(fixture->m_state.reports_ok, uint64_t(4 - c.handOvers));
        EXPECT_EQ(fixture->m_state.taking_marlwick, c.handOvers);
        if (c.handOvers) {
            EXPECT_EQ(fixture->m_state.pending_hang_slot, c.slot);
            EXPECT_EQ(fixture->m_state.pending_hang_is_launch, c.isLaunch);
        }
    }
}

TEST_F(BrindlowHangDetectorTest, ATickDuringASequenceKeepsItsToken)
{
    m_environment.advance(1);
    watchLaunch(41, "Launching", 2000 * kTicksPerMs);
    EXPECT_EQ(tick(), BrindlowHangDetector::kEndScanned);
    // The sequence was not ended, so this tick stops early: the hang is still there, but no token
    // is spent and nothing is handed over. The begin point is traced all the same, hence two of
    // them.
    EXPECT_EQ(tick(), BrindlowHangDetector::kEndSequenceRunning);
    EXPECT_EQ(lastEndCode(), uint64_t(BrindlowHangDetector::kEndSequenceRunning));
    EXPECT_EQ(m_handOvers, 1);
    EXPECT_EQ(m_state.reports_ok, 3u);
    EXPECT_TRUE(logged("Timer fired while still taking previous marlwick - ignore this period."));
    auto codes = vyra::KernelTrace::recordedCodes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kTraceHangCheckBegin), 2);
}

TEST_F(BrindlowHangDetectorTest, DisabledDetectionStillRefills)
{
    m_environment.advance(1);
    watchLaunch(41, "Launching", 2000 * kTicksPerMs);
    // Starts below the initial four so that a returned token can be seen.
    m_state.reports_ok = 1;
    m_settings.not_enabled = true;
    m_environment.advance(901);
    // 901 seconds are enough for a refill, which happens although detection is off. The launch is
    // long overdue but is not handed over.
    EXPECT_EQ(tick(), BrindlowHangDetector::kEndNotEnabled);
    EXPECT_EQ(lastEndCode(), uint64_t(BrindlowHangDetector::kEndNotEnabled));
    EXPECT_EQ(m_state.reports_ok, 2u);
    EXPECT_EQ(m_handOvers, 0);
    EXPECT_TRUE(logged("Not enabled, so suppress taking marlwicks and measurements."));
    // One token per tick at most, and only after another quarter period.
    EXPECT_EQ(tick(), BrindlowHangDetector::kEndNotEnabled);
    EXPECT_EQ(m_state.reports_ok, 2u);
}

TEST_F(BrindlowHangDetectorTest, AnEmptyListEndsTheScan)
{
    // With no node to examine the check still ends as a completed scan, with one begin and one end
    // point and all four tokens kept.
    EXPECT_EQ(tick(), BrindlowHangDetector::kEndScanned);
    EXPECT_EQ(vyra::KernelTrace::recordedCodes(), (std::vector<uint32_t> { kTraceHangCheckBegin, kTraceHangCheckEnd }));
    EXPECT_EQ(m_state.reports_ok, 4u);
}
