/*
 * Draws many ring groups in one view, placing each by its presented centre relative to the middle
 * of the bounds. The controller and its view hold pointers to the same groups, so a change to a
 * group shows at the next redraw.
 */
#include "platform/ui/ActivityRingsKit/ActivityRingGroupsViewController.h"

#include "platform/ui/GraphicsContext.h"

namespace vyra {

void ActivityRingGroupsView::drawRect(GraphicsContext& context, const Rect& rect)
{
    Point middle { bounds().midX(), bounds().midY() };
    for (auto& group : m_groups) {
        Point center = group->presentedCenter();
        Point at { middle.x + center.x, middle.y + center.y };
        // Half the scaled diameter plus one thickness as margin: 40 at scale 0.93 with thickness 4
        // gives 22.6. Groups wholly outside the dirty rect are skipped.
        double half = group->ringDiameter() * group->presentedRingScale() / 2 + group->ringThickness();
        if (at.x + half < rect.minX() || at.x - half > rect.maxX() || at.y + half < rect.minY()
            || at.y - half > rect.maxY())
            continue;
        group->draw(context, at);
    }
}

ActivityRingGroupsViewController::ActivityRingGroupsViewController(std::vector<ActivityPlacedRingGroupPtr> groups,
    size_t numberOfRingsPerGroup, size_t groupsPerRow, double ringSpacing)
    : m_groups(std::move(groups))
    , m_ringsPerGroup(numberOfRingsPerGroup)
    , m_groupsPerRow(groupsPerRow)
    , m_ringSpacing(ringSpacing)
{
}

void ActivityRingGroupsViewController::loadView()
{
    auto view = std::make_shared<ActivityRingGroupsView>();
    view->setGroups(m_groups);
    view->setBackgroundColor(Color::clear());
    setView(view);
}

void ActivityRingGroupsViewController::setNeedsRedraw()
{
    // Doesn't force the view to load; a view loaded later draws the current values anyway.
    if (auto view = viewIfLoaded())
        view->setNeedsDisplay();
}

}
