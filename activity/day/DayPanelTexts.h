#pragma once

#include "activity/day/DetailView.h"

#include <cstdint>
#include <string>

// What the three metric panels share: the value-of-goal line, the ring icon and row 1 from a value, a goal
// and the goal's fraction. The unit text is chosen by the goal, never by the value.
namespace DayPanelTexts {
struct UnitKeys {
    const char* zero;
    const char* one;
    const char* other;
};
std::string unitKeyForGoal(const UnitKeys& keys, int64_t goal);
void applyValueOfGoal(DetailView& panel, const UnitKeys& keys, int64_t value, int64_t goal, double percent,
    const vyra::AttributedString& rowOne);
}
