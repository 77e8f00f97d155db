#include "platform/ui/TabBarItem.h"

namespace vyra {

TabBarItem::TabBarItem(std::string title, ImagePtr image, long tag)
{
    setTitle(std::move(title));
    setImage(std::move(image));
    setTag(tag);
}

TabBarItem::TabBarItem(std::string title, ImagePtr image, ImagePtr selectedImage)
    : m_selectedImage(std::move(selectedImage))
{
    setTitle(std::move(title));
    setImage(std::move(image));
}

void TabBarItem::setBadgeValue(std::optional<std::string> value)
{
    m_badgeValue = std::move(value);
    changed();
}

void TabBarItem::setTitle(std::string title)
{
    m_explicitTitle = true;
    BarItem::setTitle(std::move(title));
}

void TabBarItem::setTitleFromController(std::string title)
{
    if (m_explicitTitle)
        return;
    BarItem::setTitle(std::move(title));
}

}
