#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/Color.h"
#include "platform/ui/IndexPath.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vyra {

enum class TableViewRowActionStyle { Default, Destructive, Normal };

// One button that a swipe across a row shows (TableViewDelegate::tableViewEditActionsForRowAtIndexPath).
// Tapping it puts the buttons away and runs the handler with the row the cell shows then.
//
//   auto stop = TableViewRowAction::create(TableViewRowActionStyle::Normal, "Stop",
//       [weak](TableViewRowAction&, const IndexPath& row) { if (auto self = weak.lock()) self->stop(row); });
class TableViewRowAction : public Object {
public:
    using Handler = std::function<void(TableViewRowAction& action, const IndexPath& indexPath)>;

    static std::shared_ptr<TableViewRowAction> create(TableViewRowActionStyle style, std::string title, Handler handler)
    {
        auto action = std::make_shared<TableViewRowAction>();
        action->m_style = style;
        action->m_title = std::move(title);
        action->m_handler = std::move(handler);
        return action;
    }
    std::string className() const override { return "TableViewRowAction"; }

    TableViewRowActionStyle style() const { return m_style; }
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    const Handler& handler() const { return m_handler; }
    // Default and destructive actions are red, normal ones grey, unless a colour is set.
    Color backgroundColor() const
    {
        if (m_backgroundColor)
            return *m_backgroundColor;
        return m_style == TableViewRowActionStyle::Normal ? Color::rgb255(199, 199, 204) : Color::rgb255(255, 59, 48);
    }
    void setBackgroundColor(std::optional<Color> color) { m_backgroundColor = color; }

private:
    TableViewRowActionStyle m_style = TableViewRowActionStyle::Default;
    std::string m_title;
    Handler m_handler;
    std::optional<Color> m_backgroundColor;
};

using TableViewRowActionPtr = std::shared_ptr<TableViewRowAction>;

}
