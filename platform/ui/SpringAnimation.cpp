/*
 * Evaluates a damped spring in closed form; the animation clock is turned into seconds for that
 * formula, and the settling time comes from sampling it.
 */
#include "platform/ui/SpringAnimation.h"

#include <cmath>

namespace vyra {

std::shared_ptr<SpringAnimation> SpringAnimation::create(std::string keyPath)
{
    return std::shared_ptr<SpringAnimation>(new SpringAnimation(std::move(keyPath)));
}

double SpringAnimation::springProgress(double t) const
{
    double m = m_mass > 0 ? m_mass : 1;
    double k = m_stiffness > 0 ? m_stiffness : 1;
    double c = std::max(m_damping, 0.0);
    double w0 = std::sqrt(k / m);
    // With the defaults, w0 is 10 and zeta is 10 / 20 = 0.5, so the first branch runs and the
    // spring overshoots.
    double zeta = c / (2 * std::sqrt(k * m));
    double v0 = m_initialVelocity;
    // Displacement from the target, starting at 1 and moving towards it at v0.
    double x;
    if (zeta < 1) {
        double wd = w0 * std::sqrt(1 - zeta * zeta);
        x = std::exp(-zeta * w0 * t) * (std::cos(wd * t) + (zeta * w0 - v0) / wd * std::sin(wd * t));
    } else if (zeta == 1) {
        x = std::exp(-w0 * t) * (1 + (w0 - v0) * t);
    } else {
        double root = std::sqrt(zeta * zeta - 1);
        double r1 = -w0 * (zeta - root), r2 = -w0 * (zeta + root);
        double c2 = (-v0 - r1) / (r2 - r1);
        double c1 = 1 - c2;
        x = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
    }
    return 1 - x;
}

double SpringAnimation::settlingDurationForEpsilon(double epsilon) const
{
    // The last moment the spring is farther than epsilon from rest.
    constexpr double step = 1.0 / 120, limit = 60;
    double last = 0;
    // Scans the whole 60 seconds, since an oscillating spring can cross the target and leave it
    // again; one without damping gets about 60.
    for (double t = 0; t <= limit; t += step) {
        if (std::abs(1 - springProgress(t)) > epsilon)
            last = t;
    }
    return last + step;
}

double SpringAnimation::valueProgressAtClock(double clockTime, bool& applies) const
{
    auto progress = progressAt(clockTime);
    applies = progress.has_value();
    if (!applies)
        return 0;
    // Progress is turned back into seconds, so a longer duration shows more of the spring instead
    // of stretching it.
    return springProgress(*progress * duration());
}

}
