/*
 * Runs the "perf" script command against a delegate that acts out test runs on the manual clock.
 * The command passes a run's name and options to the delegate, which answers whether it takes the
 * run and then reports start, end or failure through static calls on Application. What the command
 * prints is collected in the fixture and compared line by line. Recorded harness events outlive an
 * application object, so the fixture clears them both before and after a test.
 */
#include "platform/launcher/LauncherCommands.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;
using vyra::launcher::LauncherCommands;
using vyra::launcher::ScriptContext;
using vyra::launcher::ScriptLine;

namespace {

// Runs of its own: "quick" ends 0.5 s after it starts, "broken" fails after 1 s, "endless" never ends,
// "refused" reports its failure and answers NO.
class RunningDelegate : public ApplicationDelegate {
public:
    bool applicationRunTestOptions(Application&, const std::string& name, const Dictionary& options) override
    {
        // Stored before the name is looked at, so the options are kept for a refused run as well.
        received = options;
        if (name == "refused") {
            Application::failedTest(name, "bad options");
            return false;
        }
        if (name != "quick" && name != "broken" && name != "endless")
            return false;
        // The run is accepted at once but reports its start 0.25 s later. The name is captured by
        // value because the tasks run after this call has returned.
        TaskQueues::main()->asyncAfter(0.25, [name] {
            Application::startedTest(name);
            // Nested in the start task, so the delay counts from the start: "quick" ends 0.75 s
            // after the request and is printed as "finished after 0.50 s".
            if (name == "quick")
                TaskQueues::main()->asyncAfter(0.5, [name] { Application::finishedTest(name); });
            if (name == "broken")
                TaskQueues::main()->asyncAfter(1, [name] { Application::failedTest(name, "no month screen"); });
        });
        return true;
    }
    Dictionary received;
};

class PerfCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application::clearRecordedHarnessEvents();
        m_app = Application::launch("Application", "");
        ASSERT_TRUE(m_app);
        m_app->setDelegate(m_runs);
    }
    void TearDown() override
    {
        Application::resetShared();
        Application::clearRecordedHarnessEvents();
    }
    // A text that does not parse fails the test here and then answers success, so it cannot pass
    // for a refusal by the command itself.
    Status run(const std::string& text)
    {
        std::string error;
        auto line = ScriptLine::parse(text, 1, error);
        EXPECT_TRUE(line) << error;
        ScriptContext context { m_driver, m_environment, [this](const std::string& out) { m_printed.push_back(out); },
            [] { return Status::success(); }, {} };
        return line ? (*LauncherCommands::find("perf"))(context, *line) : Status::success();
    }

    vyra::testing::TaskEnvironment m_environment;
    vyra::testing::UIDriver m_driver { &m_environment };
    std::shared_ptr<Application> m_app;
    std::shared_ptr<RunningDelegate> m_runs = std::make_shared<RunningDelegate>();
    std::vector<std::string> m_printed;
};

}

TEST_F(PerfCommandTest, RunsTheClockUntilTheRunEndsAndPrintsItsReports)
{
    // "refused" prints two lines because the delegate reports the failure before it answers NO;
    // "unknown" answers NO without a report and gets only the second. "endless" is ended by its
    // own limit of 2 s.
    struct Case {
        const char* line;
        bool ok;
        std::vector<std::string> printed;
    } cases[] = {
        { "perf quick", true, { "perf quick: started at 0.25 s", "perf quick: finished after 0.50 s" } },
        { "perf broken", false, { "perf broken: started at 0.25 s", "perf broken: failed: no month screen" } },
        { "perf endless timeout=2s", false,
            { "perf endless: started at 0.25 s", "perf endless: no end within 2.00 s" } },
        { "perf refused", false, { "perf refused: failed: bad options", "perf refused: not started" } },
        { "perf unknown", false, { "perf unknown: not started" } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.line);
        m_printed.clear();
        EXPECT_EQ(run(c.line).ok(), c.ok);
        EXPECT_EQ(m_printed, c.printed);
    }
}

TEST_F(PerfCommandTest, OptionsArriveAsNumbersOrTexts)
{
    ASSERT_TRUE(run("perf quick iterations=2 scrollIncrement=-2.5 label=fast").ok());
    auto& options = m_runs->received;
    // Exactly the three options of the line: the run's name is not among them.
    ASSERT_EQ(options.size(), 3u);
    // "2" arrives as an integer, "-2.5" as a real that is no integer, and "fast" stays text.
    EXPECT_TRUE(options.at("iterations").isInteger());
    EXPECT_EQ(options.at("iterations").toInteger(), 2);
    EXPECT_DOUBLE_EQ(options.at("scrollIncrement").toReal(), -2.5);
    EXPECT_FALSE(options.at("scrollIncrement").isInteger());
    EXPECT_EQ(options.at("label").toString(), "fast");
    // A missing name, an option without a value, a value without a name, and a timeout that is
    // zero or no duration. Nothing may be printed, not even "not started".
    for (const char* refused :
        { "perf", "perf quick iterations", "perf quick =3", "perf quick timeout=0", "perf quick timeout=soon" }) {
        SCOPED_TRACE(refused);
        m_printed.clear();
        EXPECT_FALSE(run(refused).ok());
        EXPECT_TRUE(m_printed.empty());
    }
}

TEST(PerfCommand, NeedsALaunchedApp)
{
    // There is no fixture here, so an application left by an earlier test is dropped by hand.
    Application::resetShared();
    vyra::testing::TaskEnvironment environment;
    vyra::testing::UIDriver driver { &environment };
    ScriptContext context { driver, environment, [](const std::string&) {}, [] { return Status::success(); }, {} };
    std::string error;
    auto line = ScriptLine::parse("perf quick", 1, error);
    ASSERT_TRUE(line);
    EXPECT_FALSE((*LauncherCommands::find("perf"))(context, *line).ok());
}
