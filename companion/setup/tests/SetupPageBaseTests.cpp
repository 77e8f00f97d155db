/*
 * Checks the parts that setup pages are built from: the navigation controller that reports pops,
 * the opt-in page's buttons and layout, the unpairing page, per-screen metrics, the separator line
 * and the stored flow position. The opt-in tests share a fixture whose load() configures a page,
 * puts it in a real window and lays it out, so that frames can be read at once. Expected positions
 * are worked out from the page's own labels and bounds, or picked by screen class, and so do not
 * depend on one screen size. The remaining tests build their object directly.
 */
#include "companion/app/BRVNavigationController.h"
#include "companion/app/BRVScreenSize.h"
#include "companion/setup/flow/BRVGandleNavigationController.h"
#include "companion/setup/flow/BRVSetupFlowPreferences.h"
#include "companion/setup/flow/BRVSetupSeparatorView.h"
#include "companion/setup/flow/BRVWatchView.h"
#include "companion/setup/pages/optin/BRVOptinViewController.h"
#include "companion/setup/pages/wrist/BRVGandlePostPairLayout.h"
#include "companion/setup/welcome/BRVUnpairingViewController.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

class PopRecorder : public BRVGandleNavigationControllerDelegate {
public:
    // Null is stored as well, because a pop that removes nothing is also reported.
    void popViewController(const std::shared_ptr<ViewController>& popped) override { pops.push_back(popped); }
    std::vector<std::shared_ptr<ViewController>> pops;
};

TEST(SetupNavigationController, ReportsEveryPopIncludingNone)
{
    vyra::testing::TaskEnvironment env;
    auto nav = BRVGandleNavigationController::create();
    auto recorder = std::make_shared<PopRecorder>();
    nav->setGandleNavDelegate(recorder);
    auto first = std::make_shared<ViewController>();
    auto second = std::make_shared<ViewController>();
    nav->setViewControllers({ first, second }, false);
    // From the stack [first, second] this pop removes second. The next one finds only the root,
    // removes nothing and returns null, yet still reaches the delegate.
    EXPECT_EQ(nav->popViewControllerAnimated(false), second);
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr);
    nav->pushViewController(second, false);
    // Going back to the root is not reported: second is pushed and removed again, but the recorder
    // stays at two entries.
    nav->popToRootViewControllerAnimated(false);
    ASSERT_EQ(recorder->pops.size(), 2u);
    EXPECT_EQ(recorder->pops[0], second);
    EXPECT_EQ(recorder->pops[1], nullptr);
    EXPECT_EQ(nav->supportedInterfaceOrientations(), InterfaceOrientationMask::kPortrait);
}

// Gives fixed texts for every button so that a missing button comes from the page's mode and not
// from a missing title. The public fields vary the layout and must be set before the page goes
// into the window.
class TestOptin : public BRVOptinViewController {
public:
    std::string className() const override { return "TestOptin"; }
    std::optional<std::string> titleString() const override { return std::string("Location"); }
    std::string detailTitleString() const override { return "Where you are"; }
    std::string detailString() const override { return detail; }
    std::string suggestedButtonString() const override { return "Enable"; }
    std::string alternateButtonString() const override { return "Not Now"; }
    std::optional<std::string> moreOptionsButtonString() const override { return std::string("More Options"); }
    std::optional<std::string> aboutButtonString() const override { return std::string("About"); }
    bool contentViewIsInAdjustedScrollView() const override { return adjusted; }
    std::optional<std::string> imageResource() const override { return screenImage; }
    void selecedOptinChoice(const std::shared_ptr<Button>& button) override { choices.push_back(button); }
    void applyConfirmedOptin(bool choice) override { applied.push_back(choice); }

    std::string detail = "Short.";
    bool adjusted = false;
    std::optional<std::string> screenImage;
    std::vector<std::shared_ptr<Button>> choices;
    std::vector<bool> applied;
};

class SetupPageBaseTest : public ::testing::Test {
protected:
    // Sets the fields before the page becomes the root, so they are in place when its view is
    // built. The final layoutNow gives the frames their values without waiting for a layout pass.
    // A second call replaces the root, but the earlier page lives on through the pointer the test
    // holds.
    std::shared_ptr<TestOptin> load(bool fyi, std::string detail = "Short.", bool adjusted = false)
    {
        auto page = std::make_shared<TestOptin>();
        page->setFyiMode(fyi);
        page->detail = std::move(detail);
        page->adjusted = adjusted;
        window->setRootViewController(page);
        window->makeKeyAndVisible();
        window->layoutNow();
        return page;
    }
    // Declared before the window so that it is destroyed after it, and after the pages the window
    // holds.
    vyra::testing::TaskEnvironment env;
    std::shared_ptr<Window> window = std::make_shared<Window>(Screen::mainScreen().bounds());
};

TEST_F(SetupPageBaseTest, InformationOnlyModeHasNoAlternateOrAboutButButMoreOptions)
{
    auto page = load(true);
    EXPECT_TRUE(page->suggestedChoiceButton());
    EXPECT_FALSE(page->alternateChoiceButton());
    EXPECT_FALSE(page->aboutButton());
    EXPECT_TRUE(page->moreOptionsButton());
    auto full = load(false);
    EXPECT_TRUE(full->alternateChoiceButton());
    EXPECT_TRUE(full->aboutButton());
}

// Both buttons arrive at selecedOptinChoice, so the button passed along is the only thing that
// tells the two choices apart.
TEST_F(SetupPageBaseTest, BothChoicesCallTheSameActionWithThemselves)
{
    auto page = load(false);
    page->suggestedChoiceButton()->sendActionsForControlEvents(ControlEvents::kTouchUpInside);
    page->alternateChoiceButton()->sendActionsForControlEvents(ControlEvents::kTouchUpInside);
    ASSERT_EQ(page->choices.size(), 2u);
    EXPECT_EQ(page->choices[0], page->suggestedChoiceButton());
    EXPECT_EQ(page->choices[1], page->alternateChoiceButton());
}

TEST_F(SetupPageBaseTest, LongDetailTurnsOnScrollingShortContentFitsTheView)
{
    auto page = load(false);
    // Both pages fill the same window, so this height also serves as the limit for the long page
    // below.
    double height = page->view()->bounds().height();
    EXPECT_EQ(page->contentView()->frame().height(), height);
    std::string longText;
    // Eighty copies of a 45-character sentence make 3,600 characters, meant to overflow the view
    // on any of the screen classes.
    for (int i = 0; i < 80; ++i)
        longText += "A long explanation of what the choice means. ";
    auto longPage = load(false, longText);
    EXPECT_GT(longPage->contentView()->frame().height(), height);
    EXPECT_GT(longPage->scroller()->contentSize().height, 0);
}

TEST_F(SetupPageBaseTest, TitleBaselineMovesUpInAnAdjustedScrollView)
{
    auto plain = load(false);
    // firstBaseline is measured from the label's top, so adding the frame's y gives the baseline
    // in the parent's coordinates, where two pages can be compared.
    double plainBaseline = plain->titleLabel()->frame().y() + plain->titleLabel()->firstBaseline();
    EXPECT_NEAR(plainBaseline, BRVValueForScreenSize(90, 95, 114), 0.5);
    auto adjusted = load(false, "Short.", true);
    double adjustedBaseline = adjusted->titleLabel()->frame().y() + adjusted->titleLabel()->firstBaseline();
    // Plain minus adjusted is positive when the adjusted title sits higher: a plain baseline at 95
    // goes with an adjusted one at about 31. The half point allows for rounding.
    EXPECT_NEAR(plainBaseline - adjustedBaseline, 64, 0.5);
}

TEST_F(SetupPageBaseTest, WatchPictureIsTheBlankWatchWithThePagesScreenImageCentred)
{
    auto plain = load(false);
    ASSERT_TRUE(plain->watchView());
    EXPECT_EQ(plain->watchView()->style(), BRVWatchViewStyleBlank);
    EXPECT_EQ(plain->watchView()->screenImageName(), "");
    EXPECT_EQ(plain->watchView()->superview(), plain->contentView());

    // Built by hand because load() has no parameter for the screen image, which must be set before
    // the page enters the window.
    auto page = std::make_shared<TestOptin>();
    page->screenImage = "OptinLocation";
    window->setRootViewController(page);
    window->layoutNow();
    EXPECT_EQ(page->watchView()->screenImageName(), "OptinLocation");
    auto frame = page->watchView()->frame();
    double width = page->view()->bounds().width();
    EXPECT_NEAR(frame.x() + frame.width() / 2, width / 2, 1);
    // Measured from the last baseline, so a title that wraps onto more lines pushes the picture
    // down with it.
    double titleBaseline = page->titleLabel()->frame().y() + page->titleLabel()->lastBaseline();
    EXPECT_NEAR(frame.y(), titleBaseline + BRVValueForScreenSize(5, 20, 20), 0.5);
}

TEST_F(SetupPageBaseTest, UnpairingPagePresentsInsideTheSetupStyledNavigationController)
{
    auto presenter = std::make_shared<ViewController>();
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
    auto page = std::make_shared<BRVUnpairingViewController>();
    page->presentWithController(presenter);
    // Lets the presentation finish before presentedViewController is read. What is presented is
    // the navigation controller, with the page as its top controller.
    env.runUntilIdle();
    auto navigation = std::dynamic_pointer_cast<BRVNavigationController>(presenter->presentedViewController());
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->topViewController(), page);
    EXPECT_EQ(navigation->modalPresentationStyle(), ModalPresentationStyle::OverFullScreen);
}

// The override is global, so each block of checks depends on the call just above it.
TEST(GandlePostPairLayout, MetricsPerScreenClassAndZeroWhenUnknown)
{
    BRVSetScreenSizeOverride(BRVScreenSizeSmall);
    EXPECT_EQ(BRVGandlePostPairLayout::buttonEdgePadding(), 15);
    EXPECT_EQ(BRVGandlePostPairLayout::titleFontSize(), 22);
    BRVSetScreenSizeOverride(BRVScreenSizeMedium);
    EXPECT_EQ(BRVGandlePostPairLayout::buttonEdgePadding(), 43.5);
    EXPECT_EQ(BRVGandlePostPairLayout::setupButtonInsetFromBottomOfImage(), 69.9);
    BRVSetScreenSizeOverride(BRVScreenSizeLarge);
    EXPECT_EQ(BRVGandlePostPairLayout::buttonEdgePadding(), 72);
    EXPECT_EQ(BRVGandlePostPairLayout::interButtonHorizontalGap(), 7.5);
    // Matches none of the three classes checked above, and the metric falls back to 0.
    BRVSetScreenSizeOverride(7);
    EXPECT_EQ(BRVGandlePostPairLayout::verticalTitleInset(), 0);
    // Sets the override back to 0 so that the 7 does not carry over into later tests in the same
    // process.
    BRVSetScreenSizeOverride(0);
}

TEST(SetupSeparatorView, AHairlineOneDevicePixelHighThatFadesAtBothEnds)
{
    auto separator = std::make_shared<BRVSetupSeparatorView>();
    auto& screen = Screen::mainScreen();
    EXPECT_EQ(separator->frame(), Rect {});
    // The offered 1000 by 1000 is ignored: a screen 375 points wide gives a width of 345, and a
    // scale of 2 gives a height of 0.5 points, which is one device pixel.
    Size fitting = separator->sizeThatFits({ 1000, 1000 });
    EXPECT_EQ(fitting.width, screen.bounds().size.width - 30);
    EXPECT_DOUBLE_EQ(fitting.height, 1 / screen.scale());

    auto& gradient = separator->gradientLayer();
    ASSERT_EQ(gradient->colors().size(), 4u);
    EXPECT_EQ(gradient->locations(), (std::vector<double> { 0, 0.07, 0.93, 1 }));
    EXPECT_EQ(gradient->startPoint(), (Point { 0, 0 }));
    EXPECT_EQ(gradient->endPoint(), (Point { 1, 0 }));
    // One alpha per location above. Red and green keep the same value at the clear stops, so the
    // ends fade out and do not shift towards another colour.
    const double alphas[] = { 0, 1, 1, 0 };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(gradient->colors()[i].red, 0.44);
        EXPECT_DOUBLE_EQ(gradient->colors()[i].green, 0.44);
        EXPECT_DOUBLE_EQ(gradient->colors()[i].alpha, alphas[i]);
    }

    separator->setFrame({ 10, 20, fitting.width, fitting.height });
    // Called directly because the view is in no window. The gradient must take the bounds and not
    // the frame, or the 10, 20 origin would be applied twice.
    separator->layoutSubviews();
    EXPECT_EQ(gradient->frame(), separator->bounds());
}

TEST(SetupFlowPreferences, ThePositionIsStoredAsTheCurrentControllerAndIsZeroWhenAbsent)
{
    vyra::testing::TaskEnvironment env;
    vyra::testing::ScopedRoot root;
    EXPECT_EQ(BRVSetupFlowPreferences::position(), 0u);
    ASSERT_TRUE(BRVSetupFlowPreferences::beganController(7).ok());
    EXPECT_EQ(BRVSetupFlowPreferences::position(), 7u);
    // Written through to the app's defaults file, as another process reads it.
    auto defaults = PrefsDomainStore::standard();
    ASSERT_TRUE(defaults->synchronize().ok());
    // Reads by the raw key, bypassing the position() accessor, so a change of key or stored type
    // shows up here.
    EXPECT_EQ(defaults->integerForKey(BRVSetupFlowPreferences::kCurrentControllerKey), 7);
}

}
