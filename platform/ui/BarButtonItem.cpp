/*
 * Holds the state of bar items and turns them into views that can be tapped. Setters store their
 * value and then call the item's one change handler, through which a bar can refresh. makeBarView
 * copies the item's look into a new button, so later changes do not reach a button already made.
 * Taps go the other way: the button calls trigger, which looks at the item's current state before
 * running the action.
 */
#include "platform/ui/BarButtonItem.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace vyra {

void BarItem::setTitle(std::string title)
{
    m_title = std::move(title);
    changed();
}

void BarItem::setImage(ImagePtr image)
{
    m_image = std::move(image);
    changed();
}

void BarItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    changed();
}

void BarItem::setHidden(bool hidden)
{
    // Unlike the title, image and enabled setters, this one stays quiet when the value is the
    // same.
    if (m_hidden == hidden)
        return;
    m_hidden = hidden;
    changed();
}

BarButtonItem::BarButtonItem(
    std::string title, BarButtonItemStyle style, Action action, const std::shared_ptr<Object>& target)
    : m_style(style)
{
    BarItem::setTitle(std::move(title));
    setAction(std::move(action), target);
}

BarButtonItem::BarButtonItem(BarButtonSystemItem systemItem, Action action, const std::shared_ptr<Object>& target)
    : m_style(systemItem == BarButtonSystemItem::Done ? BarButtonItemStyle::Done : BarButtonItemStyle::Plain)
    , m_systemItem(systemItem)
{
    // The two space items have an empty title. The title is set through the base class by name, as
    // a virtual call made during construction would not reach a subclass's override either.
    BarItem::setTitle(titleForSystemItem(systemItem));
    setAction(std::move(action), target);
}

BarButtonItem::BarButtonItem(
    ImagePtr image, BarButtonItemStyle style, Action action, const std::shared_ptr<Object>& target)
    : m_style(style)
{
    setImage(std::move(image));
    setAction(std::move(action), target);
}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView)
    : m_customView(std::move(customView))
{
}

void BarButtonItem::setCustomView(std::shared_ptr<View> view)
{
    m_customView = std::move(view);
    changed();
}

void BarButtonItem::setAction(Action action, const std::shared_ptr<Object>& target)
{
    m_action = std::move(action);
    m_target = target;
    // An empty weak pointer cannot tell "never had a target" from "target is gone". This flag can,
    // so trigger runs the action in the first case and skips it in the second. No change is
    // announced, since buttons look up the action only when tapped.
    m_hasTarget = target != nullptr;
}

void BarButtonItem::trigger()
{
    if (!isEnabled() || !m_action)
        return;
    if (m_hasTarget && m_target.expired())
        return;
    // The action may replace itself through setAction or release the last other owner of this
    // item. Holding the item and running a copy keeps both alive until the call returns. This
    // requires the item to be owned by a shared_ptr.
    auto keep = std::static_pointer_cast<BarButtonItem>(shared_from_this());
    auto action = m_action;
    action(*this);
}

std::string BarButtonItem::titleForSystemItem(BarButtonSystemItem item)
{
    switch (item) {
    case BarButtonSystemItem::Done:
        return "Done";
    case BarButtonSystemItem::Cancel:
        return "Cancel";
    case BarButtonSystemItem::Edit:
        return "Edit";
    case BarButtonSystemItem::Save:
        return "Save";
    case BarButtonSystemItem::Add:
        return "+";
    case BarButtonSystemItem::Undo:
        return "Undo";
    case BarButtonSystemItem::Redo:
        return "Redo";
    case BarButtonSystemItem::Search:
        return "Search";
    case BarButtonSystemItem::Refresh:
        return "Refresh";
    case BarButtonSystemItem::Trash:
        return "Trash";
    case BarButtonSystemItem::Compose:
        return "Compose";
    case BarButtonSystemItem::Reply:
        return "Reply";
    case BarButtonSystemItem::Action:
        return "Share";
    case BarButtonSystemItem::Organize:
        return "Organize";
    case BarButtonSystemItem::Bookmarks:
        return "Bookmarks";
    case BarButtonSystemItem::Stop:
        return "Stop";
    case BarButtonSystemItem::Camera:
        return "Camera";
    case BarButtonSystemItem::Play:
        return "Play";
    case BarButtonSystemItem::Pause:
        return "Pause";
    case BarButtonSystemItem::Rewind:
        return "Rewind";
    case BarButtonSystemItem::FastForward:
        return "Fast Forward";
    case BarButtonSystemItem::FlexibleSpace:
    case BarButtonSystemItem::FixedSpace:
        return {};
    }
    // Reached only by a value outside the enumeration, as each named item returns above.
    return {};
}

std::shared_ptr<View> BarButtonItem::makeBarView(const std::shared_ptr<BarButtonItem>& item)
{
    // A custom view is handed out as it is: the same view on each call, without the item's
    // styling, enabled state or tap action applied here.
    if (auto custom = item->customView())
        return custom;
    auto button = std::make_shared<Button>(ButtonType::System);
    button->setTitle(item->title());
    if (item->image())
        button->setImage(item->image());
    button->setEnabled(item->isEnabled());
    // Without a tint of its own, the item leaves the button's default tint alone.
    if (item->tintColor())
        button->setTintColor(item->tintColor());
    if (item->style() == BarButtonItemStyle::Done)
        button->titleLabel()->setFont(Font::systemFont(17, Font::Weight::Semibold));
    button->setAccessibilityIdentifier(item->accessibilityIdentifier());
    button->setTag(item->tag());
    // The button holds the item weakly, so a button that is still on screen does not keep its item
    // alive; once the item is gone, taps do nothing.
    std::weak_ptr<BarButtonItem> weakItem = item;
    button->addAction(
        [weakItem](Control&) {
            if (auto item = weakItem.lock())
                item->trigger();
        },
        ControlEvents::kTouchUpInside);
    return button;
}

}
