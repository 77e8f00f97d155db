/*
 * Stores each new value in the item first and then runs one shared change callback, so a listener
 * that reads the item back sees the new state. The animated flags don't affect the result.
 */
#include "platform/ui/NavigationItem.h"

#include "platform/ui/View.h"

namespace vyra {

// Runs inside the setter call and without comparing old and new values, so setting an equal title
// notifies again.
void NavigationItem::changed()
{
    if (m_changeHandler)
        m_changeHandler();
}

void NavigationItem::setTitle(std::string title)
{
    m_title = std::move(title);
    changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view)
{
    m_titleView = std::move(view);
    changed();
}

void NavigationItem::setPrompt(std::string prompt)
{
    m_prompt = std::move(prompt);
    changed();
}

void NavigationItem::setBackBarButtonItem(BarButtonItemPtr item)
{
    m_backBarButtonItem = std::move(item);
    changed();
}

void NavigationItem::setHidesBackButton(bool hides, bool)
{
    m_hidesBackButton = hides;
    changed();
}

void NavigationItem::setLeftItemsSupplementBackButton(bool value)
{
    m_leftItemsSupplementBackButton = value;
    changed();
}

void NavigationItem::setLeftBarButtonItem(BarButtonItemPtr item, bool animated)
{
    // Null becomes an empty list, not a list holding null, so clearing the button leaves no entry
    // behind. The list setter does the single notification.
    setLeftBarButtonItems(item ? std::vector<BarButtonItemPtr> { item } : std::vector<BarButtonItemPtr> {}, animated);
}

void NavigationItem::setLeftBarButtonItems(std::vector<BarButtonItemPtr> items, bool)
{
    m_leftItems = std::move(items);
    changed();
}

void NavigationItem::setRightBarButtonItem(BarButtonItemPtr item, bool animated)
{
    setRightBarButtonItems(item ? std::vector<BarButtonItemPtr> { item } : std::vector<BarButtonItemPtr> {}, animated);
}

void NavigationItem::setRightBarButtonItems(std::vector<BarButtonItemPtr> items, bool)
{
    m_rightItems = std::move(items);
    changed();
}

}
