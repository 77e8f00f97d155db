// The passcode page loaded from its bundle against the simulated watch: which rows are enabled in each state
// of the watch and the phone, what each action shows and sends, and what a failed or cancelled action puts
// back.
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/system/DevicePolicyService.h"
#include "platform/system/PasscodeKeyBag.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ListController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "platform/wallet/WalletPassService.h"
#include "platform/watch/RemotePasscodeConnection.h"
#include "platform/watch/WatchPasscodeService.h"
#include "plugins/testing/PlugInPaneTest.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// The order matters: enabledRows reports in this order and the tests compare whole vectors. The
// end-lockout button is left out because it exists only during a lockout, so tests look it up by
// its id.
constexpr const char* kRows[] = { "TOGGLE_PASSCODE_ID", "CHANGE_PASSCODE_ID", "SIMPLE_PASSCODE_SWITCH_ID",
    "AUTO_UNLOCK_SWITCH_ID", "ERASE_DATA_SWITCH_ID" };

// Drives the real page against the simulated watch. A test first puts the watch and the phone's
// policy in a state, then calls openPage, acts through the rows or the driver, and moves the
// simulated clock on so that the watch can answer. The results are read from the rows, the
// presented screens, the watch's messages and the log of preference pushes.
class PasscodePageTest : public vyra::testing::PlugInPaneTest {
public:
    void SetUp() override
    {
        PlugInPaneTest::SetUp();
        // The policy service is shared by the whole process, so what an earlier test set is
        // dropped here. The phone then gets a passcode, without which the unlock row stays
        // disabled.
        DevicePolicyService::sharedConnection().resetForTesting();
        DevicePolicyService::sharedConnection().setPasscodeSet(true);
        PasscodeKeyBag::shared().setRefusesAssertions(false);
        wristPosts = 0;
        // Counts the announcements of a changed wrist-detection setting. The callback captures the
        // fixture, so TearDown has to remove the observer before the fixture goes away.
        ASSERT_TRUE(CrossProcessNotify::addObserver(this, "MRWDisableWristDetectionChangedNotification",
            [this](auto&, const void*, const std::string&, const void*, const Dictionary&) {
                ++wristPosts;
            }).ok());
    }
    void TearDown() override
    {
        CrossProcessNotify::removeObserver(this);
        // The page is released while the environment of the base fixture still exists, hence
        // before the base's TearDown.
        page.reset();
        PlugInPaneTest::TearDown();
        DevicePolicyService::sharedConnection().resetForTesting();
    }

    // Replaces the watch's whole passcode state: a field without a parameter here, such as the
    // lockout or the unlock pairing, returns to its default. Running until idle lets the change be
    // delivered before the caller goes on.
    void setWatch(bool hasPasscode, bool locked = false, bool unlockOnly = false)
    {
        SimulatedWatch::PasscodeState state;
        state.hasPasscode = hasPasscode;
        state.isLocked = locked;
        state.isUnlockOnly = unlockOnly;
        watch->setPasscodeState(state);
        environment.runUntilIdle();
    }

    // The page on a navigation stack above a root page, as the host pushes it, with its checks answered.
    void openPage()
    {
        page = openBundle<ListController>("KelvoranSettings");
        ASSERT_TRUE(page);
        // Pushed in the same turn that made it, as the host does: the checks answer once it is on screen.
        auto stack = NavigationController::createWithRootViewController(std::make_shared<ViewController>());
        stack->pushViewController(page, false);
        showStack(stack, environment);
        settle();
        // Drops the pushes made while preparing and opening, so that pushedKeys holds just what
        // the test's own actions pushed.
        WatchPrefsSync::clearPushLog();
    }
    // Moves the clock by 1, runs the work that became due, then lets the interface come to rest.
    // Tests that wait for a remote action to complete advance by 3 themselves before calling this.
    void settle()
    {
        environment.advance(1);
        environment.runUntilIdle();
        driver->settle();
    }

    SpecifierPtr row(const char* id) { return page->specifierForID(id); }
    // A row that is not in the list counts as disabled, so a false result does not prove that the
    // row exists.
    bool enabled(const char* id)
    {
        auto r = row(id);
        return r && r->enabled();
    }
    std::vector<std::string> enabledRows()
    {
        std::vector<std::string> rows;
        for (const char* id : kRows) {
            if (enabled(id))
                rows.push_back(id);
        }
        return rows;
    }
    // The title of the instruction screen on top, or "none".
    std::string screenTitle()
    {
        // Only a presented navigation controller counts as an instruction screen; with an alert on
        // top of the page, or nothing, the cast gives null and the result is "none".
        auto remote = std::dynamic_pointer_cast<NavigationController>(navigation->presentedViewController());
        return remote ? remote->topViewController()->title() : "none";
    }
    std::shared_ptr<AlertController> presentedAlert()
    {
        // Follows the chain of presented controllers to its end, so an alert is also found above
        // another presented screen. The result is null when the last one is not an alert.
        std::shared_ptr<ViewController> top = navigation;
        while (top->presentedViewController())
            top = top->presentedViewController();
        return std::dynamic_pointer_cast<AlertController>(top);
    }
    std::vector<std::string> actionsSent()
    {
        std::vector<std::string> sent;
        for (auto& message : watch->setupMessages()) {
            // rfind with position 0 can match only at the start, which makes it a prefix test. The
            // list covers the whole test, so a test that loops over cases has to compare with the
            // count it took before.
            if (message.rfind("passcode-action", 0) == 0)
                sent.push_back(message);
        }
        return sent;
    }
    // One set of keys for each push, in the order of the log, so the size tells how often the page
    // pushed and the sets tell what it pushed.
    std::vector<std::set<std::string>> pushedKeys()
    {
        std::vector<std::set<std::string>> keys;
        for (auto& push : WatchPrefsSync::pushLog())
            keys.push_back(push.keys);
        return keys;
    }
    // Reads the phone's copy of a watch preference, synchronized first to see what the page wrote
    // through its own accessor. The tests compare it with watch->preferenceValue to prove that the
    // value also reached the watch.
    static Value watchCopy(const char* domain, const char* key)
    {
        auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(domain);
        (void)accessor->synchronize();
        return accessor->objectForKey(key);
    }

    std::shared_ptr<ListController> page;
    int wristPosts = 0;
};

TEST_F(PasscodePageTest, RowsAreEnabledByTheWatchsStateAndThePhonesPolicy)
{
    struct Case {
        const char* name;
        bool hasPasscode;
        bool unlockOnly;
        // Run after the policy has been reset for the case and before the page opens, so that the
        // page's first checks already see it.
        std::function<void()> policy;
        std::vector<std::string> enabled;
        const char* toggleTitle;
    };
    auto& policy = DevicePolicyService::sharedConnection();
    const Case cases[] = {
        { "no passcode: only the toggle", false, false, [] {}, { "TOGGLE_PASSCODE_ID" }, "Turn Passcode On" },
        { "a passcode: everything", true, false, [] {},
            { "TOGGLE_PASSCODE_ID", "CHANGE_PASSCODE_ID", "SIMPLE_PASSCODE_SWITCH_ID", "AUTO_UNLOCK_SWITCH_ID",
                "ERASE_DATA_SWITCH_ID" },
            "Turn Passcode Off" },
        { "unlock only: no simple switch, no unlock", true, true, [] {},
            { "TOGGLE_PASSCODE_ID", "CHANGE_PASSCODE_ID", "ERASE_DATA_SWITCH_ID" }, "Turn Passcode Off" },
        { "minimum length 4 allows a simple passcode", true, false,
            [&] {
                // Lengths 4 and 5 are the two sides of the limit: 4 keeps the simple switch
                // enabled, and 5 in the next-but-one block disables that row alone.
                policy.setValueRestrictionForFeature(
                    DevicePolicyService::kValueMinimumPasscodeLength, Value(int64_t(4)));
            },
            { "TOGGLE_PASSCODE_ID", "CHANGE_PASSCODE_ID", "SIMPLE_PASSCODE_SWITCH_ID", "AUTO_UNLOCK_SWITCH_ID",
                "ERASE_DATA_SWITCH_ID" },
            "Turn Passcode Off" },
        { "minimum length 5 does not", true, false,
            [&] {
                policy.setValueRestrictionForFeature(
                    DevicePolicyService::kValueMinimumPasscodeLength, Value(int64_t(5)));
            },
            { "TOGGLE_PASSCODE_ID", "CHANGE_PASSCODE_ID", "AUTO_UNLOCK_SWITCH_ID", "ERASE_DATA_SWITCH_ID" },
            "Turn Passcode Off" },
        { "a phone without a passcode: no unlock", true, false, [&] { policy.setPasscodeSet(false); },
            { "TOGGLE_PASSCODE_ID", "CHANGE_PASSCODE_ID", "SIMPLE_PASSCODE_SWITCH_ID", "ERASE_DATA_SWITCH_ID" },
            "Turn Passcode Off" },
        { "alphanumeric required: no toggle off, no change, no unlock", true, false,
            [&] {
                // The toggle is disabled here because it would turn the passcode off. The simple
                // switch stays enabled, since this restriction is separate from the minimum
                // length.
                policy.setBoolRestrictionForFeature(
                    DevicePolicyService::kFeatureRequireAlphanumericPasscode, DevicePolicyService::kBoolYes);
            },
            { "SIMPLE_PASSCODE_SWITCH_ID", "ERASE_DATA_SWITCH_ID" }, "Turn Passcode Off" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset comes first, or the restrictions of one case would add up with those of the
        // next.
        policy.resetForTesting();
        policy.setPasscodeSet(true);
        c.policy();
        setWatch(c.hasPasscode, false, c.unlockOnly);
        openPage();
        EXPECT_EQ(enabledRows(), c.enabled);
        EXPECT_EQ(row("TOGGLE_PASSCODE_ID")->name(), c.toggleTitle);
        EXPECT_FALSE(row("END_LOCKOUT_BUTTON_ID"));
        EXPECT_FALSE(page->navigationItem()->rightBarButtonItem()) << "no spinner once the checks are in";
    }
    // The switches' values follow the same policy.
    policy.resetForTesting();
    // After the last reset the phone has no passcode, which is what the footer below expects. The
    // simple switch must read off because of the minimum length, even though the watch's own
    // setting is on by default, as other tests show.
    policy.setValueRestrictionForFeature(DevicePolicyService::kValueMinimumPasscodeLength, Value(int64_t(5)));
    setWatch(true);
    openPage();
    EXPECT_EQ(row("SIMPLE_PASSCODE_SWITCH_ID")->performGetter(), Value(false));
    EXPECT_EQ(row("AUTO_UNLOCK_SWITCH_ID")->performGetter(), Value(false));
    EXPECT_EQ(row("AUTO_UNLOCK_GROUP_ID")->footerText(), "Set a passcode on your phone to unlock your watch with it.");
}

TEST_F(PasscodePageTest, ALockedWatchKeepsThePageBusyUntilItUnlocksAndThePromptsButtonClosesIt)
{
    // The second argument locks the watch, so opening the page ends with the prompt on screen and
    // not with enabled rows.
    setWatch(true, true);
    openPage();
    EXPECT_TRUE(enabledRows().empty());
    auto prompt = presentedAlert();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->title(), "Unlock Your Watch");
    EXPECT_TRUE(page->navigationItem()->rightBarButtonItem()) << "the spinner";

    // The watch unlocks by itself here, without a tap on the prompt. That path must take the
    // prompt down and clear the busy state, but must not leave the page.
    watch->unlockWatch();
    settle();
    EXPECT_FALSE(presentedAlert()) << "the watch's unlock dismisses the prompt";
    EXPECT_EQ(enabledRows().size(), 5u);
    EXPECT_EQ(navigation->topViewController(), page) << "a dismissal by the watch leaves the page open";

    // The first half left the page open and the watch unlocked, so the second half locks it again
    // and opens a new page.
    setWatch(true, true);
    openPage();
    ASSERT_TRUE(presentedAlert());
    ASSERT_TRUE(driver->chooseAlertAction("Cancel").ok());
    settle();
    EXPECT_NE(navigation->topViewController(), page) << "the user's tap closes the page";
}

// Checks the pairing of three things for every action: the row that starts it, the screen it
// shows, and the code and type it sends. The code and the screen can differ: changing an
// unlock-only passcode sends code 2 but shows the create screen.
TEST_F(PasscodePageTest, EachActionShowsItsScreenAndSendsItsCodeAndType)
{
    struct Case {
        const char* name;
        bool hasPasscode;
        bool unlockOnly;
        bool simple;
        std::function<void(PasscodePageTest&)> trigger;
        const char* screen;
        const char* sent;
    };
    // Captures the id by value, because the returned function runs later in the loop, after this
    // call has returned.
    auto tap = [](const char* id) { return [id](PasscodePageTest& t) { t.row(id)->performAction(); }; };
    // The type in the message follows the simple setting: true gives 1 and false gives 2, so a
    // change with simple set to false sends "passcode-action 2 type 2".
    const Case cases[] = {
        { "turn on", false, false, true, tap("TOGGLE_PASSCODE_ID"), "Create Passcode", "passcode-action 1 type 1" },
        { "change", true, false, true, tap("CHANGE_PASSCODE_ID"), "Change Passcode", "passcode-action 2 type 1" },
        { "change a complex passcode", true, false, false, tap("CHANGE_PASSCODE_ID"), "Change Passcode",
            "passcode-action 2 type 2" },
        { "turn off", true, false, true, tap("TOGGLE_PASSCODE_ID"), "Turn Off Passcode", "passcode-action 3 type 1" },
        { "turn off unlock only: no screen", true, true, true, tap("TOGGLE_PASSCODE_ID"), "none",
            "passcode-action 3 type 1" },
        { "change unlock only: the create screen", true, true, true, tap("CHANGE_PASSCODE_ID"), "Create Passcode",
            "passcode-action 2 type 1" },
        { "unlock with phone", true, false, true,
            [](PasscodePageTest& t) { t.row("AUTO_UNLOCK_SWITCH_ID")->performSetter(Value(true)); },
            "Unlock with Phone", "passcode-action 4 type 1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.vesksystemsettings");
        ASSERT_TRUE(settings->setBoolForKey(c.simple, "simple-passcode").ok());
        ASSERT_TRUE(settings->synchronize().ok());
        setWatch(c.hasPasscode, false, c.unlockOnly);
        openPage();
        // The watch lives as long as the test, so messages of earlier cases are still listed. The
        // third case starts with 2 and must end with 3.
        size_t before = actionsSent().size();
        c.trigger(*this);
        // Delivers the message without moving the clock, so the action is still running when the
        // screen, the spinner and the disabled rows are checked.
        environment.runUntilIdle();
        EXPECT_EQ(screenTitle(), c.screen);
        EXPECT_TRUE(page->navigationItem()->rightBarButtonItem()) << "busy while the action runs";
        EXPECT_TRUE(enabledRows().empty());
        auto sent = actionsSent();
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back(), c.sent);
        // Gives the watch the time to complete the action; the checks after it show that the page
        // is usable again.
        environment.advance(3);
        settle();
        EXPECT_EQ(screenTitle(), "none") << "the completed action closes its screen";
        EXPECT_FALSE(page->navigationItem()->rightBarButtonItem());
    }
}

TEST_F(PasscodePageTest, ASecondActionIsIgnoredWhileAScreenShows)
{
    setWatch(false);
    openPage();
    row("TOGGLE_PASSCODE_ID")->performAction();
    environment.runUntilIdle();
    ASSERT_EQ(screenTitle(), "Create Passcode");
    // performAction and performSetter call the row directly, so they get through although the rows
    // are disabled. The refusal must therefore come from the page itself, which does not start an
    // action while a screen is up.
    row("TOGGLE_PASSCODE_ID")->performAction();
    row("SIMPLE_PASSCODE_SWITCH_ID")->performSetter(Value(false));
    environment.runUntilIdle();
    // One message for three attempts: the first toggle is sent, the second toggle and the flip are
    // not.
    EXPECT_EQ(actionsSent().size(), 1u);
    EXPECT_EQ(watchCopy("com.quelm.vesksystemsettings", "simple-passcode"), Value(true))
        << "a flip whose action could not start is put back";
    environment.advance(3);
    settle();
    // The first action was not disturbed by the refused ones: the watch now has a passcode, so the
    // title has changed.
    EXPECT_EQ(row("TOGGLE_PASSCODE_ID")->name(), "Turn Passcode Off");
}

TEST_F(PasscodePageTest, AFailedOrCancelledChangeOfTheSimpleSettingPutsTheOldValueBack)
{
    struct Case {
        const char* name;
        std::function<void(PasscodePageTest&)> end;
        // Whether the new value, false, stays. When it is not kept, the setting must be back at
        // true.
        bool kept;
    };
    const Case cases[] = {
        { "the watch changed it", [](PasscodePageTest& t) { t.environment.advance(3); }, true },
        { "failed with an error",
            [](PasscodePageTest& t) {
                // Set after the action was sent but before the clock moves, because the watch only
                // answers once time passes.
                t.watch->failNextRemotePasscodeAction(RemotePasscodeConnection::kErrorActionFailed);
                t.environment.advance(3);
            },
            false },
        { "cancelled on the screen", [](PasscodePageTest& t) { ASSERT_TRUE(t.driver->tap("Cancel").ok()); }, false },
        { "the app resigned active",
            [](PasscodePageTest&) { EventCenter::defaultCenter().post(kApplicationWillResignActiveNotification); },
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.vesksystemsettings");
        // Starts each case from true, since the case that succeeds leaves the setting at false.
        ASSERT_TRUE(settings->setBoolForKey(true, "simple-passcode").ok());
        ASSERT_TRUE(settings->synchronize().ok());
        setWatch(true);
        openPage();
        ASSERT_TRUE(row("SIMPLE_PASSCODE_SWITCH_ID")->performSetter(Value(false)));
        environment.runUntilIdle();
        EXPECT_EQ(screenTitle(), "Change Passcode");
        // The page stores the new value before it starts the action, so the type sent is already 2
        // while the watch still has its old passcode.
        EXPECT_EQ(actionsSent().back(), "passcode-action 2 type 2") << "the new type is sent";
        c.end(*this);
        settle();
        EXPECT_EQ(screenTitle(), "none");
        // The switch went from true to false, so a kept change reads false and one put back reads
        // true.
        bool expected = !c.kept;
        EXPECT_EQ(watchCopy("com.quelm.vesksystemsettings", "simple-passcode"), Value(expected));
        EXPECT_EQ(watch->preferenceValue("com.quelm.vesksystemsettings", "simple-passcode"), Value(expected));
        auto keys = pushedKeys();
        // A kept change is one push; one put back is two, the change and its reversal. Both may
        // carry this single key, so that no other setting is sent along.
        ASSERT_EQ(keys.size(), c.kept ? 1u : 2u);
        for (auto& set : keys)
            EXPECT_EQ(set, std::set<std::string> { "simple-passcode" });
        EXPECT_EQ(row("SIMPLE_PASSCODE_SWITCH_ID")->performGetter(), Value(expected));
    }
}

// Wrist detection is stored inverted, as DisableWristDetection. Each case starts at true, that is,
// with detection off; accepting the question writes false, and only a successful pairing may leave
// it there.
TEST_F(PasscodePageTest, EnablingUnlockTurnsWristDetectionOnAndAnActionThatFailsPutsItBack)
{
    struct Case {
        const char* name;
        std::function<void(PasscodePageTest&)> end;
        bool succeeded;
    };
    const Case cases[] = {
        { "the watch paired for unlock", [](PasscodePageTest& t) { t.environment.advance(3); }, true },
        { "failed",
            [](PasscodePageTest& t) {
                t.watch->failNextRemotePasscodeAction(RemotePasscodeConnection::kErrorActionFailed);
                t.environment.advance(3);
            },
            false },
        { "cancelled", [](PasscodePageTest& t) { ASSERT_TRUE(t.driver->tap("Cancel").ok()); }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto merrow = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.Merrow");
        ASSERT_TRUE(merrow->setBoolForKey(true, "DisableWristDetection").ok());
        ASSERT_TRUE(merrow->synchronize().ok());
        setWatch(true);
        openPage();
        // The counter runs on through the whole test, and the check below expects the posts of one
        // case.
        wristPosts = 0;
        ASSERT_TRUE(row("AUTO_UNLOCK_SWITCH_ID")->performSetter(Value(true)));
        driver->settle();
        // The question appears because detection is off. Accepting it is what starts the remote
        // action, so the driver has to settle before and after the choice.
        ASSERT_TRUE(driver->chooseAlertAction("Turn On Wrist Detection").ok()) << driver->screenText();
        driver->settle();
        EXPECT_EQ(screenTitle(), "Unlock with Phone");
        EXPECT_EQ(watchCopy("com.quelm.Merrow", "DisableWristDetection"), Value(false));
        // The watch is not paired yet, so this value comes from the running action and not from
        // the watch's state.
        EXPECT_EQ(row("AUTO_UNLOCK_SWITCH_ID")->performGetter(), Value(true)) << "on while the action runs";
        // One device-lock assertion is held while the action runs. The count must return to 0
        // however the action ends, or the assertion would outlive it.
        EXPECT_EQ(PasscodeKeyBag::shared().heldAssertionCount(), 1);
        c.end(*this);
        settle();
        EXPECT_EQ(PasscodeKeyBag::shared().heldAssertionCount(), 0);
        // Success leaves false, so the expected value is the opposite of succeeded; a failure or
        // cancel restores true, on the phone's copy and on the watch alike.
        EXPECT_EQ(watchCopy("com.quelm.Merrow", "DisableWristDetection"), Value(!c.succeeded));
        EXPECT_EQ(watch->preferenceValue("com.quelm.Merrow", "DisableWristDetection"), Value(!c.succeeded));
        auto keys = pushedKeys();
        ASSERT_EQ(keys.size(), c.succeeded ? 1u : 2u);
        for (auto& set : keys)
            EXPECT_EQ(set, std::set<std::string> { "DisableWristDetection" });
        // The posts match the pushes: 1 for the change, and 2 when the old value is pushed back.
        EXPECT_EQ(wristPosts, c.succeeded ? 1 : 2) << "each push is announced";
        EXPECT_EQ(row("AUTO_UNLOCK_SWITCH_ID")->performGetter(), Value(c.succeeded));
    }
}

TEST_F(PasscodePageTest, ConfirmationsThatAreDeclinedChangeNothing)
{
    // Unlock with wrist detection off: declining reloads the switch off.
    auto merrow = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.Merrow");
    ASSERT_TRUE(merrow->setBoolForKey(true, "DisableWristDetection").ok());
    ASSERT_TRUE(merrow->synchronize().ok());
    // A payment pass on the watch is what makes the toggle ask first; without one, the other tests
    // see the action start at once.
    WalletPassService::setPaymentPassesOnWatch(*watch, { "pass-1" });
    setWatch(true);
    openPage();
    ASSERT_TRUE(row("AUTO_UNLOCK_SWITCH_ID")->performSetter(Value(true)));
    driver->settle();
    ASSERT_TRUE(driver->chooseAlertAction("Cancel").ok());
    settle();
    EXPECT_EQ(row("AUTO_UNLOCK_SWITCH_ID")->performGetter(), Value(false));

    // Turning the passcode off with payment passes warns first.
    row("TOGGLE_PASSCODE_ID")->performAction();
    driver->settle();
    EXPECT_NE(driver->screenText().find("Your payment cards will be removed from the watch."), std::string::npos);
    ASSERT_TRUE(driver->chooseAlertAction("Cancel").ok());
    settle();
    EXPECT_TRUE(actionsSent().empty());
    EXPECT_TRUE(pushedKeys().empty());
    // This count runs from SetUp, so it also shows that the accessor's plain write at the top of
    // the test does not announce anything.
    EXPECT_EQ(wristPosts, 0);

    // The same row again, now accepted: the declined question left nothing behind that would keep
    // the action from starting.
    row("TOGGLE_PASSCODE_ID")->performAction();
    driver->settle();
    ASSERT_TRUE(driver->chooseAlertAction("Turn Off").ok());
    driver->settle();
    EXPECT_EQ(actionsSent(), std::vector<std::string> { "passcode-action 3 type 1" });
    environment.advance(3);
    settle();
}

TEST_F(PasscodePageTest, TurningUnlockOffRemovesThePairingWithoutAScreen)
{
    // The state is built directly because setWatch has no parameter for the unlock pairing. The
    // values are positional, so they depend on the order of the fields in the struct.
    watch->setPasscodeState({ true, false, false, false, true });
    environment.runUntilIdle();
    openPage();
    EXPECT_EQ(row("AUTO_UNLOCK_SWITCH_ID")->performGetter(), Value(true));
    ASSERT_TRUE(row("AUTO_UNLOCK_SWITCH_ID")->performSetter(Value(false)));
    // This settle alone is enough: turning unlock off does not wait for the user on the watch,
    // unlike turning it on.
    settle();
    EXPECT_EQ(screenTitle(), "none");
    EXPECT_FALSE(watch->passcodeState().unlockWithPhone);
    EXPECT_EQ(row("AUTO_UNLOCK_SWITCH_ID")->performGetter(), Value(false));
}

TEST_F(PasscodePageTest, TheLockoutRowsShowOnlyInALockoutAndEndingItRemovesThem)
{
    setWatch(true);
    openPage();
    EXPECT_FALSE(row("END_LOCKOUT_BUTTON_ID"));
    // The lockout begins while the page is open, so the rows have to appear through the change
    // notice and not through a new opening.
    WatchPasscodeService::setLockout(*watch, true);
    settle();
    ASSERT_TRUE(row("END_LOCKOUT_BUTTON_ID"));
    ASSERT_TRUE(row("END_LOCKOUT_GROUP_ID"));
    EXPECT_TRUE(enabledRows().empty()) << "a watch in lockout keeps the page busy";
    // The phone keeps its own InLockout flag in the Merrow domain, which must follow the watch
    // both into the lockout and out of it.
    EXPECT_TRUE(PrefsDomainStore::forDomain("com.quelm.Merrow")->boolForKey("InLockout"));

    row("END_LOCKOUT_BUTTON_ID")->performAction();
    settle();
    EXPECT_FALSE(row("END_LOCKOUT_BUTTON_ID"));
    EXPECT_FALSE(PrefsDomainStore::forDomain("com.quelm.Merrow")->boolForKey("InLockout"));
    EXPECT_FALSE(watch->passcodeState().inLockout);
    // All five rows come back, so ending the lockout also ended the busy state.
    EXPECT_EQ(enabledRows().size(), 5u);
}

TEST_F(PasscodePageTest, AnUnreachableWatchShowsTheAlertAndLeavesThePageNotBusy)
{
    setWatch(true);
    // The connection is cut after the watch's state was delivered and before the page opens, so it
    // is the page's own check that fails.
    watch->setReachable(false);
    openPage();
    auto alert = presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Unable to Connect to Watch");
    EXPECT_FALSE(page->navigationItem()->rightBarButtonItem()) << "the failed lock-state check keeps no bit";
    ASSERT_TRUE(driver->chooseAlertAction("OK").ok());
    settle();
    EXPECT_NE(navigation->topViewController(), page) << "closing the alert leaves the page";
}

TEST_F(PasscodePageTest, TheWatchsTypeChangeIsTakenAndABusyWatchIsTold)
{
    setWatch(true);
    openPage();
    EXPECT_EQ(row("SIMPLE_PASSCODE_SWITCH_ID")->performGetter(), Value(true));
    // The type changes on the watch while the page is open, and the switch must follow without an
    // action from the phone.
    WatchPasscodeService::setSimplePasscode(*watch, false);
    settle();
    EXPECT_EQ(row("SIMPLE_PASSCODE_SWITCH_ID")->performGetter(), Value(false));

    // Set before the tap, so the next action is refused as busy. That error has its own alert
    // title, different from the one for an unreachable watch.
    watch->failNextRemotePasscodeAction(RemotePasscodeConnection::kErrorBusy);
    row("CHANGE_PASSCODE_ID")->performAction();
    environment.advance(3);
    settle();
    auto alert = presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Cannot Change Passcode");
}

}
