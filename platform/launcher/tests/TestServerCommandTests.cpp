/*
 * Runs the test-server command against a real probe process and looks at the result from outside.
 * The fixture's runner starts servers and keeps them in its context, while the helpers read what a
 * server published under the scoped root: the resolve file's text and the number of .pem anchors.
 * Requests go through the shared UrlSession, so an answer shows that name lookup, certificate and
 * reply work together. The tests cover a normal run, two servers side by side, named failures, and
 * a server that does not become ready in time.
 */
#include "LauncherFixture.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/launcher/BuildDescription.h"
#include "platform/launcher/TestServerProcess.h"
#include "platform/net/UrlSession.h"

#include <gmock/gmock.h>

using namespace vyra;
using ::testing::HasSubstr;
using vyra::launcher::TestServerProcess;
using vyra::launcher::testing::CommandRunner;

namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = VYRA_TEST_SERVER_FIXTURES;

// A missing or unreadable resolve file gives the same empty string as an empty one, so a test
// comparing with "" accepts either as taken back.
std::string resolveLines()
{
    auto text = FileUtilities::readTextFile(ContainerPaths::resolve(UrlSession::kResolveFile));
    return text ? *text : std::string();
}

size_t anchorCount()
{
    size_t count = 0;
    std::error_code error;
    // With an error code passed in, a folder that does not exist yields an end iterator instead of
    // an exception, so the count is then 0.
    for (auto& entry : fs::directory_iterator(ContainerPaths::resolve(UrlSession::kAnchorsFolder), error))
        count += entry.path().extension() == ".pem";
    return count;
}

// The launcher's probe server (tests/server/LauncherProbeServer.cpp) runs in a process of its own: this one
// reaches it only by what it published under the root.
class TestServerCommandTest : public ::testing::Test {
protected:
    TestServerCommandTest()
    {
        m_runner.context.programs = VYRA_TEST_PROGRAMS_DIR;
        m_runner.context.scriptFolder = kFixtures;
    }

    std::string get(const std::string& url)
    {
        std::string answer;
        // The callback writes to a local by reference, so the queue is run until idle before the
        // answer is returned. A failure becomes text such as "error" followed by its code, which
        // lets a test compare both outcomes as strings.
        UrlSession::shared()->dataTaskWithRequest(
            UrlRequest(url), [&](Data body, std::optional<HttpUrlResponse>, std::optional<Error> error) {
                answer = error ? "error " + std::to_string(error->code) : std::string(body.begin(), body.end());
            });
        m_environment.runUntilIdle();
        return answer;
    }

    // Members are destroyed in reverse order: the runner, whose context holds the servers, goes
    // first and the root last. The driver takes the environment's address, so it must come after
    // it.
    vyra::testing::ScopedRoot m_root;
    vyra::testing::TaskEnvironment m_environment;
    vyra::testing::UIDriver m_driver { &m_environment };
    CommandRunner m_runner { m_driver, m_environment };
};

}

TEST_F(TestServerCommandTest, TheServerPublishesServesAndTakesItAllBackWhenTheRunEnds)
{
    ASSERT_TRUE(m_runner.run("test-server launcher-probe probe.fixture").ok());
    ASSERT_EQ(m_runner.context.testServers.size(), 1u);
    auto server = m_runner.context.testServers[0];
    EXPECT_EQ(server->name(), "launcher-probe");
    EXPECT_THAT(resolveLines(), ::testing::StartsWith("probe.vyra.test 127.0.0.1:"));
    EXPECT_EQ(anchorCount(), 1u);
    EXPECT_EQ(get("https://probe.vyra.test/hello"), "hello from the probe");

    // The local pointer keeps the process object alive after the context lets go of it, so its
    // exit status can still be read once it has ended.
    m_runner.context.testServers.clear();
    server->end();
    EXPECT_EQ(server->exitStatus(), 0);
    EXPECT_EQ(resolveLines(), "");
    EXPECT_EQ(anchorCount(), 0u);
    EXPECT_EQ(get("https://probe.vyra.test/hello"), "error " + std::to_string(UrlSession::kErrorCannotFindHost));
}

TEST_F(TestServerCommandTest, AnAbsoluteFixtureAndTwoServersAtOnce)
{
    ASSERT_TRUE(m_runner.run("test-server launcher-probe probe.fixture").ok());
    ASSERT_TRUE(m_runner.run("test-server launcher-probe \"" + (kFixtures / "probe.fixture").string() + "\"").ok());
    ASSERT_EQ(m_runner.context.testServers.size(), 2u);
    EXPECT_NE(m_runner.context.testServers[0]->pid(), m_runner.context.testServers[1]->pid());
    EXPECT_EQ(anchorCount(), 2u);
    // Dropping the context's pointer is enough to end the second server: its anchor goes, while
    // the first one's stays and the shared host name is still answered.
    m_runner.context.testServers.pop_back();
    EXPECT_EQ(anchorCount(), 1u);
    EXPECT_EQ(get("https://probe.vyra.test/hello"), "hello from the probe");
    m_runner.context.testServers.clear();
    EXPECT_EQ(resolveLines(), "");
}

TEST_F(TestServerCommandTest, FailuresAreNamed)
{
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        { "test-server nobody probe.fixture", "no test server named \"nobody\" (known: " },
        { "test-server launcher-probe missing.fixture", "test-server launcher-probe: no fixture " },
        { "test-server launcher-probe exit.fixture",
            "test server launcher-probe ended before it was ready (exit status 3); it wrote:\n  no accounts here" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto status = m_runner.run(c.line);
        ASSERT_FALSE(status.ok());
        EXPECT_THAT(status.error().description(), HasSubstr(c.message));
    }
    EXPECT_TRUE(m_runner.context.testServers.empty());
    // The table above checks only the start of the list of known servers; this checks that the
    // list holds the real name.
    auto known = m_runner.run("test-server nobody probe.fixture");
    EXPECT_THAT(known.error().description(), HasSubstr("launcher-probe"));

    // One argument and three arguments both parse as lines, but the command's own check refuses
    // them without running anything.
    for (const char* line : { "test-server launcher-probe", "test-server a b c" }) {
        SCOPED_TRACE(line);
        std::string error;
        auto parsed = vyra::launcher::ScriptLine::parse(line, 1, error);
        ASSERT_TRUE(parsed);
        EXPECT_FALSE(vyra::launcher::LauncherCommands::check(*parsed).ok());
    }
}

TEST_F(TestServerCommandTest, AServerThatNeverSaysReadyIsEndedAfterTheTimeOut)
{
    auto descriptions = vyra::launcher::BuildDescription::inFolder(VYRA_TEST_PROGRAMS_DIR, ".test-server");
    // Asserted first because operator[] on a map would otherwise insert an empty description for a
    // missing name.
    ASSERT_TRUE(descriptions.count("launcher-probe"));
    // Real time: the server does not run on this process's clock.
    auto server = TestServerProcess::start("launcher-probe", descriptions["launcher-probe"].value("executable"),
        ContainerPaths::root(), kFixtures / "hang.fixture", 0.3);
    ASSERT_FALSE(server);
    // (What it wrote before is quoted, when it got as far in the time.)
    EXPECT_THAT(server.error().description(),
        ::testing::StartsWith("test server launcher-probe did not write \"ready\" within 0.3 s"));
    // It was told to end, and took back what it had published.
    EXPECT_EQ(resolveLines(), "");
    EXPECT_EQ(anchorCount(), 0u);
}
