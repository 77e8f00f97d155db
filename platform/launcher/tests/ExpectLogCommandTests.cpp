#include "platform/launcher/LauncherCommands.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;
using namespace vyra::launcher;

// What a script cannot see on the screen (the event a flow was reset with) it finds in the system log.
TEST(ExpectLogCommand, PassesOnlyWhenARecentLineHoldsTheText)
{
    vyra::testing::TaskEnvironment environment;
    vyra::testing::UIDriver driver(&environment);
    ScriptContext context { driver, environment, [](const std::string&) {}, [] { return Status::success(); }, {} };
    const auto* expectLog = LauncherCommands::find("expect-log");
    ASSERT_NE(expectLog, nullptr);
    auto run = [&](const char* text) {
        std::string error;
        auto line = ScriptLine::parse(text, 1, error);
        EXPECT_TRUE(line) << error;
        return (*expectLog)(context, *line);
    };
    SystemConsoleLog::clearRecentLines();
    SystemConsoleLog::log(LogLevel::Warning, "pairing", "resetSetupFlowAnimated: called with event: 17");
    struct Case {
        const char* line;
        bool ok;
    };
    for (auto c :
        { Case { "expect-log \"called with event: 17\"", true }, Case { "expect-log \"called with event: 12\"", false },
            Case { "expect-log", false }, Case { "expect-log \"a\" \"b\"", false } }) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line).ok(), c.ok);
    }
}
