#pragma once

#include "platform/ui/SpringAnimation.h"

#include <memory>

// The spring every press and offset animation of the field follows: mass 3, stiffness 1000, damping 500,
// from 0 to 1, cut off once it stays within 0.015 of its end; its duration is set to that settling time.
std::shared_ptr<vyra::SpringAnimation> MRWUICreateSpringCurve();
