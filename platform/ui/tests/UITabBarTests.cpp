/*
 * Checks how a tab bar lays out and colours its items. Each test fills a TabBar with items, forces
 * layout through the fixture's buttons() helper and inspects the Button made for each item: frames
 * in one test, pixels in the other. Items must be set before the helper is called, since it
 * collects the buttons existing after layout.
 */
#include "UIToolkitTestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vyra;

namespace {

class UITabBar : public vyra::testing::UIToolkitTest {
protected:
    // The bar's buttons, laid out, in item order.
    std::vector<std::shared_ptr<Button>> buttons(TabBar& bar)
    {
        // Two layouts are needed: the bar's gives the buttons their frames, then each button's own
        // places its image and title. Subviews that are not buttons are skipped, and the result
        // relies on subview order matching item order.
        bar.layoutIfNeeded();
        std::vector<std::shared_ptr<Button>> result;
        for (const auto& view : bar.subviews()) {
            if (auto button = std::dynamic_pointer_cast<Button>(view)) {
                button->layoutIfNeeded();
                result.push_back(button);
            }
        }
        return result;
    }
};

TEST_F(UITabBar, EachItemShowsItsImageAboveItsTitleWithoutOverlap)
{
    auto bar = std::make_shared<TabBar>();
    bar->setFrame({ 0, 0, 375, TabBar::kHeight });
    auto plain = std::make_shared<TabBarItem>("My Watch", Image::solid(Color::whiteColor(), { 25, 25 }, 2));
    // Larger than the 25-point image beside it, so the bounds checks below also cover an image
    // that leaves less room for the title.
    auto large = std::make_shared<TabBarItem>("Featured", Image::solid(Color::whiteColor(), { 40, 40 }, 2));
    auto search = std::make_shared<TabBarItem>(TabBarSystemItem::Search);
    bar->setItems(std::vector<TabBarItemPtr> { plain, large, search });
    bar->setSelectedItem(plain);
    auto laidOut = buttons(*bar);
    ASSERT_EQ(laidOut.size(), 3u);
    for (const auto& button : laidOut) {
        SCOPED_TRACE(button->currentTitle());
        Rect image = button->imageView()->frame();
        Rect title = button->titleLabel()->frame();
        EXPECT_GT(image.width(), 0);
        EXPECT_GT(title.width(), 0);
        EXPECT_FALSE(image.intersects(title));
        EXPECT_LE(image.maxY(), title.minY());
        // Image and title frames are in the button's coordinates, so they are compared with its
        // bounds. Half a point of slack allows for rounding to pixels.
        EXPECT_NEAR(image.midX(), button->bounds().midX(), 0.5);
        EXPECT_NEAR(title.midX(), button->bounds().midX(), 0.5);
        EXPECT_GE(image.minY(), 0);
        EXPECT_LE(title.maxY(), button->bounds().height());
    }
}

TEST_F(UITabBar, SystemItemsHaveTheirTitleAndATintedGlyph)
{
    struct Case {
        TabBarSystemItem item;
        const char* title;
    };
    const Case cases[] = {
        { TabBarSystemItem::Search, "Search" },
        { TabBarSystemItem::MostViewed, "Most Viewed" },
        { TabBarSystemItem::Favorites, "Favorites" },
        { TabBarSystemItem::More, "More" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        TabBarItem item(c.item, 4);
        EXPECT_EQ(item.systemItem(), c.item);
        EXPECT_EQ(item.title(), c.title);
        EXPECT_EQ(item.tag(), 4);
        ASSERT_TRUE(item.image());
        // A template image contributes only its shape, which lets the bar colour it for the
        // selected and unselected states.
        EXPECT_EQ(item.image()->renderingMode(), Image::RenderingMode::AlwaysTemplate);
        EXPECT_GT(item.image()->size().width, 0);
        // A title the owner sets wins over the system's.
        item.setTitle("Own");
        EXPECT_EQ(item.title(), "Own");
    }

    // In a bar the glyph takes the title's colour: the tint when selected, grey otherwise.
    auto bar = std::make_shared<TabBar>();
    bar->setFrame({ 0, 0, 320, TabBar::kHeight });
    bar->setTintColor(Color::redColor());
    auto search = std::make_shared<TabBarItem>(TabBarSystemItem::Search);
    auto more = std::make_shared<TabBarItem>(TabBarSystemItem::More);
    bar->setItems(std::vector<TabBarItemPtr> { search, more });
    bar->setSelectedItem(search);
    auto laidOut = buttons(*bar);
    ASSERT_EQ(laidOut.size(), 2u);
    // Scans row by row for the first nearly opaque pixel, since soft glyph edges would be poor
    // samples. With no such pixel it returns clear, and the comparison with red or grey fails.
    auto opaqueColour = [](const Image& image) {
        for (int y = 0; y < image.pixelHeight(); ++y)
            for (int x = 0; x < image.pixelWidth(); ++x)
                if (image.pixelAt(x, y).alpha > 0.9)
                    return image.pixelAt(x, y);
        return Color::clear();
    };
    // Compares colour channels only, not alpha. A tolerance of 0.02 is about five steps of an
    // 8-bit channel, each step being 1/255.
    auto near = [](Color a, Color b) {
        return std::abs(a.red - b.red) < 0.02 && std::abs(a.green - b.green) < 0.02 && std::abs(a.blue - b.blue) < 0.02;
    };
    // The colour is read from the image's own pixels, so the tint must already be drawn into the
    // image the button holds, not applied later on screen.
    EXPECT_TRUE(near(opaqueColour(*laidOut[0]->imageView()->image()), Color::redColor()));
    EXPECT_TRUE(near(opaqueColour(*laidOut[1]->imageView()->image()), Color::gray()));
}

}
