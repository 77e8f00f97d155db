/*
 * Checks the resolve file, which maps host names to local addresses, and the anchors folder that
 * goes with it. The parser is first tested on text alone; then whole transfers show that a change
 * to the file counts from the next one. Published test servers write their names and certificates
 * under a container root and take back what they wrote. A probe process run on the same root shows
 * that these files are enough to reach a server without sharing any memory with it.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/net/HostReachability.h"
#include "platform/net/UrlSession.h"
#include "platform/net/UrlSessionTrust.h"
#include "platform/net/testing/HttpsTestServer.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

using namespace vyra;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::literals;
using vyra::testing::HttpsTestServer;

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A file that can't be read gives an empty list, the same as an empty file. A final line feed adds
// no empty line at the end.
std::vector<std::string> linesOf(const fs::path& file)
{
    std::vector<std::string> lines;
    auto text = FileUtilities::readTextFile(file);
    if (!text)
        return lines;
    std::istringstream stream(*text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Directory order is unspecified, so the names are sorted before they are compared. The error code
// form keeps a missing folder from throwing; the list is then empty.
std::vector<std::string> anchorFiles()
{
    std::vector<std::string> names;
    std::error_code error;
    for (auto& entry : fs::directory_iterator(ContainerPaths::resolve(UrlSession::kAnchorsFolder), error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct ProbeResult {
    // Stays -1 when the probe could not be started or did not exit by itself, for instance when a
    // signal ended it.
    int status = -1;
    std::string output;
};

// Runs the fetch probe, a process of its own, on `root` and reads what it prints.
ProbeResult probe(const fs::path& root, const std::string& url)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe. Its standard error is left as
    // it is and does not show up in `output`.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = VYRA_URL_FETCH_PROBE;
    std::string rootText = root.string();
    // The argument list must end with a null pointer and takes non-const characters, hence the
    // string copies and the cast.
    char* arguments[] = { program.data(), rootText.data(), const_cast<char*>(url.c_str()), nullptr };
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environ);
    // Next the parent gives up its own write end. While that stayed open, the read loop would
    // never see end of file, even after the child had exited.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ProbeResult result;
    char buffer[4096];
    // The pipe is read to its end before the child is waited for. The other way round, a child
    // that filled the pipe would block while the parent waited for its exit.
    for (ssize_t read; (read = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            break;
        result.output.append(buffer, size_t(read));
    }
    ::close(out[0]);
    // posix_spawn returns its error instead of setting errno. When it failed there is no child to
    // wait for, and the status keeps its -1.
    if (spawned != 0)
        return result;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class UrlSessionResolveFileTest : public ::testing::Test {
protected:
    void SetUp() override { HostReachability::shared().resetForTesting(); }

    struct Outcome {
        std::optional<Error> error;
        std::string body;
    };
    // The completion writes into a local by reference, so it has to have run by the time
    // runUntilIdle() returns. The HTTP status is dropped; callers look at the error and the body.
    Outcome get(const std::string& url)
    {
        Outcome outcome;
        UrlSession::shared()->dataTaskWithRequest(
            UrlRequest(url), [&](Data body, std::optional<HttpUrlResponse>, std::optional<Error> error) {
                outcome.error = std::move(error);
                outcome.body.assign(body.begin(), body.end());
            });
        m_environment.runUntilIdle();
        return outcome;
    }
    fs::path resolveFile() const { return ContainerPaths::resolve(UrlSession::kResolveFile); }

    vyra::testing::TaskEnvironment m_environment;
    // The root that ContainerPaths resolves against during a test, so the resolve file and the
    // anchors are looked up under it.
    vyra::testing::ScopedRoot m_root;
};

}

TEST(UrlSessionResolveFile, LinesBecomeConnectToEntriesAndBadOnesAreNamed)
{
    struct Case {
        const char* name;
        // A view with its own length, because one case holds a NUL that a C string would end at.
        // That literal is split after the NUL: "\01" in one piece would be read as a single octal
        // escape.
        std::string_view text;
        std::vector<std::string> entries;
        size_t badLines;
    };
    const Case cases[] = {
        { "one entry", "a.quelm.test 127.0.0.1:4443\n", { "a.quelm.test::127.0.0.1:4443" }, 0 },
        { "blanks, tabs and no final line feed", "  a.test\t127.0.0.2:1  ", { "a.test::127.0.0.2:1" }, 0 },
        { "comments and blank lines", "# servers\n\n   \nb.test 127.0.0.1:65535\r\n", { "b.test::127.0.0.1:65535" },
            0 },
        { "a bad line leaves the others", "junk\nc.test 127.0.0.1:80\n", { "c.test::127.0.0.1:80" }, 1 },
        { "no port", "d.test 127.0.0.1\n", {}, 1 },
        { "port 0 and past 65535", "d.test 127.0.0.1:0\nd.test 127.0.0.1:65536\n", {}, 2 },
        { "port not a number", "d.test 127.0.0.1:8x\nd.test 127.0.0.1:+8\nd.test 127.0.0.1:\n", {}, 3 },
        { "a name as address", "d.test localhost:80\n", {}, 1 },
        { "IPv6", "d.test [::1]:80\n", {}, 1 },
        { "a NUL inside the address",
            "d.test 127.0.0.1\0"
            "1.1:80\n"sv,
            {}, 1 },
        { "libcurl's separators in the name", "d.test:1 127.0.0.1:80\n-d 127.0.0.1:80\n.d 127.0.0.1:80\n", {}, 3 },
        { "three fields", "d.test 127.0.0.1:80 extra\n", {}, 1 },
        { "empty", "", {}, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = UrlSessionTrust::parseResolveFile(c.text);
        EXPECT_EQ(parsed.entries, c.entries);
        EXPECT_EQ(parsed.badLines.size(), c.badLines);
    }
    // Bad lines are reported with their number counted from 1, so the second line starts with
    // "2:", followed by the text as it stood.
    auto parsed = UrlSessionTrust::parseResolveFile("ok.test 127.0.0.1:1\nnot a line\n");
    EXPECT_THAT(parsed.badLines, ElementsAre("2: not \"HOST ADDRESS:PORT\": \"not a line\""));
}

TEST_F(UrlSessionResolveFileTest, TheFileIsReadAtEachTransferAndABadLineIsLoggedNotFatal)
{
    HttpsTestServer server({ "resolve.quelm.test" });
    server.on("GET", "/x", [](auto&) { return HttpsTestServer::Reply(200, "text/plain", "by the file"); });
    // Only the file may send the name to the server.
    UrlSession::removeResolveOverride("resolve.quelm.test", "127.0.0.1", server.port());
    // The URL names no port, so the request is for 443. The file's entry matches any port and
    // leads it to the port the server really has.
    const std::string url = "https://resolve.quelm.test/x";
    auto before = get(url);
    ASSERT_TRUE(before.error);
    EXPECT_EQ(before.error->code, UrlSession::kErrorCannotFindHost);

    fs::create_directories(resolveFile().parent_path());
    // The first line has a name where an address belongs, the second is good. The load must
    // succeed by the second while the first is logged.
    std::string text
        = "resolve.quelm.test somewhere\nresolve.quelm.test 127.0.0.1:" + std::to_string(server.port()) + "\n";
    ASSERT_TRUE(FileUtilities::writeFileAtomically(resolveFile(), text).ok());
    // Cleared just before the load, so the message found afterwards comes from this transfer.
    SystemConsoleLog::clearRecentLines();
    auto reached = get(url);
    ASSERT_FALSE(reached.error) << reached.error->description();
    EXPECT_EQ(reached.body, "by the file");
    EXPECT_THAT(SystemConsoleLog::recentLines(), ::testing::Contains(HasSubstr("hosts:1: not an IPv4 address")));

    // The file still exists but maps nothing. The name failing again shows that the earlier entry
    // was not kept.
    ASSERT_TRUE(FileUtilities::writeFileAtomically(resolveFile(), std::string_view("# none\n")).ok());
    auto after = get(url);
    ASSERT_TRUE(after.error);
    EXPECT_EQ(after.error->code, UrlSession::kErrorCannotFindHost);
}

TEST_F(UrlSessionResolveFileTest, TwoPublishedServersEachTakeBackOnlyTheirOwn)
{
    fs::create_directories(resolveFile().parent_path());
    // A line of a server of another process.
    ASSERT_TRUE(FileUtilities::writeFileAtomically(resolveFile(), std::string_view("other.test 127.0.0.1:7\n")).ok());
    auto first = std::make_unique<HttpsTestServer>(std::vector<std::string> { "one.quelm.test", "uno.quelm.test" });
    HttpsTestServer second({ "two.quelm.test" });
    first->publish(m_root.path().string());
    second.publish(m_root.path().string());
    auto firstPort = std::to_string(first->port());
    auto secondPort = std::to_string(second.port());
    // The process id and the port are both part of an anchor's file name, which keeps servers of
    // one process, and of several, from overwriting each other.
    auto pid = std::to_string(::getpid());
    // Publishing appends: the foreign line stays first, then come the names of each server in the
    // order they were published.
    EXPECT_EQ(linesOf(resolveFile()),
        (std::vector<std::string> { "other.test 127.0.0.1:7", "one.quelm.test 127.0.0.1:" + firstPort,
            "uno.quelm.test 127.0.0.1:" + firstPort, "two.quelm.test 127.0.0.1:" + secondPort }));
    auto firstAnchor = "test-server-" + pid + "-" + firstPort + ".pem";
    auto secondAnchor = "test-server-" + pid + "-" + secondPort + ".pem";
    auto both = std::vector<std::string> { firstAnchor, secondAnchor };
    // Ports are compared as text here, so which anchor sorts first changes from run to run.
    std::sort(both.begin(), both.end());
    EXPECT_EQ(anchorFiles(), both);
    auto pem = FileUtilities::readTextFile(ContainerPaths::resolve(UrlSession::kAnchorsFolder) / secondAnchor);
    ASSERT_TRUE(pem);
    EXPECT_EQ(*pem, second.certificatePem());

    // Destroying a server withdraws both of its names and its anchor, without a call to
    // unpublish().
    first.reset();
    EXPECT_EQ(linesOf(resolveFile()),
        (std::vector<std::string> { "other.test 127.0.0.1:7", "two.quelm.test 127.0.0.1:" + secondPort }));
    EXPECT_EQ(anchorFiles(), std::vector<std::string> { secondAnchor });
    // Editing the file for the first server must not have broken the second, so a real load
    // follows the look at the files.
    second.on("GET", "/x", [](auto&) { return HttpsTestServer::Reply(200, "text/plain", "second"); });
    EXPECT_EQ(get("https://two.quelm.test/x").body, "second");

    // The server object lives on here; only what it published goes, and the foreign line stays.
    second.unpublish();
    EXPECT_EQ(linesOf(resolveFile()), std::vector<std::string> { "other.test 127.0.0.1:7" });
    EXPECT_TRUE(anchorFiles().empty());
}

TEST_F(UrlSessionResolveFileTest, AChildProcessOnTheSameRootReachesAPublishedServerByTheFileAndAnchorsAlone)
{
    HttpsTestServer server({ "child.quelm.test" });
    server.on("GET", "/hello", [](auto&) { return HttpsTestServer::Reply(200, "text/plain", "hello, child"); });
    server.publish(m_root.path().string());
    // The probe shares none of this process's overrides or trusted certificates, so the name and
    // the trust must both come from the root's files.
    auto reached = probe(m_root.path(), "https://child.quelm.test/hello");
    EXPECT_EQ(reached.status, 0) << reached.output;
    EXPECT_EQ(reached.output, "status 200\nhello, child\n");

    // Another root has neither the anchor nor the name.
    vyra::testing::ScopedRoot elsewhere;
    auto stranger = probe(elsewhere.path(), "https://child.quelm.test/hello");
    EXPECT_EQ(stranger.status, 1);
    // The name lookup fails first, so the missing anchor never comes into play.
    EXPECT_THAT(stranger.output, HasSubstr("error " + std::to_string(UrlSession::kErrorCannotFindHost)));

    // The server is still running. The probe fails because the name is no longer published, not
    // because nothing listens.
    server.unpublish();
    auto gone = probe(m_root.path(), "https://child.quelm.test/hello");
    EXPECT_EQ(gone.status, 1);
    EXPECT_THAT(gone.output, HasSubstr("error " + std::to_string(UrlSession::kErrorCannotFindHost)));
}
