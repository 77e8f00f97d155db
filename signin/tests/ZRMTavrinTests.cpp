/*
 * Exercises the shared ZRMTavrin object and the engine behind it from a client app's side. A
 * typical test passes a request in, then reads the outcomes that m_client collected as delegate,
 * so positions in its authentications list stand for the order of reports. Tests of a running
 * request tell the server to hold its next reply, start the request, wait until it is held, look
 * at the state in between, then release it and run the environment until idle. Holding has to come
 * before the request starts, or the state in between could not be observed reliably.
 */
#include "SigninEngineTest.h"

#include "platform/runtime/EventCenter.h"
#include "signin/Mobile/Common/Sources/ZRMFactory.h"
#include "signin/Mobile/Common/Sources/ZRMHTTPHandler.h"
#include "signin/Mobile/Common/Sources/ZRMSettings.h"

namespace {

using ZRMTavrinTest = SigninEngineTest;

constexpr const char* kPassword = "correct horse";

}

TEST_F(ZRMTavrinTest, RealmsAreNoneUntilAnEngineExists)
{
    auto tavrin = ZRMTavrin::sharedInstance();
    EXPECT_EQ(tavrin->realms(), std::nullopt);
    // existingEngine() hands back null here without bringing an engine into being, and the version
    // can be read without one too. It is setDelegate that makes the realm list available.
    EXPECT_EQ(tavrin->existingEngine(), nullptr);
    EXPECT_EQ(tavrin->version(), "2.5.1");
    tavrin->setDelegate(m_client);
    EXPECT_EQ(tavrin->realms(),
        (std::optional<std::vector<std::string>>({ kProductionRealm, kAcceptanceTestNewRealm, kAcceptanceTestRealm })));
}

TEST_F(ZRMTavrinTest, TheFactoriesGiveDistinctRecordsWithTheDefaults)
{
    auto first = ZRMRequest::authenticationRequest();
    auto second = ZRMRequest::externalAuthenticationRequest();
    ASSERT_NE(first, second);
    for (auto& made : { first, second }) {
        EXPECT_TRUE(made->userNameFieldEditable());
        EXPECT_FALSE(made->useAlertView());
        EXPECT_FALSE(made->automaticallyCancelWhenSwitchingToBackground());
        EXPECT_EQ(made->realm(), std::nullopt);
        EXPECT_EQ(made->alertViewPrompt(), std::nullopt);
    }
    auto ticket = ZRMRequest::ticketVerificationRequest();
    // The first ticket is still alive while the second is made, so the two cannot share an address
    // by reuse and the comparison proves separate objects.
    EXPECT_NE(ticket, ZRMRequest::ticketVerificationRequest());
    EXPECT_EQ(ticket->token(), std::nullopt);
    EXPECT_FALSE(ticket->userInfo().has_value());
}

TEST_F(ZRMTavrinTest, AnInvalidRequestIsRefusedBeforeAnythingIsSent)
{
    // Each case spoils one field of a request of the kind that signs in successfully in other
    // tests, so a refusal can be pinned on that field.
    struct Case {
        const char* name;
        std::function<void(ZRMExternalAuthenticationRequest&)> spoil;
    } cases[] = {
        { "empty realm", [](auto& made) { made.setRealm(std::string()); } },
        { "no realm", [](auto& made) { made.setRealm(std::nullopt); } },
        { "no application number", [](auto& made) { made.setAppID(std::nullopt); } },
        { "empty application key", [](auto& made) { made.setAppIDKey(std::string()); } },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto made = request("ada");
        test.spoil(*made);
        // The list grows from case to case, so the count is taken afresh each time round. In the
        // third case two refusals are already there and the list must reach three.
        size_t before = m_client->authentications.size();
        facade()->authenticate(made);
        // Reported before authenticate returns.
        ASSERT_EQ(m_client->authentications.size(), before + 1);
        auto& response = m_client->authentications.back();
        EXPECT_EQ(codeOf(response), kZRMErrorInvalidRequest);
        EXPECT_EQ(
            descriptionOf(*response->error()), "Invalid Parameters. Some of input parameters are set incorrectly.");
        EXPECT_EQ(response->token(), std::nullopt);
    }
    // Letting pending work finish first gives a wrongly queued request the chance to reach the
    // server before the record is checked for being empty.
    m_environment.runUntilIdle();
    EXPECT_TRUE(m_server->recorded().empty());
}

TEST_F(ZRMTavrinTest, CancelWithNothingRunningStillReportsTheCancellation)
{
    facade()->cancelRequests();
    ASSERT_EQ(m_client->authentications.size(), 1u);
    EXPECT_EQ(codeOf(m_client->authentications[0]), kZRMErrorCanceledByApplication);
    EXPECT_EQ(descriptionOf(*m_client->authentications[0]->error()), "Authentication was canceled by application");
}

TEST_F(ZRMTavrinTest, ARequestCancelledWhileRunningEndsInExactlyOneMoreFailure)
{
    m_server->holdNext();
    facade()->authenticateWithRequestPassword(request("ada"), kPassword);
    m_server->waitForHeld();
    facade()->cancelRequests();
    // The cancellation is already reported when cancelRequests returns, while the server still
    // holds its reply. The request's own ending follows after the release as a second entry, with
    // a different code and no token.
    ASSERT_EQ(m_client->authentications.size(), 1u);
    EXPECT_EQ(codeOf(m_client->authentications[0]), kZRMErrorCanceledByApplication);
    m_server->release();
    m_environment.runUntilIdle();
    ASSERT_EQ(m_client->authentications.size(), 2u);
    EXPECT_EQ(codeOf(m_client->authentications[1]), kZRMErrorOther);
    EXPECT_EQ(m_client->authentications[1]->token(), std::nullopt);
}

TEST_F(ZRMTavrinTest, HidingWithNoDialogKeptIsAnErrorReturnedNotReported)
{
    auto error = facade()->hideTavrinSignInDialog();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, kTavrinMobileErrorDomain);
    EXPECT_EQ(error->code, kZRMErrorCannotHideDialog);
    EXPECT_EQ(error->details.at(kZRMFailureReasonKey),
        vyra::Value("Improper call of the method. Tavrin SignIn dialog cannot be hidden."));
    // The refusal came back as the return value, so the delegate must have heard nothing.
    EXPECT_TRUE(m_client->authentications.empty());
    // Also right after a success.
    ASSERT_EQ(codeOf(signIn(request("ada"), kPassword)), 0);
    EXPECT_TRUE(facade()->hideTavrinSignInDialog());
}

TEST_F(ZRMTavrinTest, ALowMemoryNoticeKeepsEngineAndDelegate)
{
    auto tavrin = facade();
    auto engine = tavrin->existingEngine();
    ASSERT_TRUE(engine);
    vyra::EventCenter::defaultCenter().post(vyra::kApplicationDidReceiveMemoryWarningNotification);
    // The local pointer keeps the first engine alive, so an engine rebuilt after the notice would
    // have another address and fail here.
    EXPECT_EQ(tavrin->existingEngine(), engine);
    EXPECT_EQ(engine->delegate(), m_client);
    EXPECT_EQ(engine->masterObject(), tavrin);
}

TEST_F(ZRMTavrinTest, TheActivityIndicatorIsOnExactlyWhileThePoolHoldsARequest)
{
    auto tavrin = facade();
    auto engine = tavrin->existingEngine();
    EXPECT_FALSE(m_application->isNetworkActivityIndicatorVisible());
    m_server->holdNext();
    tavrin->authenticateWithRequestPassword(request("ada"), kPassword);
    m_server->waitForHeld();
    EXPECT_TRUE(m_application->isNetworkActivityIndicatorVisible());
    // handlers() is an optional that is empty, not an empty set, when nothing is running, so it
    // has to be checked before it is dereferenced.
    ASSERT_TRUE(engine->handlers());
    EXPECT_EQ(engine->handlers()->size(), 1u);
    m_server->release();
    m_environment.runUntilIdle();
    EXPECT_FALSE(m_application->isNetworkActivityIndicatorVisible());
    EXPECT_EQ(engine->handlers(), std::nullopt);
}

TEST_F(ZRMTavrinTest, RemovingAHandlerTwiceLogsTheSecondTimeAndChangesNothing)
{
    // Stored before this test first asks for the engine, because the checks below look for a line
    // in the log.
    storeLibraryValue(kZRFLogPreferencesKeyLogLevel, vyra::Value(5));
    auto engine = facade()->engine();
    m_server->holdNext();
    engine->authenticateWithRequestPassword(request("ada"), kPassword);
    m_server->waitForHeld();
    // Copied out of the pool, since the same handler is needed for a second removal after the pool
    // has let go of it.
    auto handler = *engine->handlers()->begin();
    engine->removeHandler(*handler);
    EXPECT_FALSE(m_application->isNetworkActivityIndicatorVisible());
    EXPECT_FALSE(logged("is not found, probably it was already removed"));
    engine->removeHandler(*handler);
    EXPECT_TRUE(logged("is not found, probably it was already removed"));
    EXPECT_EQ(engine->handlers(), std::nullopt);
    // The reply arrives after its handler was removed. Running until idle has that late reply
    // dealt with inside this test.
    m_server->release();
    m_environment.runUntilIdle();
}

TEST_F(ZRMTavrinTest, TheEngineIsTheDefaultFactoryOnlyWhileItLives)
{
    EXPECT_EQ(ZRMFactory::defaultFactory(), nullptr);
    EXPECT_EQ(ZRMSettings::sharedInstance(), nullptr);
    auto engine = facade()->engine();
    EXPECT_EQ(ZRMFactory::defaultFactory(), engine);
    EXPECT_EQ(ZRMSettings::sharedInstance(), engine->settings());
    // This local reference has to go before the shared instance is reset. Otherwise it would keep
    // the engine alive and the check for a null factory would not be testing its end.
    engine.reset();
    ZRMTavrin::resetSharedInstanceForTesting();
    EXPECT_EQ(ZRMFactory::defaultFactory(), nullptr);
}

TEST_F(ZRMTavrinTest, TheLogLevelIsKeptInTheSettings)
{
    facade()->setLogLevel(4);
    EXPECT_EQ(facade()->logLevel(), 4u);
    EXPECT_EQ(libraryDomain()->objectForKey(kZRFLogPreferencesKeyLogLevel), vyra::Value(int64_t(4)));
}
