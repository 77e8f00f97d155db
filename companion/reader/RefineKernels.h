#pragma once

#include "companion/reader/KernelPath.h"

#include <array>
#include <cstdint>

struct RefineState;

// Arithmetic of the phase refinement, bit for bit what the vector forms give.

// About 2^30 / den for den in 16384..32767: a linear start and three rounded Newton steps.
int32_t NewtonReciprocal(int32_t den);

// The indices of the 10 smallest of 128 scores, ascending; equal scores keep the lower index first.
void SelectTopTen(const uint16_t* scores, uint8_t* indices);

// For candidate n (of 112, only 100 used) and each valid component m, the circular byte distance between
// offsets[m] and the phase the position (x_n, y_n) predicts, for (x, y), (x + 128, y), (x, y + 128) and
// (x + 128, y + 128), summed into out[4 n + variant].
void ScoreCandidates(const RefineState&, const uint8_t* offsets, const uint8_t* xs, const uint8_t* ys, uint16_t* out);

// The valid components of the state grouped by the parities of (fx, fy), class (fx & 1) | (fy & 1) << 1:
// component[k] for slots classStart[c] .. classStart[c + 1] - 1 of class c; and the constant each variant adds,
// 128 for every component it flips (flip[0] for x + 128, flip[1] for y + 128, flip[2] for both).
struct ComponentParityClasses {
    uint8_t component[64];
    uint32_t classStart[5];
    int16_t flip[3];
};
ComponentParityClasses GroupComponentsByParity(const RefineState&);

using ScoreCandidatesFunction = void (*)(const RefineState&, const uint8_t*, const uint8_t*, const uint8_t*, uint16_t*);

// The candidate scoring of `path` (the refinement's only kernel wide enough to gain from vectors).
ScoreCandidatesFunction ScoreCandidatesKernel(KernelPath);

namespace sse2 {
void ScoreCandidates(const RefineState&, const uint8_t* offsets, const uint8_t* xs, const uint8_t* ys, uint16_t* out);
}

namespace avx2 {
void ScoreCandidates(const RefineState&, const uint8_t* offsets, const uint8_t* xs, const uint8_t* ys, uint16_t* out);
}

// Vertex of the parabola through (-1, a), (0, b), (1, c) with b <= a, c; Q15 of a step, 0 when a / 2 = c / 2.
int32_t ParabolicPeakOffset(uint32_t a, uint32_t b, uint32_t c);

// atan(b / a) for |b| <= |a| in 65536 per turn, by the rational approximation ab / (a^2 + 0.28125 b^2); 0 for a = 0.
uint16_t FixedAtanRatio(int32_t a, int32_t b);

// The interpolation kernel of the phase measurement: 65 complex Q14 values (real, imaginary) of
// sinc(i / 64) e^(j pi i / 64), i = 0..64.
const std::array<int16_t, 130>& InterpolationKernel();

// Circular distances: bytes (256 per turn) and 16-bit phases (65536 per turn).
inline uint32_t CircularByteDistance(int32_t e)
{
    uint32_t d = static_cast<uint32_t>(e) & 0xFF;
    return d > 128 ? 256 - d : d;
}
inline uint32_t CircularPhaseDistance(int32_t e)
{
    uint32_t d = static_cast<uint32_t>(e) & 0xFFFF;
    return d > 32768 ? 65536 - d : d;
}
