/*
 * Combines child animations into one that answers per key path. prepare() turns the children's
 * begin times from group-relative into clock times, so it has to run before values are asked for,
 * and once per copy: each run adds the group's begin time again.
 */
#include "platform/ui/AnimationGroup.h"

#include <algorithm>

namespace vyra {

std::shared_ptr<AnimationGroup> AnimationGroup::create()
{
    return std::shared_ptr<AnimationGroup>(new AnimationGroup);
}

AnimationPtr AnimationGroup::copy() const
{
    // The copy constructor shares the child pointers. Without copying the children as well,
    // prepare() on the copy would shift the begin times of the caller's animations.
    auto group = std::shared_ptr<AnimationGroup>(new AnimationGroup(*this));
    for (auto& a : group->m_animations)
        a = a ? a->copy() : nullptr;
    return group;
}

void AnimationGroup::prepare(const Layer& layer)
{
    // Children run on the group's timeline.
    for (auto& a : m_animations) {
        if (!a)
            continue;
        // Shifted before its own prepare(), because a nested group passes its begin time on to its
        // children. With the group at 100 and a child at 0.5, the child starts at 100.5.
        a->setBeginTime(beginTime() + a->beginTime());
        a->prepare(layer);
    }
}

std::vector<std::string> AnimationGroup::animatedKeyPaths() const
{
    std::vector<std::string> keys;
    for (auto& a : m_animations) {
        if (!a)
            continue;
        for (auto& k : a->animatedKeyPaths()) {
            if (std::find(keys.begin(), keys.end(), k) == keys.end())
                keys.push_back(k);
        }
    }
    return keys;
}

std::optional<AnimationValue> AnimationGroup::valueAt(double clockTime, const AnimationValue& modelValue) const
{
    auto keys = animatedKeyPaths();
    // Only the first key path is answered here; callers that need another one use
    // valueForKeyPathAt().
    return keys.empty() ? std::nullopt : valueForKeyPathAt(keys.front(), clockTime, modelValue);
}

std::optional<AnimationValue> AnimationGroup::valueForKeyPathAt(
    const std::string& keyPath, double clockTime, const AnimationValue& modelValue) const
{
    if (!progressAt(clockTime))
        return std::nullopt;
    // Children are cut off where the group ends.
    double t = std::min(clockTime, beginTime() + activeDuration());
    std::optional<AnimationValue> value;
    for (auto& a : m_animations) {
        if (!a)
            continue;
        auto keys = a->animatedKeyPaths();
        if (std::find(keys.begin(), keys.end(), keyPath) == keys.end())
            continue;
        std::optional<AnimationValue> v;
        if (auto* group = dynamic_cast<const AnimationGroup*>(a.get()))
            v = group->valueForKeyPathAt(keyPath, t, modelValue);
        else
            v = a->valueAt(t, modelValue);
        // The last child with a value wins. Each child is given the same model value, not the
        // result of the one before it.
        if (v)
            value = v;
    }
    return value;
}

}
