/*
 * Checks level filtering, size-based rotation and the file limit of the levelled file log by
 * writing a few short lines to one configured log.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/LeveledFileLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace vyra;

namespace {

std::string contents(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LeveledFileLog, LinesWithinTheFileLevelGoToRotatedFilesOfTheirFolder)
{
    vyra::testing::ScopedRoot root;
    LeveledFileLog::resetForTesting();
    LeveledFileLog::Configuration configuration;
    configuration.directory = "/var/user/Library/Logs/Test";
    // In bytes. "first" and "second" with their newlines take 6 + 7 = 13 and share a file; "third"
    // would make it 19, so it starts a new one. "fourth and more" takes 16, over the limit by
    // itself, yet is written whole to its own file.
    configuration.maximumFileSize = 14;
    configuration.maximumFiles = 2;
    configuration.maximumFileLevel = 6;
    LeveledFileLog::registerCustomConfiguration("test.log", configuration);
    ASSERT_TRUE(LeveledFileLog::configuration("test.log"));
    EXPECT_FALSE(LeveledFileLog::configuration("other"));

    // Larger numbers are less severe, so 7 lies beyond the file level of 6 while 6 and 3 are
    // written.
    LeveledFileLog::log("test.log", 7, "debug line");
    EXPECT_TRUE(LeveledFileLog::logFiles("test.log").empty()) << "above the file level";
    LeveledFileLog::log("test.log", 6, "first");
    LeveledFileLog::log("test.log", 3, "second");
    auto files = LeveledFileLog::logFiles("test.log");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(contents(files[0]), "first\nsecond\n");
    LeveledFileLog::log("test.log", 3, "third");
    LeveledFileLog::log("test.log", 3, "fourth and more");
    files = LeveledFileLog::logFiles("test.log");
    ASSERT_EQ(files.size(), 2u) << "at most two files";
    // Newest first. The file with "first" and "second" was dropped when the third file would have
    // exceeded the limit of two.
    EXPECT_EQ(contents(files[0]), "fourth and more\n");
    EXPECT_EQ(contents(files[1]), "third\n");
    EXPECT_EQ(files[0], ContainerPaths::resolve("/var/user/Library/Logs/Test/test.log.log").string());
    LeveledFileLog::resetForTesting();
}

}
