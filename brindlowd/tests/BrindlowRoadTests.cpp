// The daemon as a user starts it from a shell (`./run brindlowd --root R`, which runs the launcher once the
// build is there), with the test app started as an app beside it.
#include "brindlowd/BrindlowSettings.h"
#include "brindlowd/BrindlowStateFile.h"
#include "brindlowd/tests/WatchedTestApp.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/testing/TestProcess.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/system/AggregateCounters.h"
#include "platform/system/AppStateService.h"
#include "platform/system/ProcessInspector.h"
#include "platform/system/SymbolResolver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

using namespace brindlowd;
using vyra::testing::TestProcess;

namespace {

// The table as another process reads it.
struct SlotView {
    uint32_t watchState = 0;
    int32_t pid = 0;
    std::string name;
};

// Gives one view for each used slot, read through the file and not through the daemon's mapping. A
// missing, short or long file gives an empty list, which the size assertions in the tests turn
// into a failure.
std::vector<SlotView> readStateFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<SlotView> slots;
    if (bytes.size() != kStateFileSize)
        return slots;
    state_file_header header;
    std::memcpy(&header, bytes.data(), sizeof header);
    // The header's count says how many slots are in use or were used before; the capacity is the
    // second bound, so that a wild count cannot lead past the bytes whose size was just checked.
    for (uint32_t i = 0; i < header.count && i < kStateFileCapacity; ++i) {
        watched_process_entry entry;
        // Copied out instead of read through a cast pointer, because entries need not be aligned:
        // after a 64-byte header and one 124-byte entry, slot 1 starts at byte 188, which is no
        // multiple of 8.
        std::memcpy(&entry, bytes.data() + sizeof header + i * sizeof entry, sizeof entry);
        slots.push_back({ entry.watch_state, entry.pid, BrindlowStateFile::slotName(entry) });
    }
    return slots;
}

// Enabled at log level 1, so the daemon says when it watches, lets go and follows a hang up (at 2 also when
// a slot's beacon is taken).
bool enableAtLogLevel(int level = 1)
{
    // Has to run after the root is set up and before the daemon starts, so that the daemon finds
    // both keys at its first read.
    return vyra::PrefsDomainStore::forDomain(kPreferencesDomain)
        ->setObjectsForKeys({ { kEnabledKey, vyra::Value(true) }, { kLogLevelKey, vyra::Value(level) } })
        .ok();
}

}

TEST(BrindlowRoad, TheDaemonRunsAsItsOwnProcessAndWatchesAnAppThatChecksIn)
{
    vyra::testing::ScopedRoot root;
    // Level 2, because at level 1 the beacon line waited for below would not be written.
    ASSERT_TRUE(enableAtLogLevel(2));
    std::string rootPath = root.path().string();

    TestProcess daemon({ VYRA_PHONE, "run", "brindlowd", "--root", rootPath }, {});
    ASSERT_GT(daemon.pid(), 0);
    ASSERT_TRUE(daemon.waitForError("State file set up complete.")) << daemon.errorText();
    ASSERT_TRUE(daemon.waitForError("Waiting for new clients")) << daemon.errorText();

    // Held by pointer so that the test can drop the app halfway while the daemon runs on. It
    // starts after the daemon says it is waiting, so its check in finds a listener.
    auto app = std::make_unique<TestProcess>(
        std::vector<std::string> { VYRA_PHONE, "run", "BrindlowTestApp", "--root", rootPath },
        std::vector<std::string> {});
    ASSERT_TRUE(app->waitForOutput("BrindlowTestApp: checked in"));
    // This must be the app's own pid, as the log line and the slot are both compared with it. A
    // launcher that ran the app as a child would fail here.
    pid_t appPid = app->pid();
    ASSERT_TRUE(daemon.waitForError(
        "Launch complete now watching runloop in slot 0 | " + std::to_string(appPid) + " / BrindlowTestApp"))
        << daemon.errorText();

    // The beacon line comes once the slot is marked.
    ASSERT_TRUE(daemon.waitForError("    beacon: last_activity_time=")) << daemon.errorText();
    auto slots = readStateFile(vyra::ContainerPaths::resolve(kStateFilePath));
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].name, "BrindlowTestApp");
    EXPECT_EQ(slots[0].pid, appPid);
    EXPECT_EQ(slots[0].watchState, static_cast<uint32_t>(WATCH_RUN_LOOP));

    // The app goes; the daemon lets go of it and runs on.
    app->signal(SIGKILL);
    // SIGKILL cannot be caught, so the app has no chance to sign off and the daemon has to notice
    // the loss by itself.
    app.reset();
    ASSERT_TRUE(daemon.waitForError("Client disconnected: " + std::to_string(appPid))) << daemon.errorText();
    EXPECT_TRUE(vyra::ProcessInspector::isAlive(daemon.pid()));
    slots = readStateFile(vyra::ContainerPaths::resolve(kStateFilePath));
    ASSERT_EQ(slots.size(), 1u);
    // Letting go clears the pid but keeps the slot and its name, so the count stays at 1.
    EXPECT_EQ(slots[0].pid, INVALID_PID);
    EXPECT_EQ(slots[0].name, "BrindlowTestApp");

    daemon.signal(SIGTERM);
    // The raw wait status. Death by SIGTERM, and not an exit code, shows that the daemon was still
    // running when told to stop and had not left earlier on its own.
    int status = daemon.end();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

TEST(BrindlowRoad, AHungAppIsDetectedFollowedUpAndCounted)
{
    vyra::testing::ScopedRoot root;
    ASSERT_TRUE(enableAtLogLevel());
    std::string rootPath = root.path().string();
    WatchedTestApp started;
    ASSERT_TRUE(startWatchedTestApp(rootPath, started));
    auto& daemon = *started.daemon;
    auto& app = *started.app;
    const std::string& pid = started.pid;

    // The signal makes the app spin on its main thread, so its run loop stops turning while the
    // process stays alive.
    app.signal(SIGUSR1);
    ASSERT_TRUE(daemon.waitForError("checkForHangs: Run loop hang: BrindlowTestApp(" + pid + ")"))
        << daemon.errorText();
    ASSERT_TRUE(daemon.waitForError("END HANG - loop exhausted - original pid " + pid)) << daemon.errorText();
    // The statistic is in before the sequence ends; the hang still holds, so the next sequence starts on
    // the second token.
    ASSERT_TRUE(daemon.waitForError(" reports_ok 2")) << daemon.errorText();
    // The daemon records the value and this process reads it, so the counters have to reach beyond
    // the daemon's own memory.
    auto durations = vyra::AggregateCounters::distributionValuesForKey("com.quelm.brindlow.runloop.+BrindlowTestApp");
    ASSERT_FALSE(durations.empty()) << daemon.errorText();
    // A window instead of one figure, because real processes on a real clock decide how long the
    // hang lasted.
    EXPECT_GT(durations[0], 3200);
    EXPECT_LT(durations[0], 20000);
    EXPECT_TRUE(vyra::ProcessInspector::isAlive(daemon.pid()));

    app.signal(SIGKILL);
    daemon.signal(SIGTERM);
    (void)daemon.end();
    (void)app.end();
}

namespace {

// Captures on, so hangs end in reports.
bool enableWithReports()
{
    return vyra::PrefsDomainStore::forDomain(kPreferencesDomain)
        ->setObjectsForKeys({ { kEnabledKey, vyra::Value(true) }, { kLogLevelKey, vyra::Value(1) },
            { kTakeMarlwicksKey, vyra::Value(true) } })
        .ok();
}

std::string readText(const std::filesystem::path& path)
{
    // An unreadable file gives an empty string, so the searches made in it fail as expectations
    // instead of throwing.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> reportNames()
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error code passed in, a missing folder gives an empty range and no exception, and
    // the tests can then print the daemon's log.
    for (const auto& entry :
        std::filesystem::directory_iterator(vyra::ContainerPaths::resolve("/Library/Logs/CrashLog"), error)) {
        std::string name = entry.path().filename().string();
        // The size check comes first because size() - 4 is unsigned: a three-letter name would
        // wrap to a huge position and compare() would throw.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ips") == 0)
            names.push_back(name);
    }
    // Directory order is unspecified. Sorted, a name ending in -0.ips comes before its twin ending
    // in -1.ips, so the tests take the first entry as the first report.
    std::sort(names.begin(), names.end());
    return names;
}

// The functions a report's frames for `pid` fall in, each resolved through the report's own image list (the
// image with the highest load address at or below the frame).
std::set<std::string> functionsInReport(const std::string& report, pid_t pid)
{
    std::set<std::string> functions;
    std::string imagesHeading = "\nProcess " + std::to_string(pid) + " binary images:\n";
    // This text is also the start of the images heading, so the search for it has to begin past
    // that heading.
    std::string threadsHeading = "\nProcess " + std::to_string(pid) + " ";
    auto images = report.find(imagesHeading);
    if (images == std::string::npos)
        return functions;
    std::vector<std::pair<uint64_t, vyra::SymbolResolver::Uuid>> list;
    std::istringstream lines(report.substr(images + imagesHeading.size()));
    std::string line;
    // The image list ends at the first line that is not indented, or at the end of the report.
    while (std::getline(lines, line) && line.size() > 3 && line[0] == ' ') {
        auto open = line.find('<');
        // From the bracket on, a line needs 34 characters: the opening bracket, 32 hex digits and
        // the closing one. Anything shorter ends the list, and the images read so far are kept.
        if (open == std::string::npos || line.size() < open + 34)
            break;
        vyra::SymbolResolver::Uuid uuid;
        // Two digits make one byte: byte 0 is read at open + 1, byte 15 at open + 31.
        for (size_t i = 0; i < uuid.size(); ++i)
            uuid[i] = static_cast<uint8_t>(std::stoul(line.substr(open + 1 + 2 * i, 2), nullptr, 16));
        // The load address lies between the leading space and the space before the bracket. In "
        // 0x1000 <" the bracket is at 8, so six characters from position 1 give "0x1000"; base 16
        // accepts the prefix.
        list.emplace_back(std::stoull(line.substr(1, open - 2), nullptr, 16), uuid);
    }
    auto threads = report.find(threadsHeading, images + imagesHeading.size());
    if (threads == std::string::npos)
        return functions;
    std::istringstream threadLines(report.substr(threads + 1));
    // Drops the process heading itself. The thread lines then run up to the first empty line,
    // which keeps another process's threads out of the result.
    std::getline(threadLines, line);
    while (std::getline(threadLines, line) && !line.empty()) {
        if (line.rfind("\tuser:", 0) != 0)
            continue;
        std::istringstream frames(line.substr(6));
        std::string frame;
        // Tells the innermost frame from its callers. If a call is the last instruction of a
        // function, its return address already belongs to the next function, and looking that up
        // unshifted would name the wrong one.
        bool first = true;
        while (frames >> frame) {
            uint64_t pc = std::stoull(frame, nullptr, 16);
            // A caller's frame holds the return address, just past its call.
            uint64_t at = first ? pc : pc - 1;
            first = false;
            const std::pair<uint64_t, vyra::SymbolResolver::Uuid>* image = nullptr;
            for (const auto& candidate : list) {
                // With images at 0x1000 and 0x5000, address 0x4000 goes to the first and 0x6000 to
                // the second; 0x500 lies below both and is skipped. The list may be in any order.
                if (candidate.first <= at && (!image || candidate.first > image->first))
                    image = &candidate;
            }
            if (!image)
                continue;
            if (auto symbol = vyra::SymbolResolver::symbolForAddress(image->second, image->first, at))
                functions.insert(symbol->name);
        }
    }
    return functions;
}

}

TEST(BrindlowRoad, AHungAppsReportHasItsMainThreadInTheFunctionItSpinsIn)
{
    vyra::testing::ScopedRoot root;
    ASSERT_TRUE(enableWithReports());
    // Symbols are looked up in this process by the image's identifier, so the app's object file
    // must be registered here before the report is read.
    ASSERT_TRUE(vyra::SymbolResolver::registerObjectFile(VYRA_BRINDLOW_TEST_APP));
    std::string rootPath = root.path().string();
    WatchedTestApp started;
    ASSERT_TRUE(startWatchedTestApp(rootPath, started));
    auto& daemon = *started.daemon;
    auto& app = *started.app;
    const std::string& pid = started.pid;

    app.signal(SIGUSR1);
    ASSERT_TRUE(daemon.waitForError("checkForHangs: Run loop hang: BrindlowTestApp(" + pid + ")"))
        << daemon.errorText();
    // Reports are written in order, so once the second is named the first is there whole.
    ASSERT_TRUE(daemon.waitForError("-hang-")) << daemon.errorText();
    ASSERT_TRUE(daemon.waitForError("-1.ips")) << daemon.errorText();
    auto names = reportNames();
    ASSERT_FALSE(names.empty()) << daemon.errorText();
    const std::string& first = names[0];
    EXPECT_EQ(first.rfind("stacks+BrindlowTestApp-hang-", 0), 0u) << first;
    EXPECT_EQ(first.substr(first.size() - 6), "-0.ips");
    std::string report = readText(vyra::ContainerPaths::resolve("/Library/Logs/CrashLog") / first);
    EXPECT_NE(report.find("Exception Code:      0x00badbad\n"), std::string::npos);
    EXPECT_NE(report.find("Reason:              BrindLow runloop timeout: +BrindlowTestApp "), std::string::npos);
    // Frames need the right to trace the app: root, or the same user where Yama lets a non-parent trace.
    if (report.find("\tuser:") == std::string::npos && ::geteuid() != 0)
        GTEST_SKIP() << "no user frames: this machine refuses to trace another process (not root; see "
                        "/proc/sys/kernel/yama/ptrace_scope)";
    auto functions = functionsInReport(report, app.pid());
    // The set holds functions from all of the app's threads, so being in it is enough. The report
    // is cut to 20000 characters to keep a failure readable.
    EXPECT_TRUE(functions.count("BrindlowTestAppSpinOnMainThread")) << report.substr(0, 20000);
    EXPECT_TRUE(vyra::ProcessInspector::isAlive(daemon.pid()));

    app.signal(SIGKILL);
    daemon.signal(SIGTERM);
    (void)daemon.end();
    (void)app.end();
}

TEST(BrindlowRoad, AnAppThatNeverChecksInGivesALaunchHangReport)
{
    vyra::testing::ScopedRoot root;
    ASSERT_TRUE(enableWithReports());
    std::string rootPath = root.path().string();
    TestProcess daemon({ VYRA_PHONE, "run", "brindlowd", "--root", rootPath }, {});
    ASSERT_TRUE(daemon.waitForError("Waiting for new clients")) << daemon.errorText();
    // The variable makes the app start and stay silent, so the daemon knows it from its launch
    // alone and the launch threshold is the one that runs out.
    TestProcess app(
        { VYRA_PHONE, "run", "BrindlowTestApp", "--root", rootPath }, { "BRINDLOW_TEST_APP_NO_CHECK_IN=1" });
    ASSERT_TRUE(app.waitForOutput("BrindlowTestApp: not checking in"));
    // Where the kernel's process events are refused, the launch is told as the system would.
    (void)vyra::AppStateService::injectProcessChange(vyra::AppStateService::processChange(
        vyra::AppStateService::kProcessStateLaunching, app.pid(), "com.quelm.brindlowd.testapp"));
    std::string pid = std::to_string(app.pid());
    ASSERT_TRUE(daemon.waitForError("checkForHangs - Launch hang detected: BrindlowTestApp(" + pid + ")"))
        << daemon.errorText();
    ASSERT_TRUE(daemon.waitForError("-launch-hang-")) << daemon.errorText();
    ASSERT_TRUE(daemon.waitForError("-1.ips")) << daemon.errorText();
    auto names = reportNames();
    ASSERT_FALSE(names.empty()) << daemon.errorText();
    EXPECT_EQ(names[0].rfind("stacks+BrindlowTestApp-launch-hang-", 0), 0u) << names[0];
    std::string report = readText(vyra::ContainerPaths::resolve("/Library/Logs/CrashLog") / names[0]);
    // The code differs from the 0x00badbad of a run loop hang, so the two kinds of report can be
    // told apart by content as well as by name.
    EXPECT_NE(report.find("Exception Code:      0x01badbad\n"), std::string::npos);
    EXPECT_NE(report.find("\nProcess " + pid + " info:\n"), std::string::npos);
    EXPECT_TRUE(vyra::ProcessInspector::isAlive(daemon.pid()));

    app.signal(SIGKILL);
    daemon.signal(SIGTERM);
    (void)daemon.end();
    (void)app.end();
}
