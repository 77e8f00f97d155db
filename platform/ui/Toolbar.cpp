/*
 * Shows a row of bar items as views and draws the bar behind them. setItems stores the items and
 * hooks their change handlers, refresh rebuilds one view slot per item, and the layout pass it
 * asks for places the views in layoutSubviews. m_items and m_itemViews run in parallel, and
 * refresh brings them back in step after m_items changes. The style setters touch no views and
 * just request a redraw, in which drawRect picks the background image or effectiveBarColor.
 */
#include "platform/ui/Toolbar.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace vyra {

Toolbar::Toolbar()
    : Toolbar(Rect(0, 0, 320, kHeight))
{
}

Toolbar::Toolbar(const Rect& frame)
    : View(frame)
{
}

bool Toolbar::isSpace(const BarButtonItem& item)
{
    auto system = item.systemItem();
    return system && (*system == BarButtonSystemItem::FlexibleSpace || *system == BarButtonSystemItem::FixedSpace);
}

// Needs a toolbar already owned by a shared_ptr, since shared_from_this throws otherwise, so a
// constructor can't call it. Items that leave the bar lose their handler first, and later changes
// to them no longer rebuild it.
void Toolbar::setItems(std::vector<BarButtonItemPtr> items, bool)
{
    for (auto& item : m_items) {
        if (std::find(items.begin(), items.end(), item) == items.end())
            item->setChangeHandler({});
    }
    std::erase(items, nullptr);
    m_items = std::move(items);
    // The bar owns its items and they own this handler, so a strong capture would form a cycle and
    // keep the bar alive. An item that outlives the bar finds nothing to refresh.
    std::weak_ptr<Toolbar> weak = std::static_pointer_cast<Toolbar>(shared_from_this());
    for (auto& item : m_items) {
        item->setChangeHandler([weak] {
            if (auto self = weak.lock())
                self->refresh();
        });
    }
    refresh();
}

void Toolbar::setBarStyle(BarStyle style)
{
    m_barStyle = style;
    setNeedsDisplay();
}

void Toolbar::setTranslucent(bool value)
{
    m_translucent = value;
    setNeedsDisplay();
}

void Toolbar::setBarTintColor(std::optional<Color> color)
{
    m_barTintColor = color;
    setNeedsDisplay();
}

ImagePtr Toolbar::backgroundImageForBarMetrics(BarMetrics metrics) const
{
    auto it = m_backgroundImages.find(metrics);
    return it == m_backgroundImages.end() ? nullptr : it->second;
}

void Toolbar::setBackgroundImage(ImagePtr image, BarMetrics metrics)
{
    m_backgroundImages[metrics] = std::move(image);
    setNeedsDisplay();
}

void Toolbar::setShadowImage(ImagePtr image)
{
    m_shadowImage = std::move(image);
    setNeedsDisplay();
}

Color Toolbar::effectiveBarColor() const
{
    // A translucent bar lets some of the content below show through.
    double alpha = m_translucent ? 0.9 : 1;
    // The tint's own alpha is scaled, so 0.5 becomes 0.45 on a translucent bar; an opaque bar
    // forces it to 1.
    if (m_barTintColor)
        return m_translucent ? m_barTintColor->withAlpha(m_barTintColor->alpha * alpha) : m_barTintColor->withAlpha(1);
    if (m_barStyle == BarStyle::Black)
        return Color::white(m_translucent ? 0.07 : 0, alpha);
    return Color::white(0.97, alpha);
}

std::shared_ptr<View> Toolbar::viewForItem(const BarButtonItem& item) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].get() == &item)
            return m_itemViews[i];
    }
    return nullptr;
}

std::shared_ptr<View> Toolbar::makeViewForItem(const BarButtonItemPtr& item)
{
    if (isSpace(*item))
        return nullptr;
    return BarButtonItem::makeBarView(item);
}

void Toolbar::refresh()
{
    for (auto& v : m_itemViews) {
        if (v)
            v->removeFromSuperview();
    }
    m_itemViews.clear();
    for (auto& item : m_items) {
        auto v = makeViewForItem(item);
        if (v)
            addSubview(v);
        // Null is pushed for a space too, which keeps the indices equal to those of m_items.
        m_itemViews.push_back(v);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void Toolbar::layoutSubviews()
{
    double w = bounds().width(), h = bounds().height();
    // Widths of everything but the flexible spaces, which share the rest.
    std::vector<double> widths(m_items.size(), 0);
    double used = 0;
    size_t flexible = 0;
    size_t placed = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        auto& item = *m_items[i];
        if (item.systemItem() == BarButtonSystemItem::FlexibleSpace) {
            ++flexible;
            continue;
        }
        if (item.systemItem() == BarButtonSystemItem::FixedSpace) {
            widths[i] = std::max(0.0, item.width());
        } else if (auto& v = m_itemViews[i]) {
            Size s = v->sizeThatFits({});
            // A custom view keeps the width it already has, as does a view that reports no fitting
            // width; a positive item width overrides both.
            if (item.customView() || s.width <= 0)
                s.width = v->bounds().width();
            widths[i] = item.width() > 0 ? item.width() : s.width;
        }
        used += widths[i];
        ++placed;
    }
    // Spaces take no gap of their own: the gap is between two neighbouring items.
    double gaps = placed > 1 ? (placed - 1) * kItemSpacing : 0;
    // With a 320 wide bar and two 60 wide buttons around one flexible space, used is 120 and gaps
    // 8, so share is 320 - 24 - 120 - 8 = 168. The buttons land at 12 and at 12 + 60 + 168 + 8 =
    // 248, the second ending 12 before the edge. An overfull bar gets a share of 0, not a negative
    // one.
    double share = flexible ? std::max(0.0, w - 2 * kEdgeMargin - used - gaps) / flexible : 0;
    double x = kEdgeMargin;
    bool first = true;
    for (size_t i = 0; i < m_items.size(); ++i) {
        auto& item = *m_items[i];
        if (item.systemItem() == BarButtonSystemItem::FlexibleSpace) {
            x += share;
            continue;
        }
        if (!first)
            x += kItemSpacing;
        first = false;
        if (auto& v = m_itemViews[i]) {
            // A button is at least 30 high unless the bar itself is lower. A custom view keeps its
            // own height and, if taller than the bar, sticks out above and below it.
            double vh
                = item.customView() ? v->bounds().height() : std::min(h, std::max(v->sizeThatFits({}).height, 30.0));
            // Rounding applies to the frame alone; x keeps its fraction, so errors don't add up
            // along the row.
            v->setFrame({ std::round(x), std::floor((h - vh) / 2), widths[i], vh });
        }
        x += widths[i];
    }
}

Size Toolbar::sizeThatFits(Size size) const
{
    return { size.width > 0 ? size.width : bounds().width(), kHeight };
}

void Toolbar::writeScreenText(ScreenTextWriter& writer, const Rect& visibleInWindow) const
{
    if (isHidden() || alpha() <= 0.01 || !convertRectToView(bounds(), nullptr).intersects(visibleInWindow))
        return;
    writer.line(*this, "Toolbar");
    writer.indent();
    for (auto& v : m_itemViews) {
        if (v)
            v->writeScreenText(writer, visibleInWindow);
    }
    writer.outdent();
}

void Toolbar::drawRect(GraphicsContext& context, const Rect&)
{
    Rect b = bounds();
    if (auto image = backgroundImageForBarMetrics(BarMetrics::Default))
        context.drawImage(*image, b);
    else
        context.fillRect(b, effectiveBarColor());
    // The hairline is on the top edge, where the bar meets the content.
    if (m_shadowImage)
        context.drawImage(*m_shadowImage, Rect(0, -0.5, b.width(), 0.5));
    else
        context.fillRect(
            Rect(0, 0, b.width(), 0.5), m_barStyle == BarStyle::Black ? Color::white(0.2) : Color::white(0.7));
}

void Toolbar::applyAppearance(const AppearanceSettings& settings)
{
    View::applyAppearance(settings);
    if (auto image = settings.image(AppearanceKey::kBackgroundImage))
        setBackgroundImage(image, BarMetrics::Default);
    if (auto image = settings.image(AppearanceKey::kShadowImage))
        setShadowImage(image);
}

}
