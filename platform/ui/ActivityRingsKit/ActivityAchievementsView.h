/*
 * Declares a view that holds shared, read-only achievement records and paints them as a strip of
 * discs.
 */
#pragma once

#include "platform/store/HealthRecords.h"
#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace vyra {

// A strip of the badges earned, one disc per achievement, left to right.
class ActivityAchievementsView : public View {
public:
    // With the spacing below, n discs span 70n - 10, so five need a width of 340.
    static constexpr double kBadgeSize = 60;
    static constexpr double kSpacing = 10;

    explicit ActivityAchievementsView(const Rect& frame = {});
    std::string className() const override { return "ActivityAchievementsView"; }
    // Records not yet earned may be included, but null pointers may not: drawing dereferences each
    // entry.
    void setAchievements(std::vector<std::shared_ptr<const AchievementRecord>> achievements);
    const std::vector<std::shared_ptr<const AchievementRecord>>& achievements() const { return m_achievements; }
    void drawRect(GraphicsContext& context, const Rect& rect) override;

private:
    std::vector<std::shared_ptr<const AchievementRecord>> m_achievements;
};

}
