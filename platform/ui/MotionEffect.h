#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vyra {

// Moves views with the device's tilt. The tilt is a point in -1...1 on each axis (0, 0 held flat); the launcher's
// "tilt X Y" line and tests set it. An effect answers, for a tilt, offsets by key path: "center.x" and
// "center.y" move the view's center, other key paths are not applied.
class MotionEffect : public Object {
public:
    std::string className() const override { return "MotionEffect"; }
    virtual std::map<std::string, double> keyPathsAndRelativeValuesForViewerOffset(Point tilt) const = 0;

    static Point deviceTilt();
    // Clamps to -1...1 and moves every view that has effects.
    static void setDeviceTilt(Point tilt);
    // For View: the views to move when the tilt changes.
    static void registerView(const std::shared_ptr<class View>& view);
};

enum class InterpolatingMotionEffectType { TiltAlongHorizontalAxis, TiltAlongVerticalAxis };

// The minimum value at a full tilt to one side (-1), the maximum at the other (+1), in proportion between.
class InterpolatingMotionEffect : public MotionEffect {
public:
    InterpolatingMotionEffect(std::string keyPath, InterpolatingMotionEffectType type)
        : m_keyPath(std::move(keyPath))
        , m_type(type)
    {
    }
    std::string className() const override { return "InterpolatingMotionEffect"; }

    const std::string& keyPath() const { return m_keyPath; }
    InterpolatingMotionEffectType type() const { return m_type; }
    double minimumRelativeValue() const { return m_minimum; }
    void setMinimumRelativeValue(double value) { m_minimum = value; }
    double maximumRelativeValue() const { return m_maximum; }
    void setMaximumRelativeValue(double value) { m_maximum = value; }

    std::map<std::string, double> keyPathsAndRelativeValuesForViewerOffset(Point tilt) const override;

private:
    std::string m_keyPath;
    InterpolatingMotionEffectType m_type;
    double m_minimum = 0;
    double m_maximum = 0;
};

// Its effects together: the offsets of one key path add up.
class MotionEffectGroup : public MotionEffect {
public:
    std::string className() const override { return "MotionEffectGroup"; }
    const std::vector<std::shared_ptr<MotionEffect>>& motionEffects() const { return m_effects; }
    void setMotionEffects(std::vector<std::shared_ptr<MotionEffect>> effects) { m_effects = std::move(effects); }
    std::map<std::string, double> keyPathsAndRelativeValuesForViewerOffset(Point tilt) const override;

private:
    std::vector<std::shared_ptr<MotionEffect>> m_effects;
};

}
