/*
 * Runs sign-ins from the shared facade to a test server and back, and records what the client app
 * is told. A request made here goes through the facade to the server, whose accounts and realms
 * come from the fixture text; the answer returns through the delegate into the recording client
 * once the environment has run. Facade, locale, device identifier, reachability and network
 * addresses are shared by the whole process, so they are reset around each test. The server's
 * deployment values must be in place before the facade is first asked for.
 */
#pragma once

#include "SigninTestSupport.h"
#include "server/SigninTestServer.h"

#include "platform/net/HostReachability.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Application.h"
#include "signin/Mobile/Common/Sources/ZRMBaseLocale.h"
#include "signin/Mobile/Common/Sources/ZRMErrorCode.h"
#include "signin/Mobile/Common/Sources/ZRMRequest.h"
#include "signin/Mobile/Common/Sources/ZRMSystemInfo.h"
#include "signin/Mobile/Common/Sources/ZRMTavrin.h"
#include "signin/Mobile/Common/Sources/ZRMTavrinPrivate.h"

#include <memory>
#include <vector>

// A client app: every callback recorded, the old token format when asked for.
class RecordingClient : public ZRMExternalTavrinDelegate {
public:
    // Successes and failures land in the same list; the response's error tells them apart.
    void tavrinAuthenticationDidEndWithResponse(
        ZRMTavrin&, const std::shared_ptr<ZRMAuthenticationResponse>& response) override
    {
        authentications.push_back(response);
    }
    // With no parent controller the client offers no place to show a dialog, which the sign-ins by
    // password here don't need.
    std::shared_ptr<vyra::ViewController> tavrinParentViewController(ZRMTavrin&) override { return nullptr; }
    void tavrinTicketVerificationDidEndWithResponse(
        ZRMTavrin&, const std::shared_ptr<ZRMTicketVerificationResponse>& response) override
    {
        verifications.push_back(response);
    }
    // Empty until a test sets it, which is a third answer beside true and false: the client has no
    // preference.
    std::optional<bool> shouldUseOldEncryptionFormat() override { return oldFormat; }

    std::vector<std::shared_ptr<ZRMAuthenticationResponse>> authentications;
    std::vector<std::shared_ptr<ZRMTicketVerificationResponse>> verifications;
    std::optional<bool> oldFormat;
};

// The engine behind the shared facade against the test sign-in service, on the manual clock: a production realm
// with a second key for rotation, a user acceptance realm, one application and accounts of every state.
class SigninEngineTest : public SigninTest {
protected:
    // Identifier and key must match the "applications" entry in the fixture text, which repeats
    // them; change both together.
    static constexpr int64_t kAppID = 4711;
    static constexpr const char* kAppKey = "feedback-key";

    // The production realm starts on key version "0" with "1" in reserve. Ada is the plain working
    // account and the only one with a "pid"; dora is disabled, reza must reset the password, and
    // uma exists only in the acceptance realm. The text is a constant, so the parse result is used
    // without a check: a mistake made while editing it shows up here, before any test body runs.
    static SigninTestServer::Fixture fixture()
    {
        auto fixture = SigninTestServer::Fixture::parse(R"({
            "realms": [
                {"name": "PRODUCTION.TAVRIN", "host": "signin.tavrin.example", "keyVersions": ["0", "1"],
                 "currentKeyVersion": "0"},
                {"name": "UAT.TAVRIN", "host": "signin-uat.tavrin.example"}],
            "developerTestHost": "signin-dev.tavrin.example",
            "applications": [{"id": 4711, "key": "feedback-key"}],
            "accounts": [
                {"name": "ada", "realm": "PRODUCTION.TAVRIN", "password": "correct horse", "pid": 1001},
                {"name": "dora", "realm": "PRODUCTION.TAVRIN", "password": "pw", "disabled": true},
                {"name": "reza", "realm": "PRODUCTION.TAVRIN", "password": "pw", "mustReset": true},
                {"name": "uma", "realm": "UAT.TAVRIN", "password": "pw"}],
            "clockToleranceSeconds": 300})");
        return *fixture;
    }

    void SetUp() override
    {
        SigninTest::SetUp();
        ZRMBaseLocale::resetSharedInstanceForTesting();
        ZRMBaseLocale::setPreferredLocalizationsForTesting(std::vector<std::string> { "en" });
        ZRMSystemInfo::resetUniqueDeviceIdentifierForTesting();
        // Drops a facade left by an earlier test, so the next one is created after the server's
        // values are applied.
        ZRMTavrin::resetSharedInstanceForTesting();
        m_server = std::make_unique<SigninTestServer>(fixture());
        // Points the library at this server. It comes after the base SetUp and before the launch,
        // so nothing started by the application works with other values.
        m_server->applyDeploymentOverrides();
        m_application = vyra::Application::launch("Application", {});
    }
    void TearDown() override
    {
        // The order matters: the facade goes first, then the tasks it left behind run while the
        // server still exists, and only then is the server taken down. With the server gone first,
        // those tasks would have nothing to talk to.
        ZRMTavrin::resetSharedInstanceForTesting();
        m_environment.runUntilIdle();
        m_server.reset();
        vyra::Application::resetShared();
        vyra::HostReachability::shared().resetForTesting();
        // An empty value takes back the addresses a test may have set, so the next test doesn't
        // inherit them.
        vyra::NetworkInterfaces::setAddressesForTesting(std::nullopt);
        ZRMSystemInfo::resetUniqueDeviceIdentifierForTesting();
        ZRMBaseLocale::setPreferredLocalizationsForTesting(std::nullopt);
        ZRMBaseLocale::resetSharedInstanceForTesting();
        SigninTest::TearDown();
    }

    // Sets the delegate at every call, so it also works after a test has reset the shared instance
    // and a new one was made.
    std::shared_ptr<ZRMTavrin> facade()
    {
        auto tavrin = ZRMTavrin::sharedInstance();
        tavrin->setDelegate(m_client);
        return tavrin;
    }
    // The user name is passed on as written, without change of case, so a test can see what the
    // library makes of "Ada".
    static std::shared_ptr<ZRMExternalAuthenticationRequest> request(
        const std::string& user, const std::string& realm = kProductionRealm)
    {
        auto made = ZRMRequest::externalAuthenticationRequest();
        made->setRealm(realm);
        made->setUserName(user);
        made->setAppID(kAppID);
        made->setAppIDKey(std::string(kAppKey));
        return made;
    }
    // Signs in without a dialog and waits for the outcome.
    std::shared_ptr<ZRMAuthenticationResponse> signIn(
        const std::shared_ptr<ZRMExternalAuthenticationRequest>& made, const std::string& password)
    {
        // The count taken before tells a new answer from an old one. With one response recorded
        // earlier, before is 1 and a sign-in must bring the list to 2. If nothing arrives the test
        // fails and null is returned, not the earlier response.
        size_t before = m_client->authentications.size();
        facade()->authenticateWithRequestPassword(made, password);
        // The answer comes through queued tasks; without this run the list would be compared too
        // early.
        m_environment.runUntilIdle();
        EXPECT_EQ(m_client->authentications.size(), before + 1);
        return m_client->authentications.size() > before ? m_client->authentications.back() : nullptr;
    }
    // Gives 0 for a success and also for a null response, so a test that expects success should
    // check the response itself as well.
    static int64_t codeOf(const std::shared_ptr<ZRMAuthenticationResponse>& response)
    {
        return response && response->error() ? response->error()->code : 0;
    }
    // A missing description gives an empty text, so comparing it fails plainly instead of reading
    // past the end of the details.
    static std::string descriptionOf(const vyra::Error& error)
    {
        auto found = error.details.find(vyra::Error::kDescriptionKey);
        return found == error.details.end() ? std::string() : found->second.toString();
    }

    // Declared before the server, client and application, so it outlives them when the fixture is
    // destroyed.
    vyra::testing::TaskEnvironment m_environment;
    std::unique_ptr<SigninTestServer> m_server;
    std::shared_ptr<RecordingClient> m_client = std::make_shared<RecordingClient>();
    std::shared_ptr<vyra::Application> m_application;
};
