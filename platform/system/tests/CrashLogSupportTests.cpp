/*
 * Checks the version text, the kernel facts and the log mover of CrashLogSupport. The mover test
 * fills the system folder with entries to be taken and entries to be left, runs the mover first
 * with a filter and then without, and compares both folders afterwards. That order matters,
 * because the second run finds just what the first one left behind.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/system/CrashLogSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/utsname.h>

using namespace vyra;
namespace fs = std::filesystem;

TEST(CrashLogSupport, SystemVersionTextFollowsTheDevice)
{
    vyra::testing::ScopedRoot root;
    EXPECT_EQ(CrashLogSupport::systemVersionText(), "Vyra 1.0 (1A001a)");
    ASSERT_TRUE(DeviceInfo::setProductVersion("2.3").ok());
    ASSERT_TRUE(DeviceInfo::setBuildVersion("2C77").ok());
    EXPECT_EQ(CrashLogSupport::systemVersionText(), "Vyra 2.3 (2C77)");
}

TEST(CrashLogSupport, KernelFactsAreTheKernelsOwn)
{
    // The expected values come from uname itself, so the test holds on whichever kernel runs it.
    utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    auto facts = CrashLogSupport::kernelFacts();
    EXPECT_EQ(facts.machine, names.machine);
    EXPECT_EQ(facts.version, std::string(names.release) + " " + names.version);
}

TEST(CrashLogSupport, TheLogMoverTakesOnlyFinishedRegularFilesAndOverwritesNothing)
{
    vyra::testing::ScopedRoot root;
    fs::path system = ContainerPaths::ensureDirectory(ContainerPaths::resolve(CrashLogSupport::kSystemCrashLogFolder));
    fs::path user = ContainerPaths::ensureDirectory(ContainerPaths::resolve(CrashLogSupport::kUserCrashLogFolder));
    // A failed ASSERT_TRUE in here returns from the lambda alone, so the test records the failure
    // and goes on.
    auto write = [](const fs::path& path, std::string_view text) {
        ASSERT_TRUE(FileUtilities::writeFileAtomically(path, text).ok());
    };
    write(system / "stacks+App-hang-2026-01-02-030405-0.ips", "report");
    // Set back by three days, so a move that stamped the file with the current time would fail the
    // check of its time below.
    fs::last_write_time(system / "stacks+App-hang-2026-01-02-030405-0.ips",
        fs::file_time_type::clock::now() - std::chrono::hours(24 * 3));
    // Read back rather than computed, since the file system may store a time more coarsely than
    // the clock gives it.
    auto kept = fs::last_write_time(system / "stacks+App-hang-2026-01-02-030405-0.ips");
    write(system / "Crash-1.log", "log");
    write(system / "target.ips", "target");
    fs::create_symlink(system / "target.ips", system / "link.ips");
    ASSERT_EQ(::mkfifo((system / "pipe.ips").c_str(), 0644), 0);
    fs::create_directory(system / "folder.ips");
    write(system / "stacks+App-hang-x.arhang", "capture");
    write(system / "stacks+App-hang-y.arhang.processing", "capture being read");
    write(system / "report.ips.tmp.123.4", "half written");
    write(system / "clash.ips", "new");
    write(user / "clash.ips", "old");

    // The filter has no dot. The link, the FIFO, the folder and clash.ips end in .ips as well, so
    // their absence here comes from the other rules.
    EXPECT_EQ(CrashLogSupport::moveSystemLogs("ips"),
        (std::vector<std::string> { "stacks+App-hang-2026-01-02-030405-0.ips", "target.ips" }));
    EXPECT_TRUE(fs::exists(system / "Crash-1.log")) << "the filter leaves other kinds";
    EXPECT_EQ(FileUtilities::readTextFile(user / "stacks+App-hang-2026-01-02-030405-0.ips").valueOr(""), "report");
    EXPECT_EQ(fs::last_write_time(user / "stacks+App-hang-2026-01-02-030405-0.ips"), kept) << "its time is kept";

    EXPECT_EQ(CrashLogSupport::moveSystemLogs(), (std::vector<std::string> { "Crash-1.log" }));
    struct Case {
        const char* name;
        const char* file;
    } stays[] = {
        { "a link", "link.ips" },
        { "a FIFO", "pipe.ips" },
        { "a folder", "folder.ips" },
        { "a capture", "stacks+App-hang-x.arhang" },
        { "a capture being read", "stacks+App-hang-y.arhang.processing" },
        { "an atomic write's temporary file", "report.ips.tmp.123.4" },
        { "a name the user's folder has", "clash.ips" },
    };
    for (const auto& c : stays) {
        SCOPED_TRACE(c.name);
        // symlink_status looks at the entry itself; following link.ips would report it missing, as
        // target.ips has moved away by now.
        EXPECT_TRUE(fs::exists(fs::symlink_status(system / c.file)));
        // clash.ips is exempt because the user's folder held that name from the start.
        EXPECT_FALSE(fs::exists(fs::symlink_status(user / c.file)) && std::string(c.file) != "clash.ips");
    }
    EXPECT_EQ(FileUtilities::readTextFile(user / "clash.ips").valueOr(""), "old") << "nothing is overwritten";
}
