// The wallet service's stand-ins: the companion agent's replies (inline from inside a reply, or one at a
// time), the script lines of the simulated watch, asset downloads, the stored context and the helper's
// authentication random.
#include "platform/foundation/ContainerPaths.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/wallet/WalletCompanionAgent.h"
#include "platform/wallet/WalletCompanionAgentConnection.h"
#include "platform/wallet/WalletPassService.h"
#include "platform/wallet/WalletSimulation.h"
#include "platform/wallet/WalletWebServiceHelper.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/SimulatedWatchScript.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

using namespace vyra;

namespace {

// Gives each test one paired simulated watch and freshly reset wallet services. The agent and the
// pass service are shared by the whole process, so what one test sets could otherwise reach the
// next. GoogleTest runs SetUp after the members are constructed and TearDown before they are
// destroyed, so the task environment is there for both.
class WalletServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimulatedWatchCenter::shared().reset();
        auto added = SimulatedWatchCenter::shared().addWatch(SimulatedWatchIdentity {});
        // A fatal failure here makes GoogleTest skip the test body, so no test goes on without its
        // watch; TearDown still runs.
        ASSERT_TRUE(added.ok());
        watch = added.value();
        ASSERT_TRUE(SimulatedWatchScript::execute("watch pair").ok());
        environment.advance(10);
        WalletCompanionAgent::shared().resetForTesting();
        WalletPassService::resetForTesting();
    }

    void TearDown() override
    {
        WalletCompanionAgent::shared().resetForTesting();
        WalletPassService::resetForTesting();
        // Queued work runs before the center is reset, and the second pass runs what that reset
        // queues, so that it does not spill into the next test.
        environment.runUntilIdle();
        SimulatedWatchCenter::shared().reset();
        environment.runUntilIdle();
    }

    // Declared first, so it is constructed before the root and the watch and destroyed after them.
    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    SimulatedWatchPtr watch;
};

// The default-card request is made from inside the reply to the identifiers request. Answered
// inline, it lands between the two outer notes; one at a time, it has to wait until the outer
// reply has returned, which puts "inner" last.
TEST_F(WalletServiceTest, ARequestFromInsideAReplyIsAnsweredInlineUnlessTheAgentTakesOneAtATime)
{
    struct Case {
        const char* name;
        bool oneAtATime;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        { "answers while a reply is handled", false, { "outer start", "inner", "outer end" } },
        { "one reply at a time", true, { "outer start", "outer end", "inner" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WalletCompanionAgent::shared().setOneReplyAtATime(c.oneAtATime);
        auto connection = WalletCompanionAgentConnection::create();
        std::mutex mutex;
        std::vector<std::string> order;
        bool onAgentQueue = false;
        auto note = [&](const char* step) {
            std::lock_guard lock(mutex);
            order.push_back(step);
        };
        connection->paymentPassUniqueIDs([&](std::vector<std::string>) {
            note("outer start");
            connection->defaultPaymentPassUniqueID([&](std::string) {
                // Taken in the inner reply, so both modes are held to the same rule: the reply
                // runs on the agent's queue.
                onAgentQueue = WalletCompanionAgent::shared().replyQueue()->isCurrent();
                note("inner");
            });
            note("outer end");
        });
        // The callbacks capture this turn's locals by reference, so they must have run before the
        // loop body ends.
        environment.runUntilIdle();
        EXPECT_EQ(order, c.order);
        EXPECT_TRUE(onAgentQueue);
    }
}

// Rows run in order against the same watch and agent, and later rows depend on earlier ones: the
// second card makes the count 2, and the rejected max-cards lines must leave the 3 set just
// before. Moving or removing a row can change what others should expect.
TEST_F(WalletServiceTest, ScriptLinesDriveTheWatchAndTheAgent)
{
    struct Case {
        const char* line;
        bool ok;
        std::function<void()> check;
    };
    auto& agent = WalletCompanionAgent::shared();
    const Case cases[] = {
        { "watch wallet add-card \"Card 1\" default", true,
            [&] { EXPECT_EQ(watch->paymentPassIdentifiers().size(), 1u); } },
        { "watch wallet add-card \"Card 2\"", true, [&] { EXPECT_EQ(watch->paymentPassIdentifiers().size(), 2u); } },
        { "watch wallet add-card \"Card 3\" first", false, [] {} },
        { "watch wallet add-card", false, [] {} },
        { "watch wallet region unsupported", true,
            [&] {
                // Here -1 means no answer yet, so a reply that never comes fails the comparison
                // below.
                std::atomic<int> region { -1 };
                agent.paymentSetupSupportedInRegion([&](WalletCompanionAgent::RegionSupport r) { region = r; });
                environment.runUntilIdle();
                EXPECT_EQ(region, WalletCompanionAgent::kRegionUnsupported);
            } },
        { "watch wallet region somewhere", false, [] {} },
        { "watch wallet restricted on", true,
            [&] {
                auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(WalletSimulation::kRestrictedModeDomain);
                EXPECT_TRUE(accessor->boolForKey(WalletSimulation::kRestrictedModeKey));
                EXPECT_EQ(watch->preferenceValue(
                              WalletSimulation::kRestrictedModeDomain, WalletSimulation::kRestrictedModeKey),
                    Value(true));
            } },
        { "watch wallet auth-random fail", true, [] {} },
        { "watch wallet auth-random maybe", false, [] {} },
        { "watch wallet setup-preflight fail 3", true,
            [&] {
                std::optional<Error> error;
                EXPECT_EQ(agent.setupPreflightOutcome(&error), WalletCompanionAgent::Outcome::Fail);
                ASSERT_TRUE(error);
                EXPECT_EQ(error->code, 3);
            } },
        { "watch wallet provisioning ineligible", true,
            [&] { EXPECT_EQ(agent.provisioningOutcome(nullptr), WalletCompanionAgent::Provisioning::Ineligible); } },
        { "watch wallet max-cards 3", true, [] { EXPECT_EQ(WalletPassService::maximumPaymentCards(), 3); } },
        { "watch wallet max-cards -1", false, [] { EXPECT_EQ(WalletPassService::maximumPaymentCards(), 3); } },
        { "watch wallet max-cards many", false, [] { EXPECT_EQ(WalletPassService::maximumPaymentCards(), 3); } },
        { "watch wallet clear", true, [&] { EXPECT_TRUE(watch->paymentPassIdentifiers().empty()); } },
        { "watch wallet fly", false, [] {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto result = SimulatedWatchScript::execute(c.line);
        EXPECT_EQ(result.ok(), c.ok);
        // Runs for rejected lines as well, which is how the table shows that a refused maximum
        // changed nothing.
        c.check();
    }
}

// A download is expected to report twice, first unfinished and then finished, even when it fails:
// finished means ended, and the error of the last report tells the outcome.
TEST_F(WalletServiceTest, AnAssetDownloadReportsOnTheServiceQueueAndEndsWithItsError)
{
    struct Case {
        const char* name;
        std::optional<Error> failure;
    };
    const Case cases[] = { { "downloads", std::nullopt }, { "fails", Error("com.example.assets", 4) } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pass = WalletPass::create({ "id", "type", "1", "Card", "1234", true });
        pass->setAssetDownloadFailure(c.failure);
        std::mutex mutex;
        std::vector<bool> finished;
        std::optional<Error> lastError;
        // Starts true and is and-ed with each report, so a single report on a wrong queue leaves
        // it false.
        std::atomic<bool> onServiceQueue { true };
        pass->downloadRemoteAssets(2, "~vesk", [&](bool done, double, std::optional<Error> error) {
            std::lock_guard lock(mutex);
            finished.push_back(done);
            lastError = error;
            onServiceQueue = onServiceQueue && WalletPassService::serviceQueue()->isCurrent();
        });
        environment.runUntilIdle();
        EXPECT_EQ(finished, (std::vector<bool> { false, true }));
        EXPECT_EQ(lastError.has_value(), c.failure.has_value());
        EXPECT_TRUE(onServiceQueue);
        EXPECT_EQ(pass->hasDownloadedAssets(), !c.failure);
        EXPECT_EQ(pass->preferredImageSuffix(), "~vesk");
    }
}

TEST_F(WalletServiceTest, TheStoredContextKeepsEveryField)
{
    // The false transaction flag differs from the default of true, so losing it on the way would
    // break the comparison.
    WalletWebServiceContext context { "SE-1", "device-1", "token-1", false, true };
    auto connection = WalletCompanionAgentConnection::create();
    connection->setSharedPaymentWebServiceContext(context);
    std::optional<WalletWebServiceContext> stored;
    connection->sharedPaymentWebServiceContext([&](std::optional<WalletWebServiceContext> answer) { stored = answer; });
    environment.runUntilIdle();
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, context);
}

class AuthRandomDelegate : public WalletWebServiceHelperDelegate {
public:
    explicit AuthRandomDelegate(bool needed)
        : m_needed(needed)
    {
    }
    // Answers inline, before the call returns; the helper still posts its completion to the
    // response queue.
    void shouldSetNewAuthRandom(std::function<void(bool)> completion) override { completion(m_needed); }

private:
    bool m_needed;
};

// An answer of 1 or 0 is the success given to the completion, and -1 means it never ran. In the
// first row the agent is set to fail, so the expected 1 also shows that the helper did not take
// its answer from the agent.
TEST_F(WalletServiceTest, TheHelperSetsTheAuthRandomOnlyWhenItIsNeeded)
{
    struct Case {
        const char* name;
        bool needed;
        WalletCompanionAgent::Outcome outcome;
        int answer;
        int randomsSet;
    };
    const Case cases[] = {
        { "not needed: in place", false, WalletCompanionAgent::Outcome::Fail, 1, 0 },
        { "needed and set", true, WalletCompanionAgent::Outcome::Succeed, 1, 1 },
        { "needed, the agent fails", true, WalletCompanionAgent::Outcome::Fail, 0, 0 },
        { "needed, the agent stays silent", true, WalletCompanionAgent::Outcome::Silent, -1, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The number of randoms set is compared per row, so the 1 left by the second row must be
        // gone before the third expects 0.
        WalletCompanionAgent::shared().resetForTesting();
        WalletCompanionAgent::shared().setAuthRandomOutcome(c.outcome);
        // The helper holds its delegate weakly; without this strong reference it would find none
        // and answer true in every row.
        auto delegate = std::make_shared<AuthRandomDelegate>(c.needed);
        auto helper = WalletWebServiceHelper::create(std::nullopt, TaskQueues::main());
        helper->setDelegate(delegate);
        int answer = -1;
        bool onMain = false;
        helper->setNewAuthRandomIfNecessaryAtBeginningOfProvisioningFlow([&](bool success) {
            answer = success;
            onMain = TaskQueues::isMainThread();
        });
        environment.runUntilIdle();
        EXPECT_EQ(answer, c.answer);
        // The main-thread check applies only where an answer came; for the silent row both sides
        // are false.
        EXPECT_EQ(onMain, c.answer >= 0);
        EXPECT_EQ(WalletCompanionAgent::shared().authRandomCount(), c.randomsSet);
    }
}

}
