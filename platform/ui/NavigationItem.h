/*
 * Holds the values a navigation bar displays for one controller and reports changes through a
 * single callback. Setters store and then notify, while getters read the stored members directly.
 * The single-button accessors share the left and right lists with the plural ones, so both forms
 * describe the same state.
 */
#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/BarButtonItem.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vyra {

class View;

// What a navigation bar shows for one controller: title (or title view), prompt, back item, bar items.
class NavigationItem : public Object {
public:
    NavigationItem() = default;
    // Fills the title directly instead of through setTitle(), since no change handler can be set
    // yet.
    explicit NavigationItem(std::string title)
        : m_title(std::move(title))
    {
    }
    std::string className() const override { return "NavigationItem"; }

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    std::shared_ptr<View> titleView() const { return m_titleView; }
    void setTitleView(std::shared_ptr<View> view);
    const std::string& prompt() const { return m_prompt; }
    void setPrompt(std::string prompt);
    // The item shown as the back button on the controller pushed after this one.
    BarButtonItemPtr backBarButtonItem() const { return m_backBarButtonItem; }
    void setBackBarButtonItem(BarButtonItemPtr item);
    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides, bool animated = false);
    bool leftItemsSupplementBackButton() const { return m_leftItemsSupplementBackButton; }
    void setLeftItemsSupplementBackButton(bool value);

    // Gives the first of possibly several items, or null for an empty list. The matching setter
    // replaces the whole list: with {a, b} stored, setting c leaves {c}.
    BarButtonItemPtr leftBarButtonItem() const { return m_leftItems.empty() ? nullptr : m_leftItems.front(); }
    void setLeftBarButtonItem(BarButtonItemPtr item, bool animated = false);
    // Refers to the member itself, so a later setter call changes what the caller sees; copy the
    // list to keep it.
    const std::vector<BarButtonItemPtr>& leftBarButtonItems() const { return m_leftItems; }
    void setLeftBarButtonItems(std::vector<BarButtonItemPtr> items, bool animated = false);
    BarButtonItemPtr rightBarButtonItem() const { return m_rightItems.empty() ? nullptr : m_rightItems.front(); }
    void setRightBarButtonItem(BarButtonItemPtr item, bool animated = false);
    const std::vector<BarButtonItemPtr>& rightBarButtonItems() const { return m_rightItems; }
    void setRightBarButtonItems(std::vector<BarButtonItemPtr> items, bool animated = false);

    // The bar showing the item refreshes when it changes.
    void setChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }

private:
    void changed();

    std::string m_title;
    std::shared_ptr<View> m_titleView;
    std::string m_prompt;
    BarButtonItemPtr m_backBarButtonItem;
    bool m_hidesBackButton = false;
    bool m_leftItemsSupplementBackButton = false;
    std::vector<BarButtonItemPtr> m_leftItems;
    std::vector<BarButtonItemPtr> m_rightItems;
    // Room for one handler: setting another replaces the former. Whatever the handler captures
    // lives as long as it is stored here.
    std::function<void()> m_changeHandler;
};

using NavigationItemPtr = std::shared_ptr<NavigationItem>;

}
