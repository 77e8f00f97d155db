/*
 * Loads URLs through UrlConnection and checks which delegate events come, in what order and in
 * which run loop mode. A test registers a reply on the fixture's HTTPS server, starts a connection
 * scheduled in a private mode, and runs the main loop in that mode until the recorded event list
 * is long enough. For a body in stages the test and the server's thread share a gate, so the test
 * decides when the next piece may leave. Scheduling comes before the start, and the mode must be
 * the same in both places, or the wait sees no events.
 */
#include "platform/net/HostReachability.h"
#include "platform/net/UrlConnection.h"
#include "platform/net/UrlSession.h"
#include "platform/net/testing/HttpsTestServer.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/security/CertificateTrust.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace vyra;
using vyra::testing::HttpsTestServer;

namespace {

constexpr const char* kMode = "connection-test";

// Writes down every event of a connection, in order.
class RecordingDelegate : public UrlConnectionDelegate {
public:
    bool connectionCanAuthenticateAgainstProtectionSpace(UrlConnection&, const UrlProtectionSpace&) override
    {
        // Accepting the protection space lets the server trust challenge through to the next
        // method, which is why "challenge" comes first in the expected lists.
        return true;
    }
    std::optional<UrlCredential> connectionDidReceiveAuthenticationChallenge(
        UrlConnection&, const UrlProtectionSpace& space) override
    {
        record("challenge");
        challenged = space;
        // No credential is offered, yet the load goes on: the tests expect a response right after
        // the challenge.
        return std::nullopt;
    }
    void connectionDidReceiveResponse(UrlConnection&, const HttpUrlResponse& response) override
    {
        record("response " + std::to_string(response.statusCode));
    }
    void connectionDidReceiveData(UrlConnection&, const Data& data) override
    {
        // One callback becomes one entry with the bytes as text, so the tests can tell the pieces
        // of a body apart.
        record("data " + std::string(data.begin(), data.end()));
    }
    void connectionDidFinishLoading(UrlConnection&) override { record("finish"); }
    void connectionDidFailWithError(UrlConnection&, const Error& error) override
    {
        record("fail " + std::to_string(error.code));
    }

    std::vector<std::string> events;
    std::optional<UrlProtectionSpace> challenged;

private:
    void record(std::string event) { events.push_back(std::move(event)); }
};

// A reply in pieces: piece N goes out once the test has opened the gate N times; past the last, the body ends.
// The gate is shared with the server's thread, so it outlives the test's frame.
class PiecewiseReply {
public:
    explicit PiecewiseReply(std::vector<std::string> pieces)
        : m_state(std::make_shared<State>())
    {
        m_state->pieces = std::move(pieces);
    }
    // A handler may still be waiting on the gate when a test ends early; this wakes it and ends
    // its reply.
    ~PiecewiseReply() { openAll(); }

    HttpsTestServer::Handler handler() const
    {
        auto state = m_state;
        return [state](const HttpsTestServer::Request&) {
            HttpsTestServer::Reply reply(200, "text/plain", "");
            reply.pieces = [state](size_t index) -> std::optional<std::string> {
                std::unique_lock lock(state->mutex);
                // Piece 0 needs one opening, piece 1 needs two. The predicate is checked before
                // sleeping, so an opening that came before the server asked still counts.
                state->changed.wait(lock, [&] { return state->opened > index || state->all; });
                // With three pieces, the fourth opening lets index 3 through, which is past the
                // last piece and ends the body. Once `all` is set, pieces not yet handed out are
                // dropped.
                if (index >= state->pieces.size() || state->all)
                    return std::nullopt;
                return state->pieces[index];
            };
            return reply;
        };
    }
    void open()
    {
        std::lock_guard lock(m_state->mutex);
        ++m_state->opened;
        m_state->changed.notify_all();
    }
    // Ends the reply (early, when pieces are left).
    void openAll()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->all = true;
        m_state->changed.notify_all();
    }

private:
    // Guarded by `mutex` once the handler is registered. Both the PiecewiseReply and the handler's
    // lambdas hold it by shared pointer, so neither side needs the other to live on.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> pieces;
        size_t opened = 0;
        bool all = false;
    };
    std::shared_ptr<State> m_state;
};

class UrlConnectionTest : public ::testing::Test {
protected:
    // Reachability is shared by the whole process, so flags set by an earlier test would otherwise
    // carry over into this one.
    void SetUp() override { HostReachability::shared().resetForTesting(); }

    std::shared_ptr<UrlConnection> start(const std::string& path)
    {
        auto connection = UrlConnection::create(UrlRequest(m_server.url(path)), m_delegate);
        connection->scheduleInRunLoopForMode(RunLoop::main(), kMode);
        connection->start();
        return connection;
    }
    // Runs the main loop in the connection's mode (and only there do its events come) until `count` events have
    // come. The manual clock never moves, so only the connection's events end each run.
    void runUntilEvents(size_t count)
    {
        // One run may bring several events, hence the comparison with "less than". A run that ends
        // for another reason than a handled source fails the test instead of looping forever.
        while (m_delegate->events.size() < count)
            ASSERT_EQ(RunLoop::main().runInModeUntil(kMode, m_environment.now() + 60, true),
                RunLoop::RunResult::kHandledSource);
    }

    // Members are destroyed in reverse order, so the environment outlasts the server and the
    // delegate.
    vyra::testing::TaskEnvironment m_environment;
    HttpsTestServer m_server;
    std::shared_ptr<RecordingDelegate> m_delegate = std::make_shared<RecordingDelegate>();
};

}

TEST_F(UrlConnectionTest, TheBodyArrivesPieceByPieceInTheScheduledMode)
{
    PiecewiseReply reply({ "first", "second", "third" });
    m_server.on("GET", "/pieces", reply.handler());
    auto connection = start("/pieces");
    // One opening releases "first"; the challenge and the status come ahead of it, which makes
    // three events.
    reply.open();
    runUntilEvents(3);
    EXPECT_EQ(m_delegate->events, (std::vector<std::string> { "challenge", "response 200", "data first" }));
    reply.open();
    runUntilEvents(4);
    EXPECT_EQ(m_delegate->events.back(), "data second");
    reply.open();
    runUntilEvents(5);
    EXPECT_EQ(m_delegate->events.back(), "data third");
    // The fourth opening has no piece left to release. It ends the body, and "finish" follows.
    reply.open();
    runUntilEvents(6);
    EXPECT_EQ(m_delegate->events.back(), "finish");
}

TEST_F(UrlConnectionTest, ACancelMidBodyStopsTheRest)
{
    // The second piece is 1,048,576 bytes, so anything of it that got past the cancel would show
    // as further data events.
    PiecewiseReply reply({ "first", std::string(1 << 20, 'r') });
    m_server.on("GET", "/pieces", reply.handler());
    auto connection = start("/pieces");
    reply.open();
    runUntilEvents(3);
    ASSERT_EQ(m_delegate->events.back(), "data first");
    connection->cancel();
    // The server may send the large piece or, if openAll() gets in first, just end the body.
    // Neither may reach the delegate after the cancel.
    reply.open();
    reply.openAll();
    m_environment.runUntilIdle();
    // runUntilIdle() alone does not prove silence, since the events come in the connection's own
    // mode. This loop drains that mode without waiting, so a late event would be recorded before
    // the count is checked.
    while (RunLoop::main().runInModeUntil(kMode, m_environment.now(), false) == RunLoop::RunResult::kHandledSource) { }
    EXPECT_EQ(m_delegate->events.size(), 3u) << m_delegate->events.back();
    EXPECT_EQ(UrlSession::activeTransferCount(), 0u);
}

TEST_F(UrlConnectionTest, TheServerTrustChallengeCarriesTheServersCertificates)
{
    m_server.on("GET", "/x", [](auto&) { return HttpsTestServer::Reply(200, "text/plain", "ok"); });
    auto connection = start("/x");
    // The four events are the challenge, the response, the data "ok" and the finish.
    runUntilEvents(4);
    ASSERT_TRUE(m_delegate->challenged);
    auto& space = *m_delegate->challenged;
    EXPECT_EQ(space.authenticationMethod, UrlProtectionSpace::kAuthenticationMethodServerTrust);
    EXPECT_EQ(space.host, "127.0.0.1");
    EXPECT_EQ(space.port, m_server.port());
    // The server shows its leaf alone (its authority is the anchor).
    ASSERT_EQ(space.serverTrust.size(), 1u);
    auto leaf = Certificate::createWithPem(m_server.serverCertificatePem());
    ASSERT_TRUE(leaf);
    // The PEM text is parsed first so that the certificate's own bytes are compared, not two ways
    // of writing them down.
    EXPECT_EQ(space.serverTrust[0], leaf->data());
}

TEST_F(UrlConnectionTest, PlainHttpHasNoChallenge)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    // Nothing listens on port 9: the failure is the only event.
    auto connection = UrlConnection::create(UrlRequest("http://127.0.0.1:9/x"), delegate);
    connection->scheduleInRunLoopForMode(RunLoop::main(), kMode);
    connection->start();
    // The wait stops at the first run that leaves an event. The size check then shows that no
    // challenge was recorded beside the failure.
    while (delegate->events.empty())
        ASSERT_EQ(
            RunLoop::main().runInModeUntil(kMode, m_environment.now() + 60, true), RunLoop::RunResult::kHandledSource);
    ASSERT_EQ(delegate->events.size(), 1u);
    EXPECT_EQ(delegate->events[0], "fail " + std::to_string(UrlSession::kErrorCannotConnect));
}
