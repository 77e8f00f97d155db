/*
 * Checks how preferences and device facts become the daemon's working settings, its timer and the
 * header lines of its reports. Keys are written to the preferences domain under a scratch root;
 * then a daemon is started, or refreshPreferences() is called directly, and the resulting fields
 * and log lines are compared. A later change reaches a running daemon through a posted
 * notification, which is handled once the task environment runs. Time is simulated, so timer
 * checks do not wait.
 */
#include "brindlowd/BrindlowDaemon.h"
#include "brindlowd/tests/BrindlowTestSupport.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

#include <sched.h>

using namespace brindlowd;
using brindlowd::testing::logged;
using brindlowd::testing::loggedCount;
using vyra::PrefsDomainStore;
using vyra::Value;

namespace {

class BrindlowSettingsTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so lines logged while they were set up
    // are cleared too, and logged() finds what the test itself caused.
    BrindlowSettingsTest() { vyra::SystemConsoleLog::clearRecentLines(); }

    // Names user and host outright, so every read and write of a test goes to the same domain.
    std::shared_ptr<PrefsDomainStore> domain()
    {
        return PrefsDomainStore::forDomain(
            kPreferencesDomain, PrefsDomainStore::kCurrentUser, PrefsDomainStore::Host::Any);
    }
    // A failed ASSERT here returns from this helper and marks the test as failed, but the test
    // body goes on.
    void set(const char* key, Value value) { ASSERT_TRUE(domain()->setObjectForKey(value, key).ok()); }

    // Declared first and so destroyed last: the root is still there while the task environment is
    // torn down.
    vyra::testing::ScopedRoot m_root;
    vyra::testing::TaskEnvironment m_environment;
};

}

TEST_F(BrindlowSettingsTest, WithoutAnyKeyTheDaemonIsDisabledAndChecksEvery300ms)
{
    BrindlowDaemon daemon;
    // Starting succeeds even when disabled, and the hang check timer is made all the same, so a
    // later change can enable the daemon without a restart.
    ASSERT_TRUE(daemon.start().ok());
    auto& settings = daemon.settings();
    EXPECT_TRUE(settings.not_enabled);
    EXPECT_TRUE(logged("Brind Low is not enabled, ending tracking and exiting"));
    EXPECT_TRUE(logged("check Preferences - is this an internal device?"));
    EXPECT_EQ(settings.runloopDuration, 300);
    EXPECT_EQ(settings.launchDuration, 1200);
    EXPECT_FALSE(settings.take_marlwicks);
    EXPECT_EQ(settings.log_level, 0);
    EXPECT_EQ(settings.max_reports, 4u);
    // 3600 s on the 24 MHz tick clock.
    EXPECT_EQ(settings.report_period, 86'400'000'000u);
    // One tick is 125/3 ns, about 41.67 ns, so 24000 ticks make a millisecond.
    EXPECT_DOUBLE_EQ(settings.ms_per_tick, 125 * 0.000001 / 3);
    // Real-time scheduling is the service's alone: a test's thread keeps its ordinary policy.
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    ASSERT_TRUE(daemon.hangCheckTimer());
    EXPECT_TRUE(daemon.hangCheckTimer()->repeats());
    EXPECT_DOUBLE_EQ(daemon.hangCheckTimer()->interval(), 0.3);
    // First firing at once, then every 300 ms.
    EXPECT_DOUBLE_EQ(daemon.hangCheckTimer()->fireTime(), m_environment.now());
    // Covers the firings at 0 and 0.3 s. The next is due at 0.6 and not at 0.61, so the period is
    // counted from the schedule and not from the current time.
    m_environment.advance(0.31);
    EXPECT_DOUBLE_EQ(daemon.hangCheckTimer()->fireTime(), vyra::testing::TaskEnvironment::kStartTime + 0.6);
}

TEST_F(BrindlowSettingsTest, KeysTableOfARefresh)
{
    struct Case {
        const char* name;
        vyra::Dictionary keys;
        double runloop;
        double launch;
        uint64_t reportPeriod;
        // One line that has to be among those logged; a refresh may write others.
        const char* line;
    };
    // The edges are the point here: a duration of 0 counts as missing, a report period has to be
    // above 30 to be taken, and text is read as a number. For 31 s the period is 31 * 24,000,000 =
    // 744,000,000 ticks. The launch duration keeps its half millisecond although the log shows
    // 2000.
    Case cases[] = {
        { "duration 0 keeps the threshold", { { kDurationKey, Value(0) } }, 300, 1200, 86'400'000'000u,
            "refreshPreferences: runloopDuration missing" },
        { "duration 500", { { kDurationKey, Value(500) } }, 500, 1200, 86'400'000'000u,
            "refreshPreferences: change runloopDuration to 500.000000" },
        { "launch duration 2000.5", { { kLaunchDurationKey, Value(2000.5) } }, 300, 2000.5, 86'400'000'000u,
            "refreshPreferences: launchDuration: 2000 ms" },
        { "report period 30 is ignored", { { kReportPeriodKey, Value(30) } }, 300, 1200, 86'400'000'000u,
            "refreshPreferences: launchDuration missing" },
        { "report period 31", { { kReportPeriodKey, Value(31) } }, 300, 1200, 744'000'000u,
            "refreshPreferences: BrindLowReportPeriod = 31" },
        { "a duration as text", { { kDurationKey, Value("450") } }, 450, 1200, 86'400'000'000u,
            "refreshPreferences: runloopDuration: 450 ms" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        vyra::SystemConsoleLog::clearRecentLines();
        // Empties the domain, or the keys of the case before would still be set and hide the
        // defaults.
        ASSERT_TRUE(domain()->setPersistentDomain({}).ok());
        set(kEnabledKey, Value(true));
        for (const auto& [key, value] : c.keys)
            set(key.c_str(), value);
        // New settings for each case, so the untouched fields show their initial values. They come
        // before the table, which is given the address of their log level.
        BrindlowSettings settings;
        BrindlowStateFile table(&settings.log_level);
        settings.refreshPreferences(table);
        EXPECT_FALSE(settings.not_enabled);
        EXPECT_TRUE(logged("refreshPreferences: isEnabled"));
        EXPECT_EQ(settings.runloopDuration, c.runloop);
        EXPECT_EQ(settings.launchDuration, c.launch);
        EXPECT_EQ(settings.report_period, c.reportPeriod);
        EXPECT_TRUE(logged(c.line));
    }
}

TEST_F(BrindlowSettingsTest, AnInternalInstallIsSeededOnce)
{
    // Has to precede start(), which is where the seeding happens.
    ASSERT_TRUE(vyra::DeviceInfo::setInternalInstall(true).ok());
    {
        BrindlowDaemon daemon;
        ASSERT_TRUE(daemon.start().ok());
        EXPECT_TRUE(logged("checkPreferences: Internal install, force enabled."));
        EXPECT_FALSE(daemon.settings().not_enabled);
        EXPECT_TRUE(daemon.settings().take_marlwicks);
        EXPECT_EQ(daemon.settings().log_level, 1);
    }
    // Compared as a whole, so an extra key fails as well. No log level is stored, although the
    // seeded daemon runs at level 1.
    vyra::Dictionary seeded {
        { kEnabledKey, Value(true) },
        { kInternalSettingCreatedKey, Value(true) },
        { kDurationKey, Value(300.0) },
        { kLaunchDurationKey, Value(1200.0) },
        { kTakeMarlwicksKey, Value(true) },
    };
    ASSERT_TRUE(domain()->synchronize().ok());
    EXPECT_EQ(domain()->persistentDomain(), seeded);

    // Once seeded, a removed key stays removed: the daemon is off until the marker goes too.
    ASSERT_TRUE(domain()->removeObjectForKey(kEnabledKey).ok());
    set(kLogLevelKey, Value(3));
    // The first daemon logged the force-enabled line, which would otherwise still be found.
    vyra::SystemConsoleLog::clearRecentLines();
    BrindlowDaemon again;
    ASSERT_TRUE(again.start().ok());
    EXPECT_FALSE(logged("checkPreferences: Internal install, force enabled."));
    EXPECT_TRUE(logged("checkPreferences: override BrindLowLogLevel to 3"));
    EXPECT_TRUE(again.settings().not_enabled);
    EXPECT_FALSE(domain()->hasValueForKey(kEnabledKey));
}

TEST_F(BrindlowSettingsTest, TheChangeNotificationRefreshesAndDisablingUnwatchesEveryNode)
{
    set(kEnabledKey, Value(true));
    BrindlowDaemon daemon;
    ASSERT_TRUE(daemon.start().ok());
    EXPECT_FALSE(daemon.settings().not_enabled);
    auto& table = daemon.stateFile();
    // Slots filled by hand as if three apps with pids 500 to 502 were watched; without pushNode()
    // they would not be on the list that disabling walks.
    for (int i = 0; i < 3; ++i) {
        uint32_t slot = table.appendSlot().value();
        table.slot(slot).pid = 500 + i;
        table.slot(slot).watch_state = WATCH_RUN_LOOP;
        table.pushNode(slot);
    }

    set(kDurationKey, Value(700));
    ASSERT_TRUE(vyra::CrossProcessNotify::post(kPreferencesChangedNotification).ok());
    // The post is delivered here; before this call the settings are still the old ones.
    m_environment.runUntilIdle();
    EXPECT_EQ(daemon.settings().runloopDuration, 700);
    // The period was fixed at start.
    EXPECT_DOUBLE_EQ(daemon.hangCheckTimer()->interval(), 0.3);
    // A refresh that leaves the daemon enabled must not drop the apps being watched.
    EXPECT_EQ(table.nodeCount(), 3u);

    set(kEnabledKey, Value(false));
    ASSERT_TRUE(vyra::CrossProcessNotify::post(kPreferencesChangedNotification).ok());
    m_environment.runUntilIdle();
    EXPECT_TRUE(daemon.settings().not_enabled);
    EXPECT_EQ(table.nodeCount(), 0u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(table.slot(i).pid, INVALID_PID);
        EXPECT_EQ(table.slot(i).watch_state, WATCH_IDLE);
    }
    // The count is exactly one: the start and the first refresh ran enabled and did not log it.
    EXPECT_EQ(loggedCount("Brind Low is not enabled, ending tracking and exiting"), 1u);
    // The timer outlives disabling, so enabling again needs no new one.
    EXPECT_TRUE(daemon.hangCheckTimer()->isValid());
}

TEST_F(BrindlowSettingsTest, TheReportHeaderLinesComeFromTheDevice)
{
    BrindlowDaemon daemon;
    ASSERT_TRUE(daemon.start().ok());
    const auto& header = daemon.reportHeader();
    EXPECT_EQ(header.bugTypeLine, "{\"bug_type\":\"188\",\"os_version\":\"Vyra 1.0 (1A001a)\"}\n");
    EXPECT_EQ(header.osVersionLine, "OS Version:          Vyra 1.0 (1A001a)\n");
    EXPECT_EQ(header.deviceKeyLine, "");
    EXPECT_EQ(header.udidLine, "NO UDID\n");
    EXPECT_FALSE(header.hardwareModel.empty());

    // The daemon's header was read before this change and the next, so prepare() is called afresh
    // to see both. The folder may be empty.
    ASSERT_TRUE(
        vyra::DeviceInfo::setAnswer(BrindlowReportHeader::kInverseDeviceIdentifierKey, Value("inverse-1")).ok());
    std::filesystem::create_directories(
        vyra::ContainerPaths::resolve(BrindlowReportHeader::kInternalCarrierBundlePath));
    auto prepared = BrindlowReportHeader::prepare();
    EXPECT_EQ(prepared.deviceKeyLine, "CrashLog Key:   inverse-1\n");
    EXPECT_EQ(prepared.udidLine, "UDID:                " + vyra::DeviceInfo::uniqueDeviceIdentifier() + "\n");
    // A line never outgrows its buffer.
    ASSERT_TRUE(vyra::DeviceInfo::setProductVersion(std::string(200, '9')).ok());
    // The version alone is 200 characters, so the line is cut to 99.
    EXPECT_EQ(BrindlowReportHeader::prepare().osVersionLine.size(), 99u);
}
