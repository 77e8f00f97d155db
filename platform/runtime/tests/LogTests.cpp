/*
 * Checks the console log from both ends: lines written through SystemConsoleLog or the pairing
 * log, and the same lines read back from the recent list or parsed out of the log file. The recent
 * list and the minimum level are static state shared by the tests, so the fixture clears the one
 * before each test and restores the other afterwards. The log file lies under each test's own
 * root, and its timestamps come from the task environment's clock.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using namespace vyra;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { SystemConsoleLog::clearRecentLines(); }
    // MinimumLevelFiltersLines raises the level to Error. Without this reset, the Notice and Info
    // lines of tests that run after it would be dropped.
    void TearDown() override { SystemConsoleLog::setMinimumLevel(LogLevel::Debug); }
    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment env;
};

}

TEST_F(LogTest, LinesGoToTheRecentListAndTheLogFileUnderTheRoot)
{
    SystemConsoleLog::log(LogLevel::Notice, "brindlowd", "Waiting for new clients");
    SystemConsoleLog::logf(LogLevel::Error, "brindlowd", "pthread create failed: %s (%d)", "No memory", 12);
    EXPECT_THAT(SystemConsoleLog::recentLines(),
        ElementsAre(
            "Notice brindlowd: Waiting for new clients", "Error brindlowd: pthread create failed: No memory (12)"));
    EXPECT_EQ(SystemConsoleLog::logFilePath(), root.path() / "var/log/system.log");
    auto text = FileUtilities::readTextFile(SystemConsoleLog::logFilePath());
    ASSERT_TRUE(text.ok());
    // The exact time can be expected because the environment's manual clock stands still until a
    // test advances it.
    EXPECT_THAT(*text, HasSubstr("2026-01-01T09:00:00Z "));
    EXPECT_THAT(*text, HasSubstr("] Notice brindlowd: Waiting for new clients\n"));
    EXPECT_THAT(*text, HasSubstr("] Error brindlowd: pthread create failed: No memory (12)\n"));
    // With a limit, the newest lines are the ones kept.
    EXPECT_THAT(SystemConsoleLog::recentLines(1), ElementsAre(HasSubstr("pthread create failed")));
}

TEST_F(LogTest, MinimumLevelFiltersLines)
{
    SystemConsoleLog::setMinimumLevel(LogLevel::Error);
    SystemConsoleLog::log(LogLevel::Info, "x", "dropped");
    SystemConsoleLog::logf(LogLevel::Debug, "x", "dropped %d", 1);
    SystemConsoleLog::log(LogLevel::Fault, "x", "kept");
    EXPECT_THAT(SystemConsoleLog::recentLines(), ElementsAre("Fault x: kept"));
}

TEST_F(LogTest, TextIsKeptAsTheCallerFormatsIt)
{
    // Percent signs in the message of log() are not a format.
    SystemConsoleLog::log(LogLevel::Info, "x", "100% done %s");
    EXPECT_THAT(SystemConsoleLog::recentLines(), ElementsAre("Info x: 100% done %s"));
}

TEST_F(LogTest, PairingLogCarriesTheMethodAndLine)
{
    // The first 153 and the method name build the prefix; the second pair are arguments of the
    // format. That is why both appear twice in the expected line.
    PairingLog::warning("applicationWillFinishLaunching", 153, "########### %d %s - options: %s", 153,
        "applicationWillFinishLaunching", "{}");
    PairingLog::error("resetSetupFlow", 20, "########### failed with %d", -1);
    // The macro fills in the calling function and line by itself. Inside a TEST_F body the
    // function is TestBody, and the line number moves with edits, so the checks below match only
    // the text around it.
    PAIRING_LOG_SETUP_WARNING("########### Wants to take/extend background assertion timeout.");
    auto lines = SystemConsoleLog::recentLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
        "Warning pairing: (applicationWillFinishLaunching:153) ########### 153 applicationWillFinishLaunching - "
        "options: {}");
    EXPECT_EQ(lines[1], "Error pairing: (resetSetupFlow:20) ########### failed with -1");
    EXPECT_THAT(lines[2], HasSubstr("Warning pairing: [setup] (TestBody:"));
    EXPECT_THAT(lines[2], HasSubstr(") ########### Wants to take/extend background assertion timeout."));
}

TEST_F(LogTest, MessagesOfOneProcessComeBackNewestLimitOldestFirst)
{
    // Lines of another process and a message of two lines, beside this process's.
    auto path = SystemConsoleLog::logFilePath();
    // No line has been logged under this root yet, so the folder may not exist when the stream
    // opens the file.
    std::filesystem::create_directories(path.parent_path());
    {
        // The inner scope closes the stream, which flushes these lines to the file before the
        // logger appends its own after them.
        std::ofstream file(path, std::ios::app);
        // A line of no known shape before any message is dropped; after one it would continue it.
        file << "garbage without a date\n"
             << "2026-01-01T08:00:00Z other[77] Notice other: not mine\n";
    }
    for (int i = 0; i < 5; ++i)
        SystemConsoleLog::log(LogLevel::Notice, "test", "line " + std::to_string(i));
    // The second half of this message stands in the file as a line without a date. Reading has to
    // join it to the message before it, as mine[2] shows.
    SystemConsoleLog::log(LogLevel::Error, "test", "two\nlines");

    // This process wrote six messages. The limit keeps the last three, and they come back in the
    // order they were written.
    auto mine = SystemConsoleLog::messagesForPid(::getpid(), 3);
    ASSERT_EQ(mine.size(), 3u);
    EXPECT_EQ(mine[0].text, "test: line 3");
    EXPECT_EQ(mine[1].text, "test: line 4");
    EXPECT_EQ(mine[2].text, "test: two\nlines");
    EXPECT_EQ(mine[2].level, LogLevel::Error);
    EXPECT_EQ(mine[2].pid, ::getpid());

    // A pid of 0 selects every process: one message from "other", five numbered lines and the
    // two-line error make 7. The undated first line is not counted.
    auto everyone = SystemConsoleLog::messagesForPid(0, 256);
    ASSERT_EQ(everyone.size(), 7u);
    EXPECT_EQ(everyone[0].sender, "other");
    EXPECT_EQ(everyone[0].pid, 77);
    EXPECT_TRUE(SystemConsoleLog::messagesForPid(12345678).empty());

    std::string line = SystemConsoleLog::formatMessage(everyone[0]);
    // The log file stores whole seconds, so the milliseconds print as .000.
    EXPECT_THAT(line,
        ::testing::MatchesRegex(
            "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}\\.000 other\\[77\\]: <Notice> other: not mine\n"));
}
