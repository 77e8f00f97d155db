/*
 * Checks the layout, texts and closing of the page shown by BRVAboutTextViewController. The
 * fixture puts an empty controller in a window, and `present` fills a page, presents it from there
 * and forces a layout, so tests can read final frames. The layout tests share one rule: the
 * scrollable content ends at the bottom of the last element present, be it footer, bullet or
 * header.
 */
#include "companion/app/BRVAboutTextViewController.h"
#include "companion/app/BRVScreenSize.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// The main bundle and the screen size override are process-wide, so both are changed in SetUp and
// put back in TearDown.
class AboutPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousBundle = ResourceBundle::mainBundle();
        ResourceBundle::setMainBundle(ResourceBundle::bundleWithHostPath(BRIDGE_RESOURCE_DIR));
        // Pins the size so that the distances expected below, such as the gap of 19, do not depend
        // on the screen the tests run with.
        BRVSetScreenSizeOverride(BRVScreenSizeMedium);
        window = std::make_shared<Window>(Screen::mainScreen().bounds());
        presenter = std::make_shared<ViewController>();
        window->setRootViewController(presenter);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // Pending tasks run first, while the test's bundle and screen size still apply.
        env.runUntilIdle();
        BRVSetScreenSizeOverride(BRVScreenSizeAutomatic);
        ResourceBundle::setMainBundle(m_previousBundle);
    }
    std::shared_ptr<BRVAboutTextViewController> present(
        std::optional<std::string> header, std::vector<std::string> bullets, std::optional<std::string> footer)
    {
        // All content is set before the page is presented; afterwards the clock moves past the
        // presentation and layoutNow gives the labels their frames.
        auto page = std::make_shared<BRVAboutTextViewController>();
        page->setTitleString(std::string("About Location"));
        page->setHeaderGlyph(Image::solid(Color::whiteColor(), { 40, 40 }, 2));
        page->setHeaderString(std::move(header));
        page->setBullets(std::move(bullets));
        page->setFooterString(std::move(footer));
        page->presentWithController(presenter);
        env.advance(1);
        window->layoutNow();
        return page;
    }
    static double bottom(const std::shared_ptr<View>& view)
    {
        return view->frame().origin.y + view->frame().size.height;
    }

    // Members are destroyed in reverse order, so the window and presenter are released while the
    // task environment and the root still exist.
    vyra::testing::TaskEnvironment env;
    vyra::testing::ScopedRoot root;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> presenter;
    std::shared_ptr<ResourceBundle> m_previousBundle;
};

TEST_F(AboutPageTest, BulletsFollowTheHeaderAndTheFooterTheBullets)
{
    auto page = present(
        std::string("Location Services"), { "LOCATION_BULLET_1", "LOCATION_BULLET_2" }, std::string("Footer"));
    // A fatal check, since the labels are indexed below. The next expectation shows that a bullet
    // is given as a key and displayed as the bundle's text for it.
    ASSERT_EQ(page->bulletLabels().size(), 2u);
    EXPECT_EQ(page->bulletLabels()[0]->text(),
        "Your watch uses the location of your phone to give you local weather, maps and reminders.");
    auto header = page->headerLabel();
    auto first = page->bulletLabels()[0];
    auto last = page->bulletLabels()[1];
    double gap = 19;
    EXPECT_DOUBLE_EQ(first->frame().origin.y, header->frame().origin.y + header->lastBaseline() + gap);
    EXPECT_DOUBLE_EQ(first->frame().origin.x, 30);
    // Measured from baseline to baseline: the footer's first line sits 38 points, twice the gap,
    // under the last bullet's last line. The tolerance absorbs rounding in the sums.
    EXPECT_NEAR(page->footerLabel()->frame().origin.y + page->footerLabel()->firstBaseline(),
        last->frame().origin.y + last->lastBaseline() + 2 * gap, 1e-9);
    EXPECT_DOUBLE_EQ(page->scrollView()->contentSize().height, bottom(page->footerLabel()));
    EXPECT_GT(header->frame().origin.y, bottom(page->headerGlyphImageView()));
}

TEST_F(AboutPageTest, ContentEndsAtTheLastBulletWithoutAFooter)
{
    auto page = present(std::string("Diagnostics"), { "DIAGNOSTICS_BULLET_1" }, std::nullopt);
    // Without footer text the label is not created at all, so callers must expect null.
    EXPECT_EQ(page->footerLabel(), nullptr);
    EXPECT_DOUBLE_EQ(page->scrollView()->contentSize().height, bottom(page->bulletLabels()[0]));
}

TEST_F(AboutPageTest, ContentIsTheHeaderAloneWithoutBulletsOrFooter)
{
    auto page = present(std::string("Voice"), {}, std::nullopt);
    EXPECT_TRUE(page->bulletLabels().empty());
    EXPECT_DOUBLE_EQ(page->scrollView()->contentSize().height, bottom(page->headerLabel()));
}

TEST_F(AboutPageTest, DoneClosesThePage)
{
    auto page = present(std::string("Voice"), {}, std::nullopt);
    // Without this the final null check would also pass for a page that was never presented.
    ASSERT_NE(presenter->presentedViewController(), nullptr);
    vyra::testing::UIDriver driver(window, &env);
    EXPECT_TRUE(driver.isShowing("About Location")) << driver.screenText();
    page->donePressed();
    env.advance(1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    EXPECT_EQ(page->supportedInterfaceOrientations(), InterfaceOrientationMask::kPortrait);
}

}
