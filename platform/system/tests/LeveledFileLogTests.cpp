/*
 * Checks which lines the log keeps, how its files rotate and where they lie. Each test builds a
 * log under a scoped root and then looks at the files or paths it uses; the console is observed
 * through its count of recent lines.
 */
#include "platform/system/LeveledFileLog.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace vyra;

namespace {

std::string contents(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LeveledFileLog, LinesUpToTheFileLevelGoToTheFileAndNoneToTheConsoleAtLevelMinusOne)
{
    vyra::testing::ScopedRoot root;
    LeveledFileLog log("levels");
    // The second value is the console level and the third the file level: with 7, a line of level
    // 7 is still written and one of level 8 is not.
    log.configure(3, -1, 7);
    size_t consoleBefore = SystemConsoleLog::recentLines().size();
    log.write(3, "an error");
    log.write(7, "a debug line");
    log.write(8, "beyond the file level");
    log.write(-1, "no level");
    EXPECT_EQ(contents(log.currentFile()), "<3> an error\n<7> a debug line\n");
    EXPECT_EQ(SystemConsoleLog::recentLines().size(), consoleBefore) << "console level -1";
    EXPECT_EQ(log.currentFile(), ContainerPaths::resolve("/var/user/Library/Logs/levels/levels.log"));
}

TEST(LeveledFileLog, AFullFileRotatesThroughAtMostTheFileCount)
{
    vyra::testing::ScopedRoot root;
    LeveledFileLog log("rotating");
    log.configure(3, -1, 7);
    std::string line(1024, 'x');
    // Each turn writes slightly more than 1 KiB, so the loop passes four files' worth and the
    // oldest lines have to go.
    for (size_t i = 0; i < 4 * LeveledFileLog::kMaximumFileBytes / 1024 + 8; ++i)
        log.write(7, line);
    EXPECT_TRUE(std::filesystem::exists(log.directory() / "rotating.1.log"));
    EXPECT_TRUE(std::filesystem::exists(log.directory() / "rotating.2.log"));
    EXPECT_FALSE(std::filesystem::exists(log.directory() / "rotating.3.log")) << "three files at most";
    // The last line may run past the limit. It takes 4 + 1024 + 1 = 1029 bytes with its level mark
    // and newline, which the margin of 1100 covers.
    EXPECT_LE(std::filesystem::file_size(log.currentFile()), LeveledFileLog::kMaximumFileBytes + 1100);
}

TEST(LeveledFileLog, ANameIsNeverAPath)
{
    vyra::testing::ScopedRoot root;
    // The name is replaced as a whole by log, for the folder and the file alike, not shortened to
    // escape.
    LeveledFileLog log("../escape");
    EXPECT_EQ(log.directory(), ContainerPaths::resolve("/var/user/Library/Logs/log"));
    EXPECT_EQ(log.currentFile(), ContainerPaths::resolve("/var/user/Library/Logs/log/log.log"));
}

}
