#pragma once

#include <cstdint>

// Pose of the code in a detection window: filled by the detect stage, refined by the frame pipeline, read by the
// read stage. Matrices are Q20, the scale Q13, the angle 32768 per turn, offsets 1/8 pixel once refined.
struct BlockPose {
    int32_t refinedMatrix[4] {};
    int32_t candidateMatrix[4] {};
    int32_t scale { 0 };
    int32_t angle { 0 };
    int32_t offsetX { 0 };
    int32_t offsetY { 0 };
    int32_t offsetFracBits { 0 };
};
