/*
 * Takes service tickets through their whole path: a sign-in yields the token, the facade sends it
 * for verification, and the tests compare what the test server recorded with what the client was
 * told. The fixture supplies the three steps (ticket, verification, verify) and can unpack a
 * ticket's outer envelope. Other tests build tickets or responses by hand to check fresh
 * encryption and the reading of the person's number. The rest cover refusals before sending,
 * refusals by the service, and cancellation. Replies from the server arrive through the task
 * environment, so it has to run before they are examined.
 */
#include "SigninEngineTest.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/PropertyListCodec.h"
#include "signin/Mobile/Common/Sources/ZRMProvisionManagerProtocol.h"
#include "signin/Mobile/Common/Sources/ZRMServiceTicket.h"
#include "signin/Mobile/Common/Sources/ZRMTicketVerificationResponse.h"

#include <zlib.h>

namespace {

constexpr const char* kPassword = "correct horse";

class ZRMServiceTicketTest : public SigninEngineTest {
protected:
    // Signs in as "ada" on each call and returns the token. A failure is recorded with EXPECT and
    // gives an empty string, because the ASSERT macros cannot be used in a function that returns a
    // value.
    std::string ticket()
    {
        auto response = signIn(request("ada"), kPassword);
        EXPECT_TRUE(response && response->token());
        return response && response->token() ? *response->token() : std::string();
    }
    // Makes a request complete enough to be sent; tests then take away or change single fields.
    // The token is optional so that a test may pass none.
    std::shared_ptr<ZRMTicketVerificationRequest> verification(std::optional<std::string> token)
    {
        auto made = ZRMRequest::ticketVerificationRequest();
        made->setRealm(std::string(kProductionRealm));
        made->setUserName(std::string("ada"));
        made->setAppID(kAppID);
        made->setAppIDKey(std::string(kAppKey));
        made->setToken(std::move(token));
        return made;
    }
    std::shared_ptr<ZRMTicketVerificationResponse> verify(const std::shared_ptr<ZRMTicketVerificationRequest>& made)
    {
        // The count taken before sending lets one test verify several times: exactly one new
        // response must appear by the time the loop is idle. Without one the result is null, which
        // callers check.
        size_t before = m_client->verifications.size();
        facade()->verifyServiceTicket(made);
        m_environment.runUntilIdle();
        EXPECT_EQ(m_client->verifications.size(), before + 1);
        return m_client->verifications.size() > before ? m_client->verifications.back() : nullptr;
    }
    // The envelope's XML text inside a ticket.
    static std::string envelopeText(const std::string& ticket)
    {
        // The first six characters are the tag and are not Base64. substr throws for text shorter
        // than six characters, so the calling test asserts the tag first.
        auto compressed = vyra::Base64::decode(std::string_view(ticket).substr(6));
        if (!compressed)
            return {};
        std::string text(1 << 16, '\0');
        // For uncompress the length is both input and output: the capacity of 65536 bytes going
        // in, the real size coming out. An envelope larger than that gives an error and thus an
        // empty text.
        uLongf length = text.size();
        if (uncompress(reinterpret_cast<Bytef*>(text.data()), &length, compressed->data(), compressed->size()) != Z_OK)
            return {};
        text.resize(length);
        return text;
    }
};

}

TEST_F(ZRMServiceTicketTest, TheTicketIsTagBase64OfZlibOfTheEnvelopeWithoutLineFeeds)
{
    auto text = ticket();
    ASSERT_EQ(text.substr(0, 6), ServiceTicketTag);
    EXPECT_EQ(std::string(ServiceTicketTag).find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
    auto envelope = envelopeText(text);
    ASSERT_FALSE(envelope.empty());
    EXPECT_EQ(envelope.find('\n'), std::string::npos);
    EXPECT_EQ(envelope.find('\t'), std::string::npos);
    auto parsed = vyra::PropertyListCodec::parse(vyra::Data(envelope.begin(), envelope.end()));
    ASSERT_TRUE(parsed && parsed->isDictionary());
    std::vector<std::string> keys;
    for (auto& [key, value] : parsed->dictionary())
        keys.push_back(key);
    // The keys are compared in iteration order, so an extra key, a missing key or a different
    // order fails here.
    EXPECT_EQ(keys, (std::vector<std::string> { "ek", "enc", "ex", "t" }));
    EXPECT_EQ(parsed->dictionary().at("ex"), vyra::Value("external"));
}

TEST_F(ZRMServiceTicketTest, InsideTheTicketTheSessionAndNoPasswordProof)
{
    auto response = verify(verification(ticket()));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->error(), std::nullopt);
    auto validated = m_server->recordedTo(SigninTestServer::kValidatePath);
    ASSERT_EQ(validated.size(), 1u);
    // The recorded request carries the opened ticket contents in source, which is optional; it is
    // asserted before being dereferenced.
    ASSERT_TRUE(validated[0].source);
    auto& source = *validated[0].source;
    EXPECT_EQ(source.at("a"), vyra::Value("2.0"));
    EXPECT_EQ(source.at("b"), vyra::Value("ada"));
    EXPECT_EQ(source.at("c"), vyra::Value(kProductionRealm));
    // The two times are compared with each other rather than with the clock: if "d" were 1000000,
    // "e" would have to be 1300000.
    EXPECT_EQ(source.at("e").toInteger(), source.at("d").toInteger() + 300000);
    EXPECT_EQ(source.at("l"), vyra::Value("2.5.1"));
    EXPECT_EQ(source.at("m"), vyra::Value(kAppID));
    EXPECT_EQ(source.at("n"), vyra::Value(kAppKey));
    EXPECT_EQ(source.at("t"), vyra::Value("0"));
    // The types count as well as the values: "s" is the integer 0, whereas "t" just above is the
    // text "0".
    EXPECT_EQ(source.at("s"), vyra::Value(int64_t(0)));
    EXPECT_TRUE(source.at("q").isString());
    // The values of these keys are not fixed by the test, so only their presence is checked.
    for (const char* key : { "f", "h", "j", "k" })
        EXPECT_EQ(source.count(key), 1u) << key;
    for (const char* absent : { "o", "sh", "r" })
        EXPECT_EQ(source.count(absent), 0u) << absent;
    EXPECT_EQ(validated[0].sourceText.find('\t'), std::string::npos);
}

TEST_F(ZRMServiceTicketTest, TwoTicketsOfOneSignInDiffer)
{
    auto first = ticket();
    auto second = ticket();
    EXPECT_NE(first, second);
    // Even two texts of one ticket: a fresh key each time.
    auto factory = facade()->engine();
    // A ticket built by hand from a principal and a session token lets the same object be asked
    // for its text twice, with no second sign-in to explain a difference.
    ZRMSSOToken sso;
    sso.setPrincipal(ZRFPrincipal::principalWithUserNameRealm(std::string("ada"), std::string(kProductionRealm)));
    sso.setSessionToken(std::string("session"));
    auto made = ZRMServiceTicket::serviceTicketWithRequestSsoTokenInitialTokenClass(request("ada"), sso, nullptr);
    made->setPublicKey(factory->provisionManager()->publicKeyForRealm(kProductionRealm));
    auto one = made->tokenString();
    ASSERT_TRUE(one);
    // The text is made anew on every call with a key set, so code that needs the same text twice
    // has to keep the returned string.
    EXPECT_NE(one, made->tokenString());
    // No key, no text.
    made->setPublicKey(nullptr);
    EXPECT_EQ(made->tokenString(), std::nullopt);
}

TEST_F(ZRMServiceTicketTest, AVerifiedTicketGivesThePersonsNumberAndTheUserInfoBack)
{
    auto made = verification(ticket());
    made->setUserInfo(std::string("row 7"));
    auto response = verify(made);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->error(), std::nullopt);
    // std::get throws if the variant holds its other alternative, so this also proves that a
    // numeric pid stays a Value and is not turned into uint64_t.
    EXPECT_EQ(std::get<vyra::Value>(response->personDSID()), vyra::Value(int64_t(1001)));
    // The user info travels as std::any and must come back with the exact type it was set with; a
    // cast to another type would throw.
    EXPECT_EQ(std::any_cast<std::string>(response->userInfo()), "row 7");
    ASSERT_TRUE(response->rawResponseData());
    EXPECT_EQ(response->rawResponseData()->at("pid"), vyra::Value(int64_t(1001)));
}

TEST_F(ZRMServiceTicketTest, AnUnknownTicketIsRefusedByTheService)
{
    auto text = ticket();
    // The ticket comes from the first server; then the library's shared instance and the server
    // are both replaced. The new server never saw that sign-in, so a well-formed ticket is unknown
    // to it. The overrides are applied after the assignment, when the old server is already
    // destroyed, so its teardown cannot disturb them.
    ZRMTavrin::resetSharedInstanceForTesting();
    m_server = std::make_unique<SigninTestServer>(fixture());
    m_server->applyDeploymentOverrides();
    auto response = verify(verification(text));
    ASSERT_TRUE(response && response->error());
    EXPECT_EQ(response->error()->code, kZRMErrorTokenNotVerified);
}

TEST_F(ZRMServiceTicketTest, ThePersonsNumberFromWhatThePidIs)
{
    // Text made only of digits, with an optional plus sign, becomes uint64_t: "+42" gives 42, and
    // 18446744073709551615, the largest such value, still fits. A minus sign or a trailing letter
    // leaves the text as it was, and numbers are not converted.
    struct Case {
        const char* name;
        vyra::Value pid;
        ZRMPersonDSID expected;
    } cases[] = {
        { "a number as it is", vyra::Value(int64_t(-5)), ZRMPersonDSID(vyra::Value(int64_t(-5))) },
        { "a real as it is", vyra::Value(2.5), ZRMPersonDSID(vyra::Value(2.5)) },
        { "an unsigned text", vyra::Value("18446744073709551615"), ZRMPersonDSID(uint64_t(18446744073709551615ull)) },
        { "a signed text", vyra::Value("+42"), ZRMPersonDSID(uint64_t(42)) },
        { "a negative text unchanged", vyra::Value("-42"), ZRMPersonDSID(vyra::Value("-42")) },
        { "other text unchanged", vyra::Value("12abc"), ZRMPersonDSID(vyra::Value("12abc")) },
        { "none", vyra::Value(), ZRMPersonDSID(vyra::Value()) },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        ZRMTicketVerificationResponseImpl response;
        vyra::Dictionary reply;
        // A null pid stands for a reply without the key, and the person's number is then a null
        // Value.
        if (!test.pid.isNull())
            reply["pid"] = test.pid;
        response.setRawResponseData(reply);
        EXPECT_EQ(response.personDSID(), test.expected);
    }
}

TEST_F(ZRMServiceTicketTest, WithoutAUserNameOnlyFourKeysAreSent)
{
    auto made = verification(ticket());
    // Taking the user name away changes the shape of the body sent, not whether it is sent.
    // verify() still requires one response, but its content does not matter here.
    made->setUserName(std::nullopt);
    verify(made);
    auto validated = m_server->recordedTo(SigninTestServer::kValidatePath);
    ASSERT_EQ(validated.size(), 1u);
    std::vector<std::string> keys;
    for (auto& [key, value] : *validated[0].body)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string> { "m", "n", "st", "u" }));
}

TEST_F(ZRMServiceTicketTest, AnIncompleteVerificationIsRefusedBeforeSending)
{
    // Each function spoils one field of an otherwise complete request. Absent and empty values
    // count alike; a bad ticket and a bad application field share the error code and differ in the
    // description.
    struct Case {
        const char* name;
        std::function<void(ZRMTicketVerificationRequest&)> spoil;
        const char* description;
    } cases[] = {
        { "no ticket", [](auto& made) { made.setToken(std::nullopt); },
            "Invalid Data Token. Data Token for verify is not valid." },
        { "empty ticket", [](auto& made) { made.setToken(std::string()); },
            "Invalid Data Token. Data Token for verify is not valid." },
        { "no application", [](auto& made) { made.setAppID(std::nullopt); },
            "Invalid Parameters. Some of input parameters are set incorrectly." },
        { "empty key", [](auto& made) { made.setAppIDKey(std::string()); },
            "Invalid Parameters. Some of input parameters are set incorrectly." },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Any non-empty text will do as a ticket, since the cases with a sound token fail on
        // another field and nothing reaches the server.
        auto made = verification(std::string("ZRMSVCabc"));
        test.spoil(*made);
        size_t before = m_client->verifications.size();
        facade()->verifyServiceTicket(made);
        // On the caller's thread, at once.
        ASSERT_EQ(m_client->verifications.size(), before + 1);
        auto& response = m_client->verifications.back();
        ASSERT_TRUE(response->error());
        EXPECT_EQ(response->error()->code, kZRMErrorInvalidRequest);
        EXPECT_EQ(descriptionOf(*response->error()), test.description);
    }
    // Running the loop after the immediate refusals shows that no request was left queued for
    // later.
    m_environment.runUntilIdle();
    EXPECT_TRUE(m_server->recorded().empty());
}

TEST_F(ZRMServiceTicketTest, ACancelledVerificationEndsSilently)
{
    auto text = ticket();
    // The hold is set before the request goes out, and waitForHeld makes sure the server has it,
    // so the cancellation strikes while the request is under way. Releasing afterwards gives a
    // late reply its chance to arrive, and it must not reach the client.
    m_server->holdNext();
    facade()->verifyServiceTicket(verification(text));
    m_server->waitForHeld();
    facade()->cancelRequests();
    m_server->release();
    m_environment.runUntilIdle();
    EXPECT_TRUE(m_client->verifications.empty());
    // The cancellation itself is told once, as an authentication's end.
    EXPECT_EQ(codeOf(m_client->authentications.back()), kZRMErrorCanceledByApplication);
}

TEST_F(ZRMServiceTicketTest, AVerificationFailureOfTheServiceIsWrappedOnce)
{
    auto text = ticket();
    m_server->failNext(-80005, "no such thing");
    auto response = verify(verification(text));
    ASSERT_TRUE(response && response->error());
    // The service's own code and text do not surface at the top: -80005 and "no such thing" become
    // the general code with a fixed message for the user.
    EXPECT_EQ(response->error()->code, kZRMErrorOther);
    EXPECT_EQ(descriptionOf(*response->error()),
        "Oops, an error occurred. Thanks for your patience, please try again later.");
    // One level down the underlying error is a dictionary whose code is again the general one.
    // at() throws if no underlying error was attached.
    auto& below = response->error()->details.at(vyra::Error::kUnderlyingErrorKey).dictionary();
    EXPECT_EQ(below.at("code"), vyra::Value(int64_t(kZRMErrorOther)));
}
