#pragma once

#include "companion/reader/BlockPose.h"

#include <cstdint>

// Work area of the phase refinement, one per reader, reused for every geometry.
struct RefineState {
    uint16_t posX { 0 }; // 1/256 of a shift unit (half a chip)
    uint16_t posY { 0 };
    uint8_t orientation { 0 }; // 0 or 180
    int32_t sad { 0 };
    uint32_t validCount { 0 };
    uint32_t pairCount { 0 };
    int16_t phase[64] {};
    uint8_t valid[64] {};
    uint8_t pairDiff0[32] {};
    uint8_t pairSum0[32] {};
    uint8_t pairDiff180[32] {};
    uint8_t pairSum180[32] {};
    int8_t pairFx2[32] {};
    int8_t pairFy2[32] {};
    uint8_t offset0[64] {};
    uint8_t offset180[64] {};
    int16_t fine0[64] {};
    int16_t fine180[64] {};
    int8_t compFx[64] {};
    int8_t compFy[64] {};
    const int16_t* spectrum { nullptr };
    int32_t candidateMatrix[4] {};
    const int16_t* fineSelected { nullptr };
};

struct RefineHolder {
    RefineState* state { nullptr };
    int32_t fit { 0 };
};

// Fits lower than this are accepted (the refinement's phases agree with the template).
inline constexpr int32_t kRefineFitLimit = -1769472;

// Measures the phases of the template's 64 components in the detect stage's spectrum at the pose's candidate
// matrix, finds the code's position and its 180-degree orientation, stores them in the pose (offsets in eighths of
// a chip, matrices and angle turned for 180) and returns the fit (lower is better), also kept in the holder.
int32_t RefinePose(RefineHolder&, BlockPose&, const int16_t* spectrum);
