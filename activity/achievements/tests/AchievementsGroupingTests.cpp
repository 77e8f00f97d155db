/*
 * Checks how achievement records collapse into counted grid cells, how those cells are ordered,
 * and how two records compare. Records dated back from a fixed moment go through the step that
 * adds unearned placeholders and then through the sort, and each resulting cell is written as a
 * short string, so a whole grid compares as one list. Expected grids are edits of the list for an
 * empty store. The later tests look inside a single cell or call the comparator directly.
 */
#include "activity/achievements/CountedAchievement.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

constexpr Date kNow { 800000000 };

// A larger daysAgo means an older record: earned(9, 2) is dated 2 * 86400 = 172800 seconds before
// kNow, at 799827200.
AchievementPtr earned(uint32_t type, double daysAgo, std::optional<double> value = std::nullopt, uint32_t activity = 0,
    std::string identifier = {})
{
    auto record = std::make_shared<AchievementRecord>();
    record->achievementType = type;
    record->completionDate = Date { kNow.seconds - daysAgo * 86400 };
    record->value = value;
    record->workoutActivityType = activity;
    // The default identifier is built from type and age, such as "id-9-30.000000", so two records
    // of the same type and age would share it unless the caller passes one.
    record->identifier = identifier.empty() ? "id-" + std::to_string(type) + "-" + std::to_string(daysAgo) : identifier;
    return record;
}

// Each entry as "type[/activity][=value] xcount", in grid order.
std::vector<std::string> grid(const std::vector<AchievementPtr>& records)
{
    // Adding placeholders comes first, so the sort sees earned and unearned cells together.
    auto entries = AchievementsGrouping::arrayBySortingCountedAchievements(
        AchievementsGrouping::countedAchievementsByAddingUnearnedAchievementsToEarned(records, kNow));
    std::vector<std::string> shown;
    for (auto& entry : entries) {
        auto& recent = *entry->mostRecentAchievement();
        std::string text = std::to_string(recent.achievementType);
        // Only session kinds carry the activity in their text, which is how two cells of type 1
        // are told apart.
        if (CountedAchievement::isSessionAchievement(recent))
            text += "/" + std::to_string(recent.workoutActivityType);
        // The cast cuts the fraction, so 2.4 prints as "=2". A type-14 value is left out of the
        // text.
        if (recent.value && recent.achievementType != 14)
            text += "=" + std::to_string(static_cast<long>(*recent.value));
        text += " x" + std::to_string(entry->numberOfTimesEarned());
        shown.push_back(text);
    }
    return shown;
}

// Types 4, 5, 8 and 15 have no entry, while 13 and 17 have four each, one per value; that makes
// nineteen. The count is x0 because nothing has been earned.
const std::vector<std::string> kPlaceholders { "1/3000 x0", "2/3000 x0", "3 x0", "6 x0", "7 x0", "9 x0", "10 x0",
    "11 x0", "12=1 x0", "13=1 x0", "13=2 x0", "13=3 x0", "13=4 x0", "14 x0", "16 x0", "17=100 x0", "17=365 x0",
    "17=500 x0", "17=1000 x0" };

// Works on a copy of the grid and puts the new cells where the old one stood; an empty list just
// removes it. The replaced text must be present, since erasing at end() is undefined.
std::vector<std::string> placeholdersWith(
    std::vector<std::string> grid, const std::string& replacing, std::vector<std::string> by)
{
    auto at = std::find(grid.begin(), grid.end(), replacing);
    at = grid.erase(at);
    grid.insert(at, by.begin(), by.end());
    return grid;
}

}

TEST(AchievementsGroupingTest, AnEmptyStoreShowsNineteenPlaceholdersInTypeOrder)
{
    EXPECT_EQ(grid({}), kPlaceholders);
}

TEST(AchievementsGroupingTest, RecordsGroupIntoTheirKindsCells)
{
    struct Case {
        const char* name;
        std::vector<AchievementPtr> records;
        std::vector<std::string> expected;
    };
    // An earned cell sorts ahead of unearned ones of its type. For 17=365 the inner call therefore
    // drops the placeholder from the middle, and the outer one puts "17=365 x1" in front of
    // "17=100 x0". The values 2.4 and 2 share the cell for 2, giving "13=2 x2".
    const Case cases[] = {
        { "three of type 9 make one cell counted 3", { earned(9, 30), earned(9, 2), earned(9, 10) },
            placeholdersWith(kPlaceholders, "9 x0", { "9 x3" }) },
        { "a run's type-1 record replaces the generic type-1 placeholder", { earned(1, 5, std::nullopt, 37) },
            placeholdersWith(kPlaceholders, "1/3000 x0", { "1/37 x1" }) },
        { "two activities of type 1 make two cells", { earned(1, 5, std::nullopt, 52), earned(1, 3, std::nullopt, 37) },
            placeholdersWith(kPlaceholders, "1/3000 x0", { "1/37 x1", "1/52 x1" }) },
        { "type 17 of 365 fills its placeholder; the other three stay after it", { earned(17, 1, 365) },
            placeholdersWith(
                placeholdersWith(kPlaceholders, "17=365 x0", {}), "17=100 x0", { "17=365 x1", "17=100 x0" }) },
        { "type 13 by whole value", { earned(13, 1, 2.4), earned(13, 4, 2) },
            placeholdersWith(placeholdersWith(kPlaceholders, "13=2 x0", {}), "13=1 x0", { "13=2 x2", "13=1 x0" }) },
        { "types 4, 5, 8 and 15 never show", { earned(4, 1), earned(5, 1), earned(8, 1), earned(15, 1) },
            kPlaceholders },
        { "a type-14 record has its own cell beside the placeholder", { earned(14, 1) },
            placeholdersWith(kPlaceholders, "14 x0", { "14 x1", "14 x0" }) },
        { "a type past 17 keys by its code", { earned(21, 2), earned(21, 1) },
            [] {
                auto g = kPlaceholders;
                // Type 21 has no placeholder and sorts after 17, so its cell lands at the end.
                g.push_back("21 x2");
                return g;
            }() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(grid(c.records), c.expected);
    }
}

TEST(AchievementsGroupingTest, ACellShowsItsLatestRecord)
{
    // The records are passed neither oldest first nor newest first, so input order alone cannot
    // give the expected result.
    auto entries = AchievementsGrouping::countedAchievementsByAddingUnearnedAchievementsToEarned(
        { earned(9, 30, std::nullopt, 0, "old"), earned(9, 2, std::nullopt, 0, "latest"),
            earned(9, 10, std::nullopt, 0, "middle") },
        kNow);
    auto nine = std::find_if(entries.begin(), entries.end(), [](auto& e) { return e->achievementType() == 9; });
    ASSERT_NE(nine, entries.end());
    EXPECT_EQ((*nine)->mostRecentAchievement()->identifier, "latest");
    // The size is asserted first because front() on an empty list is undefined. The list runs from
    // oldest to latest.
    ASSERT_EQ((*nine)->achievementsSortedByEarnedDate().size(), 3u);
    EXPECT_EQ((*nine)->achievementsSortedByEarnedDate().front()->identifier, "old");
}

TEST(AchievementsGroupingTest, ReplacingTheMostRecentRecordKeepsTheCount)
{
    // Without a completion date the record is a placeholder, which counts as zero.
    auto placeholder = std::make_shared<AchievementRecord>();
    placeholder->achievementType = 3;
    CountedAchievement entry(placeholder);
    EXPECT_EQ(entry.numberOfTimesEarned(), 0u);
    auto record = earned(3, 1);
    entry.replaceMostRecentAchievementWithAchievement(record);
    EXPECT_EQ(entry.numberOfTimesEarned(), 1u);
    // A copy is changed, so the entry's current record stays unviewed until it is replaced.
    auto viewed = std::make_shared<AchievementRecord>(*record);
    viewed->viewed = true;
    entry.replaceMostRecentAchievementWithAchievement(viewed);
    EXPECT_EQ(entry.numberOfTimesEarned(), 1u);
    EXPECT_TRUE(entry.mostRecentAchievement()->viewed);
    // Putting the placeholder back takes the count from 1 to 0.
    entry.replaceMostRecentAchievementWithAchievement(placeholder);
    EXPECT_EQ(entry.numberOfTimesEarned(), 0u);
}

TEST(AchievementsGroupingTest, TheComparatorsOrder)
{
    struct Case {
        const char* name;
        AchievementPtr first;
        AchievementPtr second;
    };
    auto unearned = [](uint32_t type, std::optional<double> value) {
        auto r = std::make_shared<AchievementRecord>();
        r->achievementType = type;
        r->value = value;
        return r;
    };
    // Several rows set a weaker rule against a stronger one: type 3 earned yesterday still
    // precedes type 6 earned 100 days ago, and an earned value of 1000 precedes an unearned 100.
    const Case cases[] = {
        { "smaller type first", earned(3, 1), earned(6, 100) },
        { "sessions by activity type", earned(2, 1, std::nullopt, 10), earned(2, 100, std::nullopt, 20) },
        { "earned before unearned", earned(17, 1, 1000), unearned(17, 100) },
        { "earlier earned first", earned(9, 10), earned(9, 1) },
        { "a value before none", unearned(13, 4), unearned(13, std::nullopt) },
        { "values ascending", unearned(17, 365), unearned(17, 500) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both directions are checked, because a sort needs a strict order: if the first precedes
        // the second, the reverse must be false.
        EXPECT_TRUE(AchievementsGrouping::compareAchievementToAchievement(*c.first, *c.second));
        EXPECT_FALSE(AchievementsGrouping::compareAchievementToAchievement(*c.second, *c.first));
    }
}
