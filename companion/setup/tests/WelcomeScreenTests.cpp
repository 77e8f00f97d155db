/*
 * Shows the welcome screen in a test window and checks its greeting, its Start button, its
 * rotating pictures and its layout. WelcomeScreenTest builds the controller over a test host;
 * show() puts it on screen, UIDriver taps it, and moving the manual clock drives ticks and fades
 * before the tests read the view again. The screen model, the registry status, the Bluetooth
 * provider and the main resource bundle are global state, so whatever the first layout depends on
 * is set before the screen is shown, and the fixtures put it back in TearDown.
 */
#include "SetupFlowTestSupport.h"

#include "companion/app/BRVReachabilityMonitor.h"
#include "companion/app/BRVScreenSize.h"
#include "companion/setup/flow/BRVSetupController.h"
#include "companion/setup/flow/BRVSetupTracePoint.h"
#include "companion/setup/welcome/BRVGetStartedInternalViewController.h"
#include "companion/setup/welcome/BRVGetStartedView.h"
#include "companion/setup/welcome/BRVGetStartedViewController.h"
#include "companion/setup/welcome/BRVUnpairingViewController.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/system/KernelTrace.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatchCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

using namespace vyra;

namespace {

// Tests both sides of the limits: 1 is still night and 2 is morning, 11 is morning and 12 is day,
// 16 is day and 17 is night. Night therefore runs across midnight, from 17 through 1.
TEST(WelcomeGreeting, FollowsTheHourBoundaries)
{
    struct Case {
        int hour;
        BRVGreetingTimeOfDay expected;
    };
    for (auto c : { Case { 0, BRVGreetingTimeOfDayNight }, Case { 1, BRVGreetingTimeOfDayNight },
             Case { 2, BRVGreetingTimeOfDayMorning }, Case { 11, BRVGreetingTimeOfDayMorning },
             Case { 12, BRVGreetingTimeOfDayDay }, Case { 16, BRVGreetingTimeOfDayDay },
             Case { 17, BRVGreetingTimeOfDayNight }, Case { 23, BRVGreetingTimeOfDayNight } })
        EXPECT_EQ(BRVGreetingTimeOfDayForHour(c.hour), c.expected) << c.hour;
}

// Counts the starts that get past the screen's own checks. onStart is optional and lets a test
// carry on with what the application would do; left empty, a start is only counted.
class RecordingStartDelegate : public BRVGetStartedViewControllerDelegate {
public:
    void tappedStart() override
    {
        ++starts;
        if (onStart)
            onStart();
    }
    void tappedStartInternal() override { ++internalStarts; }
    int starts = 0;
    int internalStarts = 0;
    std::function<void()> onStart;
};

class WelcomeScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manual clock starts at 09:00 UTC; read it as local time.
        setenv("TZ", "UTC0", 1);
        // Makes the C library pick up the new TZ; in another zone the 09:00 start could fall in a
        // different greeting class.
        tzset();
        SimulatedWatchCenter::shared().reset();
        env.runUntilIdle();
        host = std::make_shared<vyra::testing::TestSetupFlowHost>();
        host->channel = SetupChannelController::create();
        BRVReachabilityMonitor::sharedMonitor()->setIsNetworkReachable(true);
        // The provider reads bluetoothOn at call time, so a test can switch it off before show().
        // It captures this fixture, which is why TearDown has to replace it.
        BRVGetStartedView::setBluetoothStateProvider([this] { return bluetoothOn; });
    }

    void TearDown() override
    {
        welcome.reset();
        window.reset();
        env.runUntilIdle();
        BRVGetStartedView::setBluetoothStateProvider({});
        BRVSetScreenSizeOverride(0);
        Screen::setMainScreenModel(Screen::Model::Medium);
        PairedWatchRegistry::sharedInstance()->setStatus(PairedWatchRegistry::kStatusReady);
        SimulatedWatchCenter::shared().reset();
        env.runUntilIdle();
    }

    // Ends with the queue drained, so the first layout and the registry status have taken effect
    // when a test goes on. The screen bounds are read here, which means the screen model has to be
    // chosen before the call.
    void show()
    {
        welcome = BRVGetStartedViewController::create(delegate, host);
        window = std::make_shared<Window>(Screen::mainScreen().bounds());
        window->setRootViewController(welcome);
        window->makeKeyAndVisible();
        ui = std::make_unique<vyra::testing::UIDriver>(window, &env);
        env.runUntilIdle();
    }

    std::shared_ptr<BRVGetStartedView> view() { return welcome->internalController()->getStartedView(); }

    vyra::testing::TaskEnvironment env;
    vyra::testing::ScopedRoot root;
    std::shared_ptr<vyra::testing::TestSetupFlowHost> host;
    std::shared_ptr<RecordingStartDelegate> delegate = std::make_shared<RecordingStartDelegate>();
    bool bluetoothOn = true;
    std::shared_ptr<BRVGetStartedViewController> welcome;
    std::shared_ptr<Window> window;
    std::unique_ptr<vyra::testing::UIDriver> ui;
};

// The clock starts at 09:00. After 60 seconds it is 09:01 and still morning, three hours later
// 12:01 and day, five hours after that 17:01 and night.
TEST_F(WelcomeScreenTest, GreetingChangesOnlyWhenTheHourClassChanges)
{
    show();
    EXPECT_EQ(view()->timeOfDay(), BRVGreetingTimeOfDayMorning);
    EXPECT_EQ(view()->welcomeLabel()->text(), "WELCOME_MORNING");
    env.advance(60);
    EXPECT_EQ(view()->welcomeLabel()->text(), "WELCOME_MORNING");
    // 12:00: the next tick shows the day greeting.
    env.advance(3 * 3600);
    EXPECT_EQ(view()->timeOfDay(), BRVGreetingTimeOfDayDay);
    EXPECT_EQ(view()->welcomeLabel()->text(), "WELCOME_DAY");
    env.advance(5 * 3600);
    EXPECT_EQ(view()->welcomeLabel()->text(), "WELCOME_NIGHT");
}

TEST_F(WelcomeScreenTest, BusyRegistryDisablesStartUnderTheUnpairingPageUntilReady)
{
    auto registry = PairedWatchRegistry::sharedInstance();
    registry->setStatus(PairedWatchRegistry::kStatusBusy);
    env.runUntilIdle();
    show();
    EXPECT_EQ(view()->titleLabel()->text(), "WAITING_FOR_VR");
    EXPECT_FALSE(view()->acceptButton()->isEnabled());
    ASSERT_TRUE(welcome->unpairingVC());
    EXPECT_TRUE(ui->isShowing("UNPAIRING_TITLE"));
    // Calls the handler directly instead of tapping a disabled button under the unpairing page.
    // The handler has to refuse by itself: no start is reported and no setup transaction opens.
    view()->tappedStart();
    EXPECT_EQ(delegate->starts, 0);
    EXPECT_FALSE(host->channel->isInSetupTransaction());

    registry->setStatus(PairedWatchRegistry::kStatusReady);
    env.runUntilIdle();
    ui->settle();
    EXPECT_FALSE(welcome->unpairingVC());
    EXPECT_FALSE(ui->isShowing("UNPAIRING_TITLE"));
    EXPECT_EQ(view()->titleLabel()->text(), "READY_TO_START");
    EXPECT_TRUE(view()->acceptButton()->isEnabled());
}

TEST_F(WelcomeScreenTest, SecondUnpairingRequestIsIgnored)
{
    show();
    welcome->presentUnpairingViewControllerAnimated(false);
    auto first = welcome->unpairingVC();
    // The different animated value makes no difference: the page already up stays, which the
    // pointer comparison shows.
    welcome->presentUnpairingViewControllerAnimated(true);
    EXPECT_EQ(welcome->unpairingVC(), first);
}

TEST_F(WelcomeScreenTest, StartWithBluetoothOffShowsTheConnectivityAlertOnly)
{
    bluetoothOn = false;
    show();
    // Drops what showing the screen may have recorded, so the empty trace at the end speaks only
    // for the steps from here on.
    KernelTrace::clear();
    view()->updateProblemState();
    EXPECT_EQ(view()->radioState(), BRVGetStartedView::kRadioStateBluetoothOff);
    ASSERT_TRUE(ui->tap("YES_START").ok());
    ui->settle();
    auto alert = ui->currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "PAIRING_GET_CONNECTED_ALERT_TITLE");
    EXPECT_EQ(delegate->starts, 0);
    EXPECT_EQ(host->pairedPindleSets, 0);
    EXPECT_FALSE(host->channel->isInSetupTransaction());
    EXPECT_TRUE(KernelTrace::recordedCodes().empty());
}

TEST_F(WelcomeScreenTest, StartPresentsTheSetupFlow)
{
    // Puts a test page under the name of the page the flow opens first. The registration is
    // scoped, so it ends with the test.
    BRVGandleControllerClass capture;
    capture.name = "BRVPindleCaptureViewController";
    capture.create = [] {
        return std::static_pointer_cast<BRVGandleController>(std::make_shared<vyra::testing::TestCapturePage>());
    };
    vyra::testing::ScopedPageClass registered(capture);

    std::shared_ptr<BRVSetupController> driver;
    delegate->onStart = [&] {
        // What the application object does: present the driver's navigation controller, then run it.
        driver = BRVSetupController::create(host);
        window->rootViewController()->presentViewController(driver->navigationController(), true);
        driver->run();
    };
    show();
    // Gives the host a watch, so that the check for an empty device below shows that Start cleared
    // it.
    host->device = std::make_shared<PairedWatchDevice>(Dictionary {});
    KernelTrace::clear();
    ASSERT_TRUE(ui->tap("YES_START").ok());
    ui->settle();
    EXPECT_EQ(delegate->starts, 1);
    EXPECT_EQ(host->pairedPindleSets, 1);
    EXPECT_FALSE(host->device);
    EXPECT_TRUE(host->channel->isInSetupTransaction());
    ASSERT_TRUE(driver);
    EXPECT_EQ(window->rootViewController()->presentedViewController(), driver->navigationController());
    EXPECT_TRUE(ui->isShowing("BRVPindleCaptureViewController"));
    auto codes = KernelTrace::recordedCodes();
    // A trace code is the base plus the trace point. The flow may record other codes too; this one
    // must appear exactly once.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kBRVSetupTraceBase + BRVSetupTraceStartTapped), 1);
}

// Mode 1 is landscape and mode 0 portrait. On the large model a height of 415 still gives
// landscape and 416 does not; the medium model stays in mode 0 even at 375 and supports portrait
// only.
TEST_F(WelcomeScreenTest, LargePhoneUsesTheLandscapeLayoutUpTo415PointsHigh)
{
    Screen::setMainScreenModel(Screen::Model::Large);
    show();
    EXPECT_EQ(welcome->supportedInterfaceOrientations(), InterfaceOrientationMask::kAll);
    welcome->viewWillTransitionToSize({ 736, 415 });
    EXPECT_EQ(view()->mode(), 1u);
    welcome->viewWillTransitionToSize({ 736, 416 });
    EXPECT_EQ(view()->mode(), 0u);
    Screen::setMainScreenModel(Screen::Model::Medium);
    welcome->viewWillTransitionToSize({ 667, 375 });
    EXPECT_EQ(view()->mode(), 0u);
    EXPECT_EQ(welcome->supportedInterfaceOrientations(), InterfaceOrientationMask::kPortrait);
}

class WelcomeAnimationTest : public WelcomeScreenTest {
protected:
    void SetUp() override
    {
        WelcomeScreenTest::SetUp();
        auto folder = root.path() / "WelcomeBundle";
        std::filesystem::create_directories(folder / "DeviceAssets");
        // Writes openingWatch0 to openingWatch2 in greys of 0.1, 0.4 and 0.7; the animation test
        // expects the view to find all three.
        for (int i = 0; i < 3; ++i) {
            auto image = Image::solid(Color::white(0.3 * i + 0.1), { 100, 120 }, 2);
            ASSERT_TRUE(
                image->writePNG(folder / "DeviceAssets" / ("openingWatch" + std::to_string(i) + "@2x.png")).ok());
        }
        m_previousBundle = ResourceBundle::mainBundle();
        ResourceBundle::setMainBundle(std::make_shared<ResourceBundle>(folder));
    }
    void TearDown() override
    {
        WelcomeScreenTest::TearDown();
        ResourceBundle::setMainBundle(m_previousBundle);
    }

private:
    std::shared_ptr<ResourceBundle> m_previousBundle;
};

TEST_F(WelcomeAnimationTest, PicturesRotateAndRestartingDuringAFadeStartsNoSecondCycle)
{
    show();
    ASSERT_EQ(view()->animationImageCount(), 3u);
    ASSERT_TRUE(view()->isAnimating());
    EXPECT_TRUE(view()->isFadeAnimationInFlight());
    auto first = view()->animationImageView()->image();
    // alpha already reads its end value of 1 while the fade-in is still running, so only
    // isFadeAnimationInFlight() tells that a fade is under way.
    EXPECT_EQ(view()->animationImageView()->alpha(), 1);

    view()->stopAnimating();
    view()->startAnimating();
    // Still the first cycle: fade in 1.17 s, hold 1.36 s, fade out 1.17 s.
    env.advance(1.17 + 1.36 + 1.0);
    // At 3.53 seconds the 3.70 second cycle is still fading out the first picture.
    EXPECT_EQ(view()->animationImageView()->image(), first);
    // This reaches 4.03 seconds, past the end of the cycle at 3.70, so the next picture is up.
    env.advance(0.5);
    EXPECT_NE(view()->animationImageView()->image(), first);

    // Stopped: the running cycle finishes and no new one starts.
    view()->stopAnimating();
    // Four seconds is longer than a whole cycle of 3.70, so the one in progress has time to end.
    env.advance(4);
    EXPECT_FALSE(view()->isFadeAnimationInFlight());
}

class WelcomeLayoutTest : public WelcomeScreenTest {
protected:
    void SetUp() override
    {
        WelcomeScreenTest::SetUp();
        m_previousBundle = ResourceBundle::mainBundle();
        ResourceBundle::setMainBundle(ResourceBundle::bundleWithHostPath(BRIDGE_RESOURCE_DIR));
    }
    void TearDown() override
    {
        WelcomeScreenTest::TearDown();
        // Comes after the base TearDown, which sets the model back to Medium; sizes cached for
        // this test's model could otherwise reach the next test.
        BRVResetScreenSizeCachesForTesting();
        ResourceBundle::setMainBundle(m_previousBundle);
    }

private:
    std::shared_ptr<ResourceBundle> m_previousBundle;
};

// The opening picture sits between the ready line and Start on every screen size, also while its first fade
// cycle runs (the cycle starts before the first layout pass).
TEST_F(WelcomeLayoutTest, PortraitLayoutOnEachScreenSize)
{
    // Medium as an example: picture top at 175, Start 20 below the picture, the learn-more button
    // 20 below Start, title at 111, greeting at 70. A padding of 50 on both sides leaves a title
    // 275 wide on a width of 375. On Small the startGap of 0 lets Start touch the picture's lower
    // edge.
    struct Case {
        Screen::Model model;
        double pictureY, startGap, learnMoreGap, titleY, welcomeY, padding;
    };
    for (auto c : { Case { Screen::Model::Small, 112, 0, 20, 99, 64, 36 },
             Case { Screen::Model::Medium, 175, 20, 20, 111, 70, 50 },
             Case { Screen::Model::Large, 192, 30, 35, 129, 90, 70 } }) {
        SCOPED_TRACE(static_cast<int>(c.model));
        Screen::setMainScreenModel(c.model);
        // Sizes cached for the previous row must not carry over, so the model is set and the
        // caches are dropped before show().
        BRVResetScreenSizeCachesForTesting();
        show();
        auto welcomeView = view();
        ASSERT_EQ(welcomeView->animationImageCount(), 3u);
        EXPECT_TRUE(welcomeView->isFadeAnimationInFlight());
        double width = welcomeView->bounds().width();
        EXPECT_EQ(width, Screen::sizeForModel(c.model).width);

        auto picture = welcomeView->animationImageView()->frame();
        auto imageSize = welcomeView->animationImageView()->image()->size();
        EXPECT_EQ(picture, Rect((width - imageSize.width) / 2, c.pictureY, imageSize.width, imageSize.height));
        auto title = welcomeView->titleLabel()->frame();
        EXPECT_EQ(title.x(), c.padding);
        EXPECT_EQ(title.y(), c.titleY);
        EXPECT_EQ(title.width(), width - 2 * c.padding);
        auto welcomeLabel = welcomeView->welcomeLabel()->frame();
        EXPECT_EQ(welcomeLabel.x(), 25);
        EXPECT_EQ(welcomeLabel.y(), c.welcomeY);
        auto start = welcomeView->acceptButton()->frame();
        EXPECT_EQ(start.y(), picture.maxY() + c.startGap);
        // Start's x is rounded down, the picture's is not: a button 200 wide on a width of 375
        // sits at 87 instead of 87.5.
        EXPECT_EQ(start.x(), std::floor((width - start.width()) / 2));
        auto learnMore = welcomeView->learnMoreButton()->frame();
        EXPECT_EQ(learnMore.y(), start.maxY() + c.learnMoreGap);
        welcome.reset();
        window.reset();
        env.runUntilIdle();
    }
}

TEST_F(WelcomeLayoutTest, LandscapeLayoutPutsThePictureLeftOfTheTextColumn)
{
    Screen::setMainScreenModel(Screen::Model::Large);
    BRVResetScreenSizeCachesForTesting();
    welcome = BRVGetStartedViewController::create(delegate, host);
    // Built by hand because show() sizes the window from the main screen, and this test needs 736
    // by 414. That height is under the 415 limit for landscape.
    window = std::make_shared<Window>(Rect { 0, 0, 736, 414 });
    window->setRootViewController(welcome);
    window->makeKeyAndVisible();
    ui = std::make_unique<vyra::testing::UIDriver>(window, &env);
    env.runUntilIdle();
    welcome->viewWillTransitionToSize({ 736, 414 });
    window->layoutNow();
    ASSERT_EQ(view()->mode(), 1u);

    auto picture = view()->animationImageView()->frame();
    auto imageSize = view()->animationImageView()->image()->size();
    EXPECT_EQ(picture, Rect(40, 35, imageSize.width, imageSize.height));
    auto start = view()->acceptButton()->frame();
    EXPECT_EQ(start.y(), 220);
    // Start is centred in the space right of the picture. With a picture ending at 340 and a
    // button 200 wide, 196 points are spare, half of that is 98, and x is 438.
    EXPECT_EQ(start.x(), picture.maxX() + std::floor((736 - picture.maxX() - start.width()) / 2));
    auto welcomeLabel = view()->welcomeLabel()->frame();
    // Start's left edge is the edge of the text column: greeting, title and learn-more button line
    // up with it.
    EXPECT_EQ(welcomeLabel.x(), start.x());
    EXPECT_EQ(welcomeLabel.y(), 94);
    EXPECT_EQ(welcomeLabel.width(), start.width());
    EXPECT_EQ(view()->welcomeLabel()->textAlignment(), TextAlignment::Left);
    auto title = view()->titleLabel()->frame();
    EXPECT_EQ(title.x(), start.x());
    EXPECT_EQ(title.y(), welcomeLabel.maxY() + 12);
    auto learnMore = view()->learnMoreButton()->frame();
    EXPECT_EQ(learnMore.x(), start.x());
    EXPECT_EQ(learnMore.y(), start.maxY() + 25);
}

}
