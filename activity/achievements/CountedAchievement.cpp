/*
 * Turns a flat list of records into the grid's entries. Placeholders for the shown kinds are laid
 * down first under a text key, then each earned record joins, replaces or adds the entry with its
 * key, and session placeholders that are no longer needed are dropped. The result comes out in key
 * order, so arrayBySortingCountedAchievements has to follow to give the display order. Each entry
 * keeps its records by date, with the newest last.
 */
#include "activity/achievements/CountedAchievement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

using namespace vyra;

// The record must not be null. Adding it here means an entry holds at least one record, which
// mostRecentAchievement relies on.
CountedAchievement::CountedAchievement(const AchievementPtr& achievement)
    : m_achievementType(achievement->achievementType)
    , m_activityType(isSessionAchievement(*achievement) ? achievement->workoutActivityType : 0)
{
    addAchievement(achievement);
}

bool CountedAchievement::isSessionAchievement(const AchievementRecord& achievement)
{
    return achievement.achievementType == 1 || achievement.achievementType == 2;
}

void CountedAchievement::addAchievement(const AchievementPtr& achievement)
{
    // Ascending by completion date; a record without one sorts first.
    auto at = std::upper_bound(m_achievements.begin(), m_achievements.end(), achievement,
        [](const AchievementPtr& a, const AchievementPtr& b) {
            double da = a->completionDate ? a->completionDate->seconds : -INFINITY;
            double db = b->completionDate ? b->completionDate->seconds : -INFINITY;
            return da < db;
        });
    // upper_bound places a record after those with the same date. Adding 20 to dates 10 and 20
    // puts it third, so the one added last counts as the most recent.
    m_achievements.insert(at, achievement);
    if (achievement->completionDate)
        ++m_numberOfTimesEarned;
}

void CountedAchievement::replaceMostRecentAchievementWithAchievement(const AchievementPtr& achievement)
{
    if (m_achievements.empty()) {
        addAchievement(achievement);
        return;
    }
    // The count follows dated records only, so it changes just when the swap gains or loses a
    // date. The new record takes the last place without a new sort.
    bool hadDate = m_achievements.back()->completionDate.has_value();
    m_achievements.back() = achievement;
    if (!hadDate && achievement->completionDate)
        ++m_numberOfTimesEarned;
    else if (hadDate && !achievement->completionDate && m_numberOfTimesEarned > 0)
        --m_numberOfTimesEarned;
}

namespace AchievementsGrouping {

namespace {

std::string pair(long a, long b)
{
    // Two 64-bit numbers take at most 20 characters each, so with the dash and the end mark 42 of
    // the 48 are used.
    char text[48];
    std::snprintf(text, sizeof text, "%ld-%ld", a, b);
    return text;
}

struct ShownType {
    uint32_t type;
    // Placeholder values; empty: one placeholder without a value.
    std::vector<double> values;
};

// With nothing earned this yields 19 entries: type 13 and type 17 give four each, the other eleven
// types one each.
std::vector<ShownType> shownTypes(Date now)
{
    return {
        { 1, {} },
        { 2, {} },
        { 3, {} },
        { 6, {} },
        { 7, {} },
        { 9, {} },
        { 10, {} },
        { 11, {} },
        { 12, { 1 } },
        { 13, { 1, 2, 3, 4 } },
        { 14, { now.seconds } },
        { 16, {} },
        { 17, { 100, 365, 500, 1000 } },
    };
}

// No completion date is set, so the entry's earned count stays at zero, which is how the grouping
// recognises a placeholder.
AchievementPtr placeholder(uint32_t type, std::optional<double> value)
{
    auto record = std::make_shared<AchievementRecord>();
    record->achievementType = type;
    record->value = value;
    record->workoutActivityType = kPlaceholderWorkoutActivityType;
    return record;
}

// Drops the fraction, so 365.9 gives 365; a missing value gives 0.
long wholeValue(const AchievementRecord& achievement)
{
    return static_cast<long>(achievement.value.value_or(0));
}

}

bool isSuppressedType(uint32_t achievementType)
{
    return achievementType == 4 || achievementType == 5 || achievementType == 8 || achievementType == 15;
}

// Values split types 13 and 17 into separate entries, as in "13-2". Type 14 is split by whole
// seconds: a date of 1000.7 gives "14-1000", while its undated placeholder gives "14-0" and so
// stays beside the earned ones.
std::string groupingKey(const AchievementRecord& achievement)
{
    long type = achievement.achievementType;
    switch (achievement.achievementType) {
    case 1:
    case 2:
        return pair(type, achievement.workoutActivityType);
    case 13:
    case 17:
        return pair(type, wholeValue(achievement));
    case 14:
        return pair(type,
            achievement.completionDate
                ? static_cast<long>(static_cast<uint32_t>(std::trunc(achievement.completionDate->seconds)))
                : 0);
    default:
        return std::to_string(type);
    }
}

std::vector<std::shared_ptr<CountedAchievement>> countedAchievementsByAddingUnearnedAchievementsToEarned(
    const std::vector<AchievementPtr>& earned, Date now)
{
    std::map<std::string, std::shared_ptr<CountedAchievement>> entries;
    std::map<uint32_t, std::string> sessionPlaceholderKeys;
    for (auto& shown : shownTypes(now)) {
        std::vector<std::optional<double>> values(shown.values.begin(), shown.values.end());
        if (values.empty())
            values.push_back(std::nullopt);
        for (auto& value : values) {
            auto record = placeholder(shown.type, value);
            std::string key = groupingKey(*record);
            entries[key] = std::make_shared<CountedAchievement>(record);
            // Remembered because earned sessions get keys of their own and don't replace this
            // placeholder by themselves.
            if (CountedAchievement::isSessionAchievement(*record))
                sessionPlaceholderKeys[shown.type] = key;
        }
    }
    std::map<uint32_t, bool> sessionSeen;
    for (auto& record : earned) {
        if (!record || isSuppressedType(record->achievementType))
            continue;
        std::string key = groupingKey(*record);
        auto found = entries.find(key);
        // Three cases: a key no placeholder has starts an entry, an entry already earned grows,
        // and a placeholder is replaced. Two dated records of type 3 thus replace the placeholder,
        // then raise the count from 1 to 2.
        if (found == entries.end())
            entries[key] = std::make_shared<CountedAchievement>(record);
        else if (found->second->numberOfTimesEarned() > 0)
            found->second->addAchievement(record);
        else
            found->second->replaceMostRecentAchievementWithAchievement(record);
        if (CountedAchievement::isSessionAchievement(*record))
            sessionSeen[record->achievementType] = true;
    }
    if (!earned.empty()) {
        // An earned type 1 record with activity 5 sits under "1-5", so the placeholder "1-3000" is
        // removed, while "2-3000" stays until a type 2 record is earned. The zero count check
        // spares an entry that holds a dated record.
        for (auto& [type, key] : sessionPlaceholderKeys) {
            auto found = entries.find(key);
            if (sessionSeen[type] && found != entries.end() && found->second->numberOfTimesEarned() == 0)
                entries.erase(found);
        }
    }
    std::vector<std::shared_ptr<CountedAchievement>> result;
    // The map walks its keys as text, where "10" comes before "2-3000", so this is not the numeric
    // type order.
    for (auto& [key, entry] : entries)
        result.push_back(entry);
    return result;
}

// Equal records must give false both ways, as the sort requires. With value 3 of type 13 earned,
// the order is 3, then the placeholders 1, 2 and 4.
bool compareAchievementToAchievement(const AchievementRecord& a, const AchievementRecord& b)
{
    if (a.achievementType != b.achievementType)
        return a.achievementType < b.achievementType;
    if (CountedAchievement::isSessionAchievement(a) && CountedAchievement::isSessionAchievement(b)
        && a.workoutActivityType != b.workoutActivityType)
        return a.workoutActivityType < b.workoutActivityType;
    if (a.completionDate.has_value() != b.completionDate.has_value())
        return a.completionDate.has_value();
    if (a.completionDate && b.completionDate && a.completionDate->seconds != b.completionDate->seconds)
        return a.completionDate->seconds < b.completionDate->seconds;
    if (a.value.has_value() != b.value.has_value())
        return a.value.has_value();
    if (a.value && b.value)
        return *a.value < *b.value;
    return false;
}

std::vector<std::shared_ptr<CountedAchievement>> arrayBySortingCountedAchievements(
    std::vector<std::shared_ptr<CountedAchievement>> entries)
{
    // A stable sort leaves entries that compare equal in the order they came in, so the grid
    // doesn't shuffle between reloads.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return compareAchievementToAchievement(*a->mostRecentAchievement(), *b->mostRecentAchievement());
    });
    return entries;
}

}
