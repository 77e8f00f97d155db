/*
 * Tests the account service's configuration, URL check, error mapping and client header, then a
 * terms request and the account store, against a local HTTPS server. In the fixture's tests, work
 * is queued first and env.runUntilIdle() then lets the completions run, so results are checked
 * only after it. The last two tests use plain objects and need neither server nor queue.
 */
#include "AccountTestService.h"

#include "platform/account/GenericTermsRequest.h"
#include "platform/account/UserAccountCenter.h"
#include "platform/account/UserAccountStore.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

using namespace vyra;
using vyra::testing::HttpsTestServer;

namespace {

// Each test gets its own server, and the configuration is reset before and after it, so an answer
// cached by one test can't serve the next. Members are destroyed in reverse order, so the server
// goes before the environment.
class UserAccountCenterTest : public ::testing::Test {
protected:
    void SetUp() override { vyra::testing::serveAccountConfiguration(server); }
    void TearDown() override { UserAccountCenter::resetForTesting(); }

    vyra::testing::TaskEnvironment env;
    vyra::testing::ScopedRoot root;
    HttpsTestServer server;
};

TEST_F(UserAccountCenterTest, TheConfigurationIsFetchedOnceAndResolvedAgainstTheService)
{
    int answers = 0;
    std::optional<UserAccountUrlConfiguration> seen;
    // Both calls are made before the queues run, so the second one comes while no answer has been
    // cached yet.
    for (int i = 0; i < 2; ++i)
        UserAccountCenter::fetchUrlConfiguration([&](auto configuration, auto) {
            ++answers;
            seen = configuration;
        });
    env.runUntilIdle();
    // By now the configuration is cached; this call must still be answered, but without a new
    // request.
    UserAccountCenter::fetchUrlConfiguration([&](auto, auto) { ++answers; });
    env.runUntilIdle();
    // Two early calls and one late call give three answers, while the server sees a single request
    // for the configuration.
    EXPECT_EQ(answers, 3);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->genericTermsUrl, server.url("/terms"));
    // The configuration held only the path "/password-reset"; the full URL shows that it was
    // resolved against the service address.
    EXPECT_EQ(seen->passwordResetUrl, server.url("/password-reset"));
    EXPECT_EQ(server.requestsTo("/configuration").size(), 1u);
}

TEST_F(UserAccountCenterTest, OnlyHttpsUrlsOfTheServicesHostsAreAccountServiceUrls)
{
    // Fetched first, because the terms address that the check also accepts comes from the
    // configuration.
    UserAccountCenter::fetchUrlConfiguration([](auto, auto) {});
    env.runUntilIdle();
    struct Case {
        const char* name;
        std::string url;
        bool trusted;
    };
    std::vector<Case> cases {
        { "the service", server.url("/terms/more"), true },
        { "plain http to the same host", "http://127.0.0.1:" + std::to_string(server.port()) + "/terms", false },
        { "another port", "https://127.0.0.1:1/terms", false },
        { "another host", "https://attacker.example/terms", false },
        { "a look-alike host", "https://127.0.0.1.attacker.example:" + std::to_string(server.port()) + "/", false },
        { "not a URL", "terms", false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UserAccountCenter::isAccountServiceUrl(c.url), c.trusted);
    }
}

TEST_F(UserAccountCenterTest, ServiceAnswersBecomeErrors)
{
    // An error of nullopt means that the answer must produce none; otherwise the pair holds the
    // expected domain and code.
    struct Case {
        const char* name;
        long status;
        std::string body;
        std::optional<std::pair<std::string, int64_t>> error;
    };
    // An empty 500 falls back to the unknown code, -1. A body with code -5 and no domain stays in
    // the service's domain, while the domain "store" with code 10 moves the error to the store's
    // domain.
    std::vector<Case> cases {
        { "success", 200, "", std::nullopt },
        { "bare failure", 500, "", std::pair<std::string, int64_t> { UserAccountCenter::kServiceErrorDomain, -1 } },
        { "second factor", 409, vyra::testing::plistText({ { "code", Value(-5) } }),
            std::pair<std::string, int64_t> { UserAccountCenter::kServiceErrorDomain, -5 } },
        { "store", 423, vyra::testing::plistText({ { "domain", Value("store") }, { "code", Value(10) } }),
            std::pair<std::string, int64_t> { UserAccountCenter::kStoreErrorDomain, 10 } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto error = UserAccountCenter::errorFromServiceAnswer(c.status, Data(c.body.begin(), c.body.end()));
        // Asserted before the details, so c.error is known to hold a pair whenever error does.
        ASSERT_EQ(error.has_value(), c.error.has_value());
        if (error) {
            EXPECT_EQ(error->domain, c.error->first);
            EXPECT_EQ(error->code, c.error->second);
        }
    }
}

TEST_F(UserAccountCenterTest, TheClientInfoHeaderNamesPhoneSystemAndApp)
{
    auto header = UserAccountCenter::deviceClientInfoHeader();
    // Only the start and the closing ")>" are pinned; the app's bundle and version between them
    // are left open.
    EXPECT_TRUE(header.starts_with("<Phone1,1> <Vyra;1.0;1A001a> <com.vyra.accounts/1.0 (")) << header;
    EXPECT_TRUE(header.ends_with(")>")) << header;
}

TEST_F(UserAccountCenterTest, TermsRequestsPostTheirParametersToTheTermsAddress)
{
    server.on("POST", "/terms", [](auto&) { return HttpsTestServer::Reply(200, "application/x-plist", "<plist/>"); });
    auto request = std::make_shared<GenericTermsRequest>(Dictionary { { "format", Value("f") } });
    // Nothing has fetched the configuration yet, so the request has no terms address to be built
    // for.
    EXPECT_FALSE(request->urlRequest());
    std::optional<HttpUrlResponse> answer;
    std::optional<Error> failure;
    int calls = 0;
    request->performRequestWithHandler([&](auto response, Data, auto error) {
        ++calls;
        answer = response;
        failure = error;
    });
    // Runs the whole chain, from the configuration fetch that supplies the address to the POST and
    // its handler.
    env.runUntilIdle();
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->statusCode, 200);
    auto posted = server.requestsTo("/terms");
    ASSERT_EQ(posted.size(), 1u);
    // The body is parsed and not compared as text, so the test doesn't depend on how the property
    // list is laid out.
    auto body = PropertyListCodec::parse(Data(posted[0].body.begin(), posted[0].body.end()));
    ASSERT_TRUE(body);
    EXPECT_EQ(body.value()["format"].toString(), "f");
    EXPECT_EQ(posted[0].header("X-Vuv-Client-Info"), UserAccountCenter::deviceClientInfoHeader());
}

TEST_F(UserAccountCenterTest, SavingWithoutAPairedWatchFailsWithoutAsking)
{
    // A store of its own, not shared(), so the added account doesn't reach other tests.
    auto store = std::make_shared<UserAccountStore>();
    auto account = std::make_shared<UserAccount>("acct-1", UserAccount::kTypeCloud, "owner@example.com");
    store->addAccount(account);
    EXPECT_EQ(store->primaryCloudAccount(), account);
    std::optional<Error> failure;
    store->saveAccountToPairedDeviceWithOptions(account, {}, [&](bool, auto error) { failure = error; });
    // The failure is posted to a queue, so it is unset until this has run.
    env.runUntilIdle();
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->is(UserAccountCenter::kStoreErrorDomain, UserAccountCenter::kStoreErrorNoPairedDevice));
    // The missing watch is noticed before a request is built, so the server must have seen
    // nothing.
    EXPECT_TRUE(server.requestsTo(UserAccountStore::kSaveToDevicePath).empty());
}

// takePropertiesReply is static and takes the answer as arguments, so each case can be made by
// hand, including ones a server can't easily produce.
TEST(UserAccountStore, APropertiesAnswerMergesOnlyWhenItIsASuccessWithAPropertyDictionary)
{
    auto plist = [](const Value& value) {
        return PropertyListCodec::serialize(value, PropertyListCodec::Format::Xml).valueOr({});
    };
    auto properties = plist(Value(Dictionary { { "personID", Value("42") }, { "firstName", Value("Ada") } }));
    struct Case {
        const char* name;
        // No status stands for no response at all, which differs from a response with a failing
        // status.
        std::optional<long> status;
        bool failed;
        Data body;
        bool merged;
    };
    const Case cases[] = {
        { "a success with properties", 200, false, properties, true },
        { "a success whose body is no property list", 200, false, Data { 'h', 'i' }, false },
        { "a success whose property list is no dictionary", 200, false, plist(Value(Array { Value("42") })), false },
        { "a server error with properties", 500, false, properties, false },
        { "a transfer failure", 200, true, properties, false },
        { "no response", std::nullopt, false, properties, false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserAccount account("acct-1", UserAccount::kTypeCloud, "owner@example.com");
        // A known starting value, so a refused answer can be told from a merged one: the ID stays
        // "0" or becomes "42".
        account.setPersonID("0");
        std::optional<HttpUrlResponse> response;
        if (c.status) {
            response.emplace();
            response->statusCode = *c.status;
        }
        auto error = c.failed ? std::optional<Error>(Error::withDescription("vyra.UrlLoading", -1001, "timed out"))
                              : std::nullopt;
        EXPECT_EQ(UserAccountStore::takePropertiesReply(account, c.body, response, error), c.merged);
        EXPECT_EQ(account.personID(), c.merged ? "42" : "0");
        EXPECT_EQ(account.properties().count("firstName"), c.merged ? 1u : 0u);
    }
}

TEST(UserAccount, TheDescriptionNeverShowsTheUserNameOrSecret)
{
    UserAccount account("acct-1", UserAccount::kTypeCloud, "owner@example.com");
    account.setCredential(std::make_shared<UserAccountCredential>("hunter2"));
    // Searching for just "owner" also catches a description that shows only part of the address.
    EXPECT_EQ(account.description().find("owner"), std::string::npos);
    EXPECT_EQ(account.description().find("hunter2"), std::string::npos);
}

}
