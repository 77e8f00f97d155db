/*
 * Walks the setup flow from pairing through its passcode pages, with a simulated watch answering,
 * and checks which page comes up, what the watch is sent and what stays on the navigation stack.
 * Device policy is reached through one shared connection, so a test sets its rules there before
 * the flow starts and the pages follow them. A choice is made on the phone page, the watch reports
 * its result, and the test clock is then advanced so that the flow can move on.
 */
#include "SetupPagesTestSupport.h"

#include "companion/setup/flow/BRVWatchView.h"
#include "companion/setup/pages/passcode/BRVPasscodeAdvancedViewController.h"
#include "companion/setup/pages/passcode/BRVPasscodeChoiceViewController.h"
#include "companion/setup/pages/passcode/BRVPasscodeCreateComplexViewController.h"
#include "companion/setup/pages/passcode/BRVUnlockConfirmationViewController.h"
#include "platform/system/DevicePolicyService.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationItem.h"

using namespace vyra;

namespace {

auto& policy()
{
    return DevicePolicyService::sharedConnection();
}

using Names = std::vector<std::string>;

class PasscodePageTest : public vyra::testing::SetupPagesTest {
protected:
    void SetUp() override
    {
        SetupPagesTest::SetUp();
        for (auto* name : { "BRVTermsConditionsController", "BRVDiagnosticsOptinViewController",
                 "BRVSetupFinishedViewController", "BRVGandleWristSelectionController" })
            standIn(name);
    }

    // The flow as far as the diagnostics page, which then finishes.
    std::string finishDiagnostics()
    {
        driver->run();
        // Pairing happens here only if the fixture has no watch yet, so a test may pair
        // beforehand.
        if (!watch)
            pairWatch();
        capture->doneWithNext("BRVDiagnosticsOptinViewController");
        env.advance(1);
        // What was sent up to here is read and dropped, so a later newMessages call starts with
        // the traffic that follows the diagnostics page. Passing true includes the page pushes;
        // the restrictions test below leaves it out and sees none.
        newMessages(true);
        standIns["BRVDiagnosticsOptinViewController"]->done();
        env.advance(1);
        return driver->topGandleController()->className();
    }

    // Gives null when the page on top is of another class, so a test asserts the result where the
    // page itself is in question.
    template <typename T> std::shared_ptr<T> top()
    {
        return std::dynamic_pointer_cast<T>(driver->topGandleController());
    }

    // Covers the whole navigation stack rather than the page on top, so a test can tell that a
    // page which is no longer shown was also removed.
    std::vector<std::string> stackNames() const
    {
        std::vector<std::string> names;
        for (auto& controller : driver->navigationController()->viewControllers())
            names.push_back(controller->className());
        return names;
    }
};

// Each case lists the phone pages and the page numbers pushed to the watch for one route. With
// "add" and a passcode on the phone the watch gets 8, 9, 15, 1; without one the unlock page drops
// out and 15 with it, leaving 8, 9, 1.
TEST_F(PasscodePageTest, CreateUnlockAndWatchAppsFollowInOrder)
{
    struct Case {
        const char* name;
        const char* choice; // "add", "none", "long"
        bool phoneHasPasscode;
        Names pages;
        std::vector<int64_t> watchPages;
    };
    std::vector<Case> cases {
        { "no passcode", "none", true, { "BRVPasscodeChoiceViewController", "BRVWrexaAppsChoiceViewController" },
            { 8, 1 } },
        { "passcode, phone has one", "add", true,
            { "BRVPasscodeChoiceViewController", "BRVPasscodeCreateViewController",
                "BRVUnlockConfirmationViewController", "BRVWrexaAppsChoiceViewController" },
            { 8, 9, 15, 1 } },
        { "passcode, phone has none", "add", false,
            { "BRVPasscodeChoiceViewController", "BRVPasscodeCreateViewController",
                "BRVWrexaAppsChoiceViewController" },
            { 8, 9, 1 } },
        { "long passcode", "long", true,
            { "BRVPasscodeChoiceViewController", "BRVPasscodeAdvancedViewController",
                "BRVPasscodeCreateComplexViewController", "BRVUnlockConfirmationViewController",
                "BRVWrexaAppsChoiceViewController" },
            { 8, 13, 14, 15, 1 } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once, so each round first tears that state down and
        // builds a fresh flow. The last round's state is left for the framework's own TearDown.
        TearDown();
        SetUp();
        // Set before the flow runs, as it decides whether the unlock page follows the passcode
        // page.
        policy().setPasscodeSet(c.phoneHasPasscode);
        ASSERT_EQ(finishDiagnostics(), "BRVPasscodeChoiceViewController");
        Names seen { driver->topGandleController()->className() };
        auto choice = top<BRVPasscodeChoiceViewController>();
        if (std::string(c.choice) == "none") {
            choice->selecedOptinChoice(choice->alternateChoiceButton());
        } else if (std::string(c.choice) == "add") {
            choice->selecedOptinChoice(choice->suggestedChoiceButton());
        } else {
            // The long passcode takes one more step: the options page comes first, and its
            // suggested button leads to the complex create page.
            choice->selectedMoreOptions(choice->moreOptionsButton());
            env.advance(1);
            seen.push_back(driver->topGandleController()->className());
            auto advanced = top<BRVPasscodeAdvancedViewController>();
            ASSERT_TRUE(advanced);
            advanced->selecedOptinChoice(advanced->suggestedChoiceButton());
        }
        env.advance(1);
        if (std::string(c.choice) != "none") {
            seen.push_back(driver->topGandleController()->className());
            // The advanced page left the stack once the create page was shown.
            auto stack = stackNames();
            // Counting in the stack, not looking at the top page, is what shows the removal: the
            // create page would cover a leftover options page.
            EXPECT_EQ(std::count(stack.begin(), stack.end(), "BRVPasscodeAdvancedViewController"), 0);
            // The watch reports that the passcode was made. Only this moves the flow past the
            // create page; no button is pressed on the phone.
            watch->finishPasscodeCreation(true);
            env.advance(1);
            if (c.phoneHasPasscode) {
                seen.push_back(driver->topGandleController()->className());
                watch->finishUnlockPairing();
                env.advance(1);
            }
        }
        seen.push_back(driver->topGandleController()->className());
        EXPECT_EQ(seen, c.pages);
        std::vector<int64_t> pushed;
        for (auto& message : newMessages(true)) {
            // The prefix is ten characters long, so "push-page 15" leaves "15" to be parsed. Other
            // messages are skipped.
            if (message.starts_with("push-page "))
                pushed.push_back(std::stoll(message.substr(10)));
        }
        EXPECT_EQ(pushed, c.watchPages);
    }
}

// Flags and values from the policy are merged into one dictionary for the watch. Here a yes
// arrives as 1 and a no as 2.
TEST_F(PasscodePageTest, EveryEffectiveRestrictionGoesToTheWatch)
{
    policy().setBoolRestrictionForFeature(DevicePolicyService::kFeatureRequirePasscode, DevicePolicyService::kBoolYes);
    policy().setBoolRestrictionForFeature("allowCamera", DevicePolicyService::kBoolNo);
    // This feature gets a flag here and a value of 300 below. The dictionary has one entry per
    // name, and the expected 300 shows that the value wins over the flag.
    policy().setBoolRestrictionForFeature("maxInactivity", DevicePolicyService::kBoolYes);
    policy().setValueRestrictionForFeature(DevicePolicyService::kValueMinimumPasscodeLength, Value(6));
    policy().setValueRestrictionForFeature("maxInactivity", Value(300));
    ASSERT_EQ(finishDiagnostics(), "BRVPasscodeChoiceViewController");
    EXPECT_EQ(newMessages(), std::vector<std::string> { "passcode-restrictions" });
    EXPECT_EQ(watch->passcodeRestrictions(),
        (Dictionary { { "forcePasscode", Value(1) }, { "allowCamera", Value(2) }, { "maxInactivity", Value(300) },
            { "minLength", Value(6) } }));
    // A required passcode leaves no "do not add".
    auto choice = top<BRVPasscodeChoiceViewController>();
    // The button must exist and be hidden; a missing one would stop the test here, before it is
    // used on the next line.
    ASSERT_TRUE(choice->alternateChoiceButton());
    EXPECT_TRUE(choice->alternateChoiceButton()->isHidden());
    render("passcode-choice-required");
}

// The flow goes from diagnostics straight to the watch apps page. The empty message list shows
// that the restrictions are not sent either, since it is the passcode route that sends them.
TEST_F(PasscodePageTest, AnAlphanumericRequirementSkipsThePasscodePages)
{
    policy().setBoolRestrictionForFeature(
        DevicePolicyService::kFeatureRequireAlphanumericPasscode, DevicePolicyService::kBoolYes);
    EXPECT_EQ(finishDiagnostics(), "BRVWrexaAppsChoiceViewController");
    EXPECT_EQ(newMessages(), std::vector<std::string> {});
}

// The image turns to the long one at a minimum of 5 or when simple passcodes are forbidden; a
// minimum of 4 or no rule at all keeps the short one. The page is built directly, without running
// the flow.
TEST_F(PasscodePageTest, TheScreenImageFollowsThePasscodeRules)
{
    struct Case {
        const char* name;
        int allowSimple;
        std::optional<int> minimum;
        const char* image;
    };
    const Case cases[] = {
        { "no rules", 0, std::nullopt, "Screen-Passcode" },
        { "minimum 4", 0, 4, "Screen-Passcode" },
        { "minimum 5", 0, 5, "Screen-LongPasscode" },
        { "no simple passcode", DevicePolicyService::kBoolNo, std::nullopt, "Screen-LongPasscode" },
        { "simple allowed", DevicePolicyService::kBoolYes, 4, "Screen-Passcode" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The policy object outlives the round, so it is cleared to keep one case's rules out of
        // the next.
        policy().resetForTesting();
        policy().setBoolRestrictionForFeature(DevicePolicyService::kFeatureAllowSimplePasscode, c.allowSimple);
        // A case without a minimum hands over an empty Value, which the page has to treat like no
        // rule.
        policy().setValueRestrictionForFeature(
            DevicePolicyService::kValueMinimumPasscodeLength, c.minimum ? Value(*c.minimum) : Value());
        BRVPasscodeChoiceViewController page;
        EXPECT_EQ(page.imageResource(), std::string("DeviceAssets/") + c.image);
    }
}

// The phone has a passcode here, so the unlock page follows the create page and can be checked for
// a single finish and for its removal.
TEST_F(PasscodePageTest, TheUnlockPageFinishesOnceAndLeavesTheStack)
{
    policy().setPasscodeSet(true);
    finishDiagnostics();
    auto choice = top<BRVPasscodeChoiceViewController>();
    choice->selecedOptinChoice(choice->suggestedChoiceButton());
    env.advance(1);
    auto create = top<BRVPasscodeCreateViewController>();
    ASSERT_TRUE(create);
    // Kept so that the check after creation compares the item's identity: some back item is still
    // there then, just not this one.
    auto ownBack = create->navigationItem()->backBarButtonItem();
    EXPECT_TRUE(ownBack);
    render("passcode-create");
    watch->finishPasscodeCreation(true);
    env.advance(1);
    // Created: the page's own back item is gone (the driver's reset prompt stands in its place).
    EXPECT_NE(create->navigationItem()->backBarButtonItem(), ownBack);
    auto unlock = top<BRVUnlockConfirmationViewController>();
    ASSERT_TRUE(unlock);
    EXPECT_FALSE(unlock->mandatory());
    EXPECT_TRUE(unlock->confirmButton()->isHidden());
    render("unlock-option");
    // The button does nothing unless unlocking is required.
    unlock->confirmed();
    env.advance(1);
    EXPECT_EQ(driver->topGandleController(), unlock);
    // Both reports arrive before the clock moves, so the page gets a second finish while the first
    // may still be in progress. A page that passed both on would show the watch apps page twice.
    watch->finishUnlockPairing();
    watch->finishUnlockPairing();
    env.advance(1);
    auto names = pageNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "BRVWrexaAppsChoiceViewController"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "BRVUnlockConfirmationViewController"), 0);
    auto stack = stackNames();
    EXPECT_EQ(std::count(stack.begin(), stack.end(), "BRVUnlockConfirmationViewController"), 0);
}

// The capture page names the unlock page as next, so no passcode page is involved. With the
// alphanumeric requirement in effect the watch is sent page 16, where the optional variant sends
// 15, and the phone's button becomes visible and ends the page.
TEST_F(PasscodePageTest, AMandatoryUnlockIsMirroredAs16AndConfirmedHere)
{
    policy().setPasscodeSet(true);
    policy().setEffectiveValueForSetting(DevicePolicyService::kFeatureRequireAlphanumericPasscode, Value(true));
    driver->run();
    pairWatch();
    capture->doneWithNext("BRVUnlockConfirmationViewController");
    env.advance(1);
    auto unlock = top<BRVUnlockConfirmationViewController>();
    ASSERT_TRUE(unlock);
    EXPECT_TRUE(unlock->mandatory());
    EXPECT_FALSE(unlock->confirmButton()->isHidden());
    EXPECT_EQ(unlock->watchView()->screenImageName(), "DeviceAssets/Screen-UnlockMandatory");
    EXPECT_EQ(watch->pageStack().back(), 16);
    render("unlock-mandatory");
    unlock->confirmed();
    env.advance(1);
    EXPECT_EQ(driver->topGandleController()->className(), "BRVWrexaAppsChoiceViewController");
    // The watch's own report comes after the button has already finished the page, and must not
    // move the flow a second time.
    watch->finishUnlockPairing();
    env.advance(1);
    EXPECT_EQ(driver->topGandleController()->className(), "BRVWrexaAppsChoiceViewController");
}

// Going back does not pop the page: it raises an alert, and only "Start Over" there leads to the
// reset, which the host records as the pair true and 15.
TEST_F(PasscodePageTest, BackingOutOfTheUnlockPageOffersToStartOver)
{
    policy().setPasscodeSet(true);
    driver->run();
    pairWatch();
    capture->doneWithNext("BRVUnlockConfirmationViewController");
    env.advance(1);
    auto unlock = top<BRVUnlockConfirmationViewController>();
    ASSERT_TRUE(unlock->navigationItem()->leftBarButtonItem());
    ASSERT_TRUE(ui->tap("Back").ok());
    env.advance(1);
    ASSERT_TRUE(ui->currentAlert());
    ASSERT_TRUE(ui->chooseAlertAction("Start Over").ok());
    env.advance(1);
    EXPECT_EQ(host->resets, (std::vector<std::pair<bool, uint64_t>> { { true, 15 } }));
}

// When the watch reports failure the flow returns to the earlier choice page. Comparing with the
// saved pointer shows that it is the same object and not a new page of that class.
TEST_F(PasscodePageTest, AFailedPasscodeGoesBackToTheChoice)
{
    finishDiagnostics();
    auto choice = top<BRVPasscodeChoiceViewController>();
    choice->selecedOptinChoice(choice->suggestedChoiceButton());
    env.advance(1);
    watch->finishPasscodeCreation(false);
    env.advance(1);
    EXPECT_EQ(driver->navigationController()->topViewController(), choice);
}

}
