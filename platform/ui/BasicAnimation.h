#pragma once

#include "platform/ui/Animation.h"

namespace vyra {

// From one value to another. A missing from-value is the layer's presentation value when the animation is
// added; a missing to-value is the model value (or from + by).
class BasicAnimation : public PropertyAnimation {
public:
    static std::shared_ptr<BasicAnimation> create(std::string keyPath);
    std::string className() const override { return "BasicAnimation"; }
    AnimationPtr copy() const override { return std::shared_ptr<BasicAnimation>(new BasicAnimation(*this)); }

    const std::optional<AnimationValue>& fromValue() const { return m_from; }
    void setFromValue(std::optional<AnimationValue> v) { m_from = std::move(v); }
    const std::optional<AnimationValue>& toValue() const { return m_to; }
    void setToValue(std::optional<AnimationValue> v) { m_to = std::move(v); }
    const std::optional<AnimationValue>& byValue() const { return m_by; }
    void setByValue(std::optional<AnimationValue> v) { m_by = std::move(v); }

    std::optional<AnimationValue> valueAt(double clockTime, const AnimationValue& modelValue) const override;
    void prepare(const Layer& layer) override;

protected:
    explicit BasicAnimation(std::string keyPath)
        : PropertyAnimation(std::move(keyPath))
    {
    }
    BasicAnimation(const BasicAnimation&) = default;
    // Value progress for a curved time progress; springs override it.
    virtual double valueProgress(double timeProgress) const { return timeProgress; }
    virtual double valueProgressAtClock(double clockTime, bool& applies) const;

private:
    std::optional<AnimationValue> m_from, m_to, m_by;
};

}
