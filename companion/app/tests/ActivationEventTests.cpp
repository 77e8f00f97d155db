/*
 * Checks that the app announces an activation only after a real resignation, and that the root
 * list then picks up new plug-in bundles. The fixture counts the two notifications, and the tests
 * drive the app through resignActive and becomeActive. Whether a resignation counts depends on the
 * state AppStateService holds for the app at that time.
 */
#include "BridgeAppTestSupport.h"

#include "companion/settings/BRVPreferencesListController.h"
#include "companion/settings/BRVSettingsListController.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/EventCenter.h"
#include "platform/system/AppStateService.h"

#include <filesystem>
#include <fstream>

using namespace vyra;
using vyra::testing::BridgeAppTest;

namespace {

class ActivationEventTest : public BridgeAppTest {
protected:
    void SetUp() override
    {
        BridgeAppTest::SetUp();
        // The service is shared by the whole process, so an obscured state set by one test must
        // not reach the next; TearDown resets it again.
        AppStateService::shared().resetForTesting();
        // Observed before the tests launch the app, so a notification wrongly posted during launch
        // would be counted.
        m_tokens.push_back(
            EventCenter::defaultCenter().observe(BRVPreferencesListController::kWillBecomeActiveNotification,
                [this](const Notification&) { ++becameActive; }));
        m_tokens.push_back(EventCenter::defaultCenter().observe(
            BRVPreferencesListController::kWillResignActiveNotification, [this](const Notification&) { ++resigned; }));
    }
    void TearDown() override
    {
        // The handlers capture `this`, so they have to be gone before the fixture and its counters
        // are destroyed.
        for (auto& token : m_tokens)
            token->remove();
        AppStateService::shared().resetForTesting();
        BridgeAppTest::TearDown();
    }

    // A plug-in bundle that arrives in the scanned folder while the app runs.
    void addMapsBundle()
    {
        auto bundle = ContainerPaths::resolve(ResourceBundle::kSettingsPlugInFolder) / "VeskMapsBridgeSettings.bundle";
        std::filesystem::create_directories(bundle);
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before the app scans the folder.
        std::ofstream(bundle / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>BundleIdentifier</key><string>com.quelm.VeskMapsBridgeSettings</string>"
               "<key>BundleDisplayName</key><string>Maps</string></dict></plist>\n";
    }

    int becameActive = 0;
    int resigned = 0;

private:
    std::vector<EventCenter::TokenPtr> m_tokens;
};

TEST_F(ActivationEventTest, ActivationAfterARealResignationPostsTheEventAndTheRootListRebuilds)
{
    // A watch set up earlier: the watch tab shows the settings host's root list.
    auto watch = addSetUpWatch();
    ASSERT_NE(watch, nullptr);
    launch();
    auto list = app->rootListController();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isViewLoaded());
    // Builds the list while the bundle does not yet exist. Finding its row later therefore proves
    // a rebuild and not a late first load.
    list->loadedSpecifiers();
    ASSERT_EQ(list->specifierForBundle("com.quelm.VeskMapsBridgeSettings"), nullptr);
    // The first activation, at launch, posts nothing; nor does an activation without a resignation.
    EXPECT_EQ(becameActive, 0);
    app->applicationDidBecomeActive(*app);
    EXPECT_EQ(becameActive, 0);

    addMapsBundle();
    app->resignActive();
    EXPECT_EQ(resigned, 1);
    app->becomeActive();
    env.runUntilIdle();
    EXPECT_EQ(becameActive, 1);
    EXPECT_NE(list->specifierForBundle("com.quelm.VeskMapsBridgeSettings"), nullptr);

    // Once per resignation.
    app->applicationDidBecomeActive(*app);
    // The count stays at 1: the earlier activation used up the resignation.
    EXPECT_EQ(becameActive, 1);
}

TEST_F(ActivationEventTest, AResignationWhileObscuredIsNoRealOne)
{
    launch();
    // The state is set before resigning. Neither notification is posted, as the following
    // activation has no real resignation to answer.
    AppStateService::shared().setApplicationState(
        ResourceBundle::mainBundle()->bundleIdentifier(), AppStateService::State::ForegroundRunningObscured);
    app->resignActive();
    app->becomeActive();
    env.runUntilIdle();
    EXPECT_EQ(resigned, 0);
    EXPECT_EQ(becameActive, 0);

    AppStateService::shared().setApplicationState(
        ResourceBundle::mainBundle()->bundleIdentifier(), AppStateService::State::ForegroundRunning);
    // The same steps in the plain foreground state now give one of each, so the obscured round
    // left nothing behind that would add to the counts.
    app->resignActive();
    app->becomeActive();
    env.runUntilIdle();
    EXPECT_EQ(resigned, 1);
    EXPECT_EQ(becameActive, 1);
}

}
