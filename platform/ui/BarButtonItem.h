#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vyra {

class View;

enum class BarButtonSystemItem {
    Done,
    Cancel,
    Edit,
    Save,
    Add,
    FlexibleSpace,
    FixedSpace,
    Compose,
    Reply,
    Action,
    Organize,
    Bookmarks,
    Search,
    Refresh,
    Stop,
    Camera,
    Trash,
    Play,
    Pause,
    Rewind,
    FastForward,
    Undo,
    Redo
};
enum class BarButtonItemStyle { Plain, Bordered, Done };

// An item of a navigation bar, toolbar or tab bar: title or image, or a custom view.
class BarItem : public Object {
public:
    std::string className() const override { return "BarItem"; }
    const std::string& title() const { return m_title; }
    virtual void setTitle(std::string title);
    ImagePtr image() const { return m_image; }
    void setImage(ImagePtr image);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // A hidden item keeps its place in its owner's list; the bar just leaves it out.
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    long tag() const { return m_tag; }
    void setTag(long tag) { m_tag = tag; }
    const std::string& accessibilityIdentifier() const { return m_accessibilityIdentifier; }
    void setAccessibilityIdentifier(std::string identifier) { m_accessibilityIdentifier = std::move(identifier); }

    // Whoever shows the item refreshes when it changes.
    void setChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }

protected:
    void changed()
    {
        if (m_changeHandler)
            m_changeHandler();
    }

private:
    std::string m_title;
    ImagePtr m_image;
    bool m_enabled = true;
    bool m_hidden = false;
    long m_tag = 0;
    std::string m_accessibilityIdentifier;
    std::function<void()> m_changeHandler;
};

// A button of a navigation bar or toolbar. The action runs while its target lives (no target: always).
class BarButtonItem : public BarItem {
public:
    using Action = std::function<void(BarButtonItem& sender)>;

    BarButtonItem() = default;
    BarButtonItem(std::string title, BarButtonItemStyle style, Action action = {},
        const std::shared_ptr<Object>& target = nullptr);
    BarButtonItem(BarButtonSystemItem systemItem, Action action = {}, const std::shared_ptr<Object>& target = nullptr);
    BarButtonItem(
        ImagePtr image, BarButtonItemStyle style, Action action = {}, const std::shared_ptr<Object>& target = nullptr);
    explicit BarButtonItem(std::shared_ptr<View> customView);
    std::string className() const override { return "BarButtonItem"; }

    BarButtonItemStyle style() const { return m_style; }
    void setStyle(BarButtonItemStyle style)
    {
        m_style = style;
        changed();
    }
    std::optional<BarButtonSystemItem> systemItem() const { return m_systemItem; }
    std::shared_ptr<View> customView() const { return m_customView; }
    void setCustomView(std::shared_ptr<View> view);
    std::optional<Color> tintColor() const { return m_tintColor; }
    // Bars showing the item restyle it when its tint changes (pages restyle their bars after building them).
    void setTintColor(std::optional<Color> color)
    {
        m_tintColor = color;
        changed();
    }
    double width() const { return m_width; }
    void setWidth(double width)
    {
        m_width = width;
        changed();
    }

    void setAction(Action action, const std::shared_ptr<Object>& target = nullptr);
    bool hasAction() const { return static_cast<bool>(m_action); }
    // Runs the action as a tap on the item does.
    void trigger();

    static std::string titleForSystemItem(BarButtonSystemItem item);
    // What a bar shows for the item: its custom view, else a system button styled from it that triggers it.
    static std::shared_ptr<View> makeBarView(const std::shared_ptr<BarButtonItem>& item);

private:
    BarButtonItemStyle m_style = BarButtonItemStyle::Plain;
    std::optional<BarButtonSystemItem> m_systemItem;
    std::shared_ptr<View> m_customView;
    std::optional<Color> m_tintColor;
    double m_width = 0;
    Action m_action;
    std::weak_ptr<Object> m_target;
    bool m_hasTarget = false;
};

using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

}
