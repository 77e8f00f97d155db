#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace vyra {

class Animation;
class Layer;

// A value of an animatable layer property.
using AnimationValue = std::variant<double, Point, Size, Rect, Color, AffineTransform>;

// Linear interpolation between two values of the same kind (`from` when the kinds differ).
AnimationValue interpolateAnimationValue(const AnimationValue& from, const AnimationValue& to, double t);

// A cubic timing curve from (0, 0) to (1, 1) through two control points.
class TimingFunction {
public:
    enum class Name { Linear, EaseIn, EaseOut, EaseInEaseOut, Default };
    TimingFunction() = default;
    TimingFunction(double c1x, double c1y, double c2x, double c2y);
    static TimingFunction named(Name name);
    // Progress of the value for a fraction of time, both 0...1.
    double evaluate(double t) const;
    friend bool operator==(const TimingFunction&, const TimingFunction&) = default;

private:
    double m_c1x = 0, m_c1y = 0, m_c2x = 1, m_c2y = 1;
};

class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(Animation&) { }
    virtual void animationDidStop(Animation&, bool /*finished*/) { }
};

// Timing of an animation on the platform clock. Once added to a layer the animation is copied; changes to
// the caller's object do not reach the running one.
class Animation : public Object {
public:
    enum class FillMode { Removed, Forwards, Backwards, Both };

    std::string className() const override { return "Animation"; }
    virtual std::shared_ptr<Animation> copy() const = 0;

    // Platform-clock time at which it starts; 0: when it is added (plus its delay via beginTime offset).
    double beginTime() const { return m_beginTime; }
    void setBeginTime(double t) { m_beginTime = t; }
    double duration() const { return m_duration; }
    void setDuration(double d) { m_duration = d; }
    double speed() const { return m_speed; }
    void setSpeed(double s) { m_speed = s; }
    double timeOffset() const { return m_timeOffset; }
    void setTimeOffset(double t) { m_timeOffset = t; }
    // infinity repeats for ever (no completion).
    double repeatCount() const { return m_repeatCount; }
    void setRepeatCount(double c) { m_repeatCount = c; }
    bool autoreverses() const { return m_autoreverses; }
    void setAutoreverses(bool a) { m_autoreverses = a; }
    FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode m) { m_fillMode = m; }
    bool isRemovedOnCompletion() const { return m_removedOnCompletion; }
    void setRemovedOnCompletion(bool r) { m_removedOnCompletion = r; }
    std::optional<TimingFunction> timingFunction() const { return m_timingFunction; }
    void setTimingFunction(std::optional<TimingFunction> f) { m_timingFunction = f; }

    std::weak_ptr<AnimationDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<AnimationDelegate> d) { m_delegate = std::move(d); }
    // Called once when the animation stops: finished = it ran to its end, false = removed before.
    void setCompletion(std::function<void(bool finished)> completion) { m_completion = std::move(completion); }

    // Length of one cycle, repeats and reversal included, in clock seconds (infinity when it repeats for ever).
    double activeDuration() const;
    // Progress 0...1 of the current cycle for a clock time, or none when the animation does not apply then
    // (before its start without backwards fill, after its end without forwards fill).
    std::optional<double> progressAt(double clockTime) const;

    // Presentation value of the property at `clockTime`, given the layer's model value of it.
    virtual std::optional<AnimationValue> valueAt(double clockTime, const AnimationValue& modelValue) const = 0;
    // Key paths this animation changes.
    virtual std::vector<std::string> animatedKeyPaths() const = 0;
    // Called when it is added: fills in what depends on the layer's current state (missing from-values).
    virtual void prepare(const Layer&) { }

    // For Layer: delivering the start and stop to delegate and completion (each at most once).
    void notifyStart();
    void notifyStop(bool finished);

protected:
    Animation() = default;
    Animation(const Animation&) = default;
    // Time within the cycle after the timing function (0...1).
    double curvedProgress(double linearProgress) const;

private:
    double m_beginTime = 0;
    double m_duration = 0.25;
    double m_speed = 1;
    double m_timeOffset = 0;
    double m_repeatCount = 0;
    bool m_autoreverses = false;
    FillMode m_fillMode = FillMode::Removed;
    bool m_removedOnCompletion = true;
    std::optional<TimingFunction> m_timingFunction;
    std::weak_ptr<AnimationDelegate> m_delegate;
    std::function<void(bool)> m_completion;
    bool m_started = false;
    bool m_stopped = false;
};

using AnimationPtr = std::shared_ptr<Animation>;

// An animation of one property ("opacity", "position", "position.x", "bounds.size", "transform.scale", ...).
class PropertyAnimation : public Animation {
public:
    const std::string& keyPath() const { return m_keyPath; }
    void setKeyPath(std::string k) { m_keyPath = std::move(k); }
    bool isAdditive() const { return m_additive; }
    void setAdditive(bool a) { m_additive = a; }
    std::vector<std::string> animatedKeyPaths() const override { return { m_keyPath }; }

protected:
    explicit PropertyAnimation(std::string keyPath)
        : m_keyPath(std::move(keyPath))
    {
    }
    PropertyAnimation(const PropertyAnimation&) = default;

private:
    std::string m_keyPath;
    bool m_additive = false;
};

}
