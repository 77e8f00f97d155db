/*
 * Checks what value a slider keeps after a drag: with segments the nearest stop within its range,
 * reported once if it differs, and without them the value as given.
 */
#include "platform/ui/Slider.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

TEST(Slider, ASegmentedSliderStopsOnlyAtItsStopsAndReportsEachChangeOnce)
{
    struct Case {
        const char* name;
        double dragTo;
        double value;
    };
    const Case cases[] = {
        { "below half a step stays", 0.4, 0 },
        { "past half a step moves on", 0.6, 1 },
        { "a stop itself", 3, 3 },
        { "beyond the maximum", 9, 5 },
        { "below the minimum", -2, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto slider = std::make_shared<Slider>();
        slider->setMinimumValue(0);
        slider->setMaximumValue(5);
        // Six stops from 0 to 5 lie 5 / (6 - 1) = 1 apart, so 0.4 falls back to 0 and 0.6 goes on
        // to 1.
        slider->setSegmentCount(6);
        int changes = 0;
        slider->addAction([&](Control&) { ++changes; }, ControlEvents::kValueChanged);
        slider->userSetValue(c.dragTo);
        EXPECT_DOUBLE_EQ(slider->value(), c.value);
        // Each slider starts at 0, so ending there is no change.
        EXPECT_EQ(changes, c.value == 0 ? 0 : 1);
    }
}

TEST(Slider, WithoutSegmentsTheValueIsContinuous)
{
    auto slider = std::make_shared<Slider>();
    slider->userSetValue(0.37);
    EXPECT_DOUBLE_EQ(slider->value(), 0.37);
}

}
