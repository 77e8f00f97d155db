// The driver finds what a finger finds: text under a view drawn over it is not on the screen for "expect", and
// a tap on a covered button fails, naming the cover, while the touch would go to the view on top.
#include "LauncherFixture.h"

#include "platform/foundation/ContainerPaths.h"

#include <gtest/gtest.h>

using namespace vyra;
using namespace vyra::launcher;
using namespace vyra::launcher::testing;

namespace {

class CoveredViewTest : public ::testing::Test {
protected:
    vyra::testing::TaskEnvironment environment;
    CoverStage stage;
    vyra::testing::UIDriver driver { stage.window, &environment };
    CommandRunner commands { driver, environment };
};

TEST_F(CoveredViewTest, ExpectFailsForCoveredTextAndPassesOnceUncovered)
{
    EXPECT_TRUE(commands.run("expect \"Shown\"").ok());
    Status covered = commands.run("expect \"Under\"");
    ASSERT_FALSE(covered.ok());
    EXPECT_NE(covered.error().description().find("covered"), std::string::npos) << covered.error();
    EXPECT_FALSE(driver.isShowing("Under"));
    EXPECT_FALSE(driver.findByText("Cancel"));

    // The screen text keeps the covered views, marked.
    std::string screen = driver.screenText();
    EXPECT_NE(screen.find("Label \"Under\" (covered)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Label \"Shown\"\n"), std::string::npos) << screen;
    EXPECT_EQ(driver.uncoveredScreenText().find("Under"), std::string::npos);

    stage.cover->removeFromSuperview();
    EXPECT_TRUE(commands.run("expect \"Under\"").ok());
    EXPECT_TRUE(driver.isShowing("Under"));
    EXPECT_EQ(driver.screenText().find("(covered)"), std::string::npos) << driver.screenText();
}

TEST_F(CoveredViewTest, ATapOnACoveredButtonFailsNamingTheCoverAndTouchesNothing)
{
    Status tapped = commands.run("tap \"Cancel\"");
    ASSERT_FALSE(tapped.ok());
    EXPECT_NE(tapped.error().description().find("\"Cancel\" is covered by View #cover"), std::string::npos)
        << tapped.error();
    EXPECT_EQ(stage.taps, 0);
    // Through the driver directly, by the view itself, the same.
    Status direct = driver.tapView(stage.button);
    ASSERT_FALSE(direct.ok());
    EXPECT_NE(direct.error().description().find("covered by View #cover"), std::string::npos) << direct.error();
    EXPECT_EQ(stage.taps, 0);

    stage.cover->removeFromSuperview();
    EXPECT_TRUE(commands.run("tap \"Cancel\"").ok());
    EXPECT_EQ(stage.taps, 1);
}

TEST_F(CoveredViewTest, AViewThatNeitherDrawsNorTakesTouchesCoversNothing)
{
    stage.cover->setBackgroundColor(std::nullopt);
    stage.cover->setUserInteractionEnabled(false);
    EXPECT_TRUE(commands.run("expect \"Under\"").ok());
    EXPECT_TRUE(commands.run("tap \"Cancel\"").ok());
    EXPECT_EQ(stage.taps, 1);

    // A clear view that takes touches hides nothing, but it would catch the finger: the tap fails, naming it.
    stage.cover->setUserInteractionEnabled(true);
    EXPECT_TRUE(commands.run("expect \"Under\"").ok());
    Status caught = commands.run("tap \"Cancel\"");
    ASSERT_FALSE(caught.ok());
    EXPECT_NE(caught.error().description().find("is covered by View #cover"), std::string::npos) << caught.error();
    EXPECT_EQ(stage.taps, 1);
}

TEST_F(CoveredViewTest, AButtonPartlyScrolledOutOfItsClippingParentIsTappedWhereItShows)
{
    stage.cover->removeFromSuperview();
    // A clipping strip shows only the button's lower half.
    auto strip = std::make_shared<View>(Rect { 0, 330, 375, 100 });
    strip->setClipsToBounds(true);
    stage.button->removeFromSuperview();
    stage.button->setFrame({ 20, -30, 335, 44 });
    strip->addSubview(stage.button);
    stage.window->addSubview(strip);
    EXPECT_TRUE(commands.run("tap \"Cancel\"").ok());
    EXPECT_EQ(stage.taps, 1);
}

// "drag ... png=NAME": a relative name goes into the screens folder, and is refused without one.
TEST(DragCommand, ARelativePictureGoesIntoTheScreensFolder)
{
    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment environment;
    CoverStage stage;
    vyra::testing::UIDriver driver { stage.window, &environment };
    auto screens = root.path() / "screens";
    std::filesystem::create_directories(screens);
    auto before = std::filesystem::current_path();

    CommandRunner withScreens(driver, environment, screens);
    ASSERT_TRUE(withScreens.run("drag 10,500 30,500 steps=2 png=peek.png").ok()) << withScreens.printed;
    EXPECT_TRUE(std::filesystem::exists(screens / "peek.png"));
    EXPECT_FALSE(std::filesystem::exists(before / "peek.png"));

    CommandRunner withoutScreens(driver, environment);
    Status refused = withoutScreens.run("drag 10,500 30,500 steps=2 png=other.png");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().description().find("--screens"), std::string::npos) << refused.error();
    EXPECT_FALSE(std::filesystem::exists(before / "other.png"));

    auto absolute = root.path() / "absolute.png";
    EXPECT_TRUE(withoutScreens.run("drag 10,500 30,500 steps=2 png=" + absolute.string()).ok());
    EXPECT_TRUE(std::filesystem::exists(absolute));
}

}
