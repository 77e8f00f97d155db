/*
 * Runs the test server program as a child process and checks what it prints, which deployment
 * values it leaves behind and how it exits. A test calls start(), which ties the child's standard
 * output to a pipe, then firstLine(), which blocks until the child has spoken or closed its
 * output. The child is then reaped by stop() or by the test itself. The process id and the pipe's
 * read end are the shared state, and TearDown() cleans up whatever a failed assertion left. The
 * last test needs no process and parses fixtures directly.
 */
#include "SigninTestSupport.h"
#include "server/SigninTestServer.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFDeployment.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The program as a launcher starts it: no shell, the fixture by path, "ready" on its standard output.
class SigninTestServerProgramTest : public SigninTest {
protected:
    void TearDown() override
    {
        // A test that has reaped its child sets m_pid back to -1. The check matters because kill()
        // with -1 would signal every process the user may signal.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0)
            close(m_output);
        SigninTest::TearDown();
    }
    bool start(const std::string& fixture)
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // These actions run in the child: its standard output becomes the pipe's write end, and it
        // drops the read end.
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        std::string root = vyra::ContainerPaths::root().string();
        std::vector<std::string> arguments { SIGNIN_TEST_SERVER_PATH, "--root", root, "--fixture", fixture };
        // The pointers lead into the strings of arguments, so that vector must stay unchanged
        // until the spawn. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its own write end. While it is open, read() sees no end of file
        // after the child exits, and firstLine() would sit out its timeout.
        close(pipeEnds[1]);
        m_output = pipeEnds[0];
        return spawned == 0;
    }
    // The first line of the program's output, waiting at most 60 s of real time for it.
    std::string firstLine()
    {
        std::string line;
        char c = 0;
        while (line.find('\n') == std::string::npos) {
            pollfd ready { m_output, POLLIN, 0 };
            // One byte per read leaves anything after the newline in the pipe. Timeout, error and
            // end of file all return what has been collected, which is an empty string for a
            // program that ends silently.
            if (poll(&ready, 1, 60000) <= 0 || read(m_output, &c, 1) != 1)
                break;
            line.push_back(c);
        }
        return line;
    }
    int stop()
    {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        // A child killed by the signal gives -1, so a result of 0 means that the program handled
        // SIGTERM and exited by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t m_pid = -1;
    int m_output = -1;
};

}

TEST_F(SigninTestServerProgramTest, ServesUntilTermAfterSayingReady)
{
    ASSERT_TRUE(start(SIGNIN_TEST_FIXTURE));
    ASSERT_EQ(firstLine(), "ready\n");
    // The root's deployment values name the server's realm authority and certificates.
    auto overrides = vyra::PrefsDomainStore::forDomain(ZRFDeployment::kOverrideDomain);
    (void)overrides->synchronize();
    // These values are looked up only after "ready" and a synchronize(), since another process
    // supplies them.
    EXPECT_TRUE(overrides->objectForKey(ZRFDeployment::kRealmAnchorsKey).isArray());
    EXPECT_TRUE(overrides->objectForKey(ZRFDeployment::kProductionCertificateKey).isString());
    EXPECT_EQ(overrides->objectForKey(ZRFDeployment::kProductionServerKey), vyra::Value("signin.tavrin.example"));
    EXPECT_EQ(stop(), 0);
}

TEST_F(SigninTestServerProgramTest, ABadFixtureEndsItWithoutReady)
{
    auto fixture = m_root.path() / "bad.json";
    std::string text = "{\"realms\": []}";
    ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(fixture, vyra::Data(text.begin(), text.end())).ok());
    ASSERT_TRUE(start(fixture.string()));
    EXPECT_EQ(firstLine(), "");
    int status = 0;
    // Waits without sending a signal, unlike stop(), so that the status can only come from the
    // program's own exit.
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

TEST(SigninTestServerFixture, TheCommittedFixtureReadsAndBadOnesSayWhy)
{
    std::string error;
    auto fixture = SigninTestServer::Fixture::readFile(SIGNIN_TEST_FIXTURE, &error);
    ASSERT_TRUE(fixture) << error;
    EXPECT_EQ(fixture->realms.size(), 3u);
    EXPECT_EQ(fixture->accounts.front().name, "ada");
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        { "[]", "the fixture is no JSON object" },
        { "{}", "the fixture names no realm" },
        { R"({"realms": [{"name": "R"}]})", "a realm needs a name, a host and key versions" },
        { R"({"realms": [{"name": "R", "host": "h"}], "applications": [{"key": "k"}]})",
            "an application needs a numeric id" },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.json);
        // The same error string serves all cases, so each failed parse has to replace the text of
        // the one before.
        EXPECT_EQ(SigninTestServer::Fixture::parse(test.json, &error), std::nullopt);
        EXPECT_EQ(error, test.error);
    }
}
