/*
 * Turns a clock time into an animated value in steps: progressAt() maps the clock to a fraction of
 * the current cycle, curvedProgress() bends that fraction with the timing curve, and
 * interpolateAnimationValue() blends two values by such a fraction. Progress is worked out afresh
 * from the timing settings on each call, so it depends on no earlier call. The start and stop
 * notices are separate state: two flags let each go out at most once per object.
 */
#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>

namespace vyra {

namespace {

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

}

// `t` is not clamped, so a curve that overshoots carries the result past `to`. Values of different
// kinds cannot be blended: `from` holds until t reaches 1, then `to` takes over. That check also
// keeps std::get below from throwing.
AnimationValue interpolateAnimationValue(const AnimationValue& from, const AnimationValue& to, double t)
{
    if (from.index() != to.index())
        return t < 1 ? from : to;
    return std::visit(
        [&](const auto& a) -> AnimationValue {
            using T = std::decay_t<decltype(a)>;
            const T& b = std::get<T>(to);
            if constexpr (std::is_same_v<T, double>)
                return lerp(a, b, t);
            else if constexpr (std::is_same_v<T, Point>)
                return Point { lerp(a.x, b.x, t), lerp(a.y, b.y, t) };
            else if constexpr (std::is_same_v<T, Size>)
                return Size { lerp(a.width, b.width, t), lerp(a.height, b.height, t) };
            else if constexpr (std::is_same_v<T, Rect>)
                return Rect(lerp(a.x(), b.x(), t), lerp(a.y(), b.y(), t), lerp(a.width(), b.width(), t),
                    lerp(a.height(), b.height(), t));
            else if constexpr (std::is_same_v<T, Color>)
                return Color { lerp(a.red, b.red, t), lerp(a.green, b.green, t), lerp(a.blue, b.blue, t),
                    lerp(a.alpha, b.alpha, t) };
            else
                return AffineTransform { lerp(a.a, b.a, t), lerp(a.b, b.b, t), lerp(a.c, b.c, t), lerp(a.d, b.d, t),
                    lerp(a.tx, b.tx, t), lerp(a.ty, b.ty, t) };
        },
        from);
}

// Only the x coordinates are clamped: evaluate() needs x to rise steadily with s, while a y
// outside 0...1 is kept and lets the value overshoot.
TimingFunction::TimingFunction(double c1x, double c1y, double c2x, double c2y)
    : m_c1x(std::clamp(c1x, 0.0, 1.0))
    , m_c1y(c1y)
    , m_c2x(std::clamp(c2x, 0.0, 1.0))
    , m_c2y(c2y)
{
}

TimingFunction TimingFunction::named(Name name)
{
    switch (name) {
    case Name::Linear:
        return {};
    case Name::EaseIn:
        return { 0.42, 0, 1, 1 };
    case Name::EaseOut:
        return { 0, 0, 0.58, 1 };
    case Name::EaseInEaseOut:
        return { 0.42, 0, 0.58, 1 };
    case Name::Default:
        return { 0.25, 0.1, 0.25, 1 };
    }
    return {};
}

double TimingFunction::evaluate(double t) const
{
    t = std::clamp(t, 0.0, 1.0);
    if (m_c1x == m_c1y && m_c2x == m_c2y)
        return t; // the straight line
    auto bezier = [](double p1, double p2, double s) {
        double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    // x(s) is monotonic for control x in 0...1: bisect for s with x(s) = t.
    double lo = 0, hi = 1, s = t;
    // Each pass halves the interval, so 60 passes bring s down to about the precision of a double.
    for (int i = 0; i < 60; ++i) {
        s = (lo + hi) / 2;
        if (bezier(m_c1x, m_c2x, s) < t)
            lo = s;
        else
            hi = s;
    }
    return bezier(m_c1y, m_c2y, s);
}

// A repeat count or speed of zero or less counts as 1. For example, 0.25 s with reversing, 3
// repeats and speed 2 lasts 0.25 * 2 * 3 / 2 = 0.75 s.
double Animation::activeDuration() const
{
    double cycle = m_duration * (m_autoreverses ? 2 : 1);
    if (std::isinf(m_repeatCount))
        return std::numeric_limits<double>::infinity();
    double repeats = m_repeatCount > 0 ? m_repeatCount : 1;
    return cycle * repeats / (m_speed > 0 ? m_speed : 1);
}

std::optional<double> Animation::progressAt(double clockTime) const
{
    double speed = m_speed > 0 ? m_speed : 1;
    double local = (clockTime - m_beginTime) * speed + m_timeOffset;
    // activeDuration() is in clock seconds; multiplying by the speed brings it to the scale of
    // `local`.
    double active = activeDuration() * speed;
    bool backwards = m_fillMode == FillMode::Backwards || m_fillMode == FillMode::Both;
    bool forwards = m_fillMode == FillMode::Forwards || m_fillMode == FillMode::Both || !m_removedOnCompletion;
    if (local < 0) {
        if (!backwards)
            return std::nullopt;
        local = 0;
    }
    // A zero duration has to be answered here, as the division by the cycle length below would
    // fail.
    if (m_duration <= 0)
        return forwards || local < active ? std::optional<double>(1) : std::nullopt;
    bool ended = local >= active;
    if (ended) {
        if (!forwards)
            return std::nullopt;
        local = active;
    }
    double cycle = m_duration;
    double position = local / cycle; // in half-cycles when reversing
    double progress;
    if (ended) {
        // The end state: where the last cycle stops.
        double repeats = m_repeatCount > 0 ? m_repeatCount : 1;
        // Without reversing, 2 repeats stop at 1 and 2.5 repeats at 0.5; fmod would give 0 for the
        // whole count.
        double frac = repeats - std::floor(repeats);
        if (m_autoreverses)
            progress = frac > 0 ? frac : 0;
        else
            progress = frac > 0 ? frac : 1;
    } else if (m_autoreverses) {
        // The second half-cycle runs back: position 1.25 gives 0.75.
        double phase = std::fmod(position, 2.0);
        progress = phase <= 1 ? phase : 2 - phase;
    } else {
        progress = std::fmod(position, 1.0);
    }
    return std::clamp(progress, 0.0, 1.0);
}

double Animation::curvedProgress(double linearProgress) const
{
    return m_timingFunction ? m_timingFunction->evaluate(linearProgress) : linearProgress;
}

void Animation::notifyStart()
{
    if (m_started)
        return;
    m_started = true;
    if (auto delegate = m_delegate.lock())
        delegate->animationDidStart(*this);
}

void Animation::notifyStop(bool finished)
{
    if (m_stopped)
        return;
    // Set before the callbacks, so that a nested call returns at once. The delegate hears of the
    // stop before the completion does.
    m_stopped = true;
    if (auto delegate = m_delegate.lock())
        delegate->animationDidStop(*this, finished);
    if (m_completion) {
        // Moved out first, so the member is already empty while the completion runs and its
        // captures are released when this block ends.
        auto completion = std::move(m_completion);
        m_completion = nullptr;
        completion(finished);
    }
}

}
