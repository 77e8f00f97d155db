/*
 * Drives whole sign-ins from the facade to a test server and checks the answer, the requests the
 * server recorded and the realm key the client keeps afterwards. A test first shapes the
 * conditions, such as a server clock, an edited reply or token, a refused connection or an offered
 * certificate, and then signs in. The outcome is read from the response's error code and, where
 * the engine wrapped a cause, from the error below it. Two tests use a handler directly to get at
 * the retry rules. Server settings must be made before the sign-in they are meant for.
 */
#include "SigninEngineTest.h"

#include "platform/foundation/Clock.h"
#include "platform/net/UrlSession.h"
#include "platform/security/CertificateTrust.h"
#include "platform/security/CertificateTrustTestAuthority.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFDeployment.h"
#include "signin/Mobile/Common/Sources/ZRMFactory.h"
#include "signin/Mobile/Common/Sources/ZRMProvisionManagerProtocol.h"
#include "signin/Mobile/Common/Sources/ZRMServiceTicket.h"
#include "signin/Mobile/Common/Sources/ZRMSettings.h"
#include "signin/Mobile/External/Sources/ZRMExternalInitialToken.h"
#include "signin/Mobile/External/Sources/ZRMHTTPExternalAuthenticationHandler.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr const char* kPassword = "correct horse";
// Shown to the user for failures whose real cause is kept only in the underlying error.
constexpr const char* kOops = "Oops, an error occurred. Thanks for your patience, please try again later.";

class ZRMAuthenticationTest : public SigninEngineTest {
protected:
    static std::string upper(std::string text)
    {
        // The character is taken as unsigned because toupper has undefined behaviour for negative
        // values, which a plain char may hold.
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        return text;
    }
    // Connections to the production realm go nowhere.
    void refuseConnections()
    {
        // Points the production server at a loopback port where no listener is expected, so
        // connecting fails at once without leaving the machine. A failed assertion here ends only
        // this helper, not the test that called it.
        ASSERT_TRUE(vyra::PrefsDomainStore::forDomain(ZRFDeployment::kOverrideDomain)
                        ->setObjectForKey(vyra::Value("127.0.0.1:1"), ZRFDeployment::kProductionServerKey)
                        .ok());
    }
    std::shared_ptr<ZRMProvisionManagerProtocol> provision() { return facade()->engine()->provisionManager(); }
    std::shared_ptr<vyra::Certificate> certificate(const std::string& version)
    {
        return vyra::Certificate::createWithPem(m_server->certificatePem(kProductionRealm, version));
    }
    vyra::Data keyOf(const std::shared_ptr<vyra::Certificate>& certificate)
    {
        // Keys are compared by their raw public bytes, so two certificates match if they carry the
        // same key.
        return vyra::AsymmetricKey::publicKeyOfCertificate(*certificate)->publicKeyData();
    }
    // A missing reason comes back as an empty string, so a comparison with the expected text fails
    // cleanly instead of reading past the end of the details.
    std::string failureReason(const vyra::Error& error)
    {
        auto found = error.details.find(kZRMFailureReasonKey);
        return found == error.details.end() ? std::string() : found->second.toString();
    }
    // The error below a -200200 the engine wrapped once more.
    static vyra::Error underlying(const vyra::Error& error)
    {
        // The inner error is stored as a dictionary of domain, code and details. Rebuilding it as
        // an error lets the same helpers read its description and reason.
        auto& value = error.details.at(vyra::Error::kUnderlyingErrorKey).dictionary();
        return vyra::Error(value.at("domain").string(), value.at("code").toInteger(), value.at("details").dictionary());
    }
};

}

// The name is typed in capitals to show that both the token sent and the answer use the lower-case
// form.
TEST_F(ZRMAuthenticationTest, ASuccessGivesATicketAndTheServersLowerCaseUserName)
{
    auto response = signIn(request("ADA"), kPassword);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->error(), std::nullopt);
    EXPECT_EQ(response->userName(), std::optional<std::string>("ada"));
    ASSERT_TRUE(response->token());
    // Finding the tag at position 0 means the ticket starts with it; rfind with start 0 looks
    // nowhere else.
    EXPECT_EQ(response->token()->rfind(ServiceTicketTag, 0), 0u);
    auto sent = m_server->recordedTo(SigninTestServer::kAuthenticatePath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].answeredCode, std::optional<int64_t>(0));
    // What went out: the envelope for key "0", the policy version, the locale; the token of the lower-cased name.
    EXPECT_EQ(sent[0].body->at("pv"), vyra::Value("1.0"));
    EXPECT_EQ(sent[0].body->at("t"), vyra::Value("0"));
    EXPECT_EQ(sent[0].body->at("za").dictionary().at("ex"), vyra::Value("external"));
    EXPECT_EQ(sent[0].source->at("b"), vyra::Value("ada"));
    EXPECT_EQ(sent[0].source->at("s"), vyra::Value(int64_t(0)));
    // The token text has to go out as one piece, without line breaks.
    EXPECT_EQ(sent[0].sourceText.find('\n'), std::string::npos);
}

TEST_F(ZRMAuthenticationTest, TheOldFormatSignsInToo)
{
    // Must be set before the sign-in, which picks the token format from it.
    m_client->oldFormat = true;
    auto response = signIn(request("ada"), kPassword);
    EXPECT_EQ(codeOf(response), 0);
    auto sent = m_server->recordedTo(SigninTestServer::kAuthenticatePath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].source->at("a"), vyra::Value("1.0"));
    EXPECT_EQ(sent[0].source->count("sh"), 0u);
    ASSERT_TRUE(sent[0].oldFormatProof);
    // The proof and the token have to carry the same "o", which ties the one to the other.
    EXPECT_EQ(sent[0].oldFormatProof->at("o"), sent[0].source->at("o"));
}

// An unknown account gives the same code and text as a wrong password, so the answer doesn't
// reveal which accounts exist. Only a disabled account and a forced reset have errors of their
// own.
TEST_F(ZRMAuthenticationTest, TheServersRefusalsBecomeTheLibrarysErrors)
{
    struct Case {
        const char* name;
        const char* user;
        const char* password;
        int64_t code;
        std::string description;
    } cases[] = {
        { "wrong password", "ada", "wrong", kZRMErrorWrongCredentials,
            "Your Vellor or password was entered incorrectly." },
        { "unknown account", "nobody", "pw", kZRMErrorWrongCredentials,
            "Your Vellor or password was entered incorrectly." },
        { "disabled", "dora", "pw", kZRMErrorAccountDisabled,
            "This Vellor has been disabled for security reasons. You can reset your password at "
            "ombrid.tavrin.example." },
        { "must reset", "reza", "pw", kZRMErrorPasswordResetRequired,
            "To protect your security, it\u2019s time to reset your password. It\u2019s easy, just go to "
            "ombrid.tavrin.example." },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto response = signIn(request(test.user), test.password);
        ASSERT_TRUE(response && response->error());
        EXPECT_EQ(response->error()->code, test.code);
        EXPECT_EQ(descriptionOf(*response->error()), test.description);
        EXPECT_EQ(response->token(), std::nullopt);
    }
}

TEST_F(ZRMAuthenticationTest, AWrongDeviceClockIsTold)
{
    // The seconds are turned into milliseconds and 3600 * 1000 is added, which puts the server one
    // hour ahead. The value is captured once, so the server's clock stands still during the
    // sign-in.
    auto skewed = uint64_t(vyra::Clock::currentDate().unixTime() * 1000) + 3600 * 1000;
    m_server->setClock([skewed] { return skewed; });
    auto response = signIn(request("ada"), kPassword);
    EXPECT_EQ(codeOf(response), kZRMErrorWrongDeviceTime);
    EXPECT_EQ(descriptionOf(*response->error()),
        "The current time on this device seems to be incorrect. You can fix it by going to Settings > General > "
        "Date & Time, then try again.");
}

// A reply that parses but lacks what is needed gives the general message, with the real reason one
// level down. A reply that isn't a property list at all has a different code and carries the
// parser's message.
TEST_F(ZRMAuthenticationTest, MalformedRepliesEndInTheirErrors)
{
    struct Case {
        const char* name;
        std::string body;
        int64_t code;
        std::string description;
        std::string reason;
    } cases[] = {
        { "no envelope", "<plist version=\"1.0\"><array/></plist>", kZRMErrorOther, kOops,
            "Response from server is malformed" },
        { "neither code nor token", "<plist version=\"1.0\"><dict><key>Response</key><dict/></dict></plist>",
            kZRMErrorOther, kOops, "Response from server is malformed" },
        // No property list: the parser's message.
        { "no property list", "<html>", kZRMErrorTokenNotVerified, "", "" },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Replaces the answer to the next request only, so every case needs its own call before
        // its sign-in.
        m_server->answerNext(200, test.body);
        auto response = signIn(request("ada"), kPassword);
        ASSERT_TRUE(response && response->error());
        EXPECT_EQ(response->error()->code, test.code);
        // An empty description in the table marks a parser message, whose wording isn't fixed
        // here; it only has to say something.
        if (test.description.empty()) {
            EXPECT_FALSE(descriptionOf(*response->error()).empty());
        } else {
            EXPECT_EQ(descriptionOf(*response->error()), test.description);
            EXPECT_EQ(failureReason(underlying(*response->error())), test.reason);
        }
    }
}

TEST_F(ZRMAuthenticationTest, RefusedConnectionsAreTriedThreeTimesAndReportedOnce)
{
    // The highest level lets every kind through, so the retry lines can be found below.
    storeLibraryValue(kZRFLogPreferencesKeyLogLevel, vyra::Value(5));
    refuseConnections();
    auto response = signIn(request("ada"), kPassword);
    EXPECT_EQ(codeOf(response), kZRMErrorNetworkFailure);
    // The client hears of one result however many tries were made. The first try has no retry
    // line, so attempts 1 and 2 make three tries, and a line for attempt 3 would mean a fourth.
    EXPECT_EQ(m_client->authentications.size(), 1u);
    EXPECT_TRUE(logged("Re-try perform authentication with attempt - 1"));
    EXPECT_TRUE(logged("Re-try perform authentication with attempt - 2"));
    EXPECT_FALSE(logged("Re-try perform authentication with attempt - 3"));
}

TEST_F(ZRMAuthenticationTest, OfflineIsToldAsOffline)
{
    // With no flags set the host counts as unreachable. The sign-in must then fail before anything
    // is sent, which the empty record confirms.
    vyra::HostReachability::shared().setFlags(0u);
    auto response = signIn(request("ada"), kPassword);
    EXPECT_EQ(codeOf(response), kZRMErrorNotConnected);
    EXPECT_EQ(
        descriptionOf(*response->error()), "You appear to be offline. Please connect to the Internet and try again.");
    EXPECT_TRUE(m_server->recorded().empty());
}

// A status of 500 shows that the server was reached, so unlike a refused connection it isn't
// repeated; the single recorded request proves it.
TEST_F(ZRMAuthenticationTest, AStatusFailureIsNotTriedAgain)
{
    m_server->answerNext(500, "", true);
    auto response = signIn(request("ada"), kPassword);
    EXPECT_EQ(codeOf(response), kZRMErrorOther);
    EXPECT_EQ(m_server->recorded().size(), 1u);
}

namespace {

// A try that fails only once 9.5 s of the manual clock have passed.
class SlowFailingHandler : public ZRMHTTPExternalAuthenticationHandler {
public:
    void httpMethodInvocationDidFailWithError(ZRFHTTPMethodInvocation& invocation, const vyra::Error& error) override
    {
        // The clock has to move before the base class handles the failure, so that the 9.5 seconds
        // already count as spent when it decides about another try.
        vyra::Clock::advanceManual(9.5);
        ZRMHTTPExternalAuthenticationHandler::httpMethodInvocationDidFailWithError(invocation, error);
    }
};

}

// One try uses 9.5 of the 10 seconds allowed, which leaves half a second. The failure has to reach
// the completion block exactly once, as a network failure.
TEST_F(ZRMAuthenticationTest, ATryThatUsedUpTheTimeOutIsNotFollowedByAnother)
{
    refuseConnections();
    auto engine = facade()->engine();
    auto made = request("ada");
    made->setServerResponseTimeout(10);
    auto token = ZRMInitialToken::initialTokenWithRequest<ZRMExternalInitialToken>(made);
    // The handler is made by hand because the facade would use the ordinary class. Request,
    // address and time-out therefore have to be set here before the launch.
    auto handler = ZRMHTTPAuthenticationHandler::handlerWithToken<SlowFailingHandler>(token);
    handler->setRequest(made);
    handler->setAddress(engine->settings()->authenticateURLStringForRealm(kProductionRealm));
    handler->setTimeout(10);
    int completions = 0;
    std::optional<vyra::Error> error;
    // The block writes to locals by reference, so the loop below must run until idle before the
    // test returns.
    handler->setCompletionBlock([&](const auto&, const auto& failure) {
        ++completions;
        error = failure;
    });
    handler->launchMethodInvocation();
    m_environment.runUntilIdle();
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, kZRMErrorNetworkFailure);
    // The state is back to idle with the request's time-out.
    EXPECT_EQ(handler->tryCounter(), 0);
    EXPECT_EQ(handler->timeout(), 10);
}

// Only a failed connection is worth another try, and both domain and code decide that. Codes -1007
// and -1001 in the session's own domain don't count, nor does -1004 under the server error domain.
TEST_F(ZRMAuthenticationTest, TheRetryDecisionCountsTriesAndTime)
{
    auto handler = ZRMHTTPAuthenticationHandler::handlerWithRequest(request("ada"));
    vyra::Error refused(vyra::UrlSession::kErrorDomain, vyra::UrlSession::kErrorCannotConnect, {});
    EXPECT_TRUE(ZRMHTTPAuthenticationHandler::isConnectionError(refused));
    EXPECT_FALSE(
        ZRMHTTPAuthenticationHandler::isConnectionError(vyra::Error(vyra::UrlSession::kErrorDomain, -1007, {})));
    EXPECT_FALSE(
        ZRMHTTPAuthenticationHandler::isConnectionError(vyra::Error(vyra::UrlSession::kErrorDomain, -1001, {})));
    EXPECT_FALSE(ZRMHTTPAuthenticationHandler::isConnectionError(vyra::Error(kHTTPServerErrorDomain, -1004, {})));
    // Idle: no time has been spent, the tries are what counts.
    handler->setTimeout(10);
    EXPECT_TRUE(handler->shouldRetryMethodInvocationAfterError(refused));
    // The same idle handler with the same time-out refuses here, so the kind of error alone makes
    // the difference.
    EXPECT_FALSE(handler->shouldRetryMethodInvocationAfterError(vyra::Error(kHTTPServerErrorDomain, -1, {})));
}

// The checksum is compared letter by letter: the same digits in capitals don't match. The user
// gets a general error, the error below it says that no token could be made, and the log names the
// checksum.
TEST_F(ZRMAuthenticationTest, AnUpperCaseChecksumIsRefused)
{
    m_server->setReplyEditor(
        [this](vyra::Dictionary& reply) { reply["ph"] = vyra::Value(upper(reply["ph"].string())); });
    auto response = signIn(request("ada"), kPassword);
    EXPECT_EQ(codeOf(response), kZRMErrorOther);
    EXPECT_EQ(descriptionOf(underlying(*response->error())), "Failed to create valid SSO token");
    EXPECT_TRUE(logged("TGT checksum does not match"));
}

// Changing the user name alone or the realm alone is enough to have the token refused, though the
// server itself reported success.
TEST_F(ZRMAuthenticationTest, ATokenOfAnotherPrincipalIsRefused)
{
    struct Case {
        const char* key;
        const char* value;
    } cases[] = { { "b", "eve" }, { "c", "UAT.TAVRIN" } };
    for (auto& test : cases) {
        SCOPED_TRACE(test.key);
        // Both cases log the same line, so the first one's must be gone before the second is
        // judged.
        vyra::SystemConsoleLog::clearRecentLines();
        // The editor holds the current case by reference, so the sign-in that uses it has to
        // happen within the same turn of the loop.
        m_server->setTokenEditor([&](vyra::Dictionary& token) { token[test.key] = vyra::Value(test.value); });
        auto response = signIn(request("ada"), kPassword);
        EXPECT_EQ(codeOf(response), kZRMErrorOther);
        EXPECT_TRUE(logged("Principals do not natch"));
    }
}

// The client starts with key "0" while the server has moved on to "1". The first sign-in must both
// succeed and leave the new version and its public key in the provision manager.
TEST_F(ZRMAuthenticationTest, ATrustedNewServerKeyIsStoredAndUsedForThisTicket)
{
    m_server->setCurrentKeyVersion(kProductionRealm, "1");
    auto response = signIn(request("ada"), kPassword);
    ASSERT_EQ(codeOf(response), 0);
    EXPECT_EQ(provision()->publicKeyVersionForRealm(kProductionRealm), std::optional<std::string>("1"));
    EXPECT_EQ(provision()->publicKeyForRealm(kProductionRealm)->publicKeyData(), keyOf(certificate("1")));
    // The ticket is made for the new key: the service opens it with key "1".
    auto verification = ZRMRequest::ticketVerificationRequest();
    verification->setRealm(std::string(kProductionRealm));
    verification->setAppID(kAppID);
    verification->setAppIDKey(std::string(kAppKey));
    // The ticket from the first sign-in is passed on unchanged, so this checks which key it was
    // made for and not a newly made one.
    verification->setToken(response->token());
    facade()->verifyServiceTicket(verification);
    m_environment.runUntilIdle();
    ASSERT_EQ(m_client->verifications.size(), 1u);
    EXPECT_EQ(m_client->verifications[0]->error(), std::nullopt);
    auto validated = m_server->recordedTo(SigninTestServer::kValidatePath);
    ASSERT_EQ(validated.size(), 1u);
    EXPECT_EQ(validated[0].source->at("t"), vyra::Value("1"));
    // The next sign-in sends the stored version.
    ASSERT_EQ(codeOf(signIn(request("ada"), kPassword)), 0);
    EXPECT_EQ(m_server->recordedTo(SigninTestServer::kAuthenticatePath).back().body->at("t"), vyra::Value("1"));
}

// A certificate that fails the trust check doesn't fail the sign-in: the result is still success,
// and version "0" with its key stays in place. A later sign-in can therefore still be offered a
// proper certificate.
TEST_F(ZRMAuthenticationTest, AnUntrustedServerKeyIsIgnored)
{
    struct Case {
        const char* name;
        std::string pem;
    } cases[] = {
        { "self-signed", vyra::testing::TestCertificateAuthority::selfSigned("Sign-In Server").certificatePem },
        { "another authority",
            vyra::testing::TestCertificateAuthority("Elsewhere").issue("Sign-In Server").certificatePem },
        { "expired", m_server->issueRealmCertificatePem("Sign-In Server", -30, -1) },
        { "not yet valid", m_server->issueRealmCertificatePem("Sign-In Server", 1, 30) },
        { "unreadable", "-----BEGIN CERTIFICATE-----\nnot a certificate\n-----END CERTIFICATE-----\n" },
    };
    m_server->setCurrentKeyVersion(kProductionRealm, "1");
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        m_server->setOfferedCertificatePem(test.pem);
        auto response = signIn(request("ada"), kPassword);
        EXPECT_EQ(codeOf(response), 0);
        EXPECT_EQ(provision()->publicKeyVersionForRealm(kProductionRealm), std::optional<std::string>("0"));
        EXPECT_EQ(provision()->publicKeyForRealm(kProductionRealm)->publicKeyData(), keyOf(certificate("0")));
    }
    // The log isn't cleared between cases, so this asks for the message from at least one of them,
    // not from each.
    EXPECT_TRUE(logged("is not trusted"));
}

// Only a change of version makes the client take a certificate. The reply offers the one for "1"
// while the version is still "0", so the key must stay as it was and no certificate name may be
// saved in the settings.
TEST_F(ZRMAuthenticationTest, AnEqualKeyVersionKeepsTheStoredCertificate)
{
    // "dp" comes along though "t" is the version the client has.
    auto offered = m_server->certificatePem(kProductionRealm, "1");
    // The certificate text is captured by value, so the editor doesn't depend on the local
    // variable.
    m_server->setReplyEditor([offered](vyra::Dictionary& reply) { reply["dp"] = vyra::Value(offered); });
    ASSERT_EQ(codeOf(signIn(request("ada"), kPassword)), 0);
    EXPECT_EQ(provision()->publicKeyVersionForRealm(kProductionRealm), std::optional<std::string>("0"));
    EXPECT_EQ(provision()->publicKeyForRealm(kProductionRealm)->publicKeyData(), keyOf(certificate("0")));
    EXPECT_EQ(facade()->engine()->settings()->publicKeyCertificateNameForRealm(kProductionRealm), std::nullopt);
}
