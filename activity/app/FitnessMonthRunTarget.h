#pragma once

#include "platform/foundation/Value.h"

#include <memory>

namespace vyra {
class ScrollView;
}

// What the month calendar offers the scripted performance runs: the scroll view of its weeks, its sideways
// pan into the week palette (0 the calendar, 1 the palette's columns, not final), and opening a day's pages.
// The month screen's controller adopts it; the runs find the month screen by it.
class FitnessMonthRunTarget {
public:
    virtual ~FitnessMonthRunTarget() = default;
    virtual std::shared_ptr<vyra::ScrollView> scriptedRunScrollView() = 0;
    virtual void scriptedRunTransitionPercent(float percent) = 0;
    virtual void scriptedRunOpenDate(vyra::Date date) = 0;
};
