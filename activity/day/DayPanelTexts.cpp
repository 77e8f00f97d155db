/*
 * Fills a panel's subtitle, ring icon and first value row from one set of numbers.
 */
#include "activity/day/DayPanelTexts.h"

#include "activity/util/FitnessStrings.h"
#include "activity/util/FitnessUnitFormatter.h"

namespace DayPanelTexts {

std::string unitKeyForGoal(const UnitKeys& keys, int64_t goal)
{
    if (goal == 0)
        return keys.zero;
    if (goal == 1)
        return keys.one;
    return keys.other;
}

void applyValueOfGoal(DetailView& panel, const UnitKeys& keys, int64_t value, int64_t goal, double percent,
    const vyra::AttributedString& rowOne)
{
    // The goal, not the value, picks the unit's form: 1 of 30 takes the key for other amounts.
    auto unit = FitnessStrings::localized(unitKeyForGoal(keys, goal));
    panel.setSubtitle(FitnessUnitFormatter::combinedAttrStringWithFirstSecondUnit(
        static_cast<double>(value), static_cast<double>(goal), unit));
    panel.setPercentageOfRingIcon(percent);
    panel.setValueTextForRow(rowOne, 0);
}

}
