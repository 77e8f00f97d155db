/*
 * Builds the field's spring from fixed constants.
 */
#include "layout-editor/UI/Vorpa/Views/MRWUISpringCurve.h"

std::shared_ptr<vyra::SpringAnimation> MRWUICreateSpringCurve()
{
    auto spring = vyra::SpringAnimation::create("");
    spring->setMass(3);
    spring->setStiffness(1000);
    spring->setDamping(500);
    spring->setInitialVelocity(0);
    spring->setFromValue(0.0);
    spring->setToValue(1.0);
    // Comes last because the settling time depends on the mass, stiffness and damping set above.
    spring->setDuration(spring->settlingDurationForEpsilon(0.015));
    return spring;
}
