/*
 * Drives the setup flow controller through scripted pages and a simulated watch. A flow test
 * starts the driver, usually pairs a watch, then lets pages report done, hold, release or back. It
 * compares records that have to agree: the driver's page list, the navigation stack and the
 * messages that mirror page changes to the watch. Pages come from classes registered in SetUp, and
 * each created page is stored in the fixture so a test can act for it. The last two tests check
 * the mapping between class names and page codes without a flow.
 */
#include "SetupFlowTestSupport.h"

#include "companion/setup/flow/BRVSetupController.h"
#include "companion/setup/flow/BRVSetupPageTypeCode.h"
#include "companion/setup/flow/BRVSetupResetEvent.h"
#include "companion/setup/flow/BRVSetupTracePoint.h"
#include "platform/system/KernelTrace.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"
#include "platform/watch/AggregateReporter.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/SimulatedWatchCenter.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vyra;
using vyra::testing::ScopedPageClass;
using vyra::testing::TestCapturePage;
using vyra::testing::TestRemotePageController;
using vyra::testing::TestSetupPage;
using vyra::testing::TestSupplyingPage;

namespace {

class SetupControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The watch centre and the reporter are shared by the process, so both are emptied before
        // each test.
        SimulatedWatchCenter::shared().reset();
        AggregateReporter::shared().reset();
        host = std::make_shared<vyra::testing::TestSetupFlowHost>();
        host->channel = SetupChannelController::create();

        registerCapture();
        registerTerms();
        for (auto* name :
            { "BRVGandleWristSelectionController", "BRVVokkaOptinViewController", "BRVDiagnosticsOptinViewController",
                "BRVPasscodeChoiceViewController", "BRVPasscodeCreateViewController",
                "BRVRestoreSelectionViewController", "BRVSetupFinishedViewController" })
            registerPage(name);
        registerPage("BRVVellorLoginViewController");
        // The messaging sign-in page runs only after the account sign-in; its plain check must not be asked.
        registerPage(
            "BRVMissivoLoginViewController", "BRVVellorLoginViewController",
            [this] {
                // This page is registered with both checks. The count must stay at zero, which
                // shows that the driver prefers the delegate check when there is one.
                ++missivoPlainChecks;
                return true;
            },
            [](BRVGandleControllerDelegate& driver) { return driver.hasSignedInToNebbel(); });
        // The lambda reads the flag when the driver asks, so a test can change it after SetUp has
        // run.
        registerPage("BRVLocationOptinViewController", {}, [this] { return locationRuns; });
        registerPage("BRVWrexaAppsChoiceViewController", {}, [this] { return wrexaRuns; });

        window = std::make_shared<Window>(Screen::mainScreen().bounds());
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // The driver is made after the page classes are registered, and its navigation controller
        // is presented without animation so the stack is on screen before the first test step.
        driver = BRVSetupController::create(host);
        root->presentViewController(driver->navigationController(), false);
        ui = std::make_unique<vyra::testing::UIDriver>(window, &env);
        env.runUntilIdle();
    }

    void TearDown() override
    {
        // The driver goes first, and tasks it may leave behind are run before the watches it talks
        // to are reset.
        driver.reset();
        env.runUntilIdle();
        SimulatedWatchCenter::shared().reset();
        env.runUntilIdle();
    }

    void registerCapture()
    {
        BRVGandleControllerClass pageClass;
        pageClass.name = "BRVPindleCaptureViewController";
        pageClass.create = [this] {
            capture = std::make_shared<TestCapturePage>();
            ++made["BRVPindleCaptureViewController"];
            return std::static_pointer_cast<BRVGandleController>(capture);
        };
        classes.push_back(std::make_unique<ScopedPageClass>(pageClass));
    }

    void registerTerms()
    {
        BRVGandleControllerClass pageClass;
        pageClass.name = "BRVTermsConditionsController";
        pageClass.create = [this] {
            // The driver's list holds this page, while the stack holds the controller it supplies.
            // That is why the terms step appears as BRVTermsConditionsController in one list of
            // names and TestRemotePageController in the other.
            auto page = std::make_shared<TestSupplyingPage>("BRVTermsConditionsController");
            page->supplied = termsSuppliesNothing ? nullptr : std::make_shared<TestRemotePageController>();
            // The hold and supply flags are read at creation, so a test has to set them before the
            // capture page is done.
            page->holds = termsHolds;
            page->allowsBackFrom = false;
            page->leavesHierarchy = true;
            // Kept in its own field and not in pages, so page() with this class name gives null.
            terms = page;
            ++made["BRVTermsConditionsController"];
            return std::static_pointer_cast<BRVGandleController>(page);
        };
        classes.push_back(std::make_unique<ScopedPageClass>(pageClass));
    }

    // An empty check means the class is registered without one. The superclass name gives a page
    // its page code when its own name has none, as with the messaging page and code 11.
    void registerPage(const std::string& name, std::string superclass = {}, std::function<bool()> plainCheck = {},
        std::function<bool(BRVGandleControllerDelegate&)> delegateCheck = {})
    {
        BRVGandleControllerClass pageClass;
        pageClass.name = name;
        pageClass.superclassName = std::move(superclass);
        pageClass.controllerNeedsToRun = std::move(plainCheck);
        pageClass.controllerNeedsToRunForGandleControllerDelegate = std::move(delegateCheck);
        pageClass.create = [this, name] {
            auto page = std::make_shared<TestSetupPage>(name);
            if (name == "BRVVokkaOptinViewController")
                page->allowsBackFrom = false;
            // The finish page holds from its creation, so its push waits until a test calls
            // release on it.
            if (name == "BRVSetupFinishedViewController")
                page->holds = true;
            pages[name] = page;
            ++made[name];
            return std::static_pointer_cast<BRVGandleController>(page);
        };
        classes.push_back(std::make_unique<ScopedPageClass>(pageClass));
    }

    // Needs to run before newMessages(), which reads the watch stored here. The host's device is
    // what the driver treats as the watch being set up.
    SimulatedWatchPtr pairWatch()
    {
        auto added = SimulatedWatchCenter::shared().addWatch(SimulatedWatchIdentity {});
        EXPECT_TRUE(added.ok());
        watch = *added;
        host->device = vyra::testing::pairWatchByMagicCode(env, watch);
        EXPECT_TRUE(host->device);
        env.runUntilIdle();
        // Messages from the pairing itself are counted as seen, so the first newMessages() call
        // returns the ones sent after it.
        m_seen = watch->setupMessages().size();
        return watch;
    }

    // The setup messages the watch received since the last call.
    std::vector<std::string> newMessages()
    {
        // Queued tasks run first, since a message may still be on its way; what arrives later
        // belongs to the next call.
        env.runUntilIdle();
        auto all = watch->setupMessages();
        // With 2 messages seen and 5 received in all, this copies entries 2 to 4, and the mark
        // then moves to 5.
        std::vector<std::string> fresh(all.begin() + static_cast<long>(m_seen), all.end());
        m_seen = all.size();
        return fresh;
    }

    // Names from the driver's own page list, to be compared with stackNames() for what the
    // navigation controller really holds.
    std::vector<std::string> pageNames() const
    {
        std::vector<std::string> names;
        for (auto& page : driver->gandleControllers())
            names.push_back(page->className());
        return names;
    }

    std::vector<std::string> stackNames() const
    {
        std::vector<std::string> names;
        for (auto& controller : driver->navigationController()->viewControllers())
            names.push_back(controller->className());
        return names;
    }

    // The view controller each entry of the page list pushes, in list order.
    std::vector<std::shared_ptr<ViewController>> pageViews() const
    {
        std::vector<std::shared_ptr<ViewController>> views;
        for (auto& page : driver->gandleControllers()) {
            // The supplying page is not on the stack itself, so the controller it supplies stands
            // for it here.
            if (auto supplying = std::dynamic_pointer_cast<TestSupplyingPage>(page))
                views.push_back(supplying->supplied);
            else
                views.push_back(std::dynamic_pointer_cast<ViewController>(page));
        }
        return views;
    }

    std::vector<std::shared_ptr<ViewController>> stack() const
    {
        return driver->navigationController()->viewControllers();
    }

    // A name no page was created for gives null, because operator[] adds an empty entry. The
    // counts in made work alike and give 0.
    std::shared_ptr<TestSetupPage> page(const std::string& name) { return pages[name]; }

    vyra::testing::TaskEnvironment env;
    vyra::testing::ScopedRoot rootFolder;
    std::shared_ptr<vyra::testing::TestSetupFlowHost> host;
    std::vector<std::unique_ptr<ScopedPageClass>> classes;
    std::map<std::string, std::shared_ptr<TestSetupPage>> pages;
    std::map<std::string, int> made;
    std::shared_ptr<TestCapturePage> capture;
    std::shared_ptr<TestSupplyingPage> terms;
    // With the default, capture done stops at a spinner; tests about later pages turn it off so
    // terms is pushed at once.
    bool termsHolds = true;
    bool termsSuppliesNothing = false;
    bool locationRuns = false;
    bool wrexaRuns = true;
    int missivoPlainChecks = 0;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<BRVSetupController> driver;
    std::unique_ptr<vyra::testing::UIDriver> ui;
    SimulatedWatchPtr watch;

private:
    // Number of setup messages already handed out; it only fits the watch that pairWatch() stored
    // last.
    size_t m_seen = 0;
};

using Names = std::vector<std::string>;

TEST_F(SetupControllerTest, ScriptedFlowFromCaptureToFinishMirrorsEveryPushAndPop)
{
    driver->run();
    EXPECT_EQ(pageNames(), Names({ "BRVPindleCaptureViewController" }));
    EXPECT_FALSE(driver->hasStartedPairing());
    capture->startedPairing = true;
    EXPECT_TRUE(driver->hasStartedPairing());
    pairWatch();

    // Capture done: the terms page holds, so the capture page stays with a spinner and nothing is mirrored.
    capture->done();
    EXPECT_EQ(driver->nextControllerAfterHold(), terms->self());
    EXPECT_TRUE(capture->navigationItem()->rightBarButtonItem());
    EXPECT_TRUE(newMessages().empty());

    // Only the held page releases.
    driver->gandleControllerReleaseHold(capture->self());
    EXPECT_TRUE(capture->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(stackNames(), Names({ "BRVPindleCaptureViewController" }));
    terms->self()->delegate()->gandleControllerReleaseHold(terms->self());
    EXPECT_EQ(newMessages(), Names({ "push-page 3" }));
    EXPECT_FALSE(capture->navigationItem()->rightBarButtonItem());
    ui->settle();
    // Back is forbidden from the terms page, but with only two controllers no reset prompt is installed.
    EXPECT_FALSE(capture->navigationItem()->backBarButtonItem()->hasAction());
    // The remote terms page shown: the wrist page goes in right after the capture page, unmirrored.
    EXPECT_EQ(stackNames(),
        Names({ "BRVPindleCaptureViewController", "BRVGandleWristSelectionController", "TestRemotePageController" }));
    EXPECT_EQ(pageNames(),
        Names(
            { "BRVPindleCaptureViewController", "BRVGandleWristSelectionController", "BRVTermsConditionsController" }));
    EXPECT_EQ(driver->wristController(), page("BRVGandleWristSelectionController"));

    // A second release of the same hold is refused: the page is not pushed twice.
    terms->self()->delegate()->gandleControllerReleaseHold(terms->self());
    ui->settle();
    EXPECT_TRUE(newMessages().empty());
    EXPECT_EQ(stackNames().size(), 3u);

    // Terms done: the account sign-in page; the terms page leaves the stack once it is shown.
    terms->self()->delegate()->gandleControllerDone(terms->self());
    EXPECT_EQ(newMessages(), Names({ "push-page 11" }));
    ui->settle();
    EXPECT_EQ(terms->removedFromHierarchy, 1);
    EXPECT_EQ(stackNames(),
        Names(
            { "BRVPindleCaptureViewController", "BRVGandleWristSelectionController", "BRVVellorLoginViewController" }));
    // With terms gone no entry supplies another controller, so both lists of names can be compared
    // directly.
    EXPECT_EQ(pageNames(), stackNames());

    // Account sign-in done without signing in: the messaging page (delegate check) and location (plain check) are
    // skipped, the voice assistant page follows.
    page("BRVVellorLoginViewController")->done();
    EXPECT_EQ(newMessages(), Names({ "push-page 5" }));
    EXPECT_EQ(missivoPlainChecks, 0);
    EXPECT_EQ(made["BRVMissivoLoginViewController"], 0);
    EXPECT_EQ(made["BRVLocationOptinViewController"], 0);
    ui->settle();

    // Back is forbidden from the voice assistant page and the stack is deep enough: back opens the reset prompt.
    ASSERT_TRUE(ui->tapIdentifier("BackButton").ok());
    ui->settle();
    auto alert = ui->currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "RESET_GANDLE_TITLE");
    ASSERT_TRUE(ui->chooseAlertAction("CANCEL_RESET_GANDLE_ACTION").ok());
    ui->settle();
    EXPECT_EQ(stackNames().back(), "BRVVokkaOptinViewController");
    EXPECT_TRUE(newMessages().empty());
    EXPECT_TRUE(host->resets.empty());

    page("BRVVokkaOptinViewController")->done();
    // These pages are finished one after another without settling, so the three pushes arrive
    // together in a single newMessages() call.
    page("BRVDiagnosticsOptinViewController")->done();
    EXPECT_EQ(driver->passcodeChoiceController(), page("BRVPasscodeChoiceViewController"));
    page("BRVPasscodeChoiceViewController")->doneWithNext("BRVPasscodeCreateViewController");
    EXPECT_EQ(newMessages(), Names({ "push-page 6", "push-page 8", "push-page 9" }));
    ui->settle();
    // The capture and wrist pages are missing because neither was mirrored. Terms, code 3, is
    // still here although it has left the phone's stack: its removal sent no message.
    EXPECT_EQ(watch->pageStack(), std::vector<int64_t>({ 3, 11, 5, 6, 8, 9 }));

    // The watch fails to create the passcode: back to the choice page, in the list and on the watch too.
    watch->finishPasscodeCreation(false);
    EXPECT_EQ(newMessages(), Names({ "pop-to-page 8" }));
    ui->settle();
    EXPECT_EQ(stackNames().back(), "BRVPasscodeChoiceViewController");
    EXPECT_EQ(pageNames(), stackNames());
    EXPECT_EQ(driver->topGandleController(), page("BRVPasscodeChoiceViewController"));
    EXPECT_EQ(watch->pageStack(), std::vector<int64_t>({ 3, 11, 5, 6, 8 }));

    // A plain back from the create page is reported: the list and the watch follow.
    page("BRVPasscodeChoiceViewController")->doneWithNext("BRVPasscodeCreateViewController");
    EXPECT_EQ(newMessages(), Names({ "push-page 9" }));
    ui->settle();
    ASSERT_TRUE(ui->tapIdentifier("BackButton").ok());
    ui->settle();
    EXPECT_EQ(newMessages(), Names({ "pop-to-page 8" }));
    EXPECT_EQ(pageNames(), stackNames());

    // Watch apps (code 1), then the finish page, which holds until it releases itself.
    page("BRVPasscodeChoiceViewController")->done();
    EXPECT_EQ(newMessages(), Names({ "push-page 1" }));
    ui->settle();
    page("BRVWrexaAppsChoiceViewController")->done();
    EXPECT_TRUE(newMessages().empty());
    page("BRVSetupFinishedViewController")->release();
    EXPECT_EQ(newMessages(), Names({ "push-page 10" }));
    ui->settle();
    EXPECT_EQ(stackNames().back(), "BRVSetupFinishedViewController");
    EXPECT_EQ(pageNames(), stackNames());
    EXPECT_EQ(made["BRVGandleWristSelectionController"], 1);

    // The finish page has no successor: the flow stays.
    page("BRVSetupFinishedViewController")->done();
    ui->settle();
    EXPECT_TRUE(newMessages().empty());
    EXPECT_EQ(stackNames().back(), "BRVSetupFinishedViewController");

    // Reset: back to the capture page, the list's only entry as the stack's; a new setup transaction is open.
    driver->resetAnimated(true);
    ui->settle();
    EXPECT_EQ(pageNames(), Names({ "BRVPindleCaptureViewController" }));
    EXPECT_EQ(stackNames(), Names({ "BRVPindleCaptureViewController" }));
    EXPECT_EQ(capture->resets, 1);
    EXPECT_FALSE(driver->wristController());
    EXPECT_TRUE(host->channel->isInSetupTransaction());
    capture->startedPairing = false;
    EXPECT_FALSE(driver->hasStartedPairing());
    EXPECT_EQ(driver->topGandleController(), capture->self());
}

TEST_F(SetupControllerTest, PairResetAndPairAgainKeepTheListEqualToTheStackAndTheTermsPage)
{
    termsHolds = false;
    driver->run();
    pairWatch();
    const Names withTerms { "BRVPindleCaptureViewController", "BRVGandleWristSelectionController",
        "TestRemotePageController" };
    const Names withSignIn { "BRVPindleCaptureViewController", "BRVGandleWristSelectionController",
        "BRVVellorLoginViewController" };
    // One driver serves all three attempts, so anything a reset leaves behind shows up in the
    // second or third.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        capture->done();
        ui->settle();
        EXPECT_EQ(stackNames(), withTerms);
        // Compares pointers, not names, so a leftover page of the same class would also be
        // noticed.
        EXPECT_EQ(pageViews(), stack());
        // Finishing terms raises this count on the page of that attempt, so 0 on a later attempt
        // means a newly made page.
        EXPECT_EQ(terms->removedFromHierarchy, 0);

        terms->self()->delegate()->gandleControllerDone(terms->self());
        ui->settle();
        EXPECT_EQ(stackNames(), withSignIn);
        EXPECT_EQ(pageViews(), stack());

        driver->resetAnimated(true);
        ui->settle();
        EXPECT_EQ(stackNames(), Names({ "BRVPindleCaptureViewController" }));
        EXPECT_EQ(pageViews(), stack());
    }
}

TEST_F(SetupControllerTest, EveryPushAndReportedPopLeavesATracePoint)
{
    // Counts over the whole recorded trace, which is why the trace is cleared before the flow
    // starts and again at the end for the tests that follow.
    auto pushes = [] {
        auto codes = KernelTrace::recordedCodes();
        return std::count(codes.begin(), codes.end(), kBRVSetupTraceBase + BRVSetupTracePagePush);
    };
    auto pops = [] {
        auto codes = KernelTrace::recordedCodes();
        return std::count(codes.begin(), codes.end(), kBRVSetupTraceBase + BRVSetupTracePagePopReported);
    };
    KernelTrace::clear();
    termsHolds = false;
    driver->run();
    pairWatch();
    // The first page is the flow's root, not a transition.
    EXPECT_EQ(pushes(), 0);
    capture->done();
    ui->settle();
    EXPECT_EQ(pushes(), 1);
    EXPECT_EQ(pops(), 0);
    // Pops on the navigation controller and not through the driver, so the trace point shows that
    // the driver was told of it.
    driver->navigationController()->popViewControllerAnimated(false);
    ui->settle();
    EXPECT_EQ(pops(), 1);
    KernelTrace::clear();
}

TEST_F(SetupControllerTest, WristPageIsInsertedOncePerFlow)
{
    termsHolds = false;
    driver->run();
    pairWatch();
    capture->done();
    ui->settle();
    ASSERT_EQ(made["BRVGandleWristSelectionController"], 1);
    // A restore page shown later (an exact insertion class) does not insert another wrist page.
    page("BRVGandleWristSelectionController")->doneWithNext("BRVRestoreSelectionViewController");
    // The 3 is from the earlier terms push, which no call had collected yet; the restore page has
    // code 4.
    EXPECT_EQ(newMessages(), Names({ "push-page 3", "push-page 4" }));
    ui->settle();
    EXPECT_EQ(made["BRVGandleWristSelectionController"], 1);
    auto names = stackNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "BRVGandleWristSelectionController"), 1);
}

TEST_F(SetupControllerTest, PageSupplyingNoViewControllerIsFinishedAtOnce)
{
    termsHolds = false;
    termsSuppliesNothing = true;
    driver->run();
    pairWatch();
    capture->done();
    // The terms push is mirrored, then the account sign-in page follows at once.
    EXPECT_EQ(newMessages(), Names({ "push-page 3", "push-page 11" }));
    ui->settle();
    // Neither terms nor the wrist page is in the list: there was no remote page to show, so
    // nothing was inserted for it.
    EXPECT_EQ(pageNames(), Names({ "BRVPindleCaptureViewController", "BRVVellorLoginViewController" }));
}

TEST_F(SetupControllerTest, ExplicitClassRunsEvenWhenItsCheckSaysNo)
{
    driver->run();
    pairWatch();
    // locationRuns is false here, so the ordinary way forward would skip this page; a page named
    // by its caller runs whatever the check says.
    capture->doneWithNext("BRVLocationOptinViewController");
    EXPECT_EQ(newMessages(), Names({ "push-page 7" }));
    EXPECT_EQ(made["BRVLocationOptinViewController"], 1);
}

TEST_F(SetupControllerTest, SkippedPageWithoutReachableSuccessorLeavesTheFlowWhereItIs)
{
    wrexaRuns = false;
    // The finish page class is not available: the skipped watch-apps page leads nowhere.
    BRVGandleControllerClassRegistry::shared().unregisterClass("BRVSetupFinishedViewController");
    driver->run();
    pairWatch();
    capture->doneWithNext("BRVPasscodeChoiceViewController");
    ui->settle();
    newMessages();
    // The search goes from passcode choice to watch apps, which declines, and then to the finish
    // page, which has no class. Nothing may be pushed on the way.
    page("BRVPasscodeChoiceViewController")->done();
    ui->settle();
    EXPECT_TRUE(newMessages().empty());
    EXPECT_EQ(stackNames().back(), "BRVPasscodeChoiceViewController");
}

TEST_F(SetupControllerTest, MessagingPageLooksUpItsOwnClassAndRunsAfterSignIn)
{
    driver->run();
    pairWatch();
    // The delegate check reads this when the account page is done, so it has to be set before
    // that.
    driver->setHasSignedInToNebbel(true);
    // Location is allowed so that the flow has a page after messaging. The lookup has to go by the
    // messaging page's own name, as its superclass name would lead to messaging again.
    locationRuns = true;
    capture->doneWithNext("BRVVellorLoginViewController");
    page("BRVVellorLoginViewController")->done();
    ui->settle();
    ASSERT_TRUE(page("BRVMissivoLoginViewController"));
    page("BRVMissivoLoginViewController")->done();
    // 11 for the account page and, as a subclass, for the messaging page; then location.
    EXPECT_EQ(newMessages(), Names({ "push-page 11", "push-page 11", "push-page 7" }));
}

TEST_F(SetupControllerTest, CancelClearsTheHoldSoNoLaterReleaseIsHonoured)
{
    driver->run();
    pairWatch();
    capture->done();
    ASSERT_EQ(driver->nextControllerAfterHold(), terms->self());
    // The terms page still exists after the cancel and can still call release, so the driver has
    // to refuse by its own state.
    driver->gandleControllerCancelAnyHold();
    EXPECT_FALSE(driver->nextControllerAfterHold());
    EXPECT_FALSE(driver->controllerDisplayedWhileOnHold());
    terms->self()->delegate()->gandleControllerReleaseHold(terms->self());
    EXPECT_TRUE(newMessages().empty());
}

TEST_F(SetupControllerTest, ResetPromptStartsOverThroughTheResetEntryWhenTheWatchIsNotPaired)
{
    driver->run();
    // No watch was paired, so choosing reset has nothing to unpair and goes straight to the host
    // with the user-started-over event.
    driver->promptWhetherToResetPairing();
    ui->settle();
    ASSERT_TRUE(ui->chooseAlertAction("RESET_GANDLE_ACTION").ok());
    ui->settle();
    ASSERT_EQ(host->resets.size(), 1u);
    EXPECT_EQ(host->resets[0], std::make_pair(true, static_cast<uint64_t>(BRVSetupResetEventUserStartedOver)));
}

TEST_F(SetupControllerTest, ResetPromptUnpairsOnlyTheWatchBeingSetUp)
{
    // An earlier watch stays paired in the registry; the flow sets up the second one.
    auto first = SimulatedWatchCenter::shared().addWatch(SimulatedWatchIdentity {});
    ASSERT_TRUE(first.ok());
    auto earlier = vyra::testing::pairWatchByMagicCode(env, *first);
    ASSERT_TRUE(earlier);
    SimulatedWatchIdentity second;
    second.advertisedName = "Watch 0002";
    auto added = SimulatedWatchCenter::shared().addWatch(second);
    ASSERT_TRUE(added.ok());
    auto beingSetUp = vyra::testing::pairWatchByMagicCode(env, *added);
    ASSERT_TRUE(beingSetUp);
    ASSERT_NE(beingSetUp->pairingID(), earlier->pairingID());
    host->device = beingSetUp;

    driver->run();
    driver->promptWhetherToResetPairing();
    ui->settle();
    ASSERT_TRUE(ui->chooseAlertAction("RESET_GANDLE_ACTION").ok());
    // Unpairing finishes after a delay, so the clock moves just past it before either watch is
    // checked.
    env.advance(PairedWatchRegistry::kUnpairDelay + 1);
    EXPECT_TRUE((*first)->isPaired());
    EXPECT_FALSE((*added)->isPaired());
    EXPECT_EQ(AggregateReporter::shared().successCount(15), 1);
    // With a paired watch the prompt unpairs it and does not call the host's reset entry, unlike
    // the case without a watch.
    EXPECT_TRUE(host->resets.empty());
}

// The update pane as the driver sees it: a page presented over the flow.
class TestUpdatePane : public ViewController, public BRVSetupUpdatePresenter {
public:
    std::string className() const override { return "BRVSoftwareUpdateController"; }
    void presentWithControllerAnimatedCompletion(
        const std::shared_ptr<ViewController>& presenter, bool animated, std::function<void()> completion) override
    {
        // The pane presents itself, and the completion is handed on, so the presenting call
        // decides when it runs.
        presenter->presentViewController(sharedAs<ViewController>(), animated, std::move(completion));
    }
};

TEST_F(SetupControllerTest, AWatchUpdatedInsideSetupGoesOnToTheSetUpPages)
{
    vyra::testing::ScopedClass updatePane("BRVSoftwareUpdateController",
        [] { return std::static_pointer_cast<Object>(std::make_shared<TestUpdatePane>()); });
    // An older watch, paired: the flow starts with the update over the set-up choices.
    pairWatch();
    auto registry = PairedWatchRegistry::sharedInstance();
    auto phoneVersion = static_cast<int64_t>(registry->pairingCompatibilityVersion());
    // One below the phone: if the phone's version were 5, the watch would be at 4 and need the
    // update.
    host->device->setValueForProperty(PairedWatchDevice::kPairingCompatibilityVersion, Value(phoneVersion - 1));
    host->updating = true;
    driver->run();
    env.runUntilIdle();
    ui->settle();
    ASSERT_TRUE(driver->updateController());
    // The capture page and the wrist page are already under the pane, so closing it reveals the
    // point where setup continues.
    EXPECT_EQ(stackNames(), (Names { "BRVPindleCaptureViewController", "BRVGandleWristSelectionController" }));

    // Installed: the watch now speaks the phone's version.
    host->device->setValueForProperty(PairedWatchDevice::kPairingCompatibilityVersion, Value(phoneVersion));
    env.runUntilIdle();
    ui->settle();
    EXPECT_FALSE(host->updating);
    EXPECT_TRUE(host->dismissals.empty()) << "the flow does not end over a watch that is not set up";
    EXPECT_TRUE(host->resets.empty());
    EXPECT_FALSE(driver->updateController());
    EXPECT_FALSE(driver->navigationController()->presentedViewController());
    EXPECT_EQ(stackNames().back(), "BRVGandleWristSelectionController");

    // The set-up pages follow: the wrist choice leads to the terms.
    termsHolds = false;
    newMessages();
    page("BRVGandleWristSelectionController")->done();
    ui->settle();
    EXPECT_EQ(pageNames().back(), "BRVTermsConditionsController");
    EXPECT_EQ(newMessages(), Names({ "push-page 3" }));
}

TEST_F(SetupControllerTest, FailedPasscodeWithoutChoicePageChangesNothing)
{
    driver->run();
    pairWatch();
    // Going directly to the create page leaves no choice page in the list to pop back to.
    capture->doneWithNext("BRVPasscodeCreateViewController");
    ui->settle();
    newMessages();
    watch->finishPasscodeCreation(false);
    ui->settle();
    EXPECT_TRUE(newMessages().empty());
    EXPECT_EQ(stackNames().back(), "BRVPasscodeCreateViewController");
}

TEST_F(SetupControllerTest, PairingFailureAlertCarriesTheReasonAndStartsOver)
{
    driver->run();
    struct Case {
        uint64_t reason;
        const char* message;
    };
    // Reasons 1 and 2 have their own text. 0 and 7 share the generic one, so a reason without a
    // text still gives an alert.
    for (auto& c :
        { Case { 0, "GENERIC_PAIRING_FAILURE_ALERT_BODY" }, Case { 1, "PIN_INCORRECT_PAIRING_FAILURE_ALERT_BODY" },
            Case { 2, "USER_ACTIONABLE_FAILURE_ALERT_BODY_WIFI" }, Case { 7, "GENERIC_PAIRING_FAILURE_ALERT_BODY" } }) {
        // Counted anew for each reason, so a completion that ran twice or not at all shows up.
        int completions = 0;
        driver->displayPairingFailureAlertForReasonWithCompletion(c.reason, [&] { ++completions; });
        ui->settle();
        auto alert = ui->currentAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "GENERIC_PAIRING_FAILURE_ALERT_TITLE");
        EXPECT_EQ(alert->message(), c.message) << c.reason;
        ASSERT_TRUE(ui->chooseAlertAction("GENERIC_PAIRING_FAILURE_ALERT_START_OVER").ok());
        ui->settle();
        EXPECT_EQ(completions, 1);
    }
}

TEST(SetupPageTypeCode, CodesFollowTheClassOrSuperclass)
{
    // Registered so that the superclass can be looked up: the class name has no code of its own
    // and gets 11 from its superclass.
    BRVGandleControllerClass missivo { "BRVMissivoLoginViewController", "BRVVellorLoginViewController", {}, {}, {} };
    ScopedPageClass registered(missivo);
    struct Case {
        const char* className;
        // Matters for the unlock confirmation page here: false gives 15, true gives 16. The other
        // rows leave it empty.
        std::optional<bool> mandatory;
        int64_t code;
    };
    // Code 1 is shared by crown orientation and watch apps, and 4 by the wrist and restore pages,
    // so a code does not always name one class.
    for (auto& c : std::vector<Case> {
             { "BRVPindleCaptureViewController", {}, 2 },
             { "BRVTermsConditionsController", {}, 3 },
             { "BRVGandleWristSelectionController", {}, 4 },
             { "BRVRestoreSelectionViewController", {}, 4 },
             { "BRVVokkaOptinViewController", {}, 5 },
             { "BRVDiagnosticsOptinViewController", {}, 6 },
             { "BRVLocationOptinViewController", {}, 7 },
             { "BRVPasscodeChoiceViewController", {}, 8 },
             { "BRVPasscodeCreateViewController", {}, 9 },
             { "BRVSetupFinishedViewController", {}, 10 },
             { "BRVVellorLoginViewController", {}, 11 },
             { "BRVMissivoLoginViewController", {}, 11 },
             { "BRVPasscodeAdvancedViewController", {}, 13 },
             { "BRVPasscodeCreateComplexViewController", {}, 14 },
             { "BRVUnlockConfirmationViewController", false, 15 },
             { "BRVUnlockConfirmationViewController", true, 16 },
             { "BRVCrownOrientationChoiceViewController", {}, 1 },
             { "BRVWrexaAppsChoiceViewController", {}, 1 },
         })
        EXPECT_EQ(BRVSetupPageTypeForClassName(c.className, c.mandatory), c.code) << c.className;
}

// This is not the reverse of the mapping above: capture has code 2, yet 12 leads to it, and 16, a
// code of the unlock page, leads to the passcode choice page. Values just outside the range, 1 and
// 19, give nothing.
TEST(SetupPageTypeCode, ClassForTypeCoversTwoToEighteen)
{
    EXPECT_EQ(BRVSetupPageClassForType(12), "BRVPindleCaptureViewController");
    EXPECT_EQ(BRVSetupPageClassForType(18), "BRVGandleWristSelectionController");
    EXPECT_EQ(BRVSetupPageClassForType(16), "BRVPasscodeChoiceViewController");
    EXPECT_EQ(BRVSetupPageClassForType(11), "BRVVellorLoginViewController");
    EXPECT_FALSE(BRVSetupPageClassForType(1));
    EXPECT_FALSE(BRVSetupPageClassForType(19));
}

}
