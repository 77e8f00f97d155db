#pragma once

#include "companion/reader/BlockConfigBase.h"
#include "companion/reader/HomographyQ20.h"

#include <optional>

// A perspective hypothesis: focal length in pixels of the full-resolution plane, tilt and tilt-axis rotation.
struct PredistortionHypothesis {
    float focal { 0 };
    float tiltDegrees { 0 };
    float rotationDegrees { 0 };
};

// The map from a `windowSize` window centred on the level (levelWidth x levelHeight) to the level pixels of a plane
// seen under the hypothesis, pivoting about the geometry's centre; single precision, as the reader has always
// computed it. The identity when the tilt or the focal length is 0. Null when the map has no Q20 form: its last
// term vanishes (the horizon crosses the window) or a coefficient does not fit 32 bits.
std::optional<HomographyQ20> ComputePredistortionHomography(
    const BlockGeometry&, const PredistortionHypothesis&, int32_t windowSize, int32_t levelWidth, int32_t levelHeight);
