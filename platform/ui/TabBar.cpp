#include "platform/ui/TabBar.h"

#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"

namespace vyra {

TabBar::TabBar()
    : View(Rect(0, 0, 320, kHeight))
{
    setBackgroundColor(Color::white(0.97));
}

void TabBar::setItems(std::vector<TabBarItemPtr> items)
{
    m_items = std::move(items);
    if (m_selectedItem && std::find(m_items.begin(), m_items.end(), m_selectedItem) == m_items.end())
        m_selectedItem.reset();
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
        auto button = std::make_shared<Button>(ButtonType::System);
        button->setTitle(item->title());
        if (auto image = item == m_selectedItem && item->selectedImage() ? item->selectedImage() : item->image())
            button->setImage(image);
        button->setSelected(item == m_selectedItem);
        button->setEnabled(item->isEnabled());
        button->titleLabel()->setFont(Font::systemFont(10));
        button->setTitleColor(item == m_selectedItem ? m_selectedImageTintColor.value_or(tintColor()) : Color::gray());
        button->setAccessibilityIdentifier(item->accessibilityIdentifier());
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
    double w = bounds().width() / m_buttons.size();
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setFrame({ w * i, 0, w, bounds().height() });
}

Size TabBar::sizeThatFits(Size size) const
{
    return { size.width > 0 ? size.width : bounds().width(), kHeight };
}

void TabBar::writeScreenText(ScreenTextWriter& writer, const Rect&) const
{
    if (isHidden())
        return;
    writer.line("TabBar");
    writer.indent();
    for (auto& item : m_items) {
        std::string line = "Tab " + ScreenTextWriter::quoted(item->title());
        if (item->badgeValue())
            line += " badge " + ScreenTextWriter::quoted(*item->badgeValue());
        if (item == m_selectedItem)
            line += " (selected)";
        writer.line(line);
    }
    writer.outdent();
}

void TabBar::drawRect(GraphicsContext& context, const Rect&)
{
    if (m_barTintColor)
        context.fillRect(bounds(), *m_barTintColor);
    context.fillRect({ 0, 0, bounds().width(), 0.5 }, Color::white(0.7));
}

}
