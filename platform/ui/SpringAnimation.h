#pragma once

#include "platform/ui/BasicAnimation.h"

namespace vyra {

// A damped spring from the from-value to the to-value; the duration cuts it off (settlingDuration() is
// how long it takes to come to rest).
class SpringAnimation : public BasicAnimation {
public:
    static std::shared_ptr<SpringAnimation> create(std::string keyPath);
    std::string className() const override { return "SpringAnimation"; }
    AnimationPtr copy() const override { return std::shared_ptr<SpringAnimation>(new SpringAnimation(*this)); }

    double mass() const { return m_mass; }
    void setMass(double m) { m_mass = m; }
    double stiffness() const { return m_stiffness; }
    void setStiffness(double s) { m_stiffness = s; }
    double damping() const { return m_damping; }
    void setDamping(double d) { m_damping = d; }
    // In units of the whole distance per second.
    double initialVelocity() const { return m_initialVelocity; }
    void setInitialVelocity(double v) { m_initialVelocity = v; }

    // Settling time for a distance of 0.1 %.
    double settlingDuration() const { return settlingDurationForEpsilon(0.001); }
    // How long until the spring stays within `epsilon` (a fraction of the whole distance) of its target.
    double settlingDurationForEpsilon(double epsilon) const;
    // The spring's displacement progress (0 at rest at from, 1 at the target) after `seconds`.
    double springProgress(double seconds) const;

protected:
    explicit SpringAnimation(std::string keyPath)
        : BasicAnimation(std::move(keyPath))
    {
    }
    SpringAnimation(const SpringAnimation&) = default;
    double valueProgressAtClock(double clockTime, bool& applies) const override;

private:
    double m_mass = 1;
    double m_stiffness = 100;
    double m_damping = 10;
    double m_initialVelocity = 0;
};

}
