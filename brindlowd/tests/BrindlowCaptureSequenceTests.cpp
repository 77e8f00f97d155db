/*
 * Drives BrindlowCaptureSequence through whole hangs and checks what it leaves behind: the capture
 * file, the statistics, the log and the fields of the slot table. A test lists a slot, fills
 * BrindlowHangState as the hang check would, then runs the sequence on a second thread while the
 * test thread moves a manual clock. The fake source's onCapture hook is where a test ends or
 * changes the hang in mid-sequence, by writing to the beacon or the slot. The handover has to come
 * before the run, since the sequence acts only on a pending request. Tests without the fixture
 * check the static naming and duration rules.
 */
#include "brindlowd/BrindlowCaptureFile.h"
#include "brindlowd/BrindlowCaptureFileReader.h"
#include "brindlowd/BrindlowCaptureSequence.h"
#include "brindlowd/BrindlowHangState.h"
#include "brindlowd/BrindlowSettings.h"
#include "brindlowd/BrindlowStateFile.h"
#include "brindlowd/tests/BrindlowFakeSnapshotSource.h"
#include "brindlowd/tests/BrindlowTestSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/TickClock.h"
#include "platform/runtime/ServiceIpcSharedMemory.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/Calendar.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <unistd.h>

using namespace brindlowd;
using brindlowd::testing::FakeSnapshotSource;
using brindlowd::testing::logged;
using vyra::ContainerPaths;
using vyra::TickClock;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kTicksPerMs = TickClock::kTicksPerSecond / 1000;

// One call of the sequence's statistic callback, recorded in call order.
struct Statistic {
    std::string key;
    double durationMs;
};

// Member order matters here: m_table and m_file are given the address of m_settings.log_level, and
// m_sequence is built from the members above it, so each has to be declared after what it uses.
class BrindlowCaptureSequenceTest : public ::testing::Test {
protected:
    BrindlowCaptureSequenceTest()
    {
        // The recent lines outlive a single test, so a line left by an earlier one could satisfy a
        // logged() check in this one.
        vyra::SystemConsoleLog::clearRecentLines();
        m_settings.not_enabled = false;
        m_settings.take_marlwicks = true;
        m_settings.log_level = 2;
        EXPECT_TRUE(m_table.open().ok());
        fs::create_directories(ContainerPaths::resolve(BrindlowCaptureSequence::kCaptureFolder));
        // With 60 s on the manual clock, tests can take 400 or 1300 ms off TickClock::now()
        // without the unsigned tick count wrapping below zero.
        m_environment.advance(60);
    }

    // Fills a fresh slot and links it into the list of watched ones; without pushNode the slot
    // would exist but not be listed. Returns the slot's index in the table.
    uint32_t watch(const char* name, WatchState state)
    {
        uint32_t slot = m_table.appendSlot().value();
        // The test's own pid stands for the watched app because the sequence gives up on a process
        // that no longer exists.
        m_table.slot(slot).pid = ::getpid();
        m_table.slot(slot).watch_state = state;
        m_table.slot(slot).time_base = TickClock::now();
        BrindlowStateFile::setSlotName(m_table.slot(slot), name);
        m_table.pushNode(slot);
        return slot;
    }
    // Makes the shared region an app would offer: the test keeps the writable mapping, the table
    // gets a read-only one of the same memory. A write through the returned pointer is therefore
    // what the sequence sees as run-loop activity.
    volatile run_loop_beacon* giveBeacon(uint32_t slot, uint64_t word0)
    {
        auto region = vyra::ServiceIpcSharedMemory::create(4096).value();
        auto* words = static_cast<volatile run_loop_beacon*>(region->address());
        words->last_activity_time = word0;
        vyra::FileDescriptor fd(region->duplicateDescriptor());
        m_table.setBeacon(slot, vyra::ServiceIpcSharedMemory::mapReadOnly(fd.get(), sizeof(run_loop_beacon)).value());
        // Moving the owner into the fixture keeps the region mapped, so the returned pointer stays
        // good until the test ends.
        m_regions.push_back(std::move(region));
        return words;
    }
    // A run-loop slot whose loop stopped 400 ms ago, as the hang check found and handed it over.
    volatile run_loop_beacon* hungRunLoop(const char* name, uint32_t& slot)
    {
        slot = watch(name, WATCH_RUN_LOOP);
        uint64_t word0 = TickClock::now() - 400 * kTicksPerMs;
        auto* beacon = giveBeacon(slot, word0);
        // The slot and the beacon now hold the same tick. The hang lasts for as long as the two
        // agree; tests end it by changing either one.
        m_table.slot(slot).time_base = word0;
        handOver(slot, false, 400);
        return beacon;
    }
    // What the hang check leaves for the capture thread.
    void handOver(uint32_t slot, bool isLaunch, double ageMs)
    {
        m_state.pending_hang_slot = slot;
        m_state.pending_hang_is_launch = isLaunch;
        m_state.pending_hang_ms = ageMs;
        // Marks the request as pending. The sequence sets this back to 0 when it ends, so a second
        // run needs a new handover.
        m_state.taking_marlwick = 1;
        m_state.reports_ok = 3;
    }
    // Runs the sequence on a thread of its own, moving the manual clock 100 ms at a time until it ends.
    void runSequence()
    {
        // Written by the sequence's thread and polled by this one, hence atomic.
        std::atomic<bool> done { false };
        // run() waits between its captures, and those waits end only when the manual clock moves,
        // so it can't share the thread that moves it.
        vyra::TaskQueues::startThread("sequence", [&] {
            m_sequence.run();
            done = true;
        });
        // The first capture happens before the clock moves at all.
        m_environment.runUntilIdle();
        // At most 400 steps of 0.1 s, which is 40 s of manual time. The bound makes a sequence
        // that never ends fail the check below instead of looping forever.
        for (int i = 0; i < 400 && !done; ++i)
            m_environment.advance(0.1);
        m_environment.runUntilIdle();
        ASSERT_TRUE(done);
    }
    // Directory order is unspecified, so indexing the result makes sense only when a single file
    // is expected.
    std::vector<fs::path> captureFiles() const
    {
        std::vector<fs::path> files;
        for (const auto& entry :
            fs::directory_iterator(ContainerPaths::resolve(BrindlowCaptureSequence::kCaptureFolder)))
            files.push_back(entry.path());
        return files;
    }
    // Reads back the single capture file. With no file or several, it records a failure and
    // returns empty contents, so callers should check sizes before indexing strings.
    BrindlowCaptureFileReader::Contents onlyCapture()
    {
        BrindlowCaptureFileReader::Contents contents;
        auto files = captureFiles();
        EXPECT_EQ(files.size(), 1u);
        if (files.size() != 1)
            return contents;
        std::ifstream in(files[0], std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(BrindlowCaptureFileReader::read(bytes, files[0].string(), contents));
        return contents;
    }
    static bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    // Declared first, so the temporary root exists before the other members are built and goes
    // away after them.
    vyra::testing::ScopedRoot m_root;
    vyra::testing::TaskEnvironment m_environment;
    BrindlowSettings m_settings;
    BrindlowStateFile m_table { &m_settings.log_level };
    BrindlowHangState m_state;
    FakeSnapshotSource m_source;
    BrindlowReportHeader m_header;
    BrindlowCaptureFile m_file { m_source, m_header, &m_settings.log_level };
    std::vector<Statistic> m_statistics;
    int m_emitPasses = 0;
    // The two callbacks stand in for the daemon's emit pass and statistics sink, and only count or
    // record.
    BrindlowCaptureSequence m_sequence { m_table, m_settings, m_state, m_file, [this] { ++m_emitPasses; },
        [this](const std::string& key, double ms) {
            m_statistics.push_back({ key, ms });
        } };
    std::vector<std::unique_ptr<vyra::ServiceIpcSharedMemory>> m_regions;
};

}

TEST_F(BrindlowCaptureSequenceTest, AHangOverBeforeTheFirstCaptureKeepsOneSnapshotAndNoStatistic)
{
    uint32_t slot = 0;
    auto* beacon = hungRunLoop("Spinner", slot);
    // Runs during the first capture. The beacon then differs from the slot's time_base, so the
    // sequence finds the loop alive again and takes no further snapshot.
    m_source.onCapture = [&] { beacon->last_activity_time = TickClock::now(); };
    runSequence();
    auto contents = onlyCapture();
    EXPECT_EQ(contents.marlwicks.size(), 1u);
    ASSERT_EQ(contents.strings.size(), 1u);
    EXPECT_TRUE(holds(contents.strings[0], "Reason:              BrindLow runloop timeout: +Spinner 400ms\n"));
    EXPECT_TRUE(m_statistics.empty());
    // The emit pass runs although no statistic was recorded: the end of a sequence triggers it,
    // not the length of the hang.
    EXPECT_EQ(m_emitPasses, 1);
    EXPECT_EQ(m_state.taking_marlwick, 0);
    EXPECT_EQ(m_table.slot(slot).listed_count, 1u);
    EXPECT_TRUE(holds(captureFiles()[0].filename().string(), "stacks+Spinner-hang-2026-01-01-"));
}

// Nothing touches the beacon here, so the hang survives the first capture and all four waits after
// it, giving 1 + 4 = 5 snapshots but a single statistic.
TEST_F(BrindlowCaptureSequenceTest, AHangThatOutlastsThePassesKeepsFiveSnapshotsAndItsLastAge)
{
    uint32_t slot = 0;
    hungRunLoop("Spinner", slot);
    // Kept to show after the run that the sequence left the slot's time_base alone.
    uint64_t word0 = m_table.slot(slot).time_base;
    runSequence();
    auto contents = onlyCapture();
    EXPECT_EQ(contents.marlwicks.size(), 5u);
    ASSERT_EQ(contents.strings.size(), 5u);
    EXPECT_TRUE(holds(contents.strings[1], "Reason:              BrindLow Runloop continued hang: +Spinner "));
    ASSERT_EQ(m_statistics.size(), 1u);
    EXPECT_EQ(m_statistics[0].key, "com.quelm.brindlow.runloop.+Spinner");
    // 400 ms at detection, then the passes' 200 + 400 + 800 + 1800 ms (and the clock's 100 ms steps).
    EXPECT_GE(m_statistics[0].durationMs, 3600);
    // The lower bound is 400 + 200 + 400 + 800 + 1800 = 3600 ms. The upper one allows each of the
    // four waits to end up to one 100 ms clock step late.
    EXPECT_LE(m_statistics[0].durationMs, 4000);
    EXPECT_TRUE(logged("END HANG - loop exhausted - original pid " + std::to_string(::getpid())
        + " - reset launch time. reports_ok: 3. launched=2"));
    EXPECT_EQ(m_table.slot(slot).time_base, word0);
    EXPECT_EQ(m_emitPasses, 1);
}

// The first capture sees a launch 1300 ms old; the hook then turns the slot into a run-loop watch
// whose beacon is already 500 ms old. The second snapshot must describe the change from one kind
// of hang to the other.
TEST_F(BrindlowCaptureSequenceTest, ALaunchThatTurnsIntoARunLoopHangIsCapturedAsContinued)
{
    uint32_t slot = watch("Starter", WATCH_LAUNCHING);
    m_table.slot(slot).time_base = TickClock::now() - 1300 * kTicksPerMs;
    m_source.onCapture = [&] {
        // The hook is called for each capture, but the switch must happen once; later calls find
        // the new state and return.
        if (m_table.slot(slot).watch_state != WATCH_LAUNCHING)
            return;
        // The beacon goes in before the state changes, so a slot marked WATCH_RUN_LOOP has one to
        // read.
        giveBeacon(slot, TickClock::now() - 500 * kTicksPerMs);
        m_table.slot(slot).watch_state = WATCH_RUN_LOOP;
    };
    handOver(slot, true, 1300);
    runSequence();
    auto contents = onlyCapture();
    ASSERT_GE(contents.strings.size(), 2u);
    EXPECT_TRUE(holds(contents.strings[0], "Reason:              BrindLow launch timeout: +Starter 1300ms\n"));
    EXPECT_TRUE(holds(contents.strings[0], "Exception Code:      0x01badbad\n"));
    EXPECT_TRUE(holds(contents.strings[1], "Reason:              BrindLow Launch->Runloop continued hang: +Starter "));
    // The file name still says launch: it follows how the hang began, not the state the slot moved
    // to.
    EXPECT_TRUE(holds(captureFiles()[0].filename().string(), "stacks+Starter-launch-hang-"));
}

// The launch never completes. After the five snapshots the sequence only polls, until the launch's
// age passes kExtendedLaunchLimitMs, and then sets the slot to idle.
TEST_F(BrindlowCaptureSequenceTest, AnExtendedLaunchIsPolledToItsLimitThenLeftIdle)
{
    uint32_t slot = watch("Slow", WATCH_LAUNCHING);
    uint64_t began = TickClock::now() - 1300 * kTicksPerMs;
    m_table.slot(slot).time_base = began;
    handOver(slot, true, 1300);
    runSequence();
    EXPECT_EQ(m_table.slot(slot).watch_state, uint32_t(WATCH_IDLE));
    EXPECT_TRUE(logged("Extended launch hang. Wait for resolution."));
    EXPECT_TRUE(logged("Launch has taken too long. It deserves to die."));
    // The age counts from the start of the launch, so it includes the 1300 ms that had passed
    // before the handover.
    double polledMs = static_cast<double>(TickClock::now() - began) * m_settings.ms_per_tick;
    EXPECT_GT(polledMs, BrindlowCaptureSequence::kExtendedLaunchLimitMs);
    // Polling adds no snapshots: the count is the same as for a hang that merely outlasts the
    // passes.
    EXPECT_EQ(onlyCapture().marlwicks.size(), 5u);
    ASSERT_EQ(m_statistics.size(), 1u);
    EXPECT_EQ(m_statistics[0].key, "com.quelm.brindlow.launch.+Slow");
}

// Turning captures off removes the file and the calls to the snapshot source, while the waits, the
// statistic and the emit pass stay as they are.
TEST_F(BrindlowCaptureSequenceTest, WithoutCapturesTheSequenceStillCountsAndEmits)
{
    m_settings.take_marlwicks = false;
    uint32_t slot = 0;
    hungRunLoop("Spinner", slot);
    runSequence();
    EXPECT_TRUE(captureFiles().empty());
    EXPECT_EQ(m_source.captures, 0);
    EXPECT_EQ(m_statistics.size(), 1u);
    EXPECT_EQ(m_emitPasses, 1);
    EXPECT_EQ(m_state.taking_marlwick, 0);
}

TEST_F(BrindlowCaptureSequenceTest, ALaunchWhoseTimeBaseLiesAheadIsNoDelay)
{
    uint32_t slot = watch("Ahead", WATCH_LAUNCHING);
    // A time base 60 s in the future: subtracting it from now in unsigned ticks would wrap to an
    // enormous age. This slot is only listed in the capture; the hang itself belongs to Spinner.
    m_table.slot(slot).time_base = TickClock::now() + 60 * TickClock::kTicksPerSecond;
    uint32_t hung = 0;
    hungRunLoop("Spinner", hung);
    // Changing the slot's side of the comparison ends the hang too, so one snapshot and no
    // statistic are expected.
    m_source.onCapture = [&] { m_table.slot(hung).time_base = 0; };
    runSequence();
    EXPECT_TRUE(m_statistics.empty());
    EXPECT_EQ(onlyCapture().marlwicks.size(), 1u);
    // Listed with age 0, not a wrapped one.
    EXPECT_TRUE(logged("watched process: Ahead(" + std::to_string(::getpid()) + ") - Launch delay is 0.0ms"));
}

TEST_F(BrindlowCaptureSequenceTest, ASecondSequenceInTheSameSecondTakesTheMillisecondName)
{
    uint32_t slot = 0;
    auto* beacon = hungRunLoop("Spinner", slot);
    m_source.onCapture = [&] { beacon->last_activity_time = TickClock::now(); };
    vyra::DatePatternFormatter formatter("yyyy-MM-dd-HHmmss", "en_US_POSIX");
    // Builds the very name the sequence will choose. The manual clock doesn't move before the
    // first capture, so both stamps fall in the same second.
    auto older = ContainerPaths::resolve(BrindlowCaptureSequence::capturePath(
        "+Spinner", false, formatter.format(vyra::Clock::currentDate(), vyra::Calendar::current())));
    std::ofstream(older) << "older capture";
    runSequence();
    std::ifstream in(older);
    // The earlier file must keep its content; the sequence has to pick another name rather than
    // overwrite or append.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "older capture");
    auto files = captureFiles();
    ASSERT_EQ(files.size(), 2u);
    for (const auto& file : files) {
        if (file == older)
            continue;
        // The same name with ".SSS" before the extension.
        auto stem = older.filename().string();
        stem.resize(stem.size() - std::strlen(".arhang"));
        EXPECT_EQ(file.filename().string().substr(0, stem.size() + 1), stem + ".");
        // The four extra characters are a dot and three digits, as in "-120000.123.arhang" beside
        // "-120000.arhang".
        EXPECT_EQ(file.filename().string().size(), older.filename().string().size() + 4);
    }
}

// Covers the two ways a run ends before any capture. The emit count and the source's capture count
// at the end span both runs.
TEST_F(BrindlowCaptureSequenceTest, NoSequenceRunsForAGoneProcessOrWithoutARequest)
{
    // Above the largest pid the kernel hands out.
    constexpr pid_t kNeverAPid = 4194305;
    uint32_t slot = 0;
    hungRunLoop("Gone", slot);
    m_table.slot(slot).pid = kNeverAPid;
    runSequence();
    EXPECT_TRUE(logged("marlwick main: process exited before marlwick was collected."));
    EXPECT_EQ(m_state.taking_marlwick, 0);

    // With a live pid back in the slot, only the missing request can stop the second run: the
    // first one cleared taking_marlwick, which the log line shows as 0.
    m_table.slot(slot).pid = ::getpid();
    runSequence();
    EXPECT_TRUE(logged("marlwick main: BUG: awakened without a request to take a marlwick.  Ignoring. (0)"));
    EXPECT_TRUE(captureFiles().empty());
    EXPECT_EQ(m_emitPasses, 0);
    EXPECT_EQ(m_source.captures, 0);
}

TEST(BrindlowCaptureSequenceRules, DurationsOfTwentySecondsOrMoreAreInvalid)
{
    struct Case {
        double durationMs;
        bool valid;
    };
    Case cases[]
        = { { 0, false }, { -1, false }, { 0.5, true }, { 19999.9, true }, { 20000, false }, { 25000, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.durationMs);
        EXPECT_EQ(BrindlowCaptureSequence::isValidDuration(c.durationMs), c.valid);
    }
}

TEST(BrindlowCaptureSequenceRules, ProcessNamesStayOneComponentInsideTheFolder)
{
    struct Case {
        const char* name;
        std::string apps;
        std::string expectedApps;
    };
    // Each replaced character becomes one underscore, so the length is kept: "../x" loses two dots
    // and a slash and gives "___x". Dots are replaced only at the front, which is why ".app"
    // survives. The "+" is put there by the caller.
    Case cases[] = {
        { "a plain name", "+Spinner", "+Spinner" },
        { "a name that climbs out", "+" + BrindlowCaptureSequence::safeNameComponent("../x"), "+___x" },
        { "a separator", "+" + BrindlowCaptureSequence::safeNameComponent("a/b"), "+a_b" },
        { "control characters", "+" + BrindlowCaptureSequence::safeNameComponent("a\nb\x7f"), "+a_b_" },
        { "leading dots", "+" + BrindlowCaptureSequence::safeNameComponent("..hidden.app"), "+__hidden.app" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.apps, c.expectedApps);
        auto path = BrindlowCaptureSequence::capturePath(c.apps, true, "2026-01-02-030405");
        // A separator left in the name would make the parent a deeper or different folder.
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(BrindlowCaptureSequence::kCaptureFolder));
    }

    std::string many;
    // 40 names of 32 characters with their "+" make 1280, far beyond NAME_MAX, so capturePath has
    // to shorten them.
    for (int i = 0; i < 40; ++i)
        many += "+" + BrindlowCaptureSequence::safeNameComponent(std::string(31, char('a' + i % 26)));
    auto path = BrindlowCaptureSequence::capturePath(many, true, "2026-01-02-030405.678");
    auto name = fs::path(path).filename().string();
    // The limit must hold for names derived from this one as well: with ".processing" appended,
    // and with the 7 characters of ".arhang" replaced by "-4.ips".
    EXPECT_LE((name + ".processing").size(), size_t(NAME_MAX));
    EXPECT_LE((name.substr(0, name.size() - 7) + "-4.ips").size(), size_t(NAME_MAX));
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(BrindlowCaptureSequence::kCaptureFolder));
}

TEST_F(BrindlowCaptureSequenceTest, TheCaptureFileIsMarkedAsBeingWrittenUntilTheSequenceEnds)
{
    uint32_t slot = 0;
    hungRunLoop("Spinner", slot);
    std::vector<bool> marked;
    m_source.onCapture = [&] {
        auto files = captureFiles();
        // The first capture runs before its file exists.
        marked.push_back(files.empty() || m_sequence.isBeingWritten(files[0]));
    };
    runSequence();
    // Five captures, five marks. The first is true because no file exists yet; the other four ask
    // isBeingWritten about the real file.
    EXPECT_EQ(marked, std::vector<bool>(5, true));
    ASSERT_EQ(captureFiles().size(), 1u);
    EXPECT_FALSE(m_sequence.isBeingWritten(captureFiles()[0]));
}
