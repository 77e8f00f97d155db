#include "SigninEngineTest.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/testing/TestProcess.h"
#include "platform/launcher/TestServerProcess.h"
#include "platform/net/UrlSession.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

constexpr const char* kHelperRootVariable = "VYRA_SIGNIN_HELPER_ROOT";

// The sign-in of the helper run below, on the root it is given and nothing else: no in-process trust or host
// mapping, no deployment values but those the server program left under that root.
class SigninCrossProcessHelper : public ::testing::Test { };

// The server program and the client each in a process of its own, on one root.
class SigninCrossProcessTest : public SigninTest { };

std::string fileText(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool folderHoldsFiles(const fs::path& folder)
{
    std::error_code error;
    return fs::is_directory(folder, error) && !fs::is_empty(folder, error);
}

}

// Only does something when started by the test below, as a process of its own.
TEST_F(SigninCrossProcessHelper, SignsInByThePublishedFilesAlone)
{
    const char* root = std::getenv(kHelperRootVariable);
    if (!root)
        GTEST_SKIP() << "helper of the cross-process sign-in test";
    vyra::ContainerPaths::setRoot(root);
    vyra::testing::TaskEnvironment environment;
    // The service program keeps the machine's time; the device's clock is set to it, as a phone's would be.
    vyra::Clock::setManualWallDate(vyra::Date::fromUnixTime(
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()));
    auto application = vyra::Application::launch("Application", {});
    auto client = std::make_shared<RecordingClient>();
    auto tavrin = ZRMTavrin::sharedInstance();
    tavrin->setDelegate(client);
    auto request = ZRMRequest::externalAuthenticationRequest();
    request->setRealm(std::string(kProductionRealm));
    request->setUserName(std::string("Ada"));
    request->setAppID(4711);
    request->setAppIDKey(std::string("feedback-key"));
    tavrin->authenticateWithRequestPassword(request, "correct horse");
    // The service is another process: its answer comes in real time, the clock runs in steps meanwhile.
    environment.advanceUntil([&] { return !client->authentications.empty(); }, 20);
    ASSERT_EQ(client->authentications.size(), 1u);
    auto response = client->authentications[0];
    ASSERT_FALSE(response->error().has_value()) << response->error()->description();
    ASSERT_TRUE(response->token().has_value());
    EXPECT_FALSE(response->token()->empty());
    EXPECT_EQ(response->userName(), std::optional<std::string>("ada"));
    std::printf("signed in as %s\n", response->userName()->c_str());
    std::fflush(stdout);
    ZRMTavrin::resetSharedInstanceForTesting();
    environment.runUntilIdle();
    vyra::Application::resetShared();
}

TEST_F(SigninCrossProcessTest, AChildProcessSignsInThroughThePublishedServerAndNothingIsLeftAfterIt)
{
    auto root = fs::absolute(vyra::ContainerPaths::root());
    auto hosts = vyra::ContainerPaths::resolve(vyra::UrlSession::kResolveFile);
    auto anchors = vyra::ContainerPaths::resolve(vyra::UrlSession::kAnchorsFolder);
    // Started as the launcher's "test-server signin FIXTURE" starts it.
    auto server
        = vyra::launcher::TestServerProcess::start("signin", SIGNIN_TEST_SERVER_PATH, root, SIGNIN_TEST_FIXTURE);
    ASSERT_TRUE(server) << server.error().description();
    EXPECT_NE(fileText(hosts).find("signin.tavrin.example 127.0.0.1:"), std::string::npos);
    EXPECT_TRUE(folderHoldsFiles(anchors));

    // A helper run of this test binary: spawned, not forked from this threaded process.
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    {
        vyra::testing::TestProcess child(
            { exe, "--gtest_filter=SigninCrossProcessHelper.SignsInByThePublishedFilesAlone" },
            { std::string(kHelperRootVariable) + "=" + root.string() });
        ASSERT_GT(child.pid(), 0);
        EXPECT_TRUE(child.waitForOutput("signed in as ada")) << child.outputText() << child.errorText();
        int status = child.end();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << child.outputText() << child.errorText();
    }

    // Its end takes back what it published.
    (*server)->end();
    EXPECT_EQ(fileText(hosts).find("signin.tavrin.example"), std::string::npos);
    EXPECT_FALSE(folderHoldsFiles(anchors));
}
