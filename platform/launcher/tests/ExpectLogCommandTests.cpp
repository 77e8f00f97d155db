/*
 * Checks three script commands that look beyond a single view: "expect-log" searches recent system
 * log lines, "expect-absent" searches both the log and the screen, and "clock machine" changes the
 * device's clock. The log tests first clear the recent lines and then write one known line, so
 * that the outcome depends on that line alone. Lines go either through a local run() or through
 * the shared CommandRunner.
 */
#include "LauncherFixture.h"
#include "platform/foundation/Clock.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/testing/UIDriver.h"

#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <chrono>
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
    // Recent lines are shared by the whole process, so one left by an earlier test could match.
    SystemConsoleLog::clearRecentLines();
    SystemConsoleLog::log(LogLevel::Warning, "pairing", "resetSetupFlowAnimated: called with event: 17");
    struct Case {
        const char* line;
        bool ok;
    };
    // The text may be just a part of the logged line, but all of it must match: 17 passes and 12
    // does not. The command takes exactly one text, so none or two fail.
    for (auto c :
        { Case { "expect-log \"called with event: 17\"", true }, Case { "expect-log \"called with event: 12\"", false },
            Case { "expect-log", false }, Case { "expect-log \"a\" \"b\"", false } }) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line).ok(), c.ok);
    }
}

// A secret typed into a program shows nowhere: a text in the log or on the screen (covered or not) fails.
TEST(ExpectAbsentCommand, FailsWhenTheTextIsLoggedOrShown)
{
    vyra::testing::TaskEnvironment environment;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto label = std::make_shared<Label>();
    label->setText("shown text");
    label->setFrame({ 0, 0, 200, 40 });
    window->addSubview(label);
    // The cover is added after the label, fills the window and is opaque, so the label is in the
    // window but cannot be seen.
    auto cover = std::make_shared<View>(Rect(0, 0, 320, 480));
    cover->setBackgroundColor(Color::whiteColor());
    window->addSubview(cover);
    window->makeKeyAndVisible();
    vyra::testing::UIDriver driver(window, &environment);
    vyra::launcher::testing::CommandRunner runner(driver, environment);
    SystemConsoleLog::clearRecentLines();
    SystemConsoleLog::log(LogLevel::Warning, "signin", "a logged text");
    struct Case {
        const char* line;
        bool ok;
    };
    // The first text is nowhere, the second is only in the log and the third only on the covered
    // label, so each failure comes from one source.
    for (auto c : { Case { "expect-absent \"correct horse\"", true }, Case { "expect-absent \"logged text\"", false },
             Case { "expect-absent \"shown text\"", false } }) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(runner.run(c.line).ok(), c.ok);
    }
}

// "clock machine" sets the device's clock to the machine's, which test servers run on; nothing else is taken.
TEST(ClockCommand, SetsTheDevicesClockToTheMachines)
{
    vyra::testing::TaskEnvironment environment;
    vyra::testing::UIDriver driver(&environment);
    vyra::launcher::testing::CommandRunner runner(driver, environment);
    // The machine's time is read before the command runs, so the comparison below allows 60
    // seconds for the time that passes between.
    double machine = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    ASSERT_TRUE(runner.run("clock machine").ok());
    EXPECT_NEAR(Clock::currentDate().unixTime(), machine, 60);
    for (const char* refused : { "clock", "clock device", "clock machine now" }) {
        SCOPED_TRACE(refused);
        std::string error;
        auto parsed = ScriptLine::parse(refused, 1, error);
        ASSERT_TRUE(parsed);
        // The lines parse well and are refused by check(), which is asked directly here instead of
        // running the command.
        EXPECT_FALSE(LauncherCommands::check(*parsed).ok());
    }
}
