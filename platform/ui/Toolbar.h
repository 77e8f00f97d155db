#pragma once

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/View.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vyra {

// A bar of buttons at the bottom of a screen. Items are laid out from the left in order: buttons at their
// fitted (or set) width, fixed spaces at their width, and flexible spaces sharing what is left. Bar buttons
// are real buttons in the bar, tinted by the item's tint or else the bar's.
class Toolbar : public View {
public:
    static constexpr double kHeight = 44;
    // Between the bar's edges and the first and last item, and between items.
    static constexpr double kEdgeMargin = 12;
    static constexpr double kItemSpacing = 8;

    Toolbar();
    explicit Toolbar(const Rect& frame);
    std::string className() const override { return "Toolbar"; }

    const std::vector<BarButtonItemPtr>& items() const { return m_items; }
    void setItems(std::vector<BarButtonItemPtr> items, bool animated = false);

    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle style);
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool value);
    std::optional<Color> barTintColor() const { return m_barTintColor; }
    void setBarTintColor(std::optional<Color> color);
    ImagePtr backgroundImageForBarMetrics(BarMetrics metrics) const;
    void setBackgroundImage(ImagePtr image, BarMetrics metrics);
    ImagePtr shadowImage() const { return m_shadowImage; }
    void setShadowImage(ImagePtr image);

    // The colour the bar's background is drawn with when it has no background image.
    Color effectiveBarColor() const;
    // The view shown for an item (null for spaces and items not in the bar).
    std::shared_ptr<View> viewForItem(const BarButtonItem& item) const;
    // Rebuilds the bar's content from the items.
    void refresh();

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    void writeScreenText(ScreenTextWriter& writer, const Rect& visibleInWindow) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    void applyAppearance(const AppearanceSettings& settings) override;

private:
    std::shared_ptr<View> makeViewForItem(const BarButtonItemPtr& item);
    static bool isSpace(const BarButtonItem& item);

    std::vector<BarButtonItemPtr> m_items;
    // One entry per item, null for spaces.
    std::vector<std::shared_ptr<View>> m_itemViews;
    BarStyle m_barStyle = BarStyle::Default;
    bool m_translucent = true;
    std::optional<Color> m_barTintColor;
    std::map<BarMetrics, ImagePtr> m_backgroundImages;
    ImagePtr m_shadowImage;
};

using ToolbarPtr = std::shared_ptr<Toolbar>;

}
