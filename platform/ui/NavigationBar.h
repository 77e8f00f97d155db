#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vyra {

class Button;
class Label;

enum class BarStyle { Default, Black };
enum class BarMetrics { Default, Compact };

// The bar at the top of a navigation controller: the top item's title and bar buttons, and a back button
// titled after the item below it. Bar buttons are real buttons in the bar, so they can be hit and tapped.
class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;
    // The bar's background without an image or tint, by style.
    static constexpr Color kDefaultStyleColor = Color::white(0.97);
    static constexpr Color kBlackStyleColor = Color::white(0.11);
    // How far a title that does not fit shrinks before it is truncated.
    static constexpr double kTitleMinimumScaleFactor = 0.75;
    // The status bar above a bar at the top of the screen.
    static constexpr double kStatusBarHeight = 20;

    NavigationBar();
    std::string className() const override { return "NavigationBar"; }

    const std::vector<NavigationItemPtr>& items() const { return m_items; }
    void setItems(std::vector<NavigationItemPtr> items, bool animated = false);
    NavigationItemPtr topItem() const { return m_items.empty() ? nullptr : m_items.back(); }
    NavigationItemPtr backItem() const { return m_items.size() < 2 ? nullptr : m_items[m_items.size() - 2]; }

    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle style);
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool value) { m_translucent = value; }
    std::optional<Color> barTintColor() const { return m_barTintColor; }
    void setBarTintColor(std::optional<Color> color) { m_barTintColor = color; }
    ImagePtr backgroundImageForBarMetrics(BarMetrics metrics) const;
    void setBackgroundImage(ImagePtr image, BarMetrics metrics);
    ImagePtr shadowImage() const { return m_shadowImage; }
    void setShadowImage(ImagePtr image);
    // Title text attributes (font and colour).
    std::optional<Font> titleFont() const { return m_titleFont; }
    void setTitleFont(std::optional<Font> font);
    std::optional<Color> titleColor() const { return m_titleColor; }
    void setTitleColor(std::optional<Color> color);

    // Called when the back button is tapped.
    void setBackAction(std::function<void()> action) { m_backAction = std::move(action); }

    std::shared_ptr<Button> backButton() const { return m_backButton; }
    // The back chevron of navigation bars (13 x 21 points, black on clear; drawn as a template image).
    static ImagePtr backIndicatorImage();
    std::shared_ptr<Label> titleLabel() const { return m_titleLabel; }
    // The title shown on the back button ("Back" when the item below has no title).
    std::string backButtonTitle() const;
    // Rebuilds the bar's content from the items.
    void refresh();

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    void writeScreenText(ScreenTextWriter& writer, const Rect& visibleInWindow) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    void applyAppearance(const AppearanceSettings& settings) override;

private:
    std::shared_ptr<View> viewForItem(const BarButtonItemPtr& item);
    // Refreshes the bar when the item changes (a hidden one included, so it shows again).
    void watchItem(const BarButtonItemPtr& item);

    std::vector<NavigationItemPtr> m_items;
    BarStyle m_barStyle = BarStyle::Default;
    bool m_translucent = true;
    std::optional<Color> m_barTintColor;
    std::map<BarMetrics, ImagePtr> m_backgroundImages;
    ImagePtr m_shadowImage;
    std::optional<Font> m_titleFont;
    std::optional<Color> m_titleColor;
    std::function<void()> m_backAction;
    std::shared_ptr<Button> m_backButton;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<View> m_titleView;
    std::vector<std::shared_ptr<View>> m_leftViews;
    std::vector<std::shared_ptr<View>> m_rightViews;
};

}
