// The daemon as a user starts it from a shell (`./run brindlowd --root R`, which runs the launcher once the
// build is there), with the test app started as an app beside it.
#include "brindlowd/BrindlowSettings.h"
#include "brindlowd/BrindlowStateFile.h"
#include "platform/foundation/testing/TestProcess.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/system/AggregateCounters.h"
#include "platform/system/ProcessInspector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace brindlowd;
using vyra::testing::TestProcess;

namespace {

// The table as another process reads it.
struct SlotView {
    uint32_t watchState = 0;
    int32_t pid = 0;
    std::string name;
};

std::vector<SlotView> readStateFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<SlotView> slots;
    if (bytes.size() != kStateFileSize)
        return slots;
    state_file_header header;
    std::memcpy(&header, bytes.data(), sizeof header);
    for (uint32_t i = 0; i < header.count && i < kStateFileCapacity; ++i) {
        watched_process_entry entry;
        std::memcpy(&entry, bytes.data() + sizeof header + i * sizeof entry, sizeof entry);
        slots.push_back({ entry.watch_state, entry.pid, BrindlowStateFile::slotName(entry) });
    }
    return slots;
}

// Enabled at log level 1, so the daemon says when it watches, lets go and follows a hang up.
bool enableAtLogLevelOne()
{
    return vyra::PrefsDomainStore::forDomain(kPreferencesDomain)
        ->setObjectsForKeys({ { kEnabledKey, vyra::Value(true) }, { kLogLevelKey, vyra::Value(1) } })
        .ok();
}

}

TEST(BrindlowRoad, TheDaemonRunsAsItsOwnProcessAndWatchesAnAppThatChecksIn)
{
    vyra::testing::ScopedRoot root;
    ASSERT_TRUE(enableAtLogLevelOne());
    std::string rootPath = root.path().string();

    TestProcess daemon({ VYRA_PHONE, "run", "brindlowd", "--root", rootPath }, {});
    ASSERT_GT(daemon.pid(), 0);
    ASSERT_TRUE(daemon.waitForError("State file set up complete.")) << daemon.errorText();
    ASSERT_TRUE(daemon.waitForError("Waiting for new clients")) << daemon.errorText();

    auto app = std::make_unique<TestProcess>(
        std::vector<std::string> { VYRA_PHONE, "run", "BrindlowTestApp", "--root", rootPath },
        std::vector<std::string> {});
    ASSERT_TRUE(app->waitForOutput("BrindlowTestApp: checked in"));
    pid_t appPid = app->pid();
    ASSERT_TRUE(daemon.waitForError(
        "Launch complete now watching runloop in slot 0 | " + std::to_string(appPid) + " / BrindlowTestApp"))
        << daemon.errorText();

    auto slots = readStateFile(vyra::ContainerPaths::resolve(kStateFilePath));
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].name, "BrindlowTestApp");
    EXPECT_EQ(slots[0].pid, appPid);
    EXPECT_EQ(slots[0].watchState, static_cast<uint32_t>(WATCH_RUN_LOOP));

    // The app goes; the daemon lets go of it and runs on.
    app->signal(SIGKILL);
    app.reset();
    ASSERT_TRUE(daemon.waitForError("Client disconnected: " + std::to_string(appPid))) << daemon.errorText();
    EXPECT_TRUE(vyra::ProcessInspector::isAlive(daemon.pid()));
    slots = readStateFile(vyra::ContainerPaths::resolve(kStateFilePath));
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].pid, INVALID_PID);
    EXPECT_EQ(slots[0].name, "BrindlowTestApp");

    daemon.signal(SIGTERM);
    int status = daemon.end();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

TEST(BrindlowRoad, AHungAppIsDetectedFollowedUpAndCounted)
{
    vyra::testing::ScopedRoot root;
    ASSERT_TRUE(enableAtLogLevelOne());
    std::string rootPath = root.path().string();
    TestProcess daemon({ VYRA_PHONE, "run", "brindlowd", "--root", rootPath }, {});
    ASSERT_TRUE(daemon.waitForError("Waiting for new clients")) << daemon.errorText();
    TestProcess app({ VYRA_PHONE, "run", "BrindlowTestApp", "--root", rootPath }, {});
    ASSERT_TRUE(app.waitForOutput("BrindlowTestApp: checked in"));
    ASSERT_TRUE(daemon.waitForError(
        "Launch complete now watching runloop in slot 0 | " + std::to_string(app.pid()) + " / BrindlowTestApp"))
        << daemon.errorText();

    app.signal(SIGUSR1);
    std::string pid = std::to_string(app.pid());
    ASSERT_TRUE(daemon.waitForError("checkForHangs: Run loop hang: BrindlowTestApp(" + pid + ")"))
        << daemon.errorText();
    ASSERT_TRUE(daemon.waitForError("END HANG - loop exhausted - original pid " + pid)) << daemon.errorText();
    // The statistic is in before the sequence ends; the hang still holds, so the next sequence starts on
    // the second token.
    ASSERT_TRUE(daemon.waitForError(" reports_ok 2")) << daemon.errorText();
    auto durations = vyra::AggregateCounters::distributionValuesForKey("com.quelm.brindlow.runloop.+BrindlowTestApp");
    ASSERT_FALSE(durations.empty()) << daemon.errorText();
    EXPECT_GT(durations[0], 3200);
    EXPECT_LT(durations[0], 20000);
    EXPECT_TRUE(vyra::ProcessInspector::isAlive(daemon.pid()));

    app.signal(SIGKILL);
    daemon.signal(SIGTERM);
    (void)daemon.end();
    (void)app.end();
}
