// The card-add preflight: which answer and alert each watch state gets, the order its checks win in, the
// 45-second limit on every reply, the alert chosen for an error, and what its log keeps out.
#include "VZWTindraProvisioningController.h"
#include "WalboTestSupport.h"

#include "platform/net/UrlSession.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ListController.h"
#include "platform/wallet/WalletPaymentSetupController.h"
#include "platform/watch/SimulatedWatchScript.h"

#include <gtest/gtest.h>

using namespace vyra;
using walbo::testing::WalboTest;

namespace {

// What a preflight completion was given. The count starts at 0 and is raised on each call, so a
// test can tell no answer, one answer and a repeated answer apart.
struct Answer {
    int calls = 0;
    bool success = false;
    std::shared_ptr<ViewController> viewController;
    std::optional<Error> error;
};

// Fixture for the preflight tests. A controller is built on a loaded setup delegate, its
// completion is recorded in an Answer, and the returned view controller is then examined as an
// alert. Time is simulated, so a test moves the environment's clock to let replies or limits
// arrive.
class PreflightTest : public WalboTest {
protected:
    std::shared_ptr<VZWTindraProvisioningController> makeController()
    {
        auto controller = VZWTindraProvisioningController::createWithPaymentSetupDelegate(loadedDelegate());
        return controller;
    }

    // The lambda holds its own reference to the Answer, so a completion that comes late still
    // writes to a live object. Each call overwrites the earlier values and raises the count.
    static WalletPreflightCompletion record(const std::shared_ptr<Answer>& answer)
    {
        return [answer](bool success, std::shared_ptr<ViewController> viewController, std::optional<Error> error) {
            ++answer->calls;
            answer->success = success;
            answer->viewController = std::move(viewController);
            answer->error = std::move(error);
        };
    }

    // Gives an empty string for null and for a controller that is not an alert, so a comparison
    // with a real title fails instead of crashing.
    static std::string alertTitle(const std::shared_ptr<ViewController>& viewController)
    {
        auto alert = std::dynamic_pointer_cast<AlertController>(viewController);
        return alert ? alert->title() : std::string();
    }

    static std::vector<AlertActionPtr> actionsOf(const std::shared_ptr<ViewController>& viewController)
    {
        auto alert = std::dynamic_pointer_cast<AlertController>(viewController);
        return alert ? alert->actions() : std::vector<AlertActionPtr> {};
    }

    // The URL the alert's default button opens (none when it has no such button).
    static std::string buttonURL(const std::shared_ptr<ViewController>& viewController)
    {
        // The list of opened URLs is shared by the process, so it is cleared first. Otherwise an
        // alert without a link could appear to open the URL of an earlier row.
        InstalledAppDirectory::clearOpenedURLs();
        for (const auto& action : actionsOf(viewController)) {
            // Runs the handler for real, so the test sees the URL that is opened. Buttons of the
            // Cancel style are skipped.
            if (action->style() == AlertActionStyle::Default && action->handler())
                action->handler()(*action);
        }
        auto opened = InstalledAppDirectory::openedURLs();
        return opened.empty() ? std::string() : opened.back();
    }
};

TEST_F(PreflightTest, EachWatchStateGetsItsAnswerAlertAndButton)
{
    // The defaults describe a healthy watch, so each row names just the faults it adds and the
    // alert it expects. An empty url means that no button of the alert opens a link.
    struct Case {
        const char* name;
        bool wristOff = false;
        bool accountMissing = false;
        bool noPasscode = false;
        bool locked = false;
        WalletCompanionAgent::Outcome authRandom = WalletCompanionAgent::Outcome::Succeed;
        bool success = false;
        const char* title = "";
        const char* url = "";
    };
    // The order is wrist detection, account, passcode, lock. Rows with two faults prove it pair by
    // pair: for instance, a watch with no account that is also locked gets the account alert. A
    // new check needs rows against its neighbours in this order.
    const Case cases[] = {
        { .name = "everything fine: the setup flow", .success = true },
        { .name = "wrist detection off",
            .wristOff = true,
            .title = "Wrist Detection Required",
            .url = VZWTindraProvisioningController::kWristDetectionURL },
        { .name = "wrist off and no passcode: the wrist alert wins",
            .wristOff = true,
            .noPasscode = true,
            .title = "Wrist Detection Required",
            .url = VZWTindraProvisioningController::kWristDetectionURL },
        { .name = "wrist off and no account: the wrist alert wins",
            .wristOff = true,
            .accountMissing = true,
            .title = "Wrist Detection Required",
            .url = VZWTindraProvisioningController::kWristDetectionURL },
        { .name = "account missing",
            .accountMissing = true,
            .title = "Cloud Account Required",
            .url = VZWTindraProvisioningController::kAccountURL },
        { .name = "account missing and locked: the account alert wins",
            .accountMissing = true,
            .locked = true,
            .title = "Cloud Account Required",
            .url = VZWTindraProvisioningController::kAccountURL },
        { .name = "account missing and no passcode: the account alert wins",
            .accountMissing = true,
            .noPasscode = true,
            .title = "Cloud Account Required",
            .url = VZWTindraProvisioningController::kAccountURL },
        { .name = "no passcode",
            .noPasscode = true,
            .title = "Passcode Required",
            .url = VZWTindraProvisioningController::kPasscodeURL },
        { .name = "no passcode and locked: the passcode alert wins",
            .noPasscode = true,
            .locked = true,
            .title = "Passcode Required",
            .url = VZWTindraProvisioningController::kPasscodeURL },
        { .name = "locked: the unlock alert, no link", .locked = true, .title = "Unlock Your Watch" },
        { .name = "auth random fails: the set-up alert",
            .authRandom = WalletCompanionAgent::Outcome::Fail,
            .title = "Could Not Set Up Card" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the saved log reasons, so the exact comparison at the end of the loop sees just
        // the request of this row.
        WalletPassService::resetForTesting();
        // The setting is a negative one: true turns wrist detection off, so wristOff is passed on
        // unchanged.
        setWatchBool(VZWTindraProvisioningController::kWristDetectionDomain,
            VZWTindraProvisioningController::kDisableWristDetectionKey, c.wristOff);
        // The missing account is tested with another person still signed in. A check that merely
        // asked whether the list is empty would pass that watch; the phone's own person ID has to
        // be in it.
        watch->systemSettings().setCloudAccountPersonIDs(c.accountMissing
                ? std::vector<std::string> { "someone-else" }
                : std::vector<std::string> { "someone-else", walbo::testing::kPhonePersonID });
        // Reads the current state, changes two fields and writes it back, so the rest of the
        // passcode state stays as the simulated watch had it.
        auto passcode = watch->passcodeState();
        passcode.hasPasscode = !c.noPasscode;
        passcode.isLocked = c.locked;
        watch->setPasscodeState(passcode);
        WalletCompanionAgent::shared().setAuthRandomOutcome(c.authRandom);

        auto controller = makeController();
        auto answer = std::make_shared<Answer>();
        controller->preflightWithCompletion(record(answer));
        // One simulated second is enough for all the replies of a watch that answers, and is far
        // below the 45-second limit, so no time-out can be the cause of the result.
        environment.advance(1);

        ASSERT_EQ(answer->calls, 1);
        EXPECT_EQ(answer->success, c.success);
        EXPECT_FALSE(controller->isPreflighting());
        auto shared = VZWWalboPaymentSetupDelegate::sharedSetupDelegate();
        if (c.success) {
            EXPECT_TRUE(std::dynamic_pointer_cast<WalletPaymentSetupController>(answer->viewController));
            // The controller handed to the caller must be the same object that the shared delegate
            // keeps as its current setup controller. On failure the delegate must keep none, which
            // is checked further down.
            EXPECT_EQ(answer->viewController, shared->currentSetupController());
            EXPECT_TRUE(WalletPassService::savedLogReasons().empty());
            continue;
        }
        EXPECT_EQ(alertTitle(answer->viewController), c.title);
        EXPECT_EQ(buttonURL(answer->viewController), c.url);
        EXPECT_FALSE(shared->currentSetupController());
        // Each failed preflight asks for the logs to be saved exactly once, whatever the cause; a
        // successful one does not ask at all.
        EXPECT_EQ(WalletPassService::savedLogReasons(), std::vector<std::string> { "Preflighting failed" });
    }
}

TEST_F(PreflightTest, AlertsCarryTheirCancelButtonAndTheUnlockAlertIsKept)
{
    auto passcode = watch->passcodeState();
    passcode.isLocked = true;
    watch->setPasscodeState(passcode);
    auto controller = makeController();
    auto answer = std::make_shared<Answer>();
    controller->preflightWithCompletion(record(answer));
    environment.advance(1);
    ASSERT_EQ(answer->calls, 1);
    auto actions = actionsOf(answer->viewController);
    // The unlock alert has a single button of the Cancel style and no link. The size is asserted
    // first because the next lines index into the list.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]->title(), "OK");
    EXPECT_EQ(actions[0]->style(), AlertActionStyle::Cancel);
    // The controller keeps the very alert it handed out, which lets it take that alert down again
    // when the watch unlocks.
    EXPECT_EQ(controller->unlockNeededViewController(), answer->viewController);

    // Built directly, without a preflight. The button that opens the settings link comes first and
    // Cancel second.
    auto wrist = controller->viewControllerForWristDetectNeeded();
    ASSERT_EQ(wrist->actions().size(), 2u);
    EXPECT_EQ(wrist->actions()[1]->title(), "Cancel");
    EXPECT_EQ(wrist->actions()[1]->style(), AlertActionStyle::Cancel);
}

TEST_F(PreflightTest, TheUnlockAlertGoesAwayWhenTheWatchUnlocks)
{
    auto passcode = watch->passcodeState();
    passcode.isLocked = true;
    watch->setPasscodeState(passcode);
    auto page = std::make_shared<ListController>();
    show(page);
    auto controller = makeController();
    auto answer = std::make_shared<Answer>();
    controller->preflightWithCompletion(record(answer));
    environment.advance(1);
    ASSERT_TRUE(answer->viewController);
    // The preflight only returns the alert; the caller presents it. The test plays the caller
    // here, so there is something on screen for the controller to dismiss.
    page->presentViewController(answer->viewController, false);
    driver->settle();
    ASSERT_EQ(navigation->presentedViewController(), answer->viewController);

    // The watch is unlocked from outside the controller, which has to notice the change by itself.
    // Both the presented alert and the controller's reference to it must be gone afterwards.
    ASSERT_TRUE(SimulatedWatchScript::execute("watch unlock").ok());
    environment.advance(1);
    driver->settle();
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_FALSE(controller->unlockNeededViewController());
}

TEST_F(PreflightTest, AnUnreachableWatchAnswersAtOnceWithTheUnreachableAlertShown)
{
    auto page = std::make_shared<ListController>();
    show(page);
    ASSERT_TRUE(SimulatedWatchScript::execute("watch unreachable").ok());
    auto controller = makeController();
    // The unreachable alert is not handed back in the answer but shown on this presenter, so the
    // page must be set before the preflight starts.
    controller->setAlertPresenter(page);
    auto answer = std::make_shared<Answer>();
    controller->preflightWithCompletion(record(answer));
    // Answered before any other check replied.
    EXPECT_EQ(answer->calls, 1);
    EXPECT_FALSE(answer->success);
    // The answer has an error but no view controller, because the alert is already on screen; a
    // caller that presented another one would show two.
    EXPECT_FALSE(answer->viewController);
    ASSERT_TRUE(answer->error);
    EXPECT_TRUE(answer->error->is(WalletPassService::kErrorDomain, WalletPassService::kErrorWatchUnreachable));
    EXPECT_TRUE(std::dynamic_pointer_cast<AlertController>(navigation->presentedViewController()));
    // Goes past the 45-second limit to prove that no late reply or time-out answers a second time.
    environment.advance(60);
    EXPECT_EQ(answer->calls, 1);
    EXPECT_EQ(WalletPassService::savedLogReasons(), std::vector<std::string> { "Preflighting failed" });
}

TEST_F(PreflightTest, RepliesThatNeverComeFailThePreflightAfterTheirLimit)
{
    struct Case {
        const char* name;
        // Makes one kind of reply stay away. It runs after resetWallet() and before the preflight
        // starts, so the other checks answer normally and the limit measured belongs to that one
        // reply.
        std::function<void(SimulatedWatch&)> silence;
        double limit;
    };
    // The first three rows stop at different steps, and each of those steps has its own 45
    // seconds. The simulated replies before it take no noticeable clock time, so the limit can be
    // counted from the start.
    const Case cases[] = {
        { "passcode state", [](SimulatedWatch&) { RemotePasscodeConnection::setStateQueriesSilent(true); }, 45 },
        { "auth random",
            [](SimulatedWatch&) {
                WalletCompanionAgent::shared().setAuthRandomOutcome(WalletCompanionAgent::Outcome::Silent);
            },
            45 },
        { "setup flow preflight",
            [](SimulatedWatch&) {
                WalletCompanionAgent::shared().setSetupPreflightOutcome(WalletCompanionAgent::Outcome::Silent);
            },
            45 },
        // The channel's own limit comes first; it fails the preflight the same way.
        { "cloud accounts",
            [](SimulatedWatch& w) {
                w.systemSettings().silenceNextRequest(*SimulatedWatchSystemSettings::kindForName("accounts"));
            },
            WatchSystemSettings::kRequestTimeout },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetWallet();
        c.silence(*watch);
        auto controller = makeController();
        auto answer = std::make_shared<Answer>();
        controller->preflightWithCompletion(record(answer));
        // Binary fractions: the clock lands on the limit exactly.
        environment.advance(c.limit - 0.125);
        EXPECT_EQ(answer->calls, 0);
        // At 44.875 s of a 45 s limit there must be no answer yet and the preflight must still be
        // running. The last 0.125 s brings the failure.
        EXPECT_TRUE(controller->isPreflighting());
        environment.advance(0.125);
        ASSERT_EQ(answer->calls, 1);
        EXPECT_FALSE(answer->success);
        ASSERT_TRUE(answer->error);
        // A missing reply is reported as a communication error, and the user gets the general
        // set-up alert.
        EXPECT_EQ(answer->error->domain, WalletPassService::kCommunicationErrorDomain);
        EXPECT_EQ(alertTitle(answer->viewController), "Could Not Set Up Card");
        // Another minute without a second call shows that the timers of the other steps do not
        // fire into a finished preflight.
        environment.advance(60);
        EXPECT_EQ(answer->calls, 1);
    }
}

TEST_F(PreflightTest, AReplacedQueryStaysSilentEvenAtTheSameClockReading)
{
    struct Case {
        const char* name;
        double secondAfter;
    };
    // With a gap of 0 both queries start at the same clock reading, so a start time could not tell
    // them apart. The replaced query has to be recognised in another way.
    const Case cases[] = { { "second query 20 s later", 20 }, { "second query at the same clock reading", 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetWallet();
        RemotePasscodeConnection::setStateQueriesSilent(true);
        auto controller = makeController();
        auto first = std::make_shared<Answer>();
        auto second = std::make_shared<Answer>();
        // This query is replaced while it still waits, and its completion is then never called,
        // not even with an error. Callers must not count on an answer for a preflight they have
        // replaced.
        controller->preflightWithCompletion(record(first));
        environment.advance(c.secondAfter);
        controller->preflightWithCompletion(record(second));
        // The first query's time-out comes and does nothing; the second fails at its own 45 s.
        environment.advance(45 - c.secondAfter);
        EXPECT_EQ(first->calls, 0);
        // With a gap of 20 the clock now reads 45, and the second query has waited just 25 s, so
        // it has no answer. With a gap of 0 it has waited the full 45 s and has already failed.
        EXPECT_EQ(second->calls, c.secondAfter > 0 ? 0 : 1);
        // Brings the clock to 65 in the first row, which is 45 s after the second query began. In
        // the other row it advances by 0 and changes nothing.
        environment.advance(c.secondAfter);
        EXPECT_EQ(first->calls, 0);
        EXPECT_EQ(second->calls, 1);
        // A single reason for two queries: the replaced one saves no logs either.
        EXPECT_EQ(WalletPassService::savedLogReasons(), std::vector<std::string> { "Preflighting failed" });
    }
}

TEST_F(PreflightTest, EachErrorGetsItsAlert)
{
    auto page = std::make_shared<ListController>();
    show(page);
    auto controller = makeController();
    controller->setAlertPresenter(page);
    // Web service code 3 brings its own wording in the error's dictionary: the failure reason
    // becomes the title and the recovery suggestion the message.
    Dictionary serviceWords { { WalletWebService::kFailureReasonKey, Value("Card Declined") },
        { WalletWebService::kRecoverySuggestionKey, Value("Call your bank.") } };
    // A null title means that no alert may be returned. A null message means that the message is
    // not compared, not that it must be empty.
    struct Case {
        const char* name;
        std::optional<Error> error;
        const char* title;
        const char* message;
        bool unreachableShown;
    };
    // The domain is looked at first, and the code matters within the web service domain: 2 gives
    // no alert, 3 its own words, 0 and 9 the general one. Unknown domains and a missing error fall
    // back to the general alert too.
    const Case cases[] = {
        { "URL loading", Error(UrlSession::kErrorDomain, 7), "Could Not Connect",
            "Check your internet connection and try again.", false },
        { "web service 0", Error(WalletWebService::kErrorDomain, 0), "Could Not Set Up Card", nullptr, false },
        { "web service 2: none", Error(WalletWebService::kErrorDomain, 2), nullptr, nullptr, false },
        { "web service 3: its own words", Error(WalletWebService::kErrorDomain, 3, serviceWords), "Card Declined",
            "Call your bank.", false },
        { "web service other", Error(WalletWebService::kErrorDomain, 9), "Could Not Set Up Card", nullptr, false },
        { "own domain: the unreachable alert, none returned",
            Error(WalletPassService::kErrorDomain, WalletPassService::kErrorWatchUnreachable), nullptr, nullptr, true },
        { "another domain", Error("com.example.other", 1), "Could Not Set Up Card", nullptr, false },
        { "no error", std::nullopt, "Could Not Set Up Card", nullptr, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto alert = controller->viewControllerForPaymentError(c.error);
        if (!c.title) {
            EXPECT_FALSE(alert);
        } else {
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->title(), c.title);
            if (c.message) {
                EXPECT_EQ(alert->message(), c.message);
            }
            ASSERT_EQ(alert->actions().size(), 1u);
            EXPECT_EQ(alert->actions()[0]->title(), "OK");
        }
        // Checked in every row, so an alert that is returned must not also be presented. The
        // unreachable error is the reverse case: shown on the presenter and not returned.
        EXPECT_EQ(static_cast<bool>(navigation->presentedViewController()), c.unreachableShown);
        // Takes the shown alert down before the next row, which would otherwise find it still
        // presented and fail.
        if (navigation->presentedViewController()) {
            navigation->dismissViewController(false);
            driver->settle();
        }
    }
}

TEST_F(PreflightTest, TheSetupFlowsOwnFailureSelectsTheAlertOfItsError)
{
    // The watch checks pass here and the failure comes from the setup flow itself. The code is 3,
    // where the table of errors uses 7, and the alert is the same, since the URL loading domain
    // decides.
    WalletCompanionAgent::shared().setSetupPreflightOutcome(
        WalletCompanionAgent::Outcome::Fail, Error(UrlSession::kErrorDomain, 3));
    auto controller = makeController();
    auto answer = std::make_shared<Answer>();
    controller->preflightWithCompletion(record(answer));
    environment.advance(1);
    ASSERT_EQ(answer->calls, 1);
    EXPECT_FALSE(answer->success);
    EXPECT_EQ(alertTitle(answer->viewController), "Could Not Connect");
}

TEST_F(PreflightTest, TheAccountCheckLogsNoPersonID)
{
    auto controller = makeController();
    auto answer = std::make_shared<Answer>();
    controller->preflightWithCompletion(record(answer));
    environment.advance(1);
    ASSERT_EQ(answer->calls, 1);
    EXPECT_TRUE(answer->success);
    // Checks that the outcome of the account check was logged. Without it the test would also pass
    // with an empty log, where no person ID could be found.
    bool outcomeLogged = false;
    for (const auto& line : SystemConsoleLog::recentLines(2000)) {
        // Looks for both the phone's person ID and the other ID that the tests sign in, so a log
        // line listing the accounts on the watch fails as well.
        EXPECT_EQ(line.find(walbo::testing::kPhonePersonID), std::string::npos) << line;
        EXPECT_EQ(line.find("someone-else"), std::string::npos) << line;
        outcomeLogged = outcomeLogged || line.find("primary account is signed in") != std::string::npos;
    }
    EXPECT_TRUE(outcomeLogged);
}

TEST_F(PreflightTest, RegionSupportAndRestrictedMode)
{
    struct Case {
        const char* name;
        WalletCompanionAgent::RegionSupport region;
        bool supported;
    };
    const Case cases[] = {
        { "supported", WalletCompanionAgent::kRegionSupported, true },
        { "unknown", WalletCompanionAgent::kRegionUnknown, true },
        { "unsupported", WalletCompanionAgent::kRegionUnsupported, false },
    };
    // One controller serves all three rows, so the last row also proves that a new region answer
    // replaces the supported one held before.
    auto controller = makeController();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WalletCompanionAgent::shared().setRegionSupport(c.region);
        bool answered = false;
        // Registration support is read after the completion has run. An unknown region counts as
        // supported, so a watch that cannot tell its region does not lose the feature.
        controller->updateRegionSupportIfNecessary([&] { answered = true; });
        environment.runUntilIdle();
        EXPECT_TRUE(answered);
        EXPECT_EQ(controller->isRegistrationSupported(), c.supported);
    }

    // Reading the mode also stores it, here as false. The reload question compares the present
    // setting with that stored value and does not store anything itself.
    EXPECT_FALSE(controller->deviceInRestrictedMode());
    EXPECT_FALSE(controller->isSettingsControllerReloadNecessary());
    setWatchBool(VZWTindraProvisioningController::kRestrictedModeDomain,
        VZWTindraProvisioningController::kInRestrictedModeKey, true);
    // Asked twice because the first question must not use up the change: both answers stay true
    // until deviceInRestrictedMode() is read again.
    EXPECT_TRUE(controller->isSettingsControllerReloadNecessary());
    EXPECT_TRUE(controller->isSettingsControllerReloadNecessary());
    // Reads the new value and stores it, so the stored and present values match and no further
    // reload is needed.
    EXPECT_TRUE(controller->deviceInRestrictedMode());
    EXPECT_FALSE(controller->isSettingsControllerReloadNecessary());
}

TEST_F(PreflightTest, TheCardDetailsPageSavesLogsBeforeItShowsAnErrorOrAnIssue)
{
    auto controller = makeController();
    auto page = std::make_shared<WalletCardDetailsViewController>();
    // The two displays run in this order, and the split of the reasons below depends on it: first
    // those of the error, then those of the eligibility issue.
    page->showProvisioningError(Error::withDescription(WalletWebService::kErrorDomain, 0, "declined"));
    page->showEligibilityIssue();
    // One request per display and hook (a case that loaded the built bundle into this process adds its own).
    auto reasons = WalletPassService::savedLogReasons();
    ASSERT_FALSE(reasons.empty());
    // Two displays with the same number of hooks give an even count. An odd one would mean that a
    // hook missed one of the displays.
    ASSERT_EQ(reasons.size() % 2, 0u);
    // With one hook there are two reasons and half is 1. With two hooks there are four: 0 and 1
    // belong to the error, 2 and 3 to the issue.
    size_t half = reasons.size() / 2;
    for (size_t i = 0; i < half; ++i) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The rest of the reason must contain the description of the error.
        EXPECT_EQ(reasons[i].rfind("Error during provisioning: ", 0), 0u);
        EXPECT_NE(reasons[i].find("declined"), std::string::npos);
        EXPECT_EQ(reasons[half + i], "Card eligibility issue");
    }
    // The page must still show its own text for the last display, so saving the logs does not
    // replace what the page does.
    EXPECT_EQ(page->shownMessage(), "This card is not eligible for the watch.");
}

}
