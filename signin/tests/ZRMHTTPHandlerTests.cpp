/*
 * Sends property-list requests through ZRMHTTPHandler to a local HTTPS server and checks what goes
 * out, what comes back and how failures are turned into the library's own errors. In a full
 * exchange the handler is pointed at the server, launched, and the environment is run until idle,
 * by which time the completion block has filled an Outcome. Error conversion, query building and
 * trust decisions are called directly, without the network. Locale and reachability are shared by
 * the process, so the fixture sets or resets them around the tests.
 */
#include "HeldServer.h"
#include "SigninTestSupport.h"

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/net/HostReachability.h"
#include "platform/net/UrlSession.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/security/CertificateTrust.h"
#include "platform/security/CertificateTrustTestAuthority.h"
#include "platform/ui/Application.h"
#include "signin/Mobile/Common/Sources/ZRMBaseLocale.h"
#include "signin/Mobile/Common/Sources/ZRMErrorCode.h"
#include "signin/Mobile/Common/Sources/ZRMHTTPHandler.h"
#include "signin/Mobile/Common/Sources/ZRMLocale.h"
#include "signin/Mobile/Common/Sources/ZRMLocaleConstants.h"

using vyra::testing::HttpsTestServer;

namespace {

// The English text shown where the incoming description is not passed on. Rows that expect it
// differ in code, so the code is what tells such failures apart.
constexpr const char* kOops = "Oops, an error occurred. Thanks for your patience, please try again later.";

// A request kind with a body of its own.
class TicketHandler : public ZRMHTTPHandler {
public:
    vyra::Dictionary requestBody() override
    {
        return { { "st", vyra::Value("ticket-secret") }, { "u", vyra::Value("me") } };
    }
};

// What the completion block delivered. The count is kept apart from the values because a second
// call would overwrite response and error and otherwise leave no trace.
struct Outcome {
    int calls = 0;
    std::optional<vyra::Dictionary> response;
    std::optional<vyra::Error> error;
};

class ZRMHTTPHandlerTest : public SigninTest {
protected:
    void SetUp() override
    {
        SigninTest::SetUp();
        // Expected descriptions are compared as English text, so the shared locale is dropped and
        // English preferred before a handler needs it. Otherwise the result would depend on the
        // machine's language or on an earlier test.
        ZRMBaseLocale::resetSharedInstanceForTesting();
        ZRMBaseLocale::setPreferredLocalizationsForTesting(std::vector<std::string> { "en" });
    }
    void TearDown() override
    {
        // Undoes the flags of the offline test; left in place, they would keep later exchanges
        // from being sent.
        vyra::HostReachability::shared().resetForTesting();
        // The preference is lifted before the shared locale is dropped, so an instance created
        // afterwards does not pick up the forced English.
        ZRMBaseLocale::setPreferredLocalizationsForTesting(std::nullopt);
        ZRMBaseLocale::resetSharedInstanceForTesting();
        SigninTest::TearDown();
    }
    // Builds a handler of the given kind that is ready to launch. The block keeps a reference to
    // the outcome, so the caller's Outcome has to live until the exchange has ended.
    template <typename Kind = ZRMHTTPHandler>
    std::shared_ptr<Kind> handlerFor(const std::string& path, Outcome& outcome)
    {
        auto handler = ZRMHTTPHandler::create<Kind>();
        handler->setAddress(m_server.url(path));
        handler->setCompletionBlock([&outcome](const auto& response, const auto& error) {
            ++outcome.calls;
            outcome.response = response;
            outcome.error = error;
        });
        return handler;
    }
    Outcome exchange(const std::string& reply, int status = 200)
    {
        // Reply and status are captured by value because the server keeps this function after
        // exchange() has returned. Calling exchange() again sets the route anew, which lets one
        // test go through several replies.
        m_server.on("POST", "/reply", [reply, status](const HttpsTestServer::Request&) {
            return HttpsTestServer::Reply(status, "text/x-xml-plist", reply);
        });
        Outcome outcome;
        auto handler = handlerFor("/reply", outcome);
        handler->launchMethodInvocation();
        // The completion block runs during this call. Returning the outcome earlier would hand
        // back an empty one.
        m_environment.runUntilIdle();
        return outcome;
    }
    static std::string plist(const vyra::Value& value)
    {
        auto bytes = vyra::PropertyListCodec::serialize(value, vyra::PropertyListCodec::Format::Xml);
        return std::string(bytes->begin(), bytes->end());
    }
    static std::string detail(const vyra::Error& error, const char* key)
    {
        auto found = error.details.find(key);
        return found == error.details.end() ? std::string("<none>") : found->second.toString("<not text>");
    }

    vyra::testing::TaskEnvironment m_environment;
    HttpsTestServer m_server;
};

}

TEST_F(ZRMHTTPHandlerTest, EnvelopeAndContentTypeAsSent)
{
    m_server.on("POST", "/auth", [](const HttpsTestServer::Request&) {
        return HttpsTestServer::Reply(
            200, "text/x-xml-plist", "<plist version=\"1.0\"><dict><key>Response</key><dict/></dict></plist>");
    });
    // The body and the response are logged at debug level. Without level 5, set before the launch,
    // the log checks at the end would have no lines to look at.
    storeLibraryValue(kZRFLogPreferencesKeyLogLevel, vyra::Value(5));
    Outcome outcome;
    auto handler = handlerFor<TicketHandler>("/auth", outcome);
    handler->launchMethodInvocation();
    m_environment.runUntilIdle();
    auto requests = m_server.requestsTo("/auth");
    // Must stop the test on a mismatch, since the lines below index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Content-Type"), "text/x-xml-plist");
    // The body is parsed and compared as a value, so the order of keys and the spacing of the XML
    // do not matter.
    auto body = vyra::PropertyListCodec::parse(vyra::Data(requests[0].body.begin(), requests[0].body.end()));
    ASSERT_TRUE(body);
    EXPECT_EQ(*body,
        vyra::Value(vyra::Dictionary { { "Header", vyra::Value(vyra::Dictionary { { "Version", vyra::Value("2") } }) },
            { "Request",
                vyra::Value(
                    vyra::Dictionary { { "st", vyra::Value("ticket-secret") }, { "u", vyra::Value("me") } }) } }));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.response);
    // The debug line of the body never carries the ticket.
    EXPECT_TRUE(logged("<redacted>"));
    EXPECT_FALSE(logged("ticket-secret"));
    EXPECT_TRUE(logged("-----------------------Response from server-----------------------"));
}

TEST_F(ZRMHTTPHandlerTest, Replies)
{
    // An absent code means the reply must succeed, and an empty description means the text is not
    // compared. A reply succeeds when "ec" is 0 or missing. A readable list or a dictionary
    // without "Response" gives -200200 with a failure reason, while bytes that cannot be parsed
    // give -100360 without one.
    struct Case {
        const char* name;
        std::string body;
        std::optional<int64_t> code;
        std::string description;
        std::string failureReason;
    } cases[] = {
        { "ec 0",
            plist(vyra::Value(vyra::Dictionary {
                { "Response", vyra::Value(vyra::Dictionary { { "ec", vyra::Value(0) }, { "x", vyra::Value(1) } }) } })),
            std::nullopt, "", "" },
        { "no ec", plist(vyra::Value(vyra::Dictionary { { "Response", vyra::Value(vyra::Dictionary {}) } })),
            std::nullopt, "", "" },
        { "ec as text",
            plist(vyra::Value(vyra::Dictionary { { "Response",
                vyra::Value(vyra::Dictionary { { "ec", vyra::Value("-20101") }, { "em", vyra::Value("x") } }) } })),
            -100102, "Your Vellor or password was entered incorrectly.", "<none>" },
        { "top level a list", plist(vyra::Value(vyra::Array { vyra::Value(1) })), -200200, kOops,
            "Response from server is malformed" },
        { "no Response", plist(vyra::Value(vyra::Dictionary { { "Other", vyra::Value(1) } })), -200200, kOops,
            "Response from server is malformed" },
        { "not a property list", "<<<", -100360, "", "<none>" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = exchange(c.body);
        EXPECT_EQ(outcome.calls, 1);
        if (!c.code) {
            EXPECT_TRUE(outcome.response);
            EXPECT_FALSE(outcome.error);
            continue;
        }
        ASSERT_TRUE(outcome.error);
        EXPECT_FALSE(outcome.response);
        EXPECT_EQ(outcome.error->domain, kTavrinMobileErrorDomain);
        EXPECT_EQ(outcome.error->code, *c.code);
        if (!c.description.empty()) {
            EXPECT_EQ(outcome.error->description(), c.description);
        }
        EXPECT_EQ(detail(*outcome.error, kZRMFailureReasonKey), c.failureReason);
    }
    // Repeats the reply with "ec" as text to look inside the underlying error. It keeps the
    // server's domain and the original code, now as the number -20101, although the outer error
    // carries -100102.
    auto wrongPassword = exchange(plist(vyra::Value(vyra::Dictionary { { "Response",
        vyra::Value(vyra::Dictionary { { "ec", vyra::Value("-20101") }, { "em", vyra::Value("x") } }) } })));
    auto& underlying = wrongPassword.error->details.at(vyra::Error::kUnderlyingErrorKey);
    EXPECT_EQ(underlying["domain"], vyra::Value(kHTTPServerErrorDomain));
    EXPECT_EQ(underlying["code"], vyra::Value(-20101));
}

TEST_F(ZRMHTTPHandlerTest, NotFoundBecomesOtherFailureWithTheStatusText)
{
    // The body is no property list, yet the result is not the -100360 of an unreadable one: the
    // status decides before the body counts, and its text becomes the description.
    auto outcome = exchange("ignored", 404);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, -200200);
    EXPECT_EQ(outcome.error->description(), "not found");
}

TEST_F(ZRMHTTPHandlerTest, ConversionTable)
{
    // Server errors here carry a description and a reason, so a row shows whether the conversion
    // keeps the incoming text or puts its own in place.
    auto server = [](int64_t code) {
        return vyra::Error(kHTTPServerErrorDomain, code,
            vyra::Dictionary { { vyra::Error::kDescriptionKey, vyra::Value("server says") },
                { kZRMFailureReasonKey, vyra::Value("because") } });
    };
    auto loading = [](int64_t code) {
        return vyra::Error::withDescription(vyra::UrlSession::kErrorDomain, code, "loading says");
    };
    // The typographic apostrophes and the host have to match to the byte, because this text also
    // serves as the key looked up in the string table below.
    std::string reset
        = std::string("To protect your security, it\u2019s time to reset your password. It\u2019s easy, just go to ")
        + PasswordResetHost + ".";
    std::string disabled
        = std::string("This Vellor has been disabled for security reasons. You can reset your password at ")
        + PasswordResetHost + ".";
    struct Case {
        std::string name;
        vyra::Error incoming;
        int64_t code;
        std::string description;
    };
    // Codes with a meaning of their own get a fixed code and text; the others fall through to
    // -200200 and keep the incoming description. Near neighbours guard the borders: -90003 and
    // -90000 become -100360, but -90004 and -89999 do not. In the same way -1006 and -1008 become
    // -100401 while -1007 between them falls through. Server -1 is special: it gives -200200 but
    // replaces the description.
    std::vector<Case> cases = {
        { "server -1", server(-1), -200200, kOops },
        { "server -80003", server(-80003), -100102, "Your Vellor or password was entered incorrectly." },
        { "server -20200", server(-20200), -100102, "Your Vellor or password was entered incorrectly." },
        { "server -20101", server(-20101), -100102, "Your Vellor or password was entered incorrectly." },
        { "server -90005", server(-90005), -100104, reset },
        { "server -21515", server(-21515), -100104, reset },
        { "server -21093", server(-21093), -100104, reset },
        { "server -21092", server(-21092), -100104, reset },
        { "server -20105", server(-20105), -100104, reset },
        { "server -20104", server(-20104), -100104, reset },
        { "server -20209", server(-20209), -100118, disabled },
        { "server -21096", server(-21096), -100122,
            "The current time on this device seems to be incorrect. You can fix it by going to Settings > General > "
            "Date & Time, then try again." },
        { "server -90003", server(-90003), -100360, "Can not verify token." },
        { "server -90000", server(-90000), -100360, "Can not verify token." },
        { "server -90004", server(-90004), -200200, "server says" },
        { "server -80004", server(-80004), -200200, "server says" },
        { "server -89999", server(-89999), -200200, "server says" },
        { "loading -1009", loading(-1009), -100402,
            "You appear to be offline. Please connect to the Internet and try again." },
        { "loading -1001", loading(-1001), -100401, kOops },
        { "loading -1003", loading(-1003), -100401, kOops },
        { "loading -1004", loading(-1004), -100401, kOops },
        { "loading -1005", loading(-1005), -100401, kOops },
        { "loading -1006", loading(-1006), -100401, kOops },
        { "loading -1008", loading(-1008), -100401, kOops },
        { "loading -1007", loading(-1007), -200200, "loading says" },
        { "loading -1002", loading(-1002), -200200, "loading says" },
        { "other domain", vyra::Error::withDescription("elsewhere", 5, "elsewhere says"), -200200, "elsewhere says" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto converted = ZRMHTTPHandler::convertToZRMError(c.incoming);
        EXPECT_EQ(converted.domain, kTavrinMobileErrorDomain);
        EXPECT_EQ(converted.code, c.code);
        EXPECT_EQ(converted.description(), c.description);
        // Whatever the new code is, the original stays readable in the underlying error, for
        // example -80003 below -100102.
        EXPECT_EQ(converted.details.at(vyra::Error::kUnderlyingErrorKey)["code"], vyra::Value(c.incoming.code));
    }
    // The reset texts are keys of the tables, built from the same host.
    EXPECT_TRUE(ZRMBaseLocale::localeForIdentifier("English")->localeStrings()->count(reset));
    auto library = vyra::Error::withDescription(kTavrinMobileErrorDomain, -200050, "mine");
    // An error already in the library's domain comes back equal to what went in, so converting
    // twice does not wrap it again.
    EXPECT_EQ(ZRMHTTPHandler::convertToZRMError(library), library);
    // Without a description the details end after the underlying error.
    auto bare = ZRMHTTPHandler::convertToZRMError(
        vyra::Error("elsewhere", 1, vyra::Dictionary { { kZRMFailureReasonKey, vyra::Value("r") } }));
    // The one entry is the underlying error; the incoming reason is not copied to the top level.
    EXPECT_EQ(bare.details.size(), 1u);
}

// A timeout below one second counts as not set and becomes 60, while 1 itself is kept. The
// launched invocation must carry the corrected value and not the raw one.
TEST_F(ZRMHTTPHandlerTest, ShortTimeoutsBecomeSixtySeconds)
{
    struct Case {
        double timeout;
        double effective;
    } cases[] = { { 0, 60 }, { 0.5, 60 }, { 1, 1 }, { 25, 25 } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.timeout);
        auto handler = ZRMHTTPHandler::handler();
        handler->setAddress(m_server.url("/t"));
        handler->setTimeout(c.timeout);
        EXPECT_EQ(handler->effectiveTimeout(), c.effective);
        handler->launchMethodInvocation();
        // The invocation is read after the launch and before the cancel, while the handler holds
        // the one it has just set up.
        EXPECT_EQ(handler->methodInvocation()->timeout(), c.effective);
        handler->cancelMethodInvocation();
    }
    // Lets work left over from the four cancelled launches run out before the fixture goes away.
    m_environment.runUntilIdle();
}

TEST_F(ZRMHTTPHandlerTest, QueryTextAndUrl)
{
    // A space becomes %20 and not a plus sign, and the separators in the second value are escaped,
    // so an & or = inside a value cannot split the query.
    EXPECT_EQ(ZRMHTTPHandler::requestString({ { "a", "b c" }, { "d", ":/?!$&'()*+,;=#[]" } }),
        std::optional<std::string>("a=b%20c&d=%3A%2F%3F%21%24%26%27%28%29%2A%2B%2C%3B%3D%23%5B%5D"));
    auto handler = ZRMHTTPHandler::handler();
    handler->setAddress(std::string("https://h/p"));
    // Absent and empty parameters both leave the address untouched, without a trailing question
    // mark.
    EXPECT_EQ(handler->urlWithRequest(std::nullopt), std::optional<std::string>("https://h/p"));
    EXPECT_EQ(handler->urlWithRequest(ZRMHTTPHandler::Parameters {}), std::optional<std::string>("https://h/p"));
    EXPECT_EQ(handler->urlWithRequest(ZRMHTTPHandler::Parameters { { "x", "1" } }),
        std::optional<std::string>("https://h/p?x=1"));
}

TEST_F(ZRMHTTPHandlerTest, CancelRequestsNoticeOnlyMarks)
{
    auto handler = ZRMHTTPHandler::handler();
    EXPECT_FALSE(handler->isCanceled());
    // The handler has not been launched, so it hears this notice from its creation on. The notice
    // sets the mark and needs no running exchange.
    vyra::EventCenter::defaultCenter().post(ZRMHTTPHandler::kCancelRequestsNotification);
    EXPECT_TRUE(handler->isCanceled());
}

TEST_F(ZRMHTTPHandlerTest, ReturnToTheForegroundRelaunchesAWaitingExchange)
{
    // Keeps replies back until release(), so the first request is certain to be unanswered when
    // the app returns to the foreground.
    HeldReplies held;
    m_server.on("POST", "/held",
        held.handler(HttpsTestServer::Reply(
            200, "text/x-xml-plist", "<plist version=\"1.0\"><dict><key>Response</key><dict/></dict></plist>")));
    // The relaunch message checked below needs this log level, set before the handler does its
    // work.
    storeLibraryValue(kZRFLogPreferencesKeyLogLevel, vyra::Value(4));
    Outcome outcome;
    auto handler = handlerFor("/held", outcome);
    int finalized = 0;
    handler->setFinalizeBlock([&finalized](ZRMHTTPHandler& self) {
        ++finalized;
        // Out of the pool: no second call.
        self.setFinalizeBlock(nullptr);
    });
    handler->launchMethodInvocation();
    // The notice must come after the request has reached the server. Posted sooner, it might find
    // no waiting exchange, and the count of two requests would not be certain.
    held.waitForArrivals(1);
    vyra::EventCenter::defaultCenter().post(vyra::kApplicationWillEnterForegroundNotification);
    EXPECT_EQ(finalized, 1);
    EXPECT_TRUE(logged("Method invocation is waiting for respone. It should be relaunched"));
    // The second arrival is the relaunched request; both are now held and can be let go together.
    held.waitForArrivals(2);
    held.release();
    m_environment.runUntilIdle();
    // Two requests were sent but the caller hears once: the exchange that was replaced must not
    // report as well.
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.response);
    EXPECT_EQ(m_server.requestsTo("/held").size(), 2u);
    // Nothing waits any more: a further return changes nothing.
    vyra::EventCenter::defaultCenter().post(vyra::kApplicationWillEnterForegroundNotification);
    m_environment.runUntilIdle();
    EXPECT_EQ(m_server.requestsTo("/held").size(), 2u);
}

TEST_F(ZRMHTTPHandlerTest, OfflineSendsNothingAndSaysSo)
{
    // No flag set means the host cannot be reached. It has to be in place before the exchange,
    // because the handler looks at it before sending; the empty request list shows that the reply
    // "x" was not even asked for.
    vyra::HostReachability::shared().setFlags(0u);
    auto outcome = exchange("x");
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, -100402);
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(ZRMHTTPHandlerTest, TrustAnswers)
{
    vyra::testing::TestCertificateAuthority ca("Handler Test Root");
    auto anchors
        = vyra::ContainerPaths::ensureDirectory(vyra::ContainerPaths::resolve(vyra::UrlSession::kAnchorsFolder));
    // Makes the test authority a trust anchor by placing its certificate in the folder the session
    // reads. This has to happen before the first trust decision, and the test stops if it fails,
    // since the accepted case depends on it.
    ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(anchors / "root.pem", ca.certificatePem()).ok());
    auto trusted = vyra::Certificate::createWithPem(ca.issue("server.example").certificatePem)->data();
    // Self-signed, so it does not lead back to root.pem.
    auto untrusted = vyra::Certificate::createWithPem(
        vyra::testing::TestCertificateAuthority::selfSigned("self.example").certificatePem)
                         ->data();
    auto handler = ZRMHTTPHandler::handler();
    auto invocation = ZRFHTTPMethodInvocation::invocation();
    // Builds protection spaces that differ in method and certificate chain alone, so a changed
    // answer comes from one of these two.
    auto space = [](const char* method, std::vector<vyra::Data> chain) {
        vyra::UrlProtectionSpace protection;
        protection.host = "server.example";
        protection.port = 443;
        protection.protocol = "https";
        protection.authenticationMethod = method;
        protection.receivesCredentialSecurely = true;
        protection.serverTrust = std::move(chain);
        return protection;
    };
    auto credential = handler->httpMethodInvocationCredentialForProtectionSpace(
        *invocation, space(vyra::UrlProtectionSpace::kAuthenticationMethodServerTrust, { trusted }));
    ASSERT_TRUE(credential);
    // The credential hands back the very chain that was judged, which is how acceptance is
    // expressed; a refusal is an empty result.
    EXPECT_EQ(credential->trust, std::vector<vyra::Data> { trusted });
    EXPECT_FALSE(handler->httpMethodInvocationCredentialForProtectionSpace(
        *invocation, space(vyra::UrlProtectionSpace::kAuthenticationMethodServerTrust, { untrusted })));
    // An empty chain is refused like an unknown one.
    EXPECT_FALSE(handler->httpMethodInvocationCredentialForProtectionSpace(
        *invocation, space(vyra::UrlProtectionSpace::kAuthenticationMethodServerTrust, {})));
    // The chain would be accepted, but the method is not server trust, so no credential is given.
    // Both conditions have to hold.
    EXPECT_FALSE(
        handler->httpMethodInvocationCredentialForProtectionSpace(*invocation, space("HTTPBasic", { trusted })));
}
