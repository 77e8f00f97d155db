#pragma once

#include "platform/ui/Animation.h"

#include <vector>

namespace vyra {

// Runs its animations on the group's timeline: their begin times are relative to the group's start and
// they are cut off at the group's duration.
class AnimationGroup : public Animation {
public:
    static std::shared_ptr<AnimationGroup> create();
    std::string className() const override { return "AnimationGroup"; }
    AnimationPtr copy() const override;

    const std::vector<AnimationPtr>& animations() const { return m_animations; }
    void setAnimations(std::vector<AnimationPtr> a) { m_animations = std::move(a); }

    std::optional<AnimationValue> valueAt(double clockTime, const AnimationValue& modelValue) const override;
    // The value of one key path (groups animate several).
    std::optional<AnimationValue> valueForKeyPathAt(
        const std::string& keyPath, double clockTime, const AnimationValue& modelValue) const;
    std::vector<std::string> animatedKeyPaths() const override;
    void prepare(const Layer& layer) override;

private:
    AnimationGroup() = default;
    AnimationGroup(const AnimationGroup&) = default;
    std::vector<AnimationPtr> m_animations;
};

}
