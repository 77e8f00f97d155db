/*
 * Checks toolbars from four sides: the items a navigation controller puts in them, the layout of
 * items and spaces, tint and bar colour, and the appearance settings. Most tests go through a
 * window and a driver that reads the screen as text and taps by title, while the colour tests ask
 * the bar itself or look at pixels of a rendered image. Appearance settings outlive a single test,
 * so the fixture resets them around each one. The last test applies the pixel check to a
 * navigation bar near the status bar.
 */
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

const Color kOrange = Color::rgb255(255, 149, 0);

// Allows less than 0.03 of difference in each colour channel and ignores alpha, which has to be
// checked separately. Black and white(0.07) are still told apart.
bool near(Color a, Color b)
{
    return std::abs(a.red - b.red) < 0.03 && std::abs(a.green - b.green) < 0.03 && std::abs(a.blue - b.blue) < 0.03;
}

class ToolbarTests : public ::testing::Test {
protected:
    // Reset before the test as well as after it, so settings left by other code in the same
    // process do not reach the bars made here.
    void SetUp() override { Appearance::resetAll(); }
    void TearDown() override { Appearance::resetAll(); }

    void show(const std::shared_ptr<ViewController>& root)
    {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        driver.settle();
    }

    // The handler keeps its own copy of the title but a plain pointer to the list, so the list
    // must outlive the item's last tap. Without a list a tap does nothing.
    BarButtonItemPtr item(const std::string& title, std::vector<std::string>* taps = nullptr)
    {
        return std::make_shared<BarButtonItem>(title, BarButtonItemStyle::Plain, [taps, title](BarButtonItem&) {
            if (taps)
                taps->push_back(title);
        });
    }

    // Comes before the driver because the driver is built from its address and from the window.
    vyra::testing::TaskEnvironment environment;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    vyra::testing::UIDriver driver { window, &environment };
};

}

TEST_F(ToolbarTests, NavigationToolbarShowsTheTopControllersItemsOnceShown)
{
    auto a = std::make_shared<ViewController>();
    a->setTitle("A");
    a->setToolbarItems(
        { item("Share"), std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace), item("Trash") });
    auto nav = NavigationController::createWithRootViewController(a);
    show(nav);

    // Hidden until asked for.
    EXPECT_TRUE(nav->isToolbarHidden());
    EXPECT_EQ(driver.screenText().find("Toolbar"), std::string::npos);

    nav->setToolbarHidden(false, true);
    // Read without settling, so the frame must have its final value at once even though the change
    // is animated.
    EXPECT_EQ(nav->toolbar()->frame(), Rect(0, 568 - Toolbar::kHeight, 320, Toolbar::kHeight));
    // The two buttons stand on adjacent lines of the text: the flexible space between them leaves
    // no line of its own.
    EXPECT_NE(driver.screenText().find("Toolbar\n  Button \"Share\"\n  Button \"Trash\"\n"), std::string::npos)
        << driver.screenText();

    // The pushed controller's items replace them, and come back when it is popped.
    auto b = std::make_shared<ViewController>();
    b->setTitle("B");
    b->setToolbarItems({ item("Reply") });
    nav->pushViewController(b, true);
    driver.settle();
    EXPECT_NE(driver.screenText().find("Toolbar\n  Button \"Reply\"\n"), std::string::npos) << driver.screenText();
    EXPECT_FALSE(driver.isShowing("Share"));

    // Items set on a controller below the top do not show; the top's own change shows at once.
    a->setToolbarItems({ item("Archive") });
    // The change is not lost: the controller keeps the new items, and after the pop further down
    // "Archive" is what appears instead of "Share".
    EXPECT_FALSE(driver.isShowing("Archive"));
    b->setToolbarItems({ item("Forward") });
    EXPECT_TRUE(driver.isShowing("Forward"));

    nav->popViewControllerAnimated(true);
    driver.settle();
    EXPECT_TRUE(driver.isShowing("Archive"));
    EXPECT_FALSE(driver.isShowing("Forward"));

    nav->setToolbarHidden(true);
    EXPECT_FALSE(driver.isShowing("Archive"));
}

TEST_F(ToolbarTests, ContentStopsAboveTheToolbarUnlessItExtendsUnderIt)
{
    auto a = std::make_shared<ViewController>();
    a->setEdgesForExtendedLayout(RectEdge::kNone);
    auto nav = NavigationController::createWithRootViewController(a);
    show(nav);
    // Asked from the controller so that the expected frames hold whatever the height of the top
    // bars is.
    double top = nav->topBarHeight();
    EXPECT_EQ(a->view()->frame(), Rect(0, top, 320, 568 - top));

    nav->setToolbarHidden(false);
    driver.settle();
    // The view loses the toolbar's height at the bottom and keeps its top edge.
    EXPECT_EQ(a->view()->frame(), Rect(0, top, 320, 568 - top - Toolbar::kHeight));

    // A view under every bar keeps the full screen and learns the toolbar's height from its bottom guide.
    a->setEdgesForExtendedLayout(RectEdge::kAll);
    // Layout is requested by hand, so the test does not depend on the change of edges causing a
    // pass by itself.
    nav->view()->setNeedsLayout();
    driver.settle();
    EXPECT_EQ(a->view()->frame(), Rect(0, 0, 320, 568));
    // The view now reaches under the toolbar, so this length is how its content can know how much
    // of the bottom is covered.
    EXPECT_EQ(a->bottomLayoutGuideLength(), Toolbar::kHeight);
}

TEST_F(ToolbarTests, FlexibleSpacesShareTheRoomAndFixedSpacesKeepTheirWidth)
{
    // Declared before the items, whose handlers hold a pointer to it.
    std::vector<std::string> taps;
    auto cancel = item("Cancel", &taps);
    auto pair = item("Pair", &taps);
    pair->setEnabled(false);
    auto fixed = std::make_shared<BarButtonItem>(BarButtonSystemItem::FixedSpace);
    fixed->setWidth(30);
    auto edit = item("Edit", &taps);

    auto root = std::make_shared<View>(Rect(0, 0, 320, 568));
    window->addSubview(root);
    auto toolbar = std::make_shared<Toolbar>();
    // The height comes from the toolbar's own fitting size for a width of 320, and the origin is
    // set so that the bar ends at the bottom edge.
    toolbar->setFrame({ { 0, 568 - Toolbar::kHeight }, toolbar->sizeThatFits({ 320, 0 }) });
    root->addSubview(toolbar);
    toolbar->setItems(
        { cancel, fixed, edit, std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace), pair });
    toolbar->layoutIfNeeded();

    auto cancelView = toolbar->viewForItem(*cancel);
    auto editView = toolbar->viewForItem(*edit);
    auto pairView = toolbar->viewForItem(*pair);
    // The frames below are read through these pointers, so a missing view has to end the test
    // here.
    ASSERT_TRUE(cancelView && editView && pairView);
    EXPECT_EQ(cancelView->frame().x(), Toolbar::kEdgeMargin);
    // The spacing counts twice, once on each side of the fixed space, on top of its width of 30.
    EXPECT_DOUBLE_EQ(editView->frame().x() - cancelView->frame().maxX(), 30 + 2 * Toolbar::kItemSpacing);
    // The one flexible space takes up the remaining room and pushes the last item to the right
    // margin, give or take a point for rounding.
    EXPECT_NEAR(pairView->frame().maxX(), 320 - Toolbar::kEdgeMargin, 1);
    // A space takes part in the layout but has no view, so callers have to be ready for null.
    EXPECT_EQ(toolbar->viewForItem(*fixed), nullptr);

    // A disabled item takes no tap; enabling the item enables its button.
    EXPECT_NE(driver.screenText().find("Button \"Pair\" (disabled)"), std::string::npos) << driver.screenText();
    // The driver reports success for a disabled button too. Its status does not tell whether an
    // action ran, which is why the list is checked next.
    EXPECT_TRUE(driver.tap("Pair").ok());
    EXPECT_TRUE(taps.empty());
    pair->setEnabled(true);
    EXPECT_TRUE(driver.tap("Pair").ok());
    EXPECT_TRUE(driver.tap("Cancel").ok());
    // A single "Pair" shows that the tap made while the item was disabled was not delivered later.
    EXPECT_EQ(taps, (std::vector<std::string> { "Pair", "Cancel" }));
}

TEST_F(ToolbarTests, ItemsTakeTheirOwnTintOrTheBarsAndFollowLaterChanges)
{
    auto root = std::make_shared<View>(Rect(0, 0, 320, 568));
    window->addSubview(root);
    auto toolbar = std::make_shared<Toolbar>(Rect(0, 524, 320, 44));
    root->addSubview(toolbar);
    auto cancel = item("Cancel");
    auto agree = std::make_shared<BarButtonItem>("Agree", BarButtonItemStyle::Done);
    toolbar->setItems({ cancel, std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace), agree });
    // Set after the items, so the buttons already made have to pick up the new tint.
    toolbar->setTintColor(kOrange);
    EXPECT_EQ(toolbar->viewForItem(*cancel)->tintColor(), kOrange);

    // Restyling an item that is already shown restyles its button.
    cancel->setTintColor(Color::whiteColor());
    EXPECT_EQ(toolbar->viewForItem(*cancel)->tintColor(), Color::whiteColor());
    // Giving one item a tint leaves its neighbour with the bar's.
    EXPECT_EQ(toolbar->viewForItem(*agree)->tintColor(), kOrange);
}

TEST_F(ToolbarTests, BarStyleTranslucencyAndBarTintDecideWhatIsDrawn)
{
    struct Case {
        BarStyle style;
        bool translucent;
        // Without a value the bar style decides the colour.
        std::optional<Color> barTint;
        Color expected;
        double alpha;
    };
    // A bar tint replaces the colour of the style, and translucency then decides the alpha, 0.9 or
    // 1. Without a tint, translucency can change the colour as well: the black style goes from
    // pure black to white(0.07).
    const Case cases[] = {
        { BarStyle::Black, false, std::nullopt, Color::black(), 1 },
        { BarStyle::Black, true, std::nullopt, Color::white(0.07), 0.9 },
        { BarStyle::Default, false, std::nullopt, Color::white(0.97), 1 },
        { BarStyle::Default, true, kOrange, kOrange, 0.9 },
        { BarStyle::Black, false, kOrange, kOrange, 1 },
    };
    for (auto& c : cases) {
        Toolbar toolbar;
        toolbar.setBarStyle(c.style);
        toolbar.setTranslucent(c.translucent);
        toolbar.setBarTintColor(c.barTint);
        // The colour is worked out from the bar's own settings, so the bar needs no window or
        // superview here.
        Color color = toolbar.effectiveBarColor();
        EXPECT_TRUE(near(color, c.expected)) << color;
        EXPECT_DOUBLE_EQ(color.alpha, c.alpha);
    }

    // The renderer draws it: a black opaque bar at the bottom of a white screen.
    auto root = std::make_shared<View>(Rect(0, 0, 320, 200));
    root->setBackgroundColor(Color::whiteColor());
    auto toolbar = std::make_shared<Toolbar>(Rect(0, 156, 320, 44));
    toolbar->setBarStyle(BarStyle::Black);
    toolbar->setTranslucent(false);
    root->addSubview(toolbar);
    // At scale 1 a pixel is a point, so the samples can be read against the frames: y 100 lies
    // above the bar, which starts at 156, and y 180 lies inside it.
    auto image = ViewRenderer::renderImage(*root, 1);
    ASSERT_TRUE(image);
    EXPECT_TRUE(near(image->pixelAt(160, 100), Color::whiteColor()));
    EXPECT_TRUE(near(image->pixelAt(5, 180), Color::black()));
}

TEST_F(ToolbarTests, AppearanceProxiesStyleToolbarsLikeNavigationBars)
{
    auto background = Image::solid(Color::black(), { 1, 1 });
    // Set before the navigation controller exists, so its toolbar is made with the settings
    // already in place.
    Appearance::forClass<Toolbar>().set(AppearanceKey::kTintColor, kOrange);
    Appearance::forClass<Toolbar>().set(AppearanceKey::kBackgroundImage, background);

    auto nav = NavigationController::createWithRootViewController(std::make_shared<ViewController>());
    nav->setToolbarHidden(false);
    show(nav);
    EXPECT_EQ(nav->toolbar()->tintColor(), kOrange);
    // Compares pointers: the bar has to return the very image that was set.
    EXPECT_EQ(nav->toolbar()->backgroundImageForBarMetrics(BarMetrics::Default), background);
    // The navigation bar is not a toolbar.
    EXPECT_NE(nav->navigationBar()->tintColor(), kOrange);
}

TEST_F(ToolbarTests, ANavigationBarUnderTheStatusBarCoversItToo)
{
    // Content scrolled under a bar at the top must not show above it, in the status bar's strip.
    struct Case {
        double barY;
        bool stripCovered;
    };
    // A bar at 20 begins right below the status bar's strip and has to colour it; a bar at 100
    // leaves what is above it alone.
    const Case cases[] = { { 20, true }, { 100, false } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.barY);
        auto root = std::make_shared<View>(Rect(0, 0, 320, 200));
        root->setBackgroundColor(Color::whiteColor());
        auto bar = std::make_shared<NavigationBar>();
        bar->setFrame(Rect(0, c.barY, 320, 44));
        bar->setBarTintColor(Color::black());
        root->addSubview(bar);
        auto image = ViewRenderer::renderImage(*root, 1);
        ASSERT_TRUE(image);
        // Ten points above the bar: y 10, inside the strip, for the first case and y 90, on the
        // plain background, for the second.
        EXPECT_TRUE(near(image->pixelAt(5, c.barY - 10), c.stripCovered ? Color::black() : Color::whiteColor()));
        EXPECT_TRUE(near(image->pixelAt(5, c.barY + 20), Color::black()));
        // Sixty points below the bar's top is 16 past its lower edge, at y 80 or 160, both still
        // inside the 200-point view. It shows that the extra colour goes upward and not down.
        EXPECT_TRUE(near(image->pixelAt(5, c.barY + 60), Color::whiteColor()));
    }
}
