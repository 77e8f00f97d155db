// The portal client against the test portal: every operation's request, the hosts of each environment, the
// sign-in and token replies, imports, and the rule that sign-in secrets travel over HTTPS only.
#include "feedback/core/net/PLXJSONErrors.h"
#include "feedback/core/net/PLXStringUtilities.h"
#include "feedback/core/tests/PortalFixture.h"
#include "platform/net/UrlSession.h"

#include <functional>

namespace {

// Counts calls instead of setting flags, so a block that runs twice, or a success and an error for
// one call, shows up.
struct Outcome {
    int successes = 0;
    int errors = 0;
    vyra::Error error;
};

class PortalAPITest : public FeedbackPortalTest {
public:
    // Gives each test a production client in m_api. Tests that need another environment call
    // setEnvironment again.
    PortalAPITest() { setEnvironment("production"); }
    // The user default "environment" as the settings write it, then a client made for it.
    std::shared_ptr<PLXSeedPortalAPI> setEnvironment(const char* name)
    {
        EXPECT_TRUE(vyra::PrefsDomainStore::standard()->setObjectForKey(Value(name), PLXEnvironmentKey).ok());
        // Has to come after the default is written and before the client is made, or the new
        // client could be built from values cached for the previous environment.
        PLXSharedConstants::resetCachedValues();
        m_api = makeAPI();
        return m_api;
    }
    // The block keeps a reference to the outcome, so the outcome must stay alive until the
    // environment has run and the reply has been delivered. The same holds for done().
    PLXSeedPortalAPI::ErrorBlock failure(Outcome& outcome)
    {
        return [&outcome](const vyra::Error& error) {
            ++outcome.errors;
            outcome.error = error;
        };
    }
    PLXSeedPortalAPI::DoneBlock done(Outcome& outcome)
    {
        return [&outcome] { ++outcome.successes; };
    }

    std::shared_ptr<PLXSeedPortalAPI> m_api;
};

// Lets bodies be compared as JSON values, so key order and spacing don't matter. Text that doesn't
// parse becomes an empty Value, and two such texts would compare equal, so expected bodies in the
// tables must be valid JSON.
Value parsed(const std::string& body)
{
    auto value = vyra::Json::parse(body);
    return value ? *value : Value();
}

}

TEST_F(PortalAPITest, EveryOperationsRequest)
{
    using Call = std::function<void(PLXSeedPortalAPI&, Outcome&, PortalAPITest&)>;
    // One row per operation. The lambdas capture nothing and get the client, the outcome and the
    // test as arguments, which is how they reach failure() and done(). The reply is the smallest
    // one the operation accepts, and the query is compared as plain text, so the order of its
    // filters matters.
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        const char* reply;
        Call call;
        const char* query;
        const char* body; // JSON, or "" for none
        const char* host;
    } cases[] = {
        { "device-token sign-in", "POST", "/sp/login/with_token", "{}",
            [](auto& api, auto& o, auto& t) {
                api.seedPortalLoginWithDeviceToken(
                    "dt-1", [&o](const vyra::Data&) { ++o.successes; }, t.failure(o));
            },
            "", R"({"device_token":"dt-1"})", "feedback.quelm.test" },
        { "ticket sign-in", "POST", "/sp/login/with_ds", R"({"token":"dt-2","participant_id":4})",
            [](auto& api, auto& o, auto& t) {
                // The ticket travels in the Cookie header, so this row expects an empty body. The
                // cookie itself is checked in the test for the ticket cookie.
                api.seedPortalLoginWithDSCookie(
                    "t+k=/", [&o](const std::string&, std::optional<int64_t>) { ++o.successes; }, t.failure(o));
            },
            "", "", "feedback.quelm.test" },
        { "projects", "GET", "/sp/feedback/projects.json", R"({"3":{"id":3,"project_name":"P"}})",
            [](auto& api, auto& o, auto& t) {
                api.updateProjectsWithSuccess([&o](auto&) { ++o.successes; }, t.failure(o));
            },
            "s1=1.is_public.eq~true&s2=1.is_closed.eq~true&s3=1.tech.eq~vyra", "", "feedback.quelm.test" },
        { "project details", "GET", "/sp/feedback/projects/7/plx_details.json", R"({"id":7})",
            [](auto& api, auto& o, auto& t) {
                api.updateProjectDetailsWithID(
                    7, [&o](auto&) { ++o.successes; }, t.failure(o));
            },
            "", "", "feedback.quelm.test" },
        { "report form", "GET", "/sp/feedback/forms/8.json", R"({"id":8,"question_groups":[]})",
            [](auto& api, auto& o, auto& t) {
                api.updateBugFormWithID(
                    8, [&o](auto&) { ++o.successes; }, t.failure(o));
            },
            "", "", "feedback.quelm.test" },
        { "form response", "GET", "/sp/feedback/form_responses/9.json", R"({"id":9})",
            [](auto& api, auto& o, auto& t) {
                api.updateFormResponseWithID(
                    9, [&o](auto&) { ++o.successes; }, t.failure(o));
            },
            "", "", "feedback.quelm.test" },
        { "a response created by a GET", "GET", "/sp/feedback/forms/8/form_responses/start.json", R"({"id":10})",
            [](auto& api, auto& o, auto& t) {
                api.createFormResponseForBugForm(
                    8, [&o](auto&) { ++o.successes; }, t.failure(o));
            },
            "", "", "feedback.quelm.test" },
        { "delete a response", "DELETE", "/sp/feedback/form_responses/9.json", "",
            [](auto& api, auto& o, auto& t) { api.deleteFormResponseWithID(9, t.done(o), t.failure(o)); }, "", "",
            "feedback.quelm.test" },
        { "save answers", "PUT", "/sp/feedback/form_responses/9/answers.json", "",
            [](auto& api, auto& o, auto& t) {
                // The dictionary is sent as the whole body, without a wrapper around it.
                api.saveAnswersForFormResponseWithID(9,
                    vyra::Dictionary { { "answers", Value(vyra::Array { Value(int64_t(1)) }) } }, t.done(o),
                    t.failure(o));
            },
            "", R"({"answers":[1]})", "feedback.quelm.test" },
        { "one answer", "PUT", "/sp/feedback/questions/3/answers/4.json", "",
            [](auto& api, auto& o, auto& t) {
                // The question ID comes first and the answer ID second, in the same order as in
                // the path.
                api.updateAnswerForQuestionIDWithAnswerID(
                    3, 4, vyra::Dictionary { { "ignore_required", Value(true) } }, t.done(o), t.failure(o));
            },
            "", R"({"ignore_required":true})", "feedback.quelm.test" },
        { "complete with files", "PUT", "/sp/feedback/forms/8/form_responses/9.json", "",
            [](auto& api, auto& o, auto& t) {
                // The arguments run the other way round from the path: response 9 first, then form
                // 8, giving forms/8/form_responses/9. Swapping them would still compile, so the
                // row uses two different numbers.
                api.markCompleteForFormResponseWithID(9, 8, true, t.done(o), t.failure(o));
            },
            "", R"({"form_response":{"is_complete":true,"used_filer":true}})", "feedback.quelm.test" },
        { "complete without files: no used_filer", "PUT", "/sp/feedback/forms/8/form_responses/9.json", "",
            [](auto& api, auto& o, auto& t) {
                api.markCompleteForFormResponseWithID(9, 8, false, t.done(o), t.failure(o));
            },
            "", R"({"form_response":{"is_complete":true}})", "feedback.quelm.test" },
        { "acknowledge an announcement", "POST", "/sp/acknowledgements", "",
            [](auto& api, auto& o, auto& t) { api.acknowledgeAnnouncementWithID(5, t.done(o), t.failure(o)); }, "",
            R"({"id":5,"type":"Announcement"})", "feedback.quelm.test" },
        { "upload token", "GET", "/filer/get_token", R"({"token":"up","dsid":42})",
            [](auto& api, auto& o, auto& t) {
                // The response ID goes into the query here, and the path lies outside the /sp
                // prefix that the other operations use.
                api.getFilerTokenForResponseWithID(
                    9, [&o](const PLXFilerToken&) { ++o.successes; }, t.failure(o));
            },
            "Form_Response_ID=9", "", "feedback.quelm.test" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The portal keeps the requests it has received, so without this the count below would
        // include those of earlier rows.
        m_portal.clearRequests();
        // Several rows answer with an empty body. Operations that report through done() have to
        // treat that as success and not as a JSON error.
        m_portal.answer(c.method, c.path, TestPortal::json(200, c.reply));
        Outcome outcome;
        c.call(*m_api, outcome, *this);
        // The blocks are expected to have run only once the environment is idle, so the outcome is
        // read after this.
        m_environment.runUntilIdle();
        EXPECT_EQ(outcome.successes, 1);
        EXPECT_EQ(outcome.errors, 0) << outcome.error.description();
        auto requests = m_portal.requests();
        // Guards the access to requests[0], and also catches an operation that sends a second
        // request.
        ASSERT_EQ(requests.size(), 1u);
        auto& request = requests[0];
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.query, c.query);
        EXPECT_EQ(request.header("Host"), c.host);
        EXPECT_EQ(request.header("X-SP-API"), "1");
        EXPECT_EQ(request.header("User-Agent"), "Plexa/1.0 (Vyra 9.0 (Build 13A340))");
        EXPECT_EQ(request.header("Cache-Control"), "no-cache");
        // An empty string in the table means the request must have no body. The content type is
        // checked only for requests that have one.
        if (*c.body) {
            EXPECT_EQ(parsed(request.body), parsed(c.body));
            EXPECT_EQ(request.header("Content-Type"), "application/json; charset=utf-8");
        } else {
            EXPECT_TRUE(request.body.empty());
        }
    }
}

TEST_F(PortalAPITest, TheTicketCookieIsPercentEncodedAndNamedByTheEnvironment)
{
    // The test server hands header values on percent-decoded, so the ticket arrives as it was only when it was
    // encoded exactly once ("%41" sent bare would arrive as "A").
    const std::string ticket = "t+k=/ x%41;y";
    // One registered answer serves both environments, since the portal matches on method and path
    // and both use the /sp prefix. Only the host and the cookie name differ.
    m_portal.answer("POST", "/sp/login/with_ds", TestPortal::json(200, R"({"token":"dt","participant_id":4})"));
    for (auto [environment, name] :
        { std::pair { "production", "myzrinfo" }, std::pair { "staging", "myzrinfo-uat" } }) {
        SCOPED_TRACE(environment);
        m_portal.clearRequests();
        // A new client is needed for each environment. The registered answer stays in place, but
        // the cookie name has to follow the new setting.
        auto api = setEnvironment(environment);
        Outcome outcome;
        api->seedPortalLoginWithDSCookie(
            ticket, [&](const std::string&, std::optional<int64_t>) { ++outcome.successes; }, failure(outcome));
        m_environment.runUntilIdle();
        EXPECT_EQ(outcome.successes, 1);
        auto requests = m_portal.requestsTo("/sp/login/with_ds");
        ASSERT_EQ(requests.size(), 1u);
        // Compared with the raw ticket, because the test server has already decoded the header
        // once. Encoding twice would leave percent sequences here.
        EXPECT_EQ(requests[0].header("Cookie"), std::string(name) + "=" + ticket);
        EXPECT_TRUE(requests[0].body.empty());
    }
    // Checks the encoded form directly, since the server only shows the decoded one. The percent
    // sign of "%41" becomes %25, giving "%2541", and the semicolon becomes %3B, as a bare one
    // would end the cookie's value.
    EXPECT_EQ(PLXStringByPercentEncodingForHTTP(ticket), "t%2Bk%3D%2F%20x%2541%3By");
}

TEST_F(PortalAPITest, HostsOfEachEnvironment)
{
    // Upload tokens don't always come from the portal's own host: internalProduction asks the
    // production host and development asks the staging host. The submission URL is split the same
    // way, with production and internalProduction sharing one and staging and development sharing
    // the other.
    struct Case {
        const char* environment;
        const char* portalHost;
        const char* portalPrefix;
        const char* tokenHost;
        const char* submissionURL;
    } cases[] = {
        { "production", "feedback.quelm.test", "/sp", "feedback.quelm.test",
            "https://submit.quelm.test/CusSeedSub/submit?version=1" },
        { "internalProduction", "feedback-internal.quelm.test", "/sp", "feedback.quelm.test",
            "https://submit.quelm.test/CusSeedSub/submit?version=1" },
        { "staging", "feedback-staging.quelm.test", "/sp", "feedback-staging.quelm.test",
            "https://submit-test.quelm.test/CusSeedSub/submit?version=1" },
        { "development", TestPortal::kDevelopmentHost, "/feedback/sp", "feedback-staging.quelm.test",
            "https://submit-test.quelm.test/CusSeedSub/submit?version=1" },
    };
    // The development address comes from a user default and may carry a path. Its "/feedback" is
    // why that row's prefix is "/feedback/sp". It is written before the loop, so the cache reset
    // in setEnvironment comes after it.
    ASSERT_TRUE(vyra::PrefsDomainStore::standard()
                    ->setObjectForKey(Value(std::string("https://") + TestPortal::kDevelopmentHost + "/feedback"),
                        PLXDevelopmentHostKey)
                    .ok());
    for (auto& c : cases) {
        SCOPED_TRACE(c.environment);
        auto api = setEnvironment(c.environment);
        std::string prefix = c.portalPrefix;
        // The answers are registered again for each row because the development prefix differs.
        // The upload token path has no prefix in any row.
        m_portal.answer("POST", prefix + "/login/with_token", TestPortal::json(200, "{}"));
        m_portal.answer(
            "GET", prefix + "/feedback/forms/1/form_responses/start.json", TestPortal::json(200, R"({"id":1})"));
        m_portal.answer("POST", prefix + "/acknowledgements", TestPortal::json(200, ""));
        m_portal.answer("GET", "/filer/get_token", TestPortal::json(200, R"({"token":"t","dsid":1})"));
        m_portal.clearRequests();
        Outcome outcome;
        api->seedPortalLoginWithDeviceToken(
            "d", [&](const vyra::Data&) { ++outcome.successes; }, failure(outcome));
        api->createFormResponseForBugForm(
            1, [&](auto&) { ++outcome.successes; }, failure(outcome));
        api->acknowledgeAnnouncementWithID(2, done(outcome), failure(outcome));
        api->getFilerTokenForResponseWithID(
            3, [&](auto&) { ++outcome.successes; }, failure(outcome));
        m_environment.runUntilIdle();
        // One success for each of the four calls above. A request sent to a path with the wrong
        // prefix would miss its registered answer and lower the count.
        EXPECT_EQ(outcome.successes, 4);
        EXPECT_EQ(outcome.errors, 0) << outcome.error.description();
        for (auto& request : m_portal.requests()) {
            SCOPED_TRACE(request.path);
            // The upload token request is told apart by its path, since it is the only one of the
            // four that may go to another host.
            EXPECT_EQ(request.header("Host"), request.path == "/filer/get_token" ? c.tokenHost : c.portalHost);
        }
        EXPECT_EQ(api->submissionURL(), c.submissionURL);
    }
}

TEST_F(PortalAPITest, TheProjectFilters)
{
    // The setting has three states. Unset and false give the same query, and true removes the s3
    // filter while s1 and s2 keep their names and order.
    struct Case {
        const char* name;
        std::optional<bool> halvick;
        const char* query;
    } cases[] = {
        { "unset", std::nullopt, "s1=1.is_public.eq~true&s2=1.is_closed.eq~true&s3=1.tech.eq~vyra" },
        { "NO", false, "s1=1.is_public.eq~true&s2=1.is_closed.eq~true&s3=1.tech.eq~vyra" },
        { "YES drops only s3", true, "s1=1.is_public.eq~true&s2=1.is_closed.eq~true" },
    };
    m_portal.answer("GET", "/sp/feedback/projects.json", TestPortal::json(200, "{}"));
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = c.halvick ? Value(*c.halvick) : Value();
        // The cached constants are not reset and the same client is used for all rows, so the
        // setting has to be read anew for each request.
        ASSERT_TRUE(vyra::PrefsDomainStore::standard()->setObjectForKey(value, PLXHalvickProjectsKey).ok());
        m_portal.clearRequests();
        // Only the request matters here. Passing null for both blocks also checks that the reply
        // can be handled with nobody to tell.
        m_api->updateProjectsWithSuccess(nullptr, nullptr);
        m_environment.runUntilIdle();
        auto requests = m_portal.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].query, c.query);
    }
    // The arguments are closed, public, Vyra only, while the query puts public before closed. A
    // false for closed is still sent, as eq~false, whereas a false for Vyra only drops its filter
    // altogether.
    EXPECT_EQ(m_api->projectsURLIncludingClosedIncludingPublicIncludingVyraOnly(false, true, false),
        "https://feedback.quelm.test/sp/feedback/projects.json?s1=1.is_public.eq~true&s2=1.is_closed.eq~false");
}

TEST_F(PortalAPITest, SignInSecretsTravelOverHTTPSOnly)
{
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        { "https://feedback.quelm.test/sp/login/with_ds", true },
        { "http://127.0.0.1:3000/sp/login/with_ds", true },
        { "http://localhost:3000/feedback/sp/login/with_token", true },
        { "http://[::1]:3000/sp/login/with_token", true },
        { "http://feedback-dev.quelm.test/feedback/sp/login/with_ds", false },
        { "http://127.0.0.1.quelm.test/sp", false },
        { "ftp://feedback.quelm.test/sp", false },
        { "not a url", false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(PLXSeedPortalAPI::mayCarrySecretsTo(c.url), c.allowed);
    }

    // The development host a user default names, over plain HTTP: both sign-ins fail and nothing is sent.
    ASSERT_TRUE(vyra::PrefsDomainStore::standard()
                    ->setObjectForKey(Value(std::string("http://") + TestPortal::kDevelopmentHost + "/feedback"),
                        PLXDevelopmentHostKey)
                    .ok());
    auto api = setEnvironment("development");
    // Separate outcomes, so that two errors from one sign-in can't pass for one error from each.
    Outcome ticket, token;
    api->seedPortalLoginWithDSCookie(
        "secret", [&](const std::string&, std::optional<int64_t>) { ++ticket.successes; }, failure(ticket));
    api->seedPortalLoginWithDeviceToken(
        "secret", [&](const vyra::Data&) { ++token.successes; }, failure(token));
    m_environment.runUntilIdle();
    for (auto* outcome : { &ticket, &token }) {
        EXPECT_EQ(outcome->successes, 0);
        EXPECT_EQ(outcome->errors, 1);
        EXPECT_EQ(outcome->error.domain, vyra::UrlSession::kErrorDomain);
        // The refusal arrives through the normal error block, with the URL session's own domain
        // and code, so callers handle it like any other failed load.
        EXPECT_EQ(outcome->error.code, vyra::UrlSession::kErrorInsecureLoadRefused);
    }
    // Checks that the refusal comes before anything is sent. An error raised after the request had
    // left would still satisfy the checks above.
    EXPECT_TRUE(m_portal.requests().empty());
    EXPECT_EQ(vyra::UrlSession::activeTransferCount(), 0u);
}

TEST_F(PortalAPITest, TicketSignInReplies)
{
    // Failures come from three places. A 200 reply without a usable token gives the client's own
    // domain with code 10, an HTTP error gives HTTPErrorDomain with the status and the portal's
    // records, and a body that is not JSON gives the platform's parse error. The number 10
    // therefore appears in two roles: as the client's error code, and as a record's code inside a
    // 403.
    struct Case {
        const char* name;
        TestPortal::Reply reply;
        const char* token; // nullptr: fails
        std::optional<int64_t> participant;
        const char* domain;
        int64_t code;
        std::vector<int64_t> records;
    } cases[] = {
        { "token and participant", TestPortal::json(200, R"({"token":"dt","participant_id":4})"), "dt", 4, "", 0, {} },
        { "participant as text", TestPortal::json(200, R"({"token":"dt","participant_id":"5"})"), "dt", 5, "", 0, {} },
        { "null participant", TestPortal::json(200, R"({"token":"dt","participant_id":null})"), "dt", std::nullopt, "",
            0, {} },
        { "null token", TestPortal::json(200, R"({"token":null,"participant_id":4})"), nullptr, std::nullopt,
            PLXSeedPortalAPI::kErrorDomain, 10, {} },
        { "no token", TestPortal::json(200, R"({"participant_id":4})"), nullptr, std::nullopt,
            PLXSeedPortalAPI::kErrorDomain, 10, {} },
        { "a token that is no text", TestPortal::json(200, R"({"token":12,"participant_id":4})"), nullptr, std::nullopt,
            PLXSeedPortalAPI::kErrorDomain, 10, {} },
        { "outdated app", TestPortal::errors(403, { { 28, "update" } }), nullptr, std::nullopt, "HTTPErrorDomain", 403,
            { 28 } },
        { "not a participant", TestPortal::errors(403, { { 10, "no" } }), nullptr, std::nullopt, "HTTPErrorDomain", 403,
            { 10 } },
        { "no JSON", TestPortal::json(200, "<html>"), nullptr, std::nullopt, vyra::kPlatformErrorDomain,
            vyra::kErrorParse, {} },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Registers the same path again for each row, and the newest reply has to replace the one
        // before.
        m_portal.answer("POST", "/sp/login/with_ds", c.reply);
        Outcome outcome;
        std::string token;
        std::optional<int64_t> participant;
        m_api->seedPortalLoginWithDSCookie(
            "ticket",
            [&](const std::string& t, std::optional<int64_t> p) {
                ++outcome.successes;
                token = t;
                participant = p;
            },
            failure(outcome));
        m_environment.runUntilIdle();
        if (c.token) {
            EXPECT_EQ(outcome.successes, 1);
            EXPECT_EQ(outcome.errors, 0);
            EXPECT_EQ(token, c.token);
            // The participant is optional: the number 4 and the text "5" are both read as
            // integers, and null leaves it unset without failing the sign-in.
            EXPECT_EQ(participant, c.participant);
            continue;
        }
        EXPECT_EQ(outcome.successes, 0);
        ASSERT_EQ(outcome.errors, 1);
        EXPECT_EQ(outcome.error.domain, c.domain);
        EXPECT_EQ(outcome.error.code, c.code);
        auto& records = outcome.error.details[PLXSeedPortalErrorsKey];
        // An error without portal records may have no array under this key, which counts as zero
        // records. The ASSERT keeps the index in the loop below within the array.
        ASSERT_EQ(records.isArray() ? records.size() : 0u, c.records.size());
        for (size_t i = 0; i < c.records.size(); ++i)
            EXPECT_EQ(records.at(i)["code"], Value(c.records[i]));
    }
}

TEST_F(PortalAPITest, UploadTokenReplies)
{
    // Runs the token rules through the client instead of calling the parser directly. An
    // error_code other than 0 wins even when the token and dsid beside it are valid, as in the row
    // with code 3.
    struct Case {
        const char* name;
        const char* body;
        bool success;
        int64_t code;
        int64_t dsid;
    } cases[] = {
        { "dsid as text", R"({"error_code":0,"token":"tk","dsid":"42"})", true, 0, 42 },
        { "an error code", R"({"error_code":3,"token":"tk","dsid":42})", false, 3, 0 },
        { "an array", R"([1,2])", false, 0, 0 },
        { "a token that adds a header", R"({"token":"tk\r\nX-Evil: 1","dsid":42})", false, 0, 0 },
        { "an empty token", R"({"token":"","dsid":42})", false, 0, 0 },
        { "a dsid that is no integer", R"({"token":"tk","dsid":"4x"})", false, 0, 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_portal.answer("GET", "/filer/get_token", TestPortal::json(200, c.body));
        Outcome outcome;
        // Optional, so that a success block that never ran can be told from one that delivered a
        // token.
        std::optional<PLXFilerToken> token;
        m_api->getFilerTokenForResponseWithID(
            77,
            [&](const PLXFilerToken& t) {
                ++outcome.successes;
                // Copies the token, because it is read after the block has returned.
                token = t;
            },
            failure(outcome));
        m_environment.runUntilIdle();
        EXPECT_EQ(outcome.successes, c.success ? 1 : 0);
        EXPECT_EQ(outcome.errors, c.success ? 0 : 1);
        if (c.success) {
            ASSERT_TRUE(token);
            EXPECT_EQ(token->formResponseID(), 77);
            EXPECT_EQ(token->token(), "tk");
            EXPECT_EQ(token->dsid(), c.dsid);
            continue;
        }
        // The error keeps the token's own domain and is not wrapped in the client's. Its empty
        // details mean that nothing from the refused reply, such as the token text, is passed
        // along.
        EXPECT_EQ(outcome.error.domain, PLXFilerToken::kErrorDomain);
        EXPECT_EQ(outcome.error.code, c.code);
        EXPECT_TRUE(outcome.error.details.empty());
    }
}

TEST_F(PortalAPITest, ImportsAreSavedBeforeTheCallerHears)
{
    // The keys "a" and "b" play no part, since the IDs come from the objects themselves. The entry
    // "c" is text and has to be skipped without failing the rest of the import.
    m_portal.answer("GET", "/sp/feedback/projects.json",
        TestPortal::json(200, R"({"a":{"id":3,"project_name":"P"},"b":{"id":4,"project_name":"Q"},"c":"junk"})"));
    m_portal.answer("GET", "/sp/feedback/forms/8.json", TestPortal::json(200, R"({"id":8,"question_groups":[]})"));
    auto context = PLXData::sharedInstance()->privateQueueContext();
    std::vector<int64_t> ids;
    bool onContextQueue = false;
    // Both updates are started before the environment runs, so the two imports go through in the
    // same pass.
    m_api->updateProjectsWithSuccess(
        [&](const std::vector<PLXManagedFeedbackObjectPtr>& projects) {
            for (auto& project : projects)
                ids.push_back(project->ID());
            // Despite its name, the flag records that the context had no unsaved changes when the
            // block ran, which is what shows that the save came first. It starts as false, so a
            // block that never runs fails the check too.
            onContextQueue = !context->hasChanges();
        },
        nullptr);
    PLXManagedFeedbackObjectPtr form;
    m_api->updateBugFormWithID(
        8, [&](const PLXManagedFeedbackObjectPtr& object) { form = object; }, nullptr);
    m_environment.runUntilIdle();
    // Sorted because the projects come from a JSON object, whose order the test doesn't rely on.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int64_t> { 3, 4 }));
    EXPECT_TRUE(onContextQueue);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->className(), "PLXBugForm");

    // They are in the store.
    EXPECT_TRUE(PLXData::sharedInstance()->fetchEntityWithRemoteID("Project", 4));
    // Looked up by entity name and remote ID. The entity is "BugForm", while the class name
    // checked above is "PLXBugForm".
    EXPECT_TRUE(PLXData::sharedInstance()->fetchEntityWithRemoteID("BugForm", 8));

    // A projects reply that is no dictionary.
    m_portal.answer("GET", "/sp/feedback/projects.json", TestPortal::json(200, "[]"));
    // An empty array is valid JSON but not the expected object, so this must end in the client's
    // unexpected-reply error and not in a success with no projects.
    Outcome outcome;
    m_api->updateProjectsWithSuccess([&](auto&) { ++outcome.successes; }, failure(outcome));
    m_environment.runUntilIdle();
    EXPECT_EQ(outcome.successes, 0);
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_EQ(outcome.error.domain, PLXSeedPortalAPI::kErrorDomain);
    EXPECT_EQ(outcome.error.code, PLXSeedPortalAPI::kUnexpectedReplyError);
}

TEST(PortalAPI, ConnectionErrorCodes)
{
    // Walks the whole range from -1010 to -1000, so the codes in between, such as -1002, -1007 and
    // -1008, are checked to be no connection errors as well.
    for (int64_t code = -1010; code <= -1000; ++code) {
        SCOPED_TRACE(code);
        bool expected
            = code == -1009 || code == -1006 || code == -1005 || code == -1004 || code == -1003 || code == -1001;
        EXPECT_EQ(PLXSeedPortalAPI::isConnectionError(vyra::Error(vyra::UrlSession::kErrorDomain, code)), expected);
    }
    // The code alone is not enough: -1009 counts as a connection error only in the URL session's
    // domain.
    EXPECT_FALSE(PLXSeedPortalAPI::isConnectionError(vyra::Error("HTTPErrorDomain", -1009)));
    // Joining leaves exactly one slash, whether both sides bring one, as here, or neither does, as
    // in the next line.
    EXPECT_EQ(PLXSeedPortalAPI::URLByAppendingPathComponent("https://h/sp/", "/feedback"), "https://h/sp/feedback");
    EXPECT_EQ(PLXSeedPortalAPI::URLByAppendingPathComponent("https://h/sp", "feedback"), "https://h/sp/feedback");
}
