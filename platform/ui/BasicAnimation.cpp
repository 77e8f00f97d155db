/*
 * Works out an animated property's value at a clock time from up to three optional values: from,
 * to and by. prepare() fills in a missing from-value, and valueAt() then picks two end points,
 * takes the progress from valueProgressAtClock() and interpolates between them. An end point that
 * is not set falls back to the model value passed in with the call.
 */
#include "platform/ui/BasicAnimation.h"

#include "platform/ui/Layer.h"

namespace vyra {

namespace {

AnimationValue addValues(const AnimationValue& a, const AnimationValue& b)
{
    // Both variants must hold the same type, or std::get below would throw. On a mismatch b is
    // ignored and a comes back unchanged.
    if (a.index() != b.index())
        return a;
    return std::visit(
        [&](const auto& x) -> AnimationValue {
            using T = std::decay_t<decltype(x)>;
            const T& y = std::get<T>(b);
            if constexpr (std::is_same_v<T, double>)
                return x + y;
            else if constexpr (std::is_same_v<T, Point>)
                return Point { x.x + y.x, x.y + y.y };
            else if constexpr (std::is_same_v<T, Size>)
                return Size { x.width + y.width, x.height + y.height };
            else if constexpr (std::is_same_v<T, Rect>)
                return Rect(x.x() + y.x(), x.y() + y.y(), x.width() + y.width(), x.height() + y.height());
            else if constexpr (std::is_same_v<T, Color>)
                return Color { x.red + y.red, x.green + y.green, x.blue + y.blue, x.alpha + y.alpha };
            else
                return x.concat(y);
        },
        a);
}

}

std::shared_ptr<BasicAnimation> BasicAnimation::create(std::string keyPath)
{
    return std::shared_ptr<BasicAnimation>(new BasicAnimation(std::move(keyPath)));
}

void BasicAnimation::prepare(const Layer& layer)
{
    // Without a from-value the animation starts where the layer is seen now.
    if (!m_from && !(m_to && m_by))
        m_from = layer.presentationValueForKeyPath(keyPath());
}

double BasicAnimation::valueProgressAtClock(double clockTime, bool& applies) const
{
    // No progress means the animation has no effect at this time. That is reported through
    // applies, because 0 is also a valid progress.
    auto progress = progressAt(clockTime);
    applies = progress.has_value();
    return applies ? valueProgress(curvedProgress(*progress)) : 0;
}

std::optional<AnimationValue> BasicAnimation::valueAt(double clockTime, const AnimationValue& modelValue) const
{
    bool applies = false;
    double t = valueProgressAtClock(clockTime, applies);
    if (!applies)
        return std::nullopt;
    AnimationValue from = modelValue, to = modelValue;
    if (m_from && m_to) {
        from = *m_from;
        to = *m_to;
    } else if (m_from && m_by) {
        from = *m_from;
        to = addValues(*m_from, *m_by);
    } else if (m_by && m_to) {
        // to - by: subtract by interpolating past the end.
        to = *m_to;
        // With to 10 and by 4, this runs from 14 towards 10 and on to progress 2, which gives 6.
        from = interpolateAnimationValue(addValues(*m_to, *m_by), *m_to, 2);
    } else if (m_from) {
        from = *m_from;
    } else if (m_to) {
        to = *m_to;
    } else if (m_by) {
        to = addValues(modelValue, *m_by);
    }
    // An end point of another type than the property yields no value instead of a mixed
    // interpolation.
    if (from.index() != modelValue.index() || to.index() != modelValue.index())
        return std::nullopt;
    return interpolateAnimationValue(from, to, t);
}

}
