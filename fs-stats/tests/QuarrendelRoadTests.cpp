// The daemon as a user runs it from a shell (`./run Quarrendel --root R`, then `./run lock on` and
// `./run activity com.quelm.quarrendel`), over a real tree of this machine copied into the root.
#include "fs-stats/Quarrendel.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/testing/TestProcess.h"
#include "platform/runtime/ServiceIpc.h"
#include "platform/system/AggregateCounters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sys/statvfs.h>
#include <thread>

using vyra::testing::commandNumber;
using vyra::testing::TestProcess;
namespace fs = std::filesystem;

namespace {

// Builds the full counter key with the same prefix the daemon puts before its figures.
std::string key(const std::string& name)
{
    return std::string(quarrendel::kKeyPrefix) + name;
}

// Runs `phone ARGS... --root ROOT` to its end; its exit status and standard output.
std::pair<int, std::string> phone(std::vector<std::string> arguments, const std::string& root)
{
    arguments.insert(arguments.begin(), VYRA_PHONE);
    arguments.push_back("--root");
    arguments.push_back(root);
    TestProcess process(arguments, {});
    process.waitForOutput("\n");
    int status = process.end();
    // A process ended by a signal has no exit status and gives -1, which no expected status
    // matches.
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, process.outputText() };
}

// Each test gets its own root, tree and running daemon, so counters and lock state start fresh.
class QuarrendelRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        rootPath = root.path().string();
        tree = vyra::ContainerPaths::resolve(quarrendel::kVolumePath);
        fs::create_directories(tree);
        // Links are copied as links; followed, they would become regular files and change the
        // counts the test compares.
        fs::copy(
            "/usr/share/zoneinfo", tree / "zoneinfo", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        daemon = std::make_unique<TestProcess>(
            std::vector<std::string> { VYRA_PHONE, "run", "Quarrendel", "--root", rootPath },
            std::vector<std::string> {});
        ASSERT_TRUE(daemon->waitForError("Started")) << daemon->errorText();
        // The activity registers just after the daemon says it started.
        auto socket = vyra::ServiceIpc::socketPath(
            std::string(vyra::ServiceIpcActivity::kServicePrefix) + quarrendel::kActivityIdentifier);
        // The wait is bounded, so a daemon that never registers fails the assertion below instead
        // of hanging the test.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(socket) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_TRUE(fs::exists(socket)) << daemon->errorText();
    }
    void TearDown() override
    {
        // Null when the setup failed before the daemon was started.
        if (daemon) {
            daemon->signal(SIGTERM);
            daemon->end();
        }
    }

    // Quoted for the shell commands, so a path with spaces stays one argument.
    std::string quotedTree() const { return "'" + tree.string() + "'"; }

    // Members are destroyed in reverse order, so the daemon's process object goes before the root
    // it runs in.
    vyra::testing::ScopedRoot root;
    std::string rootPath;
    fs::path tree;
    std::unique_ptr<TestProcess> daemon;
};

}

// Compares the daemon's figures with the same quantities measured by separate tools over the same
// tree, which does not change in between.
TEST_F(QuarrendelRoad, ALockedRunReportsWhatFindDuAndStatvfsSay)
{
    auto [locked, lockText] = phone({ "lock", "on" }, rootPath);
    ASSERT_EQ(locked, 0) << lockText;
    EXPECT_EQ(lockText, "device locked\n");
    auto [ran, ranText] = phone({ "activity", quarrendel::kActivityIdentifier }, rootPath);
    ASSERT_EQ(ran, 0) << ranText << daemon->errorText();
    EXPECT_EQ(ranText, "activity com.quelm.quarrendel ran\n");

    using vyra::AggregateCounters;
    // Counts everything that is not a directory, links included, while the regular files are
    // counted apart for the FileSize check.
    uint64_t files = commandNumber("find " + quotedTree() + " ! -type d | wc -l");
    uint64_t directories = commandNumber("find " + quotedTree() + " -type d | wc -l");
    uint64_t regular = commandNumber("find " + quotedTree() + " -type f | wc -l");
    // Asks for bytes, so the shift by 20 below matches the daemon's own unit.
    uint64_t allocated = commandNumber("du -s -x -B1 " + quotedTree());
    // Above 1000 the count has at least four digits, so rounding to three has a digit to drop.
    ASSERT_GT(files, 1000u);
    EXPECT_EQ(AggregateCounters::scalarValueForKey(key("FilesCount")), quarrendel::roundToSignificantDigits(files, 3));
    EXPECT_EQ(AggregateCounters::scalarValueForKey(key("DirectoriesCount")),
        quarrendel::roundToSignificantDigits(directories, 3));
    EXPECT_EQ(AggregateCounters::scalarValueForKey(key("MetadataMB")),
        quarrendel::roundToSignificantDigits(allocated >> 20, 2));
    struct statvfs volume;
    ASSERT_EQ(::statvfs(tree.c_str(), &volume), 0);
    // statvfs counts f_blocks in units of f_frsize, and the product is widened to 64 bits before
    // the shift.
    EXPECT_EQ(AggregateCounters::scalarValueForKey(key("TotalSize")),
        static_cast<int64_t>((uint64_t { volume.f_blocks } * volume.f_frsize) >> 20));
    int64_t fileSizes = 0;
    // The total over the 15 keys must equal the number of regular files, which shows that the
    // folding neither drops a bucket nor counts one twice.
    for (int k = 1; k <= 15; ++k)
        fileSizes += AggregateCounters::scalarValueForKey(key("FileSize" + std::to_string(k)));
    EXPECT_EQ(fileSizes, static_cast<int64_t>(regular));
}

TEST_F(QuarrendelRoad, TheDaemonOutlivesAnUnlockMidRun)
{
    ASSERT_EQ(phone({ "lock", "on" }, rootPath).first, 0);
    // Started without waiting for its end, unlike phone(), so that the unlock can arrive while the
    // activity runs. The exact moment is not fixed, and the checks below hold wherever it falls.
    TestProcess run({ VYRA_PHONE, "activity", quarrendel::kActivityIdentifier, "--root", rootPath }, {});
    ASSERT_EQ(phone({ "lock", "off" }, rootPath).first, 0);
    ASSERT_TRUE(run.waitForOutput("activity com.quelm.quarrendel ran")) << daemon->errorText();
    EXPECT_EQ(run.end(), 0);
    // Signal 0 delivers nothing and only checks that the process exists; an unhandled SIGUSR1
    // would have ended it.
    EXPECT_EQ(::kill(daemon->pid(), 0), 0) << daemon->errorText();
    // The file count is measured before the worker starts, so it is reported even when the unlock
    // stops the histograms.
    EXPECT_GT(vyra::AggregateCounters::scalarValueForKey(key("FilesCount")), 0);

    // And it serves the next run.
    EXPECT_EQ(phone({ "activity", quarrendel::kActivityIdentifier }, rootPath).first, 0);
}
