/*
 * Sends requests through ZRFHTTPMethodInvocation to an HTTPS server inside the test and checks
 * what the delegate or the blocking caller gets back. In the asynchronous tests the reply is
 * registered first, the invocation is started, and runUntilIdle() lets the callbacks arrive before
 * anything is compared. Where the moment matters, HeldReplies keeps the server's answer back while
 * the test cancels or moves the clock. The synchronous form blocks its caller, so those tests run
 * it on a worker thread.
 */
#include "HeldServer.h"
#include "SigninTestSupport.h"

#include "platform/foundation/Clock.h"
#include "platform/net/HostReachability.h"
#include "platform/net/UrlSession.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/TaskEnvironment.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFHTTPMethodInvocation.h"

#include <atomic>
#include <future>
#include <thread>

using vyra::testing::HttpsTestServer;

namespace {

// Records what an invocation reports and, like the library's request handler, detaches on failure.
class RecordingDelegate : public ZRFHTTPMethodInvocationDelegate {
public:
    void httpMethodInvocationDidFinishWithResult(
        ZRFHTTPMethodInvocation&, const std::optional<vyra::Data>& result) override
    {
        // Counting instead of setting a flag lets a test notice a second report.
        ++m_finishes;
        m_result = result;
    }
    void httpMethodInvocationDidFailWithError(ZRFHTTPMethodInvocation& invocation, const vyra::Error& error) override
    {
        m_errors.push_back(error);
        // An invocation has to cope with being unscheduled and losing its delegate inside its own
        // callback, because this runs while it is still reporting.
        invocation.unscheduleFromRunLoopForMode(vyra::RunLoop::main(), vyra::RunLoop::kDefaultMode);
        invocation.setDelegate({});
    }
    int m_finishes = 0;
    std::optional<vyra::Data> m_result;
    std::vector<vyra::Error> m_errors;
};

class ZRFHTTPMethodInvocationTest : public SigninTest {
protected:
    void TearDown() override
    {
        // The reachability object is shared by the whole process. Without the reset, the flags set
        // by the offline test would reach later tests.
        vyra::HostReachability::shared().resetForTesting();
        SigninTest::TearDown();
    }
    // The last argument sends the request at once, so the reply for the path must be registered
    // before this is called. The caller has to keep the returned invocation if it wants to query
    // or cancel it.
    std::shared_ptr<ZRFHTTPMethodInvocation> start(const std::string& path, std::shared_ptr<RecordingDelegate> delegate)
    {
        auto method = ZRFHTTPMethod::methodWithNameHeaderFieldsBody("POST", std::nullopt, vyra::Data { 'x' });
        return ZRFHTTPMethodInvocation::invocationWithMethodUrlTimeoutDelegateInvokeImmediately(
            method, m_server.url(path), 30, delegate, true);
    }

    // Declared before the server, so it is built first and destroyed last: the server never
    // outlives the environment.
    vyra::testing::TaskEnvironment m_environment;
    HttpsTestServer m_server;
};

}

TEST_F(ZRFHTTPMethodInvocationTest, AnswersWithAndWithoutBody)
{
    m_server.on("POST", "/body",
        [](const HttpsTestServer::Request&) { return HttpsTestServer::Reply(200, "text/plain", "hello"); });
    m_server.on("POST", "/empty",
        [](const HttpsTestServer::Request&) { return HttpsTestServer::Reply(200, "text/plain", ""); });
    auto withBody = std::make_shared<RecordingDelegate>();
    auto empty = std::make_shared<RecordingDelegate>();
    auto first = start("/body", withBody);
    auto second = start("/empty", empty);
    // Asked before the loop has run, while no reply can have been handled yet.
    EXPECT_TRUE(first->isWaitingForResponse());
    m_environment.runUntilIdle();
    EXPECT_EQ(withBody->m_finishes, 1);
    EXPECT_EQ(withBody->m_result, (vyra::Data { 'h', 'e', 'l', 'l', 'o' }));
    EXPECT_EQ(empty->m_finishes, 1);
    // An empty body still counts as finishing, but the result is an empty optional and not data of
    // size 0.
    EXPECT_EQ(empty->m_result, std::nullopt);
    EXPECT_TRUE(first->isFinished());
    EXPECT_FALSE(first->isWaitingForResponse());
}

TEST_F(ZRFHTTPMethodInvocationTest, NotFoundIsOneFailureWithTheStatusText)
{
    m_server.on("POST", "/missing",
        [](const HttpsTestServer::Request&) { return HttpsTestServer::Reply(404, "text/plain", "a body"); });
    auto delegate = std::make_shared<RecordingDelegate>();
    auto invocation = start("/missing", delegate);
    m_environment.runUntilIdle();
    ASSERT_EQ(delegate->m_errors.size(), 1u);
    EXPECT_EQ(delegate->m_errors[0].domain, kZRFHTTPMethodInvocationErrorDomain);
    EXPECT_EQ(delegate->m_errors[0].code, 65540);
    // The description comes from the status. The reply's own text, "a body", must not show up
    // here, and the failure must not be followed by a finish.
    EXPECT_EQ(delegate->m_errors[0].description(), "not found");
    EXPECT_EQ(delegate->m_finishes, 0);
}

TEST_F(ZRFHTTPMethodInvocationTest, CancelDuringTheLoadDropsThePartialBodyAndReportsNothing)
{
    HeldReplies held;
    m_server.on("POST", "/held", held.handler(HttpsTestServer::Reply(200, "text/plain", std::string(100000, 'z'))));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto invocation = start("/held", delegate);
    // Cancelling makes sense only once the server has the request. Without the wait, cancel()
    // could come before anything was sent.
    held.waitForArrivals(1);
    invocation->cancel();
    EXPECT_FALSE(invocation->isWaitingForResponse());
    // The reply is let go after the cancel, and the loop is run so that a callback that should not
    // come would have its chance to show.
    held.release();
    m_environment.runUntilIdle();
    EXPECT_EQ(delegate->m_finishes, 0);
    EXPECT_TRUE(delegate->m_errors.empty());
}

TEST_F(ZRFHTTPMethodInvocationTest, NothingHappensUntilInvoke)
{
    m_server.on(
        "POST", "/x", [](const HttpsTestServer::Request&) { return HttpsTestServer::Reply(200, "text/plain", "x"); });
    auto delegate = std::make_shared<RecordingDelegate>();
    auto invocation = ZRFHTTPMethodInvocation::invocationWithMethodUrlTimeoutDelegateInvokeImmediately(
        ZRFHTTPMethod::method(), m_server.url("/x"), 30, delegate, false);
    // The loop is run to the end first. Otherwise the empty request list could just mean that a
    // request was still on its way.
    m_environment.runUntilIdle();
    EXPECT_TRUE(m_server.requests().empty());
    // Without immediate invoking, the caller names the run loop and mode before calling invoke().
    invocation->scheduleInRunLoopForMode(vyra::RunLoop::main(), vyra::RunLoop::kDefaultMode);
    invocation->invoke();
    m_environment.runUntilIdle();
    EXPECT_EQ(m_server.requests().size(), 1u);
    EXPECT_EQ(delegate->m_finishes, 1);
}

TEST_F(ZRFHTTPMethodInvocationTest, SchedulingAModeAgainReplacesItsLoop)
{
    // Another thread's loop, alive until the test is done with it.
    std::promise<vyra::RunLoop*> made;
    std::promise<void> done;
    std::thread worker([&] {
        made.set_value(&vyra::RunLoop::current());
        done.get_future().wait();
    });
    // Blocks until the worker has handed over its loop, so the pointer is set before it is used.
    vyra::RunLoop* other = made.get_future().get();
    auto invocation = ZRFHTTPMethodInvocation::invocation();
    invocation->scheduleInRunLoopForMode(vyra::RunLoop::main(), "mode");
    invocation->scheduleInRunLoopForMode(*other, "mode");
    auto loops = invocation->runLoops();
    // The map is keyed by mode and holds one loop for each, so the second call has pushed the main
    // loop out instead of adding an entry.
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops.at("mode"), other);
    invocation->unscheduleFromRunLoopForMode(*other, "mode");
    EXPECT_TRUE(invocation->runLoops().empty());
    done.set_value();
    worker.join();
}

TEST_F(ZRFHTTPMethodInvocationTest, SynchronousFormReturnsTheBody)
{
    m_server.on("POST", "/sync",
        [](const HttpsTestServer::Request&) { return HttpsTestServer::Reply(200, "text/plain", "sync"); });
    std::optional<vyra::Data> result;
    // Starts out holding an error, so the empty optional checked below must have come from the
    // call.
    std::optional<vyra::Error> error = vyra::Error();
    std::thread worker([&] {
        error = ZRFHTTPMethodInvocation::invokeHTTPMethodSynchronouslyWithURLAuthenticationHandlerTimeoutResult(
            ZRFHTTPMethod::method(), m_server.url("/sync"), nullptr, 10, &result);
    });
    // The main loop is not run while the test waits here, so the synchronous form has to complete
    // without it.
    worker.join();
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(result, (vyra::Data { 's', 'y', 'n', 'c' }));
}

TEST_F(ZRFHTTPMethodInvocationTest, SynchronousFormGivesUpAtTimeoutPlusThreeSeconds)
{
    HeldReplies held;
    m_server.on("POST", "/held", held.handler(HttpsTestServer::Reply(200, "text/plain", "late")));
    std::atomic<bool> done { false };
    std::optional<vyra::Data> result;
    std::optional<vyra::Error> error;
    std::thread worker([&] {
        error = ZRFHTTPMethodInvocation::invokeHTTPMethodSynchronouslyWithURLAuthenticationHandlerTimeoutResult(
            ZRFHTTPMethod::method(), m_server.url("/held"), nullptr, 10, &result);
        done = true;
    });
    // The timeout should count from a request already sent, so the clock stands still until the
    // server has it.
    held.waitForArrivals(1);
    // The transfer is in flight, so the clock is moved without waiting for the queues.
    vyra::Clock::advanceManual(12.9);
    EXPECT_FALSE(done.load());
    // The limit is 10 + 3 = 13 seconds. The first step stops at 12.9, just short of it, and this
    // one reaches 13.1, which lets the worker return.
    vyra::Clock::advanceManual(0.2);
    worker.join();
    EXPECT_TRUE(done.load());
    // Giving up yields neither an error nor a body, so a caller can't take a missing error as
    // proof of an answer.
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(result, std::nullopt);
    // The held reply is released only after the worker has gone, and the loop is drained so that
    // nothing is pending when the fixture is torn down.
    held.release();
    m_environment.runUntilIdle();
}

TEST_F(ZRFHTTPMethodInvocationTest, OfflineFailsWithNothingSent)
{
    m_server.on(
        "POST", "/x", [](const HttpsTestServer::Request&) { return HttpsTestServer::Reply(200, "text/plain", "x"); });
    // Must come before start(), which sends at once. Flags of zero mean that no host can be
    // reached.
    vyra::HostReachability::shared().setFlags(0u);
    auto delegate = std::make_shared<RecordingDelegate>();
    auto invocation = start("/x", delegate);
    m_environment.runUntilIdle();
    ASSERT_EQ(delegate->m_errors.size(), 1u);
    // This failure carries the URL session's own domain, while the 404 above was reported in the
    // invocation's domain. Code that handles errors has to look at both.
    EXPECT_EQ(delegate->m_errors[0].domain, vyra::UrlSession::kErrorDomain);
    EXPECT_EQ(delegate->m_errors[0].code, -1009);
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(ZRFHTTPMethodInvocationTest, PropertyListBodies)
{
    vyra::Error error;
    auto method = ZRFHTTPMethod::methodWithNameHeaderFieldsBodyPropertyList(
        "POST", std::nullopt, vyra::Value(vyra::Dictionary { { "a", vyra::Value(1) } }), &error);
    ASSERT_TRUE(method);
    // A missing body turns into empty data, so the search below fails cleanly instead of reading
    // an empty optional.
    auto body = method->body().value_or(vyra::Data {});
    EXPECT_NE(std::string(body.begin(), body.end()).find("<key>a</key>"), std::string::npos);
    // Other tests rely on this default: they pass method() as it is and register their replies
    // under POST.
    EXPECT_EQ(ZRFHTTPMethod::method()->name(), "POST");
}
