// The portal's HTTP client against a local HTTPS server: requests, reply rules and expired sessions.
#include "feedback/core/net/PLXHTTPClient.h"
#include "feedback/core/net/PLXJSONErrors.h"
#include "feedback/core/net/PLXNetworkActivityIndicator.h"
#include "feedback/core/tests/FeedbackStoreFixture.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/net/HostReachability.h"
#include "platform/net/testing/HttpsTestServer.h"
#include "platform/runtime/EventCenter.h"

using vyra::testing::HttpsTestServer;

namespace {

// Counts calls rather than noting that one took place, so a block that runs twice, or both blocks
// running for one request, shows up in a test.
struct Outcome {
    int successes = 0;
    int errors = 0;
    std::string body;
    vyra::Error error;
};

// Adds a local server and a new client to the store fixture. Replies arrive through blocks, so a
// test sets its routes, sends, calls runUntilIdle() and looks at the outcome after that.
class HTTPClientTest : public FeedbackStoreTest {
protected:
    HTTPClientTest()
    {
        // Reachability and network activity are shared by the whole process, so what an earlier
        // test left behind is cleared first.
        vyra::HostReachability::shared().resetForTesting();
        PLXNetworkActivityIndicator::resetForTesting();
        EXPECT_TRUE(vyra::DeviceInfo::setBuildVersion("13A340").ok());
        EXPECT_TRUE(vyra::DeviceInfo::setProductVersion("9.0").ok());
        // The base fixture cleared these before the versions above were set; clearing them again
        // keeps an older cached value out of the User-Agent.
        PLXSharedConstants::resetCachedValues();
        m_client = std::make_shared<PLXHTTPClient>();
    }
    ~HTTPClientTest() override
    {
        // Lets outstanding work finish while the server and the client still exist, as members are
        // destroyed after this body.
        m_environment.runUntilIdle();
        PLXNetworkActivityIndicator::resetForTesting();
    }
    PLXHTTPClient::SuccessBlock success(Outcome& outcome)
    {
        // Holds the outcome by reference, so the outcome must live until the request has finished.
        return [&outcome](const vyra::Data& body) {
            ++outcome.successes;
            outcome.body.assign(body.begin(), body.end());
        };
    }
    PLXHTTPClient::ErrorBlock failure(Outcome& outcome)
    {
        return [&outcome](const vyra::Error& error) {
            ++outcome.errors;
            outcome.error = error;
        };
    }
    vyra::UrlRequest get(const std::string& path) { return m_client->requestForURL(m_server.url(path)); }

    // Declared before the client and therefore destroyed after it.
    HttpsTestServer m_server;
    std::shared_ptr<PLXHTTPClient> m_client;
};

}

// Sends five requests before running any of them to the end, then checks what the server received.
// A POST without parameters goes out with no body and, like GET and DELETE, without the JSON
// content type.
TEST_F(HTTPClientTest, MethodsBodiesAndHeaders)
{
    for (auto method : { "GET", "POST", "PUT", "DELETE" })
        m_server.on(method, "/r", [](auto& request) {
            return HttpsTestServer::Reply { 200, "application/json", "{\"echo\":\"" + request.method + "\"}" };
        });
    Outcome got, posted, put, deleted, empty;
    Value json;
    m_client->jsonForURL(
        m_server.url("/r"), [&](const Value& value) { json = value; }, failure(got));
    m_client->postToURL(m_server.url("/r"), vyra::Dictionary { { "a", Value(int64_t(1)) } },
        PLXHTTPParameterEncodingJSON, success(posted), failure(posted));
    m_client->putToURL(m_server.url("/r"), vyra::Dictionary { { "b", Value("x") } }, PLXHTTPParameterEncodingJSON,
        success(put), failure(put));
    m_client->deleteResourceAtURL(m_server.url("/r"), success(deleted), failure(deleted));
    m_client->postToURL(m_server.url("/r"), std::nullopt, PLXHTTPParameterEncodingJSON, success(empty), failure(empty));
    m_environment.runUntilIdle();

    EXPECT_EQ(json["echo"], Value("GET"));
    // The GET hands its value to a block of its own, which leaves four requests for the counted
    // successes.
    EXPECT_EQ(posted.successes + put.successes + deleted.successes + empty.successes, 4);
    auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 5u);
    for (auto& request : requests) {
        SCOPED_TRACE(request.method);
        EXPECT_EQ(request.header("X-SP-API"), "1");
        EXPECT_EQ(request.header("User-Agent"), "Plexa/1.0 (Vyra 9.0 (Build 13A340))");
        bool withBody = (request.method == "POST" || request.method == "PUT") && !request.body.empty();
        EXPECT_EQ(request.header("Content-Type") == "application/json; charset=utf-8", withBody);
    }
    // Two POSTs were sent and one of them is empty, so this picks the first with a body instead of
    // relying on the order of arrival.
    auto bodyOf = [&](const char* method) {
        for (auto& request : requests) {
            if (request.method == method && !request.body.empty())
                return request.body;
        }
        return std::string();
    };
    EXPECT_EQ(bodyOf("POST"), R"({"a":1})");
    EXPECT_EQ(bodyOf("PUT"), R"({"b":"x"})");
    EXPECT_FALSE(PLXNetworkActivityIndicator::isActive());

    // Without a product version (a build override in effect) the agent says so.
    PLXSharedConstants::resetCachedValues();
    ASSERT_TRUE(vyra::PrefsDomainStore::standard()->setObjectForKey(Value("77Z999"), "BuildOverride").ok());
    // The override takes the place of build 13A340, and product version 9.0 gives way to Unknown.
    EXPECT_EQ(PLXHTTPClient::userAgent(), "Plexa/1.0 (Vyra Unknown (Build 77Z999))");
    // So does an app without a version.
    auto app = vyra::ContainerPaths::root() / "Unversioned.app";
    // An empty directory serves as the app, so there is no version to read from it.
    std::filesystem::create_directories(app);
    auto previous = vyra::ResourceBundle::mainBundle();
    vyra::ResourceBundle::setMainBundle(vyra::ResourceBundle::bundleWithHostPath(app));
    EXPECT_EQ(PLXHTTPClient::userAgent(), "Plexa/Unknown (Vyra Unknown (Build 77Z999))");
    vyra::ResourceBundle::setMainBundle(previous);
}

// Statuses 204 and 299 succeed, and 300 already fails. A failed reply whose body has an errors
// list also yields portal records: code 5 without a message is left out, code 3 is kept with its
// message 7 replaced by empty text, and a code sent as text gives no record.
TEST_F(HTTPClientTest, ReplyRules)
{
    struct Case {
        const char* name;
        int status;
        const char* body;
        bool success;
        std::vector<int64_t> records; // the portal's records; none when -1 leads
    } cases[] = {
        { "204 empty", 204, "", true, {} },
        { "299", 299, "ok", true, {} },
        { "300", 300, "", false, { -1 } },
        { "404 without JSON", 404, "not json", false, { -1 } },
        { "404 without errors", 404, R"({"error":"x"})", false, { -1 } },
        { "code 5 without a message and code 3 with a number", 400, R"({"errors":[{"code":5},{"code":3,"message":7}]})",
            false, { 3 } },
        { "a code as text", 422, R"({"errors":[{"code":"16","message":"m"}]})", false, {} },
    };
    int index = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A path of its own for each case keeps the replies apart on the one server.
        std::string path = "/case" + std::to_string(index++);
        m_server.on("GET", path, [&c](auto&) {
            return HttpsTestServer::Reply { c.status, "application/json", c.body };
        });
        Outcome outcome;
        m_client->dataForURLRequest(get(path), success(outcome), failure(outcome));
        m_environment.runUntilIdle();
        EXPECT_EQ(outcome.successes, c.success ? 1 : 0);
        EXPECT_EQ(outcome.errors, c.success ? 0 : 1);
        if (c.success) {
            EXPECT_EQ(outcome.body, c.body);
            continue;
        }
        EXPECT_EQ(outcome.error.domain, "HTTPErrorDomain");
        EXPECT_EQ(outcome.error.code, c.status);
        EXPECT_EQ(outcome.error.details["response"]["statusCode"], Value(int64_t(c.status)));
        // The body is passed on with the error at its full length, even when it is empty or no
        // JSON.
        EXPECT_EQ(outcome.error.details["data"].data().size(), std::string(c.body).size());
        auto& records = outcome.error.details[PLXSeedPortalErrorsKey];
        // A leading -1 means that there is no list at all, which differs from the empty list that
        // the text code leaves.
        if (!c.records.empty() && c.records[0] == -1) {
            EXPECT_TRUE(records.isNull());
            continue;
        }
        ASSERT_TRUE(records.isArray());
        ASSERT_EQ(records.size(), c.records.size());
        for (size_t i = 0; i < c.records.size(); ++i) {
            EXPECT_EQ(records.at(i)["code"], Value(c.records[i]));
            EXPECT_EQ(records.at(i)["details"]["message"], Value(""));
        }
    }
}

// Code 16 in a 401 reply announces the boxed request instead of going straight to the error block.
// An observer that claims it then either replays it or fails it, and one of the two blocks runs. A
// replay gets no second hand-over: another 16 goes to the error block.
TEST_F(HTTPClientTest, AnExpiredSessionIsHandedOverOnceAndReplayed)
{
    // "code 16 once, then success"; a second route answers 16 every time.
    int calls = 0;
    // The first reply lists code 16 twice beside a code 5 and must still lead to a single
    // hand-over.
    m_server.on("GET", "/once", [&calls](auto&) {
        return ++calls == 1 ? HttpsTestServer::Reply { 401, "application/json",
            R"({"errors":[{"code":16,"message":"expired"},{"code":16,"message":"again"},{"code":5}]})" }
                            : HttpsTestServer::Reply { 200, "application/json", "{}" };
    });
    m_server.on("GET", "/always", [](auto&) {
        return HttpsTestServer::Reply { 401, "application/json", R"({"errors":[{"code":16,"message":"expired"}]})" };
    });
    int handOvers = 0;
    bool replay = true;
    auto token = vyra::EventCenter::defaultCenter().observe(
        PLXHTTPClient::kSessionDidBecomeInvalidNotification, [&](const vyra::Notification& notification) {
            ++handOvers;
            EXPECT_EQ(notification.userInfo.at("error")["code"], Value(int64_t(16)));
            auto boxed = std::dynamic_pointer_cast<PLXBoxedRequest>(notification.object);
            ASSERT_TRUE(boxed);
            // Claimed during the notification, because an unclaimed request gets its error block
            // at once, as the last part shows.
            boxed->claim();
            if (replay)
                m_client->replayBoxedRequest(boxed);
            else
                boxed->fail(); // a replay dropped by the sign-in
        });

    struct Case {
        const char* name;
        const char* path;
        bool replay;
        int successes, errors;
    } cases[] = {
        { "replayed to success", "/once", true, 1, 0 },
        { "a second 16 on the replay", "/always", true, 0, 1 },
        { "a dropped replay", "/always", false, 0, 1 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        handOvers = 0;
        replay = c.replay;
        Outcome outcome;
        m_client->dataForURLRequest(get(c.path), success(outcome), failure(outcome));
        m_environment.runUntilIdle();
        // This holds for the second case too, where the replay is answered with 16 again.
        EXPECT_EQ(handOvers, 1);
        EXPECT_EQ(outcome.successes, c.successes);
        EXPECT_EQ(outcome.errors, c.errors);
        if (c.errors) {
            EXPECT_EQ(outcome.error.code, 401);
        }
    }
    // Removed before the last request, so that nobody is left to claim it.
    token->remove();

    // Nobody takes the hand-over: the error block at once.
    Outcome unclaimed;
    m_client->dataForURLRequest(get("/always"), success(unclaimed), failure(unclaimed));
    m_environment.runUntilIdle();
    EXPECT_EQ(unclaimed.errors, 1);
    // The second case makes two requests, the original and its replay; the dropped replay and the
    // unclaimed request make one each, which gives four.
    EXPECT_EQ(m_server.requestsTo("/always").size(), 4u);
}

// A 200 reply with a body that is no JSON still ends in the error block of jsonForURL(). A
// connection that is not made reports the session's own error domain, in contrast to
// HTTPErrorDomain for a bad status.
TEST_F(HTTPClientTest, TransportAndParseFailures)
{
    m_server.on("GET", "/text", [](auto&) { return HttpsTestServer::Reply { 200, "text/plain", "no json" }; });
    Outcome parse, refused;
    m_client->jsonForURL(
        m_server.url("/text"), [&](const Value&) { ++parse.successes; }, failure(parse));
    // Nothing is expected to listen on port 1, so this fails before there is any reply.
    m_client->dataForURLRequest(vyra::UrlRequest("https://127.0.0.1:1/x"), success(refused), failure(refused));
    m_environment.runUntilIdle();
    EXPECT_EQ(parse.successes, 0);
    EXPECT_EQ(parse.errors, 1);
    EXPECT_EQ(refused.errors, 1);
    EXPECT_EQ(refused.error.domain, vyra::UrlSession::kErrorDomain);
}
