#pragma once

#include "platform/foundation/Value.h"

namespace vyra {

// One numeric point of a chart over time: an instant and a value.
struct ActivityChartPoint {
    Date x;
    double y = 0;

    friend bool operator==(const ActivityChartPoint&, const ActivityChartPoint&) = default;
};

}
