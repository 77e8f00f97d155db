/*
 * Runs UrlSession loads against local HTTPS servers and checks what the completion receives:
 * response, body or a named error. Most tests register a handler, start a load that fills an
 * Outcome, and run the environment until idle before they look at it. Trust, name overrides and
 * reachability belong to the process, so tests reset them or check that a server takes back its
 * own share when it goes. The last two tests need no server and cover URL parsing and the matching
 * of cookies.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/net/HostReachability.h"
#include "platform/net/HttpCookieStorage.h"
#include "platform/net/Url.h"
#include "platform/net/UrlSession.h"
#include "platform/net/testing/HttpsTestServer.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

#include <condition_variable>

using namespace vyra;
using vyra::testing::HttpsTestServer;

namespace {

// What one completion delivered. `calls` tells a second completion from the first, which `called`
// can't. Tests that write their own completion fill just the fields they check.
struct Outcome {
    bool called = false;
    int calls = 0;
    bool onMain = false;
    std::string body;
    std::optional<HttpUrlResponse> response;
    std::optional<Error> error;
};

class UrlSessionTest : public ::testing::Test {
protected:
    void SetUp() override { HostReachability::shared().resetForTesting(); }

    // The outcome is captured by reference and has to outlive the load. The task is returned for
    // tests that cancel it; the others may drop it.
    UrlSessionTaskPtr load(const UrlRequest& request, Outcome& outcome)
    {
        return UrlSession::shared()->dataTaskWithRequest(
            request, [&outcome](Data body, std::optional<HttpUrlResponse> response, std::optional<Error> error) {
                outcome.called = true;
                ++outcome.calls;
                outcome.onMain = TaskQueues::isMainThread();
                outcome.body.assign(body.begin(), body.end());
                outcome.response = std::move(response);
                outcome.error = std::move(error);
            });
    }

    // Declared before the server and therefore destroyed after it.
    vyra::testing::TaskEnvironment env;
    HttpsTestServer server;
};

TEST_F(UrlSessionTest, SendsMethodBodyHeadersAndCachePolicyAndAnswersOnTheMainQueue)
{
    server.on("POST", "/terms", [](const HttpsTestServer::Request& request) {
        return HttpsTestServer::Reply { 201, "text/plain", "got " + request.body, { { "X-Answer", "yes" } } };
    });
    UrlRequest request(server.url("/terms"), UrlRequestCachePolicy::ReloadIgnoringLocalCacheData, 30);
    request.setHttpMethod("POST");
    std::string body = "<plist/>";
    request.setHttpBody(Data(body.begin(), body.end()));
    request.setValueForHttpHeaderField("application/x-plist", "Content-Type");
    // Adding keeps the value that is there where setting would replace it, so the server sees one
    // header "a, b".
    request.addValueForHttpHeaderField("a", "X-Vuv-Test");
    request.addValueForHttpHeaderField("b", "X-Vuv-Test");
    Outcome outcome;
    load(request, outcome);
    env.runUntilIdle();

    ASSERT_TRUE(outcome.called);
    EXPECT_TRUE(outcome.onMain);
    ASSERT_FALSE(outcome.error) << outcome.error->description();
    EXPECT_EQ(outcome.response->statusCode, 201);
    // Looked up in lower case although the server sent "X-Answer": header names don't depend on
    // case.
    EXPECT_EQ(outcome.response->headerFields.value("x-answer"), "yes");
    EXPECT_EQ(outcome.body, "got <plist/>");
    auto seen = server.requestsTo("/terms");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("Content-Type"), "application/x-plist");
    EXPECT_EQ(seen[0].header("X-Vuv-Test"), "a, b");
    // Comes from the request's cache policy; the test never sets this header itself.
    EXPECT_EQ(seen[0].header("Cache-Control"), "no-cache");
    // An Expect header would have the client wait for the server's go-ahead before sending the
    // body.
    EXPECT_FALSE(seen[0].hasHeader("Expect"));
}

TEST_F(UrlSessionTest, AnErrorStatusIsAnAnswerNotAnError)
{
    // The exchange itself worked, so a 503 arrives as a response with no error. Callers have to
    // ask isSuccess() to tell it from a 200.
    server.on("GET", "/missing", [](auto&) { return HttpsTestServer::Reply { 503, "text/plain", "" }; });
    Outcome outcome;
    load(UrlRequest(server.url("/missing")), outcome);
    env.runUntilIdle();
    ASSERT_TRUE(outcome.called);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.response->statusCode, 503);
    EXPECT_FALSE(outcome.response->isSuccess());
}

TEST_F(UrlSessionTest, CookiesAreStoredPerStorageAndSentBack)
{
    // Two headers of the same name, so the reply's header list has to keep repeats. The second
    // cookie names a domain that the server's host is not part of.
    server.on("GET", "/login", [](auto&) {
        return HttpsTestServer::Reply { 200, "text/plain", "ok",
            { { "Set-Cookie", "session=abc; Path=/; Secure" },
                { "Set-Cookie", "other=1; Domain=elsewhere.example" } } };
    });
    server.on("GET", "/next", [](auto&) { return HttpsTestServer::Reply { 200, "text/plain", "ok" }; });
    auto storage = HttpCookieStorage::create();
    UrlRequest first(server.url("/login"));
    first.setCookieStorage(storage);
    Outcome one, two, three;
    load(first, one);
    env.runUntilIdle();
    // The cookie for another site is refused.
    ASSERT_EQ(storage->cookies().size(), 1u);
    EXPECT_EQ(storage->cookies()[0].name, "session");

    UrlRequest second(server.url("/next"));
    second.setCookieStorage(storage);
    load(second, two);
    // Same URL but a fresh, empty storage: if cookies were shared between storages, this request
    // would carry the session too.
    UrlRequest third(server.url("/next"));
    third.setCookieStorage(HttpCookieStorage::create());
    load(third, three);
    env.runUntilIdle();
    auto seen = server.requestsTo("/next");
    ASSERT_EQ(seen.size(), 2u);
    // Both loads run at once and may arrive in either order, so the values are counted and not
    // matched by position. A request without the header counts as "".
    std::vector<std::string> cookies { seen[0].header("Cookie"), seen[1].header("Cookie") };
    EXPECT_EQ(std::count(cookies.begin(), cookies.end(), "session=abc"), 1);
    EXPECT_EQ(std::count(cookies.begin(), cookies.end(), ""), 1);
}

TEST_F(UrlSessionTest, FailuresAreNamedErrors)
{
    struct Case {
        const char* name;
        std::string url;
        bool offline;
        int64_t code;
    };
    // Nothing serves port 1 on loopback.
    std::vector<Case> cases {
        { "not a URL", "nonsense", false, UrlSession::kErrorBadUrl },
        { "unsupported scheme", "ftp://127.0.0.1/file", false, UrlSession::kErrorBadUrl },
        { "nothing listening", "https://127.0.0.1:1/x", false, -1004 },
        { "no such host", "https://nowhere.invalid/x", false, -1003 },
        { "offline phone", server.url("/x"), true, -1009 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case: flags of 0 mean offline, no value leaves the flags unforced. The
        // last case leaves the process offline, which the next test's SetUp clears.
        HostReachability::shared().setFlags(c.offline ? std::optional<uint32_t>(0) : std::nullopt);
        Outcome outcome;
        load(UrlRequest(c.url), outcome);
        env.runUntilIdle();
        ASSERT_TRUE(outcome.called);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain, UrlSession::kErrorDomain);
        EXPECT_EQ(outcome.error->code, c.code);
        EXPECT_FALSE(outcome.response);
    }
}

TEST_F(UrlSessionTest, ACertificateInTheAnchorsFolderIsTrusted)
{
    vyra::testing::ScopedRoot root;
    server.on("GET", "/x", [](auto&) { return HttpsTestServer::Reply { 200, "text/plain", "ok" }; });
    // Creating the server made its certificate trusted in this process. With that removed, the
    // folder is the one source of trust left.
    UrlSession::removeAllTrustedCertificates();
    auto folder = ContainerPaths::resolve(UrlSession::kAnchorsFolder);
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(FileUtilities::writeFileAtomically(folder / "test-server.pem", server.certificatePem()).ok());
    // Only ".pem" files count.
    ASSERT_TRUE(FileUtilities::writeFileAtomically(folder / "notes.txt", std::string_view("not a certificate")).ok());
    Outcome outcome;
    load(UrlRequest(server.url("/x")), outcome);
    env.runUntilIdle();
    ASSERT_FALSE(outcome.error) << outcome.error->description();
    EXPECT_EQ(outcome.body, "ok");

    // The folder is read again once it changed.
    std::filesystem::remove(folder / "test-server.pem");
    Outcome removed;
    load(UrlRequest(server.url("/x")), removed);
    env.runUntilIdle();
    ASSERT_TRUE(removed.error);
    EXPECT_EQ(removed.error->code, UrlSession::kErrorSecureConnectionFailed);
    // A different file name than before: the folder's content counts, not what a file is called.
    ASSERT_TRUE(FileUtilities::writeFileAtomically(folder / "again.pem", server.certificatePem()).ok());
    Outcome restored;
    load(UrlRequest(server.url("/x")), restored);
    env.runUntilIdle();
    EXPECT_FALSE(restored.error) << restored.error->description();
}

TEST_F(UrlSessionTest, TwoServersInOneTestEachTakeBackOnlyTheirOwnTrustAndNames)
{
    // Each call has its own outcome and runs to idle before it returns, so loads don't overlap.
    auto get = [&](const std::string& url) {
        Outcome outcome;
        load(UrlRequest(url), outcome);
        env.runUntilIdle();
        return outcome;
    };
    server.on("GET", "/x", [](auto&) { return HttpsTestServer::Reply { 200, "text/plain", "fixture" }; });
    HttpsTestServer second({ "second.quelm.test" });
    second.on("GET", "/x", [](auto&) { return HttpsTestServer::Reply { 200, "text/plain", "second" }; });
    {
        // Lives just to the end of this block. Leaving it must withdraw the third server's name
        // and trust and nothing else.
        HttpsTestServer third({ "third.quelm.test" });
        third.on("GET", "/x", [](auto&) { return HttpsTestServer::Reply { 200, "text/plain", "third" }; });
        EXPECT_NE(third.certificatePem(), second.certificatePem()) << "an authority of its own";
        // The second server is reached twice, by the address url() gives and by its bare name on
        // the default port, which needs the name override.
        for (auto [url, body] : { std::pair { server.url("/x"), "fixture" }, { second.url("/x"), "second" },
                 { "https://second.quelm.test/x", "second" }, { "https://third.quelm.test/x", "third" } }) {
            SCOPED_TRACE(url);
            auto outcome = get(url);
            ASSERT_FALSE(outcome.error) << outcome.error->description();
            EXPECT_EQ(outcome.body, body);
        }
    }
    // The third is gone; what the others added stays.
    for (auto [url, body] :
        { std::pair { server.url("/x"), "fixture" }, { "https://second.quelm.test/x", "second" } }) {
        SCOPED_TRACE(url);
        auto outcome = get(url);
        ASSERT_FALSE(outcome.error) << outcome.error->description();
        EXPECT_EQ(outcome.body, body);
    }
    // The error is an unknown host, not a refused connection, so the override itself is gone and
    // not just the listener.
    auto gone = get("https://third.quelm.test/x");
    ASSERT_TRUE(gone.error);
    EXPECT_EQ(gone.error->code, UrlSession::kErrorCannotFindHost);
}

TEST_F(UrlSessionTest, ABodyPastTheSessionsLimitFailsWithItsErrorAndStopsTheTransfer)
{
    constexpr int64_t kLimit = 64 * 1024;
    auto configuration = UrlSessionConfiguration::defaultSessionConfiguration();
    // 64 << 20 is 67,108,864 bytes. The default has to be at least that before the test lowers it
    // to 65,536.
    EXPECT_GE(configuration.maximumBodyBytesInMemory, int64_t(64) << 20) << "far above any service's answer";
    configuration.maximumBodyBytesInMemory = kLimit;
    // The limit is set before the session is made from the configuration. The loads below then go
    // to this session directly, because load() uses the shared one.
    auto session = UrlSession::sessionWithConfiguration(configuration);
    // The limit is inclusive: 65,536 bytes fit and 65,537 fail. The last case is 16,777,216 bytes,
    // 256 times the limit.
    struct Case {
        const char* name;
        size_t size;
        bool fits;
    } cases[] = { { "under the limit", kLimit - 1, true }, { "at the limit", kLimit, true },
        { "one byte past it", kLimit + 1, false }, { "far past it", size_t(kLimit) * 256, false } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body(c.size, 'b');
        // Registering the path again takes the place of the handler before it. The body is copied
        // into the handler, which runs on the server's side and must not refer to this turn's
        // local.
        server.on("GET", "/body", [body](auto&) { return HttpsTestServer::Reply { 200, "text/plain", body }; });
        Outcome outcome;
        session->dataTaskWithRequest(UrlRequest(server.url("/body")),
            [&outcome](Data body, std::optional<HttpUrlResponse> response, std::optional<Error> error) {
                outcome.body.assign(body.begin(), body.end());
                outcome.response = std::move(response);
                outcome.error = std::move(error);
            });
        env.runUntilIdle();
        // Checked for the failing sizes too: going past the limit has to end the transfer, not
        // just report it.
        EXPECT_EQ(UrlSession::activeTransferCount(), 0u);
        if (c.fits) {
            ASSERT_FALSE(outcome.error) << outcome.error->description();
            EXPECT_EQ(outcome.body.size(), c.size);
            continue;
        }
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain, UrlSession::kErrorDomain);
        EXPECT_EQ(outcome.error->code, UrlSession::kErrorBodyTooLarge);
        // The response is withheld although its head had come in, and no part of the body is
        // passed on, so a caller can't mistake a cut answer for a whole one.
        EXPECT_FALSE(outcome.response);
        EXPECT_TRUE(outcome.body.empty());
    }
}

TEST(UrlSessionResolveOverride, AConfiguredHostReachesTheLocalServerWithItsOwnNameAndCertificate)
{
    vyra::testing::TaskEnvironment env;
    // This test doesn't use the fixture, so it does the reset that SetUp does elsewhere.
    HostReachability::shared().resetForTesting();
    Outcome outcome;
    {
        // Naming a host is enough: the constructor maps it to the server's port and trusts its
        // certificate, and the load below does nothing more for it.
        HttpsTestServer named({ "terms.quelm.test" });
        named.on("GET", "/x", [](auto&) { return HttpsTestServer::Reply { 200, "text/plain", "here" }; });
        UrlSession::shared()->dataTaskWithRequest(UrlRequest("https://terms.quelm.test/x"),
            [&outcome](Data body, std::optional<HttpUrlResponse> response, std::optional<Error> error) {
                outcome.body.assign(body.begin(), body.end());
                outcome.response = std::move(response);
                outcome.error = std::move(error);
            });
        env.runUntilIdle();
        ASSERT_FALSE(outcome.error) << outcome.error->description();
        EXPECT_EQ(outcome.body, "here");
        auto seen = named.requestsTo("/x");
        ASSERT_EQ(seen.size(), 1u);
        // The override changes where the connection goes, not what is asked for. The header has no
        // port, since the URL uses the default one.
        EXPECT_EQ(seen[0].header("Host"), "terms.quelm.test");
    }
    // The mapping ends with the server.
    Outcome after;
    UrlSession::shared()->dataTaskWithRequest(UrlRequest("https://terms.quelm.test/x"),
        [&after](Data, std::optional<HttpUrlResponse>, std::optional<Error> error) { after.error = std::move(error); });
    env.runUntilIdle();
    ASSERT_TRUE(after.error);
    EXPECT_EQ(after.error->code, UrlSession::kErrorCannotFindHost);
}

TEST_F(UrlSessionTest, AnUntrustedCertificateIsRefused)
{
    server.on("GET", "/x", [](auto&) { return HttpsTestServer::Reply {}; });
    // Has to follow the server's creation, which adds the trust that is removed here.
    UrlSession::removeAllTrustedCertificates();
    Outcome outcome;
    load(UrlRequest(server.url("/x")), outcome);
    env.runUntilIdle();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, UrlSession::kErrorSecureConnectionFailed);
    // The refusal comes during the TLS handshake, before a request is sent, so the server must
    // have seen none.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UrlSessionTest, TimeOutAndCancelEndTheLoadOnce)
{
    // The server's handlers may still run, or only begin, after the test's own frame is gone: what they wait on
    // is owned with them.
    struct Gate {
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
    };
    // Shared by the test and the handler. A handler that starts late still finds a valid mutex.
    auto gate = std::make_shared<Gate>();
    server.on("GET", "/slow", [gate](auto&) {
        std::unique_lock lock(gate->mutex);
        gate->released.wait(lock, [&] { return gate->release; });
        return HttpsTestServer::Reply {};
    });
    Outcome timedOut;
    // The timeout of 1 is what ends this load, as its handler stays blocked until the gate opens
    // at the end of the test.
    load(UrlRequest(server.url("/slow"), UrlRequestCachePolicy::UseProtocolCachePolicy, 1), timedOut);
    env.runUntilIdle();
    ASSERT_TRUE(timedOut.error);
    EXPECT_EQ(timedOut.error->code, UrlSession::kErrorTimedOut);

    Outcome cancelled;
    auto task = load(UrlRequest(server.url("/slow")), cancelled);
    task->cancel();
    // The second cancel must do nothing: the call count stays at 1.
    task->cancel();
    env.runUntilIdle();
    EXPECT_EQ(cancelled.calls, 1);
    ASSERT_TRUE(cancelled.error);
    EXPECT_EQ(cancelled.error->code, UrlSession::kErrorCancelled);
    EXPECT_TRUE(task->isFinished());
    // Covers both loads. Neither the one that timed out nor the cancelled one may stay active
    // while its handler is still blocked.
    EXPECT_EQ(UrlSession::activeTransferCount(), 0u);
    {
        // The flag is set under the mutex, so a handler between its check and its sleep can't miss
        // the change. The handlers go on from here.
        std::lock_guard lock(gate->mutex);
        gate->release = true;
    }
    gate->released.notify_all();
}

TEST(Url, ParsesAndResolves)
{
    // Scheme and host come out in lower case. The port is 443 because https implies it, and the
    // query is not part of the path.
    auto url = Url::parse("HTTPS://Terms.Example.COM/a/b?x=1");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->host, "terms.example.com");
    EXPECT_EQ(url->port, 443);
    EXPECT_EQ(url->path, "/a/b");
    // Without a scheme there is nothing to parse; such text needs resolve() and a base.
    EXPECT_FALSE(Url::parse("relative/path"));
    // A relative path takes the place of the base's last segment: "c" against "/a/b" gives "/a/c".
    // A full URL, as in the next check, ignores the base.
    EXPECT_EQ(Url::resolve("c", "https://h.example/a/b")->absoluteString, "https://h.example/a/c");
    EXPECT_EQ(Url::resolve("http://other.example/", "https://h.example/a/b")->host, "other.example");
    EXPECT_TRUE(Url::parse("file:///Applications/Bridge.app/"));
}

TEST(HttpCookieStorage, MatchesHostPathAndSecurity)
{
    HttpCookieStorage storage;
    // The first cookie names no domain and so belongs to id.example.com alone. The second covers
    // the subdomains of example.com but needs https. The third names a domain the setting host is
    // not part of and is dropped, which leaves two.
    storage.setCookiesFromSetCookieLines(
        { "a=1; Path=/account", "b=2; Domain=.example.com; Path=/; Secure", "c=3; Domain=other.com" },
        "https://id.example.com/account/login");
    EXPECT_EQ(storage.cookies().size(), 2u);
    EXPECT_EQ(storage.cookiesForUrl("https://id.example.com/account/x").size(), 2u);
    // "/other" lies outside "/account", so "b" is left.
    EXPECT_EQ(storage.cookiesForUrl("https://id.example.com/other").size(), 1u);
    // Host and path would suit "b", but it is Secure and the URL is plain http; "a" belongs to
    // another host.
    EXPECT_EQ(storage.cookiesForUrl("http://www.example.com/").size(), 0u);
    EXPECT_EQ(storage.cookiesForUrl("https://www.example.com/").size(), 1u);
    // Joins the cookies it is given, in their order, without matching them to a URL.
    EXPECT_EQ(HttpCookieStorage::requestHeaderFieldsWithCookies(storage.cookies()).value("Cookie"), "a=1; b=2");
}

}
