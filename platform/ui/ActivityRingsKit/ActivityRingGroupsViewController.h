#pragma once

#include "platform/ui/ActivityRingsKit/ActivityPlacedRingGroup.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <vector>

namespace vyra {

// Draws many ring groups in one view, each at its own centre measured from the middle of the view (x to the
// right, y down), so screens full of rings (a month, a week strip) move groups instead of views.
class ActivityRingGroupsView : public View {
public:
    std::string className() const override { return "ActivityRingGroupsView"; }
    void setGroups(std::vector<ActivityPlacedRingGroupPtr> groups) { m_groups = std::move(groups); }
    const std::vector<ActivityPlacedRingGroupPtr>& groups() const { return m_groups; }
    void drawRect(GraphicsContext& context, const Rect& rect) override;

private:
    std::vector<ActivityPlacedRingGroupPtr> m_groups;
};

class ActivityRingGroupsViewController : public ViewController {
public:
    ActivityRingGroupsViewController(std::vector<ActivityPlacedRingGroupPtr> groups, size_t numberOfRingsPerGroup,
        size_t groupsPerRow, double ringSpacing);
    std::string className() const override { return "ActivityRingGroupsViewController"; }

    const std::vector<ActivityPlacedRingGroupPtr>& ringGroups() const { return m_groups; }
    size_t numberOfRingsPerGroup() const { return m_ringsPerGroup; }
    size_t groupsPerRow() const { return m_groupsPerRow; }
    double ringSpacing() const { return m_ringSpacing; }
    // Keeps the rings drawn while the controller would otherwise hold them (out of a window).
    bool runsWhenPaused() const { return m_runsWhenPaused; }
    void setRunsWhenPaused(bool runs) { m_runsWhenPaused = runs; }

    void loadView() override;
    // After groups moved or changed.
    void setNeedsRedraw();

private:
    std::vector<ActivityPlacedRingGroupPtr> m_groups;
    size_t m_ringsPerGroup;
    size_t m_groupsPerRow;
    double m_ringSpacing;
    bool m_runsWhenPaused = false;
};

}
