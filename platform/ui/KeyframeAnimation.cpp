/*
 * Computes a property's value at a clock time by turning the time into curved progress, finding
 * the key times around it and blending the two values there. No result is given without values,
 * without progress at that time, or when the first value is of another kind than the model value.
 */
#include "platform/ui/KeyframeAnimation.h"

#include <algorithm>
#include <cmath>

namespace vyra {

std::shared_ptr<KeyframeAnimation> KeyframeAnimation::create(std::string keyPath)
{
    return std::shared_ptr<KeyframeAnimation>(new KeyframeAnimation(std::move(keyPath)));
}

std::optional<AnimationValue> KeyframeAnimation::valueAt(double clockTime, const AnimationValue& modelValue) const
{
    if (m_values.empty())
        return std::nullopt;
    auto progress = progressAt(clockTime);
    if (!progress)
        return std::nullopt;
    double t = curvedProgress(*progress);
    size_t n = m_values.size();
    if (n == 1 || m_values.front().index() != modelValue.index())
        return m_values.front().index() == modelValue.index() ? std::optional(m_values.front()) : std::nullopt;

    std::vector<double> times = m_keyTimes;
    if (m_mode == CalculationMode::Discrete) {
        // n values share the time evenly (or by n key times); each holds until the next key time.
        if (times.size() != n) {
            // With 4 values, 0.6 gives index 2; progress 1 would give 4 and is capped to 3.
            size_t index = std::min(n - 1, static_cast<size_t>(std::floor(t * n)));
            return m_values[index];
        }
        // Keeps the last key time reached: times 0, 0.5, 0.8 at 0.6 pick index 1.
        size_t index = 0;
        for (size_t i = 0; i < n; ++i) {
            if (t >= times[i])
                index = i;
        }
        return m_values[index];
    }
    if (times.size() != n) {
        times.clear();
        // At least two values remain here, so the divisor is not zero; three values give 0, 0.5,
        // 1.
        for (size_t i = 0; i < n; ++i)
            times.push_back(static_cast<double>(i) / (n - 1));
    }
    if (t <= times.front())
        return m_values.front();
    for (size_t i = 1; i < n; ++i) {
        if (t <= times[i] || i == n - 1) {
            double span = times[i] - times[i - 1];
            // Between 0.5 and 1, progress 0.75 is 0.5 locally. Equal key times jump straight to
            // the later value.
            double local = span > 0 ? std::clamp((t - times[i - 1]) / span, 0.0, 1.0) : 1;
            if (i - 1 < m_timingFunctions.size())
                local = m_timingFunctions[i - 1].evaluate(local);
            return interpolateAnimationValue(m_values[i - 1], m_values[i], local);
        }
    }
    return m_values.back();
}

}
