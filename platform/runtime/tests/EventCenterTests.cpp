/*
 * Tests the in-process event center: matching by name and sender, delivery on the posting thread
 * or on a given queue, and the ways an observation ends. addObserver ties a handler to an object's
 * lifetime, while observe returns a token that keeps the observation alive. Several tests change
 * the set of observers while a post is being delivered or from other threads, to pin down which
 * handlers may still run.
 */
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace vyra;

namespace {

// An observer that owns its record of what arrived. The handlers reach it through the test's local
// pointer, captured by reference, so they do not keep it alive themselves.
class Listener : public Object {
public:
    std::vector<std::string> received;
};

// Each test gets its own center, so observer counts start from zero and nothing carries over.
class EventCenterTest : public ::testing::Test {
protected:
    vyra::testing::TaskEnvironment env;
    EventCenter center;
};

}

TEST_F(EventCenterTest, DeliversByNameAndSenderWithDetails)
{
    auto listener = std::make_shared<Listener>();
    auto sender = std::make_shared<Object>();
    auto other = std::make_shared<Object>();
    Dictionary details;
    center.addObserver(listener, "A",
        [&](const Notification& n) { listener->received.push_back("A:" + n.userInfo.at("k").string()); });
    center.addObserver(
        listener, "B", [&](const Notification&) { listener->received.push_back("B-from-sender"); }, sender.get());
    // An empty name matches every post to the center, and n.name tells the handler which one it
    // was.
    center.addObserver(listener, "", [&](const Notification& n) { listener->received.push_back("any:" + n.name); });

    center.post("A", nullptr, Dictionary { { "k", Value("v") } });
    center.post("B", other);
    center.post("B", sender);
    // Handlers run in the order they were added, so "any" comes last for each post. The post of B
    // from the other sender gives only "any:B", as the sender filter does not match.
    std::vector<std::string> expected { "A:v", "any:A", "any:B", "B-from-sender", "any:B" };
    EXPECT_EQ(listener->received, expected);
    EXPECT_EQ(center.observerCount(), 3u);
}

TEST_F(EventCenterTest, DeliveryIsSynchronousOnThePostingThread)
{
    std::thread::id deliveredOn;
    auto token = center.observe("X", [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
    std::thread::id poster;
    std::thread([&] {
        poster = std::this_thread::get_id();
        center.post("X");
    }).join();
    // No queue was given to observe(), so the handler ran inside post(), and after the join its
    // result can be read without a lock.
    EXPECT_EQ(deliveredOn, poster);
}

TEST_F(EventCenterTest, TokenObservationOnAQueue)
{
    auto queue = TaskQueues::createSerial("events");
    std::atomic<bool> onQueue { false };
    std::atomic<int> count { 0 };
    auto token = center.observe(
        "Q",
        [&](const Notification& n) {
            onQueue = queue->isCurrent();
            // The posted object is a boxed number, so the count also proves that the value came
            // through the queue intact.
            if (unbox(n.object).toInteger() == 42)
                ++count;
        },
        nullptr, queue);
    center.post("Q", box(42));
    env.runUntilIdle();
    EXPECT_TRUE(onQueue);
    EXPECT_EQ(count, 1);

    // Removed before its queued delivery ran: not called.
    Semaphore gate(0);
    // Blocks the serial queue so the delivery is stuck behind this task. Without it the handler
    // might run before remove() and the outcome would depend on timing.
    queue->async([&] { gate.wait(); });
    center.post("Q", box(42));
    token->remove();
    gate.signal();
    env.runUntilIdle();
    EXPECT_EQ(count, 1);
    center.post("Q", box(42));
    env.runUntilIdle();
    EXPECT_EQ(count, 1);
}

TEST_F(EventCenterTest, DroppingTheTokenStopsDelivery)
{
    int count = 0;
    auto token = center.observe("T", [&](const Notification&) { ++count; });
    center.post("T");
    EXPECT_EQ(center.observerCount(), 1u);
    // Releasing the token is enough to unregister; a caller that wants to go on observing has to
    // keep it.
    token.reset();
    center.post("T");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST_F(EventCenterTest, FreedObserverDropsOut)
{
    int count = 0;
    auto listener = std::make_shared<Listener>();
    // The handler captures only the counter by use, not a strong pointer to the listener, so the
    // reset below really frees the observer.
    center.addObserver(listener, "F", [&](const Notification&) { ++count; });
    center.post("F");
    listener.reset();
    center.post("F");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST_F(EventCenterTest, RemoveOneNameOneSenderOrAll)
{
    auto listener = std::make_shared<Listener>();
    auto sender = std::make_shared<Object>();
    // The tag is captured by value because it is a parameter, gone once record returns; the
    // listener is a local of the test and can be captured by reference.
    auto record = [&](std::string tag) { return [&, tag](const Notification&) { listener->received.push_back(tag); }; };
    center.addObserver(listener, "A", record("A"));
    center.addObserver(listener, "B", record("B"));
    center.addObserver(listener, "B", record("B/s"), sender.get());
    center.addObserver(listener, "C", record("C"));

    center.removeObserver(listener.get(), "B", sender.get());
    center.post("B", sender);
    // Only the registration limited to the sender was removed. The one for B from anyone remains
    // and still matches this post.
    EXPECT_EQ(listener->received, std::vector<std::string> { "B" });

    center.removeObserver(listener.get(), "A");
    center.post("A");
    center.post("C");
    EXPECT_EQ(listener->received, (std::vector<std::string> { "B", "C" }));

    // With no name given, the remaining registrations for B and C go together.
    center.removeObserver(listener.get());
    center.post("B");
    center.post("C");
    EXPECT_EQ(listener->received.size(), 2u);
    EXPECT_EQ(center.observerCount(), 0u);
}

// The first handler removes itself and the second, which was registered when the post began but
// has not run yet. It must be skipped, so the center has to check that an observer is still
// registered just before calling it.
TEST_F(EventCenterTest, ObserversRemovingThemselvesAndOthersDuringDelivery)
{
    auto first = std::make_shared<Listener>();
    auto second = std::make_shared<Listener>();
    auto third = std::make_shared<Listener>();
    center.addObserver(first, "R", [&](const Notification&) {
        first->received.push_back("first");
        center.removeObserver(first.get());
        center.removeObserver(second.get());
    });
    center.addObserver(second, "R", [&](const Notification&) { second->received.push_back("second"); });
    center.addObserver(third, "R", [&](const Notification&) {
        third->received.push_back("third");
        // Freed from inside the delivery: its own handler is the one running.
        center.removeObserver(third.get());
        third.reset();
    });
    center.post("R");
    // The second post finds nobody, so the single "first" below shows the removal took hold.
    center.post("R");
    EXPECT_EQ(first->received, std::vector<std::string> { "first" });
    EXPECT_TRUE(second->received.empty());
    EXPECT_EQ(third, nullptr);
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST_F(EventCenterTest, AddingDuringDeliveryTakesEffectFromTheNextPost)
{
    int late = 0;
    EventCenter::TokenPtr lateToken;
    auto token = center.observe("N", [&](const Notification&) {
        // Registers only once; the token is kept outside the handler because dropping it would end
        // the new observation at once.
        if (!lateToken)
            lateToken = center.observe("N", [&](const Notification&) { ++late; });
    });
    center.post("N");
    // The observation was added while this post was being delivered, so the post does not reach
    // it.
    EXPECT_EQ(late, 0);
    center.post("N");
    EXPECT_EQ(late, 1);
}

TEST_F(EventCenterTest, PostingFromSeveralThreads)
{
    std::atomic<int> count { 0 };
    auto token = center.observe("M", [&](const Notification&) { ++count; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                center.post("M");
                // Adds and drops an observation on each pass, so the list changes while other
                // threads are posting. Its empty handler does not touch the count.
                auto churn = center.observe("M", [](const Notification&) {});
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // 4 threads * 250 posts: none may be lost or delivered twice to the steady observer.
    EXPECT_EQ(count, 1000);
}

TEST(EventCenterDefault, IsOneCentreAndBoxesValues)
{
    EXPECT_EQ(&EventCenter::defaultCenter(), &EventCenter::defaultCenter());
    EXPECT_EQ(unbox(box(2.5)).toReal(), 2.5);
    // An object that is not a box unboxes to a null value, as a null pointer does, so a handler
    // can unbox whatever it was sent and test the result.
    EXPECT_TRUE(unbox(std::make_shared<Object>()).isNull());
    EXPECT_TRUE(unbox(nullptr).isNull());
}
