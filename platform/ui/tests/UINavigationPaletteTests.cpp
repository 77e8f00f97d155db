/*
 * Checks a navigation controller's palette, an extra strip below the bar that moves the content
 * down while it is attached and visible. The tests watch three values that must agree: the
 * palette's own state, the height that topBarHeight() reports and the top of the root controller's
 * view after layout. The last test renders the window and reads pixels to check what is drawn
 * where the palette lies.
 */
#include "UIToolkitTestSupport.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationPalette.h"
#include "platform/ui/ViewRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace vyra;

namespace {

// The lower edge of the bar without a palette. The expected content positions are this value plus
// the palette's height.
constexpr double kBarBottom = NavigationBar::kStatusBarHeight + NavigationBar::kHeight;

class UINavigationPalette : public vyra::testing::UIToolkitTest {
protected:
    // With no extended edges the content begins below the bar and the palette, so the top of the
    // root's frame measures their total height directly.
    void SetUp() override
    {
        root->setEdgesForExtendedLayout(0);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    // Runs the pending layout before reading, so a check made right after a change sees its
    // effect.
    Rect rootFrame()
    {
        window->layoutIfNeeded();
        return root->view()->frame();
    }

    // Has to stay above nav: members are initialized in the order of their declaration, and nav is
    // built from root.
    std::shared_ptr<vyra::testing::RecordingController> root = make("Root");
    NavigationControllerPtr nav = NavigationController::createWithRootViewController(root);
};

}

TEST_F(UINavigationPalette, OnePalettePerEdgeDetachedUntilAttached)
{
    // Only looks the palette up. Until paletteForEdgeSize has been called there is none to find.
    EXPECT_EQ(nav->existingPaletteForEdge(NavigationPalette::kEdgeBelowBar), nullptr);
    auto palette = nav->paletteForEdgeSize(NavigationPalette::kEdgeBelowBar, { 320, 70 });
    ASSERT_NE(palette, nullptr);
    // A second request for the same edge returns the palette that exists and ignores the new size:
    // its height stays 70, not 10.
    EXPECT_EQ(nav->paletteForEdgeSize(NavigationPalette::kEdgeBelowBar, { 320, 10 }), palette);
    EXPECT_EQ(nav->existingPaletteForEdge(NavigationPalette::kEdgeBelowBar), palette);
    EXPECT_EQ(palette->frame().size, (Size { 320, 70 }));
    EXPECT_TRUE(palette->clipsToBounds());
    EXPECT_FALSE(palette->isAttached());
    EXPECT_EQ(palette->superview(), nullptr);
    // A palette that is created but not attached takes up no room.
    EXPECT_DOUBLE_EQ(nav->topBarHeight(), kBarBottom);
    EXPECT_EQ(rootFrame().origin.y, kBarBottom);
}

TEST_F(UINavigationPalette, AttachedPaletteSitsUnderTheBarAndPushesTheContentDown)
{
    auto palette = nav->paletteForEdgeSize(NavigationPalette::kEdgeBelowBar, { 320, 70 });
    nav->attachPaletteIsPinned(palette, true);
    EXPECT_TRUE(palette->isAttached());
    EXPECT_TRUE(palette->isPinned());
    EXPECT_EQ(palette->superview(), nav->view());
    EXPECT_EQ(rootFrame().origin.y, kBarBottom + 70);
    // The content gives up height as well as moving down, so its lower edge stays at 568.
    EXPECT_EQ(root->view()->frame().size.height, 568 - kBarBottom - 70);
    EXPECT_EQ(palette->frame(), (Rect { 0, kBarBottom, 320, 70 }));
    EXPECT_DOUBLE_EQ(nav->topBarHeight(), kBarBottom + 70);
    EXPECT_DOUBLE_EQ(nav->attachedPalettesHeight(), 70);
    // Over the content: the last subview but the bars.
    auto& subviews = nav->view()->subviews();
    // Position among the subviews, where a later one is drawn over an earlier one. A view that is
    // missing would get the count of subviews, which is why the superview is checked first.
    auto at = [&](const ViewPtr& v) { return std::find(subviews.begin(), subviews.end(), v) - subviews.begin(); };
    EXPECT_GT(at(palette), at(root->view()));

    // Attaching again changes nothing.
    nav->attachPaletteIsPinned(palette, true);
    // A second attachment must not count the 70 twice.
    EXPECT_EQ(rootFrame().origin.y, kBarBottom + 70);
}

TEST_F(UINavigationPalette, ResizingHidingAndDetachingLayTheContentOutAgain)
{
    auto palette = nav->paletteForEdgeSize(NavigationPalette::kEdgeBelowBar, { 320, 70 });
    nav->attachPaletteIsPinned(palette, true);
    // The cases build on each other: each starts from the state the one before it left, so their
    // order cannot be changed.
    struct Case {
        const char* name;
        std::function<void()> change;
        double contentTop;
    } cases[] = {
        { "shrunk to 20",
            [&] {
                // Only the height counts here. The palette's place under the bar comes from
                // layout, so the y of 0 does not matter.
                palette->setFrame({ 0, 0, 320, 20 });
            },
            kBarBottom + 20 },
        { "hidden", [&] { palette->setHidden(true); }, kBarBottom },
        { "shown", [&] { palette->setHidden(false); }, kBarBottom + 20 },
        { "detached", [&] { nav->detachPalette(palette); }, kBarBottom },
        { "resized while detached",
            [&] {
                // Detached, the new height has no effect on the content, but it is kept: attaching
                // again gives 70 and not the earlier 20.
                palette->setFrame({ 0, 0, 320, 70 });
            },
            kBarBottom },
        { "attached again", [&] { nav->attachPaletteIsPinned(palette, true); }, kBarBottom + 70 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(rootFrame().origin.y, c.contentTop);
        // Hiding and detaching have to lower the reported height too, not just move the content.
        EXPECT_DOUBLE_EQ(nav->topBarHeight(), c.contentTop);
    }
    // Detached, it leaves the controller's view and keeps its content.
    auto content = std::make_shared<View>(Rect { 0, 0, 10, 10 });
    palette->addSubview(content);
    nav->detachPalette(palette);
    EXPECT_FALSE(palette->isAttached());
    EXPECT_EQ(palette->superview(), nullptr);
    // Detaching takes the palette out of the hierarchy with its subviews in place, so it can be
    // attached again as it was.
    EXPECT_EQ(content->superview(), palette);
}

TEST_F(UINavigationPalette, AnotherControllersPaletteIsNeitherAttachedNorDetached)
{
    auto other = NavigationController::createWithRootViewController(make("Other"));
    auto foreign = other->paletteForEdgeSize(NavigationPalette::kEdgeBelowBar, { 320, 70 });
    // A palette belongs to the controller that made it. Another controller's attach call leaves it
    // alone, and so does the detach call after the owner has attached it.
    nav->attachPaletteIsPinned(foreign, true);
    EXPECT_FALSE(foreign->isAttached());
    other->attachPaletteIsPinned(foreign, true);
    nav->detachPalette(foreign);
    EXPECT_TRUE(foreign->isAttached());
    // A null palette is accepted by both calls and changes nothing.
    nav->attachPaletteIsPinned(nullptr, true);
    nav->detachPalette(nullptr);
    EXPECT_DOUBLE_EQ(nav->topBarHeight(), kBarBottom);
}

TEST_F(UINavigationPalette, ThePaletteSitsInTheBarsBackdropOverTheContent)
{
    // Content under the bar and the palette, as a translucent bar's pages have it.
    root->setEdgesForExtendedLayout(RectEdge::kTop);
    // Three plain colours tell the layers apart: green is the content, red is the bar's tint, and
    // blue is used later for the palette itself.
    root->view()->setBackgroundColor(Color::rgb(0, 1, 0));
    nav->navigationBar()->setBarTintColor(Color::rgb(1, 0, 0));
    auto palette = nav->paletteForEdgeSize(NavigationPalette::kEdgeBelowBar, { 320, 70 });
    nav->attachPaletteIsPinned(palette, true);
    window->layoutIfNeeded();
    // At scale 1 a pixel has the same coordinates as a point in the window.
    auto image = ViewRenderer::renderImage(*window, 1);
    ASSERT_TRUE(image);
    // Half way down the 70 point palette. It has no colour yet, so the bar's red shows there,
    // although the content reaches under it.
    Color inPalette = image->pixelAt(160, static_cast<int>(kBarBottom + 35));
    EXPECT_NEAR(inPalette.red, 1, 0.02);
    EXPECT_NEAR(inPalette.green, 0, 0.02);
    // This is 30 points below the palette's lower edge, where the content is uncovered.
    Color below = image->pixelAt(160, static_cast<int>(kBarBottom + 100));
    EXPECT_NEAR(below.green, 1, 0.02);

    // A colour of its own wins.
    palette->setBackgroundColor(Color::rgb(0, 0, 1));
    image = ViewRenderer::renderImage(*window, 1);
    EXPECT_NEAR(image->pixelAt(160, static_cast<int>(kBarBottom + 35)).blue, 1, 0.02);
}
