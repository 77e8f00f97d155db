/*
 * Draws a still picture of one progress ring by building a local rings controller, pausing it,
 * framing its view to the picture's square and taking a snapshot; the caller receives just the
 * resulting image.
 */
#include "activity/day/RingViewFactory.h"

#include "platform/ui/ActivityRingsKit/ActivityRingsViewController.h"

using namespace vyra;

ImagePtr RingViewFactory::workoutRingWithPercentColors(float percent, const ActivityColorSet& colors)
{
    // One ring of 21 points across: the kit's hole is two thicknesses wide.
    constexpr double kThickness = 21.0 / 4;
    ActivityRingGroup group(
        { { percent, { colors.gradientLight, colors.gradientDark.withAlpha(0.25) } } }, kThickness, 0);
    auto rings = std::make_shared<ActivityRingsViewController>(std::move(group));
    rings->setPaused(true);
    rings->view()->setFrame({ 0, 0, kImageSide, kImageSide });
    return rings->snapshot();
}
