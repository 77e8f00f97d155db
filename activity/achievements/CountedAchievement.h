#pragma once

#include "platform/store/HealthRecords.h"

#include <memory>
#include <string>
#include <vector>

using AchievementPtr = std::shared_ptr<const vyra::AchievementRecord>;

// One entry of the achievements grid: the records of one kind in ascending order of earning (a placeholder,
// never earned, has no date and sorts first) and how many of them were earned.
class CountedAchievement {
public:
    explicit CountedAchievement(const AchievementPtr& achievement);

    uint32_t achievementType() const { return m_achievementType; }
    uint32_t activityType() const { return m_activityType; }
    uint32_t numberOfTimesEarned() const { return m_numberOfTimesEarned; }
    const std::vector<AchievementPtr>& achievementsSortedByEarnedDate() const { return m_achievements; }
    const AchievementPtr& mostRecentAchievement() const { return m_achievements.back(); }

    void addAchievement(const AchievementPtr& achievement);
    void replaceMostRecentAchievementWithAchievement(const AchievementPtr& achievement);

    // Session records carry the kind of workout they were earned in.
    static bool isSessionAchievement(const vyra::AchievementRecord& achievement);

private:
    uint32_t m_achievementType = 0;
    uint32_t m_activityType = 0;
    uint32_t m_numberOfTimesEarned = 0;
    std::vector<AchievementPtr> m_achievements;
};

// The grid's entries: the kinds shown, their placeholders, grouping and order.
namespace AchievementsGrouping {
inline constexpr uint32_t kPlaceholderWorkoutActivityType = 3000;
// Kinds never shown, earned or not.
bool isSuppressedType(uint32_t achievementType);
// The key records of one grid entry share ("%ld-%ld" of two numbers, or the type code alone).
std::string groupingKey(const vyra::AchievementRecord& achievement);
// One entry per kind (and value) shown: the earned records grouped, placeholders where none was earned.
std::vector<std::shared_ptr<CountedAchievement>> countedAchievementsByAddingUnearnedAchievementsToEarned(
    const std::vector<AchievementPtr>& earned, vyra::Date now);
// Whether `a` sorts before `b`: type, then (sessions) activity type, earned first, earlier first, by value.
bool compareAchievementToAchievement(const vyra::AchievementRecord& a, const vyra::AchievementRecord& b);
std::vector<std::shared_ptr<CountedAchievement>> arrayBySortingCountedAchievements(
    std::vector<std::shared_ptr<CountedAchievement>> entries);
}
