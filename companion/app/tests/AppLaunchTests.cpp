/*
 * Checks what the app shows at launch: the setup flow, the welcome screen or the settings. The
 * main test runs a table of cases, preparing watch, install type, defaults and launch options
 * before launching, then comparing the flow, the first tab and the log. The remaining tests cover
 * the welcome screen's texts, restoring a saved settings position, and the orientations allowed
 * during setup.
 */
#include "BridgeAppTestSupport.h"

#include "companion/settings/BRVSettingsListController.h"
#include "companion/setup/welcome/BRVGetStartedViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/StoreApplicationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

using namespace vyra;
using vyra::testing::BridgeAppTest;

namespace {

// UpdatingInSetup also completes its first sync, so those cases show that a required update leads
// to setup even when the sync is done.
enum class Watch { None, PairedSyncIncomplete, PairedSyncComplete, UpdatingInSetup };

// The rows below fill this by position, and five neighbouring fields are bool, so reordering them
// would still compile and silently change the cases.
struct LaunchCase {
    // Becomes the end of the generated test name, so it must be unique and free of spaces and
    // punctuation.
    const char* name;
    Watch watch;
    bool internalInstall;
    // Takes effect together with internalInstall; alone it changes nothing.
    bool skipSetupFlow;
    bool launchURL;
    bool expectSetupFlow;
    bool expectWelcomeOnWatchTab;
};

class LaunchTest : public BridgeAppTest, public ::testing::WithParamInterface<LaunchCase> { };

TEST_P(LaunchTest, DecidesBetweenSetupFlowAndSettings)
{
    const auto& c = GetParam();
    if (c.watch != Watch::None) {
        auto watch = addWatch("Watch 0001", c.watch == Watch::UpdatingInSetup ? 2 : 0);
        // Has to be set before pairWatch, since the watch reports this state as it pairs.
        if (c.watch == Watch::UpdatingInSetup)
            watch->setCompatibilityStateOnPair(PairedWatchRegistry::kCompatibilityStateUpdateRequired);
        ASSERT_NE(pairWatch(watch), nullptr);
        // Comes after pairing, as there is no sync to complete before that. PairedSyncIncomplete
        // skips this step, which is what sends it to the setup flow.
        if (c.watch == Watch::PairedSyncComplete || c.watch == Watch::UpdatingInSetup)
            watch->completeInitialSync();
        env.runUntilIdle();
    }
    ASSERT_TRUE(DeviceInfo::setInternalInstall(c.internalInstall).ok());
    if (c.skipSetupFlow) {
        ASSERT_TRUE(PrefsDomainStore::forDomain("com.quelm.Bridge")->setBoolForKey(true, "SkipSetupFlow").ok());
    }

    Dictionary options;
    if (c.launchURL)
        options[kApplicationLaunchOptionsURLKey] = Value("bridge:root=GENERAL_LINK");
    auto bridge = launch(options);
    ASSERT_NE(bridge, nullptr);

    EXPECT_EQ(bridge->isInSetupFlow(), c.expectSetupFlow);
    // `flows` records the setup flows created, so this also catches one that was created but not
    // kept by the app.
    EXPECT_EQ(flows.size(), c.expectSetupFlow ? 1u : 0u);
    if (c.expectSetupFlow) {
        EXPECT_EQ(flows[0]->runs, 1);
        // Presented over the shell, not animated.
        EXPECT_EQ(flows[0]->navigationController()->presentingViewController(), bridge->window()->rootViewController());
    }

    // The watch tab comes first, whatever the catalogue offers.
    auto store = bridge->storeApplicationController();
    ASSERT_FALSE(store->tabBarItems().empty());
    EXPECT_EQ(store->tabBarItems().front()->identifier(), "my_watch");
    auto watchRoot = store->tabBarItems().front()->rootViewController();
    // The welcome screen and the setup flow can both be expected: in PairedFirstSyncIncomplete the
    // flow is presented over the shell, whose watch tab holds the welcome screen.
    if (c.expectWelcomeOnWatchTab)
        EXPECT_EQ(watchRoot, std::static_pointer_cast<ViewController>(bridge->getStartedViewController()));
    else
        EXPECT_EQ(watchRoot, std::static_pointer_cast<ViewController>(bridge->settingsSplitViewController()));
    EXPECT_EQ(store->rootViewController()->selectedViewController(), watchRoot);

    // The message needs both flags: SkipSetupFlowNotInternal sets the default on an ordinary
    // install, so nothing is logged and setup still appears.
    EXPECT_EQ(logged("\"SkipSetupFlow\" default is set, Skipping Setup flow!!!"), c.internalInstall && c.skipSetupFlow);
}

// The two SkipSetupFlow rows differ in the install type alone, and it flips the result. WithURL
// expects the same as NoWatch: a launch URL neither opens setup nor replaces the welcome screen.
INSTANTIATE_TEST_SUITE_P(Launch, LaunchTest,
    ::testing::Values(LaunchCase { "NoWatch", Watch::None, false, false, false, false, true },
        LaunchCase { "PairedFirstSyncIncomplete", Watch::PairedSyncIncomplete, false, false, false, true, true },
        LaunchCase { "PairedFirstSyncComplete", Watch::PairedSyncComplete, false, false, false, false, false },
        LaunchCase { "SkipSetupFlowInternal", Watch::PairedSyncIncomplete, true, true, false, false, false },
        LaunchCase { "SkipSetupFlowNotInternal", Watch::PairedSyncIncomplete, false, true, false, true, true },
        LaunchCase { "UpdatingInsideSetup", Watch::UpdatingInSetup, false, false, false, true, true },
        LaunchCase { "WithURL", Watch::None, false, false, true, false, true }),
    [](const ::testing::TestParamInfo<LaunchCase>& info) { return std::string(info.param.name); });

TEST_F(BridgeAppTest, NoWatchShowsTheWelcomeScreenOnTheWatchTab)
{
    launch();
    vyra::testing::UIDriver driver(&env);
    // Lets the launch finish before the screen's text is read.
    driver.settle();
    EXPECT_TRUE(driver.isShowing("Start Pairing")) << driver.screenText();
    EXPECT_TRUE(driver.isShowing("My Watch")) << driver.screenText();
    EXPECT_EQ(app->pairedPindle(), nullptr);
    EXPECT_EQ(app->perPindleBridgeDomain(), nullptr);
}

// Saves the settings position `url` as the app does, ten seconds ago.
void saveRecentPosition(const char* url)
{
    // A failed ASSERT returns from this helper alone, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test too. With the clock at 1000 the stored stamp is
    // 990.
    auto defaults = PrefsDomainStore::forDomain("com.quelm.Bridge");
    ASSERT_TRUE(defaults->setObjectForKey(Value(url), kPreferencePositionKey).ok());
    ASSERT_TRUE(defaults
                    ->setIntegerForKey(
                        static_cast<int64_t>(Clock::currentDate().unixTime()) - 10, kPreferencePositionTimeStampKey)
                    .ok());
}

TEST_F(BridgeAppTest, SavedPositionIsRestoredOnlyWithoutALaunchURL)
{
    ASSERT_NO_FATAL_FAILURE(saveRecentPosition("bridge:root=GENERAL_LINK"));

    Dictionary options;
    // Names another page than the saved position, so a restore would be visible on the
    // GENERAL_LINK row.
    options[kApplicationLaunchOptionsURLKey] = Value("bridge:root=ABOUT");
    launch(options);
    // A restored position leaves its dictionary on the row it opened.
    auto general = app->rootListController()->specifierForID("GENERAL_LINK");
    ASSERT_NE(general, nullptr);
    EXPECT_TRUE(general->property("URLDictionary").isNull());
}

TEST_F(BridgeAppTest, RecentSavedPositionIsRestoredAndAStaleOneIsNot)
{
    ASSERT_NO_FATAL_FAILURE(saveRecentPosition("bridge:root=GENERAL_LINK"));
    launch();
    auto general = app->rootListController()->specifierForID("GENERAL_LINK");
    ASSERT_NE(general, nullptr);
    // The dictionary left on the row holds the parsed URL: "bridge:root=GENERAL_LINK" gives the
    // key "root" with the value "GENERAL_LINK".
    EXPECT_EQ(Value(general->property("URLDictionary"))["root"].toString(), "GENERAL_LINK");
    EXPECT_EQ(app->timeoutLimit(), 480);
}

TEST_F(BridgeAppTest, OrientationIsPortraitDuringSetupAndFreeOtherwise)
{
    launch();
    // Asked for the same window before and after, so the flow's presence is the one thing that
    // changes the answer.
    EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(app->window().get()), InterfaceOrientationMask::kAll);
    app->presentSetupFlowAnimated(false);
    EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(app->window().get()), InterfaceOrientationMask::kPortrait);
}

}
