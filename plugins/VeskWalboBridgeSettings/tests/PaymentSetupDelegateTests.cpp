// The payment setup delegate: whether a card can be added, when the pass settings need a reload, deleting a
// pass, storing the passes a setup downloaded, and the synchronous answers against a one-at-a-time or silent
// agent.
#include "WalboTestSupport.h"

#include "platform/ui/ListController.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace vyra;
using walbo::testing::WalboTest;

namespace {

// Adds two helpers to the wallet fixture. The tests put passes, limits or failures into the shared
// companion agent and pass service, take a delegate from loadedDelegate(), and compare its answers
// with that state. Where work is queued, they run the environment until idle before they look at
// the result.
class PaymentSetupDelegateTest : public WalboTest {
protected:
    // The unique ID is derived from the type identifier and the serial, so the tests can name a
    // card by its serial alone and compare passes by ID instead of by pointer.
    static WalletPassPtr pass(const std::string& serial)
    {
        WalletPass::Identity identity;
        identity.passTypeIdentifier = WalletPassService::kPaymentPassTypeIdentifier;
        identity.serialNumber = serial;
        identity.uniqueID = WalletPassService::passUniqueID(identity.passTypeIdentifier, serial);
        identity.localizedDescription = "Card " + serial;
        return WalletPass::create(identity);
    }

    // Keeps the order of the list, so comparing two results checks the order of the passes as well
    // as which ones are there.
    static std::vector<std::string> idsOf(const std::vector<WalletPassPtr>& passes)
    {
        std::vector<std::string> ids;
        for (const auto& p : passes)
            ids.push_back(p->uniqueID());
        return ids;
    }
};

TEST_F(PaymentSetupDelegateTest, CanAddACardByMaximumAndRegion)
{
    struct Case {
        const char* name;
        int64_t maximum;
        int passes;
        WalletWebService::RegionSupport region;
        bool canAdd;
    };
    // A maximum of 0 means no limit, so five cards still allow another. With a maximum of 2, one
    // card leaves room and two do not. An unknown region counts as allowed; kRegionUnsupported
    // refuses even when there is room.
    const Case cases[] = {
        { "no maximum, many cards, supported", 0, 5, WalletWebService::kRegionSupported, true },
        { "no maximum, unknown region", 0, 0, WalletWebService::kRegionUnknown, true },
        { "no maximum, unsupported region", 0, 0, WalletWebService::kRegionUnsupported, false },
        { "below the maximum", 2, 1, WalletWebService::kRegionSupported, true },
        { "at the maximum", 2, 2, WalletWebService::kRegionSupported, false },
        { "below the maximum, unknown region", 2, 1, WalletWebService::kRegionUnknown, true },
        { "below the maximum, unsupported region", 2, 1, WalletWebService::kRegionUnsupported, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WalletPassPtr> passes;
        for (int i = 0; i < c.passes; ++i)
            passes.push_back(pass(std::to_string(i)));
        // Passes and maximum are both set again in each row, so no row inherits the limit of the
        // one before it.
        WalletCompanionAgent::shared().setPasses(passes);
        WalletPassService::setMaximumPaymentCards(c.maximum);
        auto delegate = loadedDelegate();
        // The region is set on the web service the delegate already holds, after loading, so
        // canAddPaymentPass() has to read it at the time of the call.
        delegate->webService()->setRegionSupport(c.region);
        EXPECT_EQ(delegate->canAddPaymentPass(), c.canAdd);
    }
}

TEST_F(PaymentSetupDelegateTest, AReloadIsNecessaryOnceTheFreshAnswerDiffers)
{
    WalletCompanionAgent::shared().setPasses({ pass("1"), pass("2") });
    WalletPassService::setMaximumPaymentCards(2);
    auto delegate = loadedDelegate();
    // Two cards against a maximum of 2 give false, and this call also stores that answer. The
    // reload question compares a fresh answer with the stored one, so it says no while both are
    // false.
    EXPECT_FALSE(delegate->canAddPaymentPass());
    EXPECT_FALSE(delegate->isSettingsControllerReloadNecessary());
    // One card is below the maximum of 2, so the fresh answer becomes true while the stored one is
    // still false.
    WalletCompanionAgent::shared().setPasses({ pass("1") });
    // The stored answer is not updated by the question.
    EXPECT_TRUE(delegate->isSettingsControllerReloadNecessary());
    EXPECT_TRUE(delegate->isSettingsControllerReloadNecessary());
    // Asking canAddPaymentPass() again stores the new true answer, which is what ends the need for
    // a reload on the next line.
    EXPECT_TRUE(delegate->canAddPaymentPass());
    EXPECT_FALSE(delegate->isSettingsControllerReloadNecessary());
}

TEST_F(PaymentSetupDelegateTest, TheStatusHandlerRunsOnlyOnARealChange)
{
    auto delegate = loadedDelegate();
    auto card = pass("1");
    int calls = 0;
    delegate->setDeletionStatusHandlerForPass([&] { ++calls; }, card);
    // The second number is the running total of handler calls. Setting true twice leaves it at 1,
    // the change to false makes it 2, the repeated false adds nothing, and the last true makes it
    // 3.
    const std::pair<bool, int> steps[] = { { true, 1 }, { true, 1 }, { false, 2 }, { false, 2 }, { true, 3 } };
    for (const auto& [inProgress, expected] : steps) {
        delegate->setDeletionInProgressForPassWithUniqueID(inProgress, card->uniqueID());
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(delegate->isDeletionInProgressForPass(card), inProgress);
    }
    // The loop ended with a deletion in progress, so this is a real change and brings the total to
    // 4. The change to true after the handler is removed must leave it at 4.
    delegate->setDeletionInProgressForPassWithUniqueID(false, card->uniqueID());
    delegate->setDeletionStatusHandlerForPass(nullptr, card);
    delegate->setDeletionInProgressForPassWithUniqueID(true, card->uniqueID());
    EXPECT_EQ(calls, 4);
    // Ends the deletion that was started to test the removed handler, so the card is not left
    // marked as in progress.
    delegate->setDeletionInProgressForPassWithUniqueID(false, card->uniqueID());
}

TEST_F(PaymentSetupDelegateTest, DeletingFromTheDetailPagePopsItOnlyOnSuccess)
{
    struct Case {
        const char* name;
        bool removalSucceeds;
        bool popped;
    };
    const Case cases[] = { { "removed: the page goes", true, true }, { "refused: the page stays", false, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto card = pass("9");
        WalletCompanionAgent::shared().setPasses({ card });
        WalletCompanionAgent::shared().setRemovalSucceeds(c.removalSucceeds);
        auto delegate = loadedDelegate();
        auto root = std::make_shared<ListController>();
        auto detail = std::make_shared<ListController>();
        show(root);
        // The detail page is pushed without animation and settled first, so it is on top when the
        // delete request arrives. The root being on top afterwards then means that the page was
        // popped.
        navigation->pushViewController(detail, false);
        driver->settle();
        int statusCalls = 0;
        delegate->setDeletionStatusHandlerForPass([&] { ++statusCalls; }, card);

        // The request returns true even when the agent will refuse the removal: it tells that the
        // deletion was started, not how it ended. The in-progress mark is already set here, before
        // any queued work has run.
        EXPECT_TRUE(delegate->handleDeletePassRequestWithPassForViewController(card, detail));
        EXPECT_TRUE(delegate->isDeletionInProgressForPass(card));
        environment.runUntilIdle();
        driver->settle();
        EXPECT_EQ(navigation->topViewController() == root, c.popped);
        EXPECT_FALSE(delegate->isDeletionInProgressForPass(card));
        // One call for the start and one for the end. A refused removal gives the same two, since
        // the mark is cleared on failure too.
        EXPECT_EQ(statusCalls, 2);
        EXPECT_EQ(delegate->paymentPasses().empty(), c.removalSucceeds);
        // The handler holds a reference to statusCalls, which ends with this loop pass, so it must
        // be removed before then.
        delegate->setDeletionStatusHandlerForPass(nullptr, card);
    }
}

TEST_F(PaymentSetupDelegateTest, DownloadedPassesAreSavedOnlyWhenTheirAssetsCame)
{
    struct Case {
        const char* name;
        std::vector<std::string> serials;
        std::vector<std::string> failing;
        bool connected;
        std::vector<std::string> saved;
        // The number of assertion reports expected; the row without an agent connection is the one
        // that expects a report.
        size_t assertions;
    };
    const Case cases[] = {
        { "empty list", {}, {}, true, {}, 0 },
        { "two passes", { "1", "2" }, {}, true, { "1", "2" }, 0 },
        { "a failed download is not saved", { "1", "2" }, { "1" }, true, { "2" }, 0 },
        { "no agent connection: reported, and the group still empties", { "1" }, {}, false, {}, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The saved IDs and the assertion reports are compared with exact values for each row, so
        // every row has to start from a reset wallet.
        resetWallet();
        auto delegate = loadedDelegate();
        // The connection is taken away after loading, so it is the saving step that meets the
        // missing agent.
        if (!c.connected)
            delegate->setCompanionAgentConnection(nullptr);
        std::vector<WalletPassPtr> passes;
        for (const auto& serial : c.serials) {
            auto p = pass(serial);
            // The failure is attached to the pass object before the hand-over, so the download of
            // that one pass fails while the others in the list go on.
            for (const auto& failing : c.failing) {
                if (failing == serial)
                    p->setAssetDownloadFailure(Error::withDescription("com.example.assets", 1, "no assets"));
            }
            passes.push_back(p);
        }
        std::atomic<int> completions { 0 };
        std::atomic<bool> onMain { false };
        // The completion must run once and on the main thread in every row, including the empty
        // list and the missing connection. A caller waiting for it would otherwise hang.
        delegate->handleDownloadedPassesFromPaymentSetupWithCompletion(passes, [&] {
            ++completions;
            onMain = TaskQueues::isMainThread();
        });
        environment.runUntilIdle();
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(onMain);
        std::vector<std::string> saved;
        // A unique ID ends with a slash and the serial, so the text after the last slash can be
        // compared with the serials in the table.
        for (const auto& id : WalletCompanionAgent::shared().savedPassIDs())
            saved.push_back(id.substr(id.rfind('/') + 1));
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(WalletPassService::assertionReports().size(), c.assertions);
        // The image scale and suffix are expected on every pass handed over with a connection,
        // also on the one whose download failed and which was not saved.
        for (const auto& p : passes) {
            if (!c.connected)
                continue;
            EXPECT_EQ(p->preferredImageScale(), WalletPassService::watchScreenScale());
            EXPECT_EQ(p->preferredImageSuffix(), WalletPassService::watchAssetSuffix());
        }
        delegate->loadWebService();
    }
}

TEST_F(PaymentSetupDelegateTest, AnAgentThatAnswersOneReplyAtATimeReturnsEveryPass)
{
    auto passes = std::vector<WalletPassPtr> { pass("1"), pass("2"), pass("3") };
    WalletCompanionAgent::shared().setPasses(passes);
    WalletCompanionAgent::shared().setOneReplyAtATime(true);
    auto delegate = loadedDelegate();
    auto got = delegate->paymentPasses();
    // The agent gives one reply at a time here, yet all three passes must come back, in the
    // agent's order.
    EXPECT_EQ(idsOf(got), idsOf(passes));
    for (const auto& p : got) {
        EXPECT_EQ(p->preferredImageScale(), WalletPassService::watchScreenScale());
        EXPECT_EQ(p->devicePaymentApplicationSecureElementID(), delegate->webService()->context().secureElementID);
        // The comparison above would also hold if both identifiers were empty, so this line rules
        // that out.
        EXPECT_FALSE(p->devicePaymentApplicationSecureElementID().empty());
    }
    // Before a default is chosen, the first pass is the default. The next two lines choose the
    // third and read it back through the other getter.
    EXPECT_EQ(delegate->defaultPaymentPassIdentifier(), passes[0]->uniqueID());
    delegate->setDefaultPaymentPassIdentifier(passes[2]->uniqueID());
    EXPECT_EQ(delegate->defaultCardIdentifier(), passes[2]->uniqueID());
    EXPECT_EQ(delegate->passWithPassTypeIdentifierSerialNumber(WalletPassService::kPaymentPassTypeIdentifier, "2")
                  ->uniqueID(),
        passes[1]->uniqueID());
    EXPECT_FALSE(delegate->passWithUniqueID("missing"));
}

TEST_F(PaymentSetupDelegateTest, ASilentAgentIsWaitedForTenSecondsThenAnsweredAsEmpty)
{
    WalletCompanionAgent::shared().setPasses({ pass("1") });
    // Loaded before the agent goes silent, so the wait measured below belongs to paymentPasses()
    // and not to the loading.
    auto delegate = loadedDelegate();
    WalletCompanionAgent::shared().setSilent(true);
    std::atomic<bool> done { false };
    // Starts at 99 so that the expected 0 can come only from the call itself.
    std::atomic<size_t> count { 99 };
    // paymentPasses() blocks its caller until the reply or the time-out. It runs on a global queue
    // because the test thread has to stay free to advance the clock.
    TaskQueues::global()->async([&] {
        count = delegate->paymentPasses().size();
        done = true;
    });
    // Stops a tenth of a second before the limit, where the call must still be waiting. The next
    // advance reaches the limit, and the silent agent is then treated as having no passes although
    // it holds one.
    environment.advance(VZWWalboPaymentSetupDelegate::kAgentReplyTimeout - 0.1);
    EXPECT_FALSE(done);
    environment.advance(0.1);
    environment.runUntilIdle();
    EXPECT_TRUE(done);
    EXPECT_EQ(count, 0u);
    bool logged = false;
    for (const auto& line : SystemConsoleLog::recentLines(2000))
        logged = logged || line.find("No answer from VZWCompanionAgent for the payment pass IDs") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(PaymentSetupDelegateTest, NoSecureElementMeansNoPaymentPasses)
{
    WalletCompanionAgent::shared().setPasses({ pass("1") });
    // An empty context has no device ID or secure element, and the delegate then reports no
    // payment passes even though the agent still holds one.
    WalletCompanionAgent::shared().setSharedPaymentWebServiceContext({});
    auto delegate = loadedDelegate();
    EXPECT_TRUE(delegate->webService()->context().deviceID.empty());
    EXPECT_TRUE(delegate->paymentPasses().empty());
    // A maximum then counts no passes.
    WalletPassService::setMaximumPaymentCards(1);
    // With a maximum of 1, counting the agent's pass would refuse the card. The answer is true
    // because zero passes are counted.
    EXPECT_TRUE(delegate->canAddPaymentPass());
}

TEST_F(PaymentSetupDelegateTest, ANewAuthRandomOnlyForAnEmptyWatch)
{
    struct Case {
        const char* name;
        int passes;
        bool expected;
    };
    const Case cases[] = { { "no payment pass: YES", 0, true }, { "one payment pass: NO", 1, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WalletCompanionAgent::shared().setPasses(
            c.passes ? std::vector<WalletPassPtr> { pass("1") } : std::vector<WalletPassPtr> {});
        auto delegate = loadedDelegate();
        // Three states are needed: -1 for a completion that never ran, 0 for no and 1 for yes. A
        // plain bool could not tell a missing answer from a no.
        std::atomic<int> answer { -1 };
        delegate->shouldSetNewAuthRandom([&](bool needed) { answer = needed; });
        environment.runUntilIdle();
        EXPECT_EQ(answer, c.expected ? 1 : 0);
    }
}

TEST_F(PaymentSetupDelegateTest, TheContextIsStoredWithTheAgentWithoutItsServicesAndItsPushTokenIsNotLogged)
{
    auto delegate = loadedDelegate();
    EXPECT_FALSE(delegate->webService()->context().transactionServiceEnabled);
    EXPECT_FALSE(delegate->webService()->context().messageServiceEnabled);
    // The token must reach the context kept by the agent, which is read back below, and must not
    // appear in the recent log lines.
    delegate->handlePushToken("token-secret-123");
    environment.runUntilIdle();
    auto stored = delegate->webServiceContext();
    EXPECT_EQ(stored.pushToken, "token-secret-123");
    for (const auto& line : SystemConsoleLog::recentLines(2000))
        EXPECT_EQ(line.find("token-secret-123"), std::string::npos) << line;

    delegate->handleProvisioningErrorForAID("A0000001");
    EXPECT_EQ(WalletWebServiceHelper::deletedCardAIDs(), std::vector<std::string> { "A0000001" });
    // A card that is already provisioned makes the delegate ask the agent once to download all
    // passes, after the queued work has run.
    delegate->handlePassAlreadyProvisionedError();
    environment.runUntilIdle();
    EXPECT_EQ(WalletCompanionAgent::shared().downloadAllCount(), 1);
}

}
