/*
 * Turns a list of tab items into a row of equally wide buttons and reports taps by index. New
 * items, a new selection or a change in an item all lead to refresh, which throws the buttons away
 * and builds them again from the items. A tap does not move the selection here: it calls the
 * selection handler, and the owner answers through setSelectedItem. The bar must already be held
 * by a shared_ptr when items or selection are set, because refresh takes a weak pointer to itself.
 */
#include "platform/ui/TabBar.h"

#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <algorithm>

namespace vyra {

namespace {

// A tab's button: the image centred at the top, the title centred beneath it.
class TabBarButton : public Button {
public:
    static constexpr double kImageTop = 4;
    static constexpr double kTitleBottom = 3;

    TabBarButton()
        : Button(ButtonType::System)
    {
    }
    std::string className() const override { return "TabBarButton"; }

    // The title is placed first, from the bottom up, because the image gets only the room left
    // above it.
    void layoutSubviews() override
    {
        Rect content = bounds().inset(contentEdgeInsets());
        auto title = titleLabel();
        Size titleSize = title->sizeThatFits({ 0, 0 });
        // A title wider than the button is held to the content width, so it does not spill into
        // the next tab.
        titleSize.width = std::min(titleSize.width, content.width());
        double titleTop = content.maxY() - kTitleBottom - titleSize.height;
        title->setFrame(Rect(content.midX() - titleSize.width / 2, titleTop, titleSize.width, titleSize.height)
                            .inset(titleEdgeInsets()));
        auto image = imageView();
        Size imageSize = image->image() ? image->image()->size() : Size {};
        // An image taller than the room above the title is scaled down to it.
        double room = std::max(0.0, titleTop - content.y() - kImageTop);
        // Both sides shrink by the same factor: a 30 by 40 image with a room of 20 becomes 15 by
        // 20. Smaller images keep their size and are centred in the room below.
        if (imageSize.height > room && imageSize.height > 0) {
            imageSize.width *= room / imageSize.height;
            imageSize.height = room;
        }
        image->setContentMode(ContentMode::ScaleAspectFit);
        image->setFrame(Rect(content.midX() - imageSize.width / 2,
            content.y() + kImageTop + (room - imageSize.height) / 2, imageSize.width, imageSize.height)
                            .inset(imageEdgeInsets()));
    }
};

}

TabBar::TabBar()
    : View(Rect(0, 0, 320, kHeight))
{
    setBackgroundColor(Color::white(0.97));
}

void TabBar::setItems(std::vector<TabBarItemPtr> items)
{
    m_items = std::move(items);
    // A selection that is not among the new items is dropped; one that is still there survives,
    // even at another position.
    if (m_selectedItem && std::find(m_items.begin(), m_items.end(), m_selectedItem) == m_items.end())
        m_selectedItem.reset();
    // Weak because the bar owns the items and each item keeps this handler; a strong pointer would
    // form a cycle and keep the bar alive.
    std::weak_ptr<TabBar> weak = std::static_pointer_cast<TabBar>(shared_from_this());
    for (auto& item : m_items)
        item->setChangeHandler([weak] {
            if (auto self = weak.lock())
                self->refresh();
        });
    refresh();
}

void TabBar::setSelectedItem(const TabBarItemPtr& item)
{
    m_selectedItem = item;
    refresh();
}

void TabBar::refresh()
{
    for (auto& b : m_buttons)
        b->removeFromSuperview();
    m_buttons.clear();
    std::weak_ptr<TabBar> weak = std::static_pointer_cast<TabBar>(shared_from_this());
    for (size_t i = 0; i < m_items.size(); ++i) {
        auto& item = m_items[i];
        auto button = std::make_shared<TabBarButton>();
        // Compared by pointer, so two items with the same title stay distinct.
        bool selected = item == m_selectedItem;
        Color color = selected ? m_selectedImageTintColor.value_or(tintColor()) : Color::gray();
        button->setTitle(item->title());
        // The selected image is optional; without one the selected tab uses the normal image.
        if (auto image = selected && item->selectedImage() ? item->selectedImage() : item->image()) {
            // Template images (the system items' glyphs) take the colour of the title.
            if (image->renderingMode() == Image::RenderingMode::AlwaysTemplate)
                image = image->imageWithTintColor(color);
            button->setImage(image);
        }
        button->setSelected(selected);
        button->setEnabled(item->isEnabled());
        button->titleLabel()->setFont(Font::systemFont(10));
        button->setTitleColor(color);
        button->setAccessibilityIdentifier(item->accessibilityIdentifier());
        // The captured index stays right because setItems rebuilds the buttons whenever the list
        // changes. The weak pointer keeps a button from owning its own bar.
        button->addAction(
            [weak, i](Control&) {
                auto self = weak.lock();
                if (self && self->m_selectionHandler)
                    self->m_selectionHandler(i);
            },
            ControlEvents::kTouchUpInside);
        m_buttons.push_back(button);
        addSubview(button);
    }
    setNeedsLayout();
}

void TabBar::layoutSubviews()
{
    if (m_buttons.empty())
        return;
    // A bar 320 wide with four tabs gives each 80, starting at 0, 80, 160 and 240. The early
    // return above avoids dividing by zero.
    double w = bounds().width() / m_buttons.size();
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setFrame({ w * i, 0, w, bounds().height() });
}

Size TabBar::sizeThatFits(Size size) const
{
    // Takes the offered width, or the current one when none is offered; the height is fixed.
    return { size.width > 0 ? size.width : bounds().width(), kHeight };
}

void TabBar::writeScreenText(ScreenTextWriter& writer, const Rect&) const
{
    if (isHidden())
        return;
    writer.line(*this, "TabBar");
    writer.indent();
    // Written from the items and not from the buttons, so a badge value appears in the text too.
    for (auto& item : m_items) {
        std::string line = "Tab " + ScreenTextWriter::quoted(item->title());
        if (item->badgeValue())
            line += " badge " + ScreenTextWriter::quoted(*item->badgeValue());
        if (item == m_selectedItem)
            line += " (selected)";
        writer.line(*this, line);
    }
    writer.outdent();
}

void TabBar::drawRect(GraphicsContext& context, const Rect&)
{
    // An own tint wins over the black style; with neither, only the line below is drawn here. That
    // line comes last so that a fill does not cover it.
    if (m_barTintColor)
        context.fillRect(bounds(), *m_barTintColor);
    else if (m_barStyle == BarStyle::Black)
        context.fillRect(bounds(), Color::white(0.07, m_translucent ? 0.92 : 1));
    context.fillRect({ 0, 0, bounds().width(), 0.5 }, Color::white(0.7));
}

}
