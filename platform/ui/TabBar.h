/*
 * Holds the tab items, the selection and the colours, and keeps a set of buttons derived from
 * them. The controller above it sets items and selection and listens for taps; the bar never
 * selects a tab by itself.
 */
#pragma once

#include "platform/ui/NavigationBar.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vyra {

// A forward declaration is enough, as only shared pointers to buttons are kept here.
class Button;

// The bar at the bottom of a tab bar controller: one button per item.
class TabBar : public View {
public:
    static constexpr double kHeight = 49;

    TabBar();
    std::string className() const override { return "TabBar"; }

    const std::vector<TabBarItemPtr>& items() const { return m_items; }
    void setItems(std::vector<TabBarItemPtr> items);
    TabBarItemPtr selectedItem() const { return m_selectedItem; }
    // Does not call the selection handler, so the owner can call this while handling a tap without
    // being called back. The item is not checked against the list; one that is not in it leaves no
    // tab highlighted.
    void setSelectedItem(const TabBarItemPtr& item);
    std::optional<Color> barTintColor() const { return m_barTintColor; }
    void setBarTintColor(std::optional<Color> color) { m_barTintColor = color; }
    // A black bar draws dark when it has no tint of its own.
    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle style) { m_barStyle = style; }
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool value) { m_translucent = value; }
    std::optional<Color> selectedImageTintColor() const { return m_selectedImageTintColor; }
    // Read when refresh builds the buttons; when empty, the selected tab uses the bar's tintColor.
    void setSelectedImageTintColor(std::optional<Color> color) { m_selectedImageTintColor = color; }

    // Called with the index of a tapped item.
    void setSelectionHandler(std::function<void(size_t)> handler) { m_selectionHandler = std::move(handler); }
    // Replaces all buttons, so do not hold on to one across a call.
    void refresh();

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    void writeScreenText(ScreenTextWriter& writer, const Rect& visibleInWindow) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

private:
    std::vector<TabBarItemPtr> m_items;
    TabBarItemPtr m_selectedItem;
    std::optional<Color> m_barTintColor;
    std::optional<Color> m_selectedImageTintColor;
    BarStyle m_barStyle = BarStyle::Default;
    bool m_translucent = true;
    // In the order of m_items, one for each after a refresh; layoutSubviews relies on that order
    // for the positions.
    std::vector<std::shared_ptr<Button>> m_buttons;
    std::function<void(size_t)> m_selectionHandler;
};

}
