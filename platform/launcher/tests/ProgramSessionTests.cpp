// A program under the launcher, on the manual clock: driven by the lines of its input one at a time, or by a
// script that is checked whole before any line of it runs.
#include "LauncherFixture.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/launcher/ProgramSession.h"
#include "platform/media/CaptureSession.h"
#include "platform/net/UrlSession.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchCenter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace vyra;
using namespace vyra::launcher;
using namespace vyra::launcher::testing;

namespace {

// Static because a session creates the delegate from its class name, which leaves the tests no
// object to ask. SetUp zeroes both counters; a test that runs several sessions zeroes what it
// needs in between.
int s_launches = 0;
int s_probes = 0;

// The program of these tests: the cover stage in its window.
class LauncherTestAppDelegate : public Object, public ApplicationDelegate {
public:
    std::string className() const override { return "LauncherTestAppDelegate"; }
    bool applicationDidFinishLaunchingWithOptions(Application& application, const Dictionary&) override
    {
        ++s_launches;
        m_stage = std::make_unique<CoverStage>();
        // The window is made by the stage, so the stage comes first, and the application is told
        // of the window before it becomes key.
        application.registerWindow(m_stage->window);
        m_stage->window->makeKeyAndVisible();
        return true;
    }

private:
    // Held as a member so that the stage outlives the launch call.
    std::unique_ptr<CoverStage> m_stage;
};

// The sessions below are given this class as text, so it has to be registered under that name
// before they run.
VYRA_REGISTER_CLASS(LauncherTestAppDelegate);

// A line that leaves a trace when it runs.
LauncherCommands::Registration probeCommand(
    "test-probe", "test-probe - counts its runs (launcher tests)", [](ScriptContext&, const ScriptLine&) -> Status {
        ++s_probes;
        return Status::success();
    });

// What the resolve file held when the line ran.
std::string s_published;
LauncherCommands::Registration publishedCommand("test-published",
    "test-published - notes the resolve file's lines (launcher tests)",
    [](ScriptContext&, const ScriptLine&) -> Status {
        // Read while the script is still running, because the file's lines are gone again after
        // the run.
        auto text = FileUtilities::readTextFile(ContainerPaths::resolve(UrlSession::kResolveFile));
        // An unreadable file is noted as empty text: the command succeeds and the test's check of
        // the text fails instead.
        s_published = text ? *text : "";
        return Status::success();
    });

class ProgramSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_launches = 0;
        s_probes = 0;
    }

    // Runs a session with no script path, so that its commands come from the given stream. With
    // terminal set, a failing line does not end the run.
    int runLines(const std::string& lines, bool terminal = false)
    {
        std::istringstream input(lines);
        ProgramSession session({ {}, screens, {} });
        return session.run("Application", "LauncherTestAppDelegate", input, terminal);
    }

    // Runs the lines as a script file under the test's own root, which is why errors name
    // "test.script" and why files copied to the root lie beside the script.
    int runScript(const std::string& lines, std::filesystem::path programs = {})
    {
        auto path = root.path() / "test.script";
        // The stream is a temporary, so the file is written out and closed before the session
        // opens it.
        std::ofstream(path) << lines;
        ProgramSession session({ path, screens, {}, std::move(programs) });
        return session.run("Application", "LauncherTestAppDelegate");
    }

    // Must stay above the screens path, which is initialised from it.
    vyra::testing::ScopedRoot root;
    std::filesystem::path screens = root.path() / "screens";
};

TEST_F(ProgramSessionTest, LinesOfTheInputAreEachAnsweredAndTheEndOfTheInputEndsTheProgram)
{
    std::filesystem::create_directories(screens);
    CapturedOutput output;
    // Five lines but three commands: the remark and the blank line are passed over. Running out of
    // input is a normal end with status 0.
    int status = runLines("expect \"Shown\"\n# a remark\n\nwait 2s\ntest-probe\n");
    EXPECT_EQ(status, 0) << output.err();
    EXPECT_EQ(s_launches, 1);
    EXPECT_EQ(s_probes, 1);
    std::string out = output.out();
    EXPECT_NE(out.find("--- screen 1 ---\nLabel \"Shown\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("> expect \"Shown\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("> wait 2s\n"), std::string::npos) << out;
    // The closing summary line: the launch's second and the two waited.
    EXPECT_TRUE(out.ends_with("took 3.0 s of simulated time; the camera filmed "
        + std::to_string(CaptureSession::totalFilmedFrameCount()) + " frames\n"))
        << out;
    EXPECT_TRUE(std::filesystem::exists(screens / "screen-001.png"));
    // None of these lines changes what is shown, so the first screen stays the only picture.
    EXPECT_FALSE(std::filesystem::exists(screens / "screen-002.png"));
}

TEST_F(ProgramSessionTest, AnInputWithNoLinesEndsAtOnceAfterTheFirstScreen)
{
    std::filesystem::create_directories(screens);
    CapturedOutput output;
    EXPECT_EQ(runLines(""), 0) << output.err();
    EXPECT_EQ(s_launches, 1);
    // The launch alone accounts for this second; there was no line to add to it.
    EXPECT_NE(output.out().find("took 1.0 s of simulated time"), std::string::npos) << output.out();
    EXPECT_TRUE(std::filesystem::exists(screens / "screen-001.png"));
}

TEST_F(ProgramSessionTest, QuitEndsTheInputThere)
{
    CapturedOutput output;
    // The second probe comes after "quit" and must not run, yet the closing summary is still
    // printed.
    EXPECT_EQ(runLines("test-probe\nquit\ntest-probe\n"), 0) << output.err();
    EXPECT_EQ(s_probes, 1);
    EXPECT_NE(output.out().find("took "), std::string::npos);
}

TEST_F(ProgramSessionTest, AFailingLineEndsAPipedInputButATerminalReadsOn)
{
    {
        CapturedOutput output;
        // The line is well formed but fails when it runs, because the stage's cover lies over
        // "Cancel". The error names the input "-" and counts its lines from 1.
        EXPECT_EQ(runLines("tap \"Cancel\"\ntest-probe\n"), ProgramSession::kExitScriptFailed);
        EXPECT_EQ(s_probes, 0);
        EXPECT_NE(output.err().find("-:1: \"Cancel\" is covered by View #cover"), std::string::npos) << output.err();
    }
    s_probes = 0;
    {
        CapturedOutput output;
        // At a terminal both bad lines are reported, the probe after them still runs, and the
        // status is 0.
        EXPECT_EQ(runLines("tap \"Cancel\"\nfrobnicate\ntest-probe\n", true), 0);
        EXPECT_EQ(s_probes, 1);
        EXPECT_NE(output.err().find("-:2: unknown command \"frobnicate\""), std::string::npos) << output.err();
        EXPECT_NE(output.out().find("phone> "), std::string::npos);
    }
    s_probes = 0;
    {
        CapturedOutput output;
        // An unknown command ends piped input with the usage status, not the script failure one.
        // The first probe has already run by then, since input is not checked ahead as a script
        // is.
        EXPECT_EQ(runLines("test-probe\nfrobnicate\ntest-probe\n"), ProgramSession::kExitUsage);
        EXPECT_EQ(s_probes, 1);
    }
}

TEST_F(ProgramSessionTest, AScriptWithABadLineRunsNothingAndNamesTheLine)
{
    // Each is wrong in a way that can be told without running it: an unknown command, an open
    // quote, a bad duration, an unknown or incomplete subcommand, a wrong direction or option
    // value.
    const char* badLines[] = {
        "frobnicate",
        "tap \"unterminated",
        "wait forever",
        "watch frobnicate",
        "watch fail-pairing",
        "camera record only-a-path",
        "swipe sideways",
        "drag 1,1 2,2 steps=none",
    };
    for (const char* bad : badLines) {
        SCOPED_TRACE(bad);
        s_probes = 0;
        s_launches = 0;
        CapturedOutput output;
        // The bad line is the fifth, after the remark, "watch add", the probe and "launch", which
        // gives the ":5:" expected below.
        int status = runScript(std::string("# four lines that would run, then a bad one\nwatch add \"Early\"\n")
            + "test-probe\nlaunch\n" + bad + "\ntest-probe\n");
        EXPECT_EQ(status, ProgramSession::kExitUsage);
        EXPECT_NE(output.err().find("test.script:5: "), std::string::npos) << output.err();
        EXPECT_EQ(s_probes, 0);
        EXPECT_EQ(s_launches, 0);
        EXPECT_EQ(output.out(), "");
        // The watch center is shared by the process, so a watch added by the script's second line
        // would be found here.
        EXPECT_FALSE(SimulatedWatchCenter::shared().watchWithAdvertisedName("Early"));
    }
}

TEST_F(ProgramSessionTest, AGoodScriptRunsToItsEnd)
{
    CapturedOutput output;
    EXPECT_EQ(runScript("test-probe\nexpect \"Shown\"\nwait 1s\ntest-probe\n"), 0) << output.err();
    EXPECT_EQ(s_probes, 2);
    // The script has no "launch" line, and the program is still launched, once.
    EXPECT_EQ(s_launches, 1);
}

TEST_F(ProgramSessionTest, ATestServerStartsFromBesideTheScriptAndEndsWithTheRun)
{
    // The script names the fixture by its bare file name, so it has to lie in the script's folder.
    std::filesystem::copy_file(
        std::filesystem::path(VYRA_TEST_SERVER_FIXTURES) / "probe.fixture", root.path() / "probe.fixture");
    // SetUp does not reset this one.
    s_published.clear();
    CapturedOutput output;
    EXPECT_EQ(runScript("test-server launcher-probe probe.fixture\ntest-published\n", VYRA_TEST_PROGRAMS_DIR), 0)
        << output.err();
    // The text is compared up to the colon, which leaves the port open.
    EXPECT_TRUE(s_published.starts_with("probe.vyra.test 127.0.0.1:")) << s_published;
    // The file has to be there and be empty: the run takes its lines out but does not remove it.
    auto after = FileUtilities::readTextFile(ContainerPaths::resolve(UrlSession::kResolveFile));
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, "");
}

TEST_F(ProgramSessionTest, TheSessionFromTheEnvironmentKnowsWhereTheTestServersAre)
{
    ::setenv(ProgramSession::kSessionVariable, "1", 1);
    ::setenv(ProgramSession::kProgramsVariable, "/build/programs", 1);
    // Called while the variables are set and checked after they are unset, so the session must
    // have taken the values by now. Unsetting them keeps them from later tests in the same
    // process.
    auto session = ProgramSession::fromEnvironment();
    ::unsetenv(ProgramSession::kSessionVariable);
    ::unsetenv(ProgramSession::kProgramsVariable);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->options().programs, "/build/programs");
}

// "watch screen" shows what identifies the pairing code, never its out-of-band key.
TEST_F(ProgramSessionTest, TheWatchScreenHoldsNoKeyBytes)
{
    vyra::testing::TaskEnvironment environment;
    CoverStage stage;
    vyra::testing::UIDriver driver { stage.window, &environment };
    CommandRunner commands { driver, environment };
    ASSERT_TRUE(commands.run("watch add \"Vesk 42\"").ok());
    ASSERT_TRUE(commands.run("watch nearby").ok());
    ASSERT_TRUE(commands.run("watch screen").ok());
    ASSERT_TRUE(commands.run("watch code").ok());
    auto watch = SimulatedWatchCenter::shared().watchWithAdvertisedName("Vesk 42");
    ASSERT_TRUE(watch);
    auto fields = PairingSupportKit::magicCodeFields(watch->magicCode());
    ASSERT_EQ(fields.size(), 6u);
    const std::string& key = fields[3];
    // With a shorter key the loop below would check nothing, and an empty key would be found in
    // any text.
    ASSERT_GE(key.size(), 8u);
    EXPECT_EQ(commands.printed.find(key), std::string::npos) << commands.printed;
    // No run of four key bytes either.
    for (size_t at = 0; at + 8 <= key.size(); at += 2)
        EXPECT_EQ(commands.printed.find(key.substr(at, 8)), std::string::npos) << commands.printed;
    // The name stays readable and the marker stands where the key would be.
    EXPECT_NE(commands.printed.find("~Vesk 42~<redacted>~"), std::string::npos) << commands.printed;
    // The center outlives the test, so the watch is removed from it. The tasks still queued then
    // run while the stage and driver exist.
    SimulatedWatchCenter::shared().reset();
    environment.runUntilIdle();
}

}
