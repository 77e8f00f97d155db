/*
 * Holds the values, key times and per-segment curves of an animation that passes through several
 * values, and evaluates them in valueAt. The setters store what they get unchecked; mismatched
 * lengths are dealt with on evaluation.
 */
#pragma once

#include "platform/ui/Animation.h"

#include <vector>

namespace vyra {

// Through a list of values at key times (spread evenly when not given).
class KeyframeAnimation : public PropertyAnimation {
public:
    // Linear blends neighbouring values, Discrete holds each one until the next is due.
    enum class CalculationMode { Linear, Discrete };

    static std::shared_ptr<KeyframeAnimation> create(std::string keyPath);
    std::string className() const override { return "KeyframeAnimation"; }
    // Calls new directly because the copy constructor is protected.
    AnimationPtr copy() const override { return std::shared_ptr<KeyframeAnimation>(new KeyframeAnimation(*this)); }

    const std::vector<AnimationValue>& values() const { return m_values; }
    void setValues(std::vector<AnimationValue> v) { m_values = std::move(v); }
    const std::vector<double>& keyTimes() const { return m_keyTimes; }
    // Used only when there are as many as values, otherwise even spacing applies. They should
    // ascend, since valueAt takes the first segment whose end reaches the progress.
    void setKeyTimes(std::vector<double> k) { m_keyTimes = std::move(k); }
    // One per segment (values - 1); missing ones are linear.
    const std::vector<TimingFunction>& timingFunctions() const { return m_timingFunctions; }
    void setTimingFunctions(std::vector<TimingFunction> f) { m_timingFunctions = std::move(f); }
    CalculationMode calculationMode() const { return m_mode; }
    void setCalculationMode(CalculationMode m) { m_mode = m; }

    std::optional<AnimationValue> valueAt(double clockTime, const AnimationValue& modelValue) const override;

protected:
    explicit KeyframeAnimation(std::string keyPath)
        : PropertyAnimation(std::move(keyPath))
    {
    }
    KeyframeAnimation(const KeyframeAnimation&) = default;

private:
    std::vector<AnimationValue> m_values;
    std::vector<double> m_keyTimes;
    std::vector<TimingFunction> m_timingFunctions;
    CalculationMode m_mode = CalculationMode::Linear;
};

}
