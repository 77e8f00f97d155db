/*
 * Fades or scales a view by setting its final value and then adding a layer animation that covers
 * the change.
 */
#include "activity/app/FitnessAnimations.h"

#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Layer.h"

using namespace vyra;

namespace FitnessAnimations {

namespace {
void run(const std::shared_ptr<View>& view, const char* keyPath, double from, double to, double duration)
{
    auto animation = BasicAnimation::create(keyPath);
    animation->setFromValue(from);
    animation->setToValue(to);
    animation->setDuration(duration);
    // The key path also serves as the animation's key, so a fade and a scale on one layer are kept
    // apart.
    view->layer()->addAnimation(animation, keyPath);
}
}

void animateOpacity(const std::shared_ptr<View>& view, double from, double to, double duration)
{
    view->setAlpha(to);
    run(view, "opacity", from, to, duration);
}

void animateScale(const std::shared_ptr<View>& view, double from, double to, double duration)
{
    view->setTransform(AffineTransform::scale(to, to));
    run(view, "transform.scale", from, to, duration);
}

}
