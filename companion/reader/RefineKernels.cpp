/*
 * Supplies the integer arithmetic of the phase refinement. RefinePose turns interpolated spectrum
 * values into phases with FixedAtanRatio, narrows its coarse search with SelectTopTen, rates the
 * surviving positions with the kernel from ScoreCandidatesKernel and places a minimum between two
 * fine steps with ParabolicPeakOffset. NewtonReciprocal replaces the division in the arctangent
 * and the parabola, so both first scale their divisor into its range. The interpolation table is
 * the only state kept here, built on first use.
 */
#include "companion/reader/RefineKernels.h"

#include "companion/reader/RefineState.h"
#include "companion/reader/VectorTarget.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

int32_t NewtonReciprocal(int32_t den)
{
    // For den = 16384 the line starts at 61673; the first pass gives 65307 and the next ones close
    // in on 65536 = 2^30 / 16384. In the loop 65536 is the 2 of Newton's r (2 - r den), in Q15.
    int64_t r = 92521 - ((1928 * int64_t(den) + 512) >> 10);
    for (int i = 0; i < 3; ++i)
        r = (r * (65536 - ((r * den + 16384) >> 15)) + 16384) >> 15;
    return static_cast<int32_t>(r);
}

void SelectTopTen(const uint16_t* scores, uint8_t* indices)
{
    for (int i = 0; i < 10; ++i)
        indices[i] = static_cast<uint8_t>(i);
    // Any swap restarts the scan from the front. The strict comparison never swaps equal scores,
    // which keeps them in index order.
    for (int p = 1; p < 10;) {
        if (scores[indices[p]] < scores[indices[p - 1]]) {
            std::swap(indices[p], indices[p - 1]);
            p = 1;
            continue;
        }
        ++p;
    }
    for (int i = 10; i < 128; ++i) {
        // A tie with the tenth is turned away because the index already held is lower. A score
        // that gets in pushes the larger ones down, and the old tenth drops out.
        if (scores[i] >= scores[indices[9]])
            continue;
        int p = 9;
        for (; p > 0 && scores[indices[p - 1]] > scores[i]; --p)
            indices[p] = indices[p - 1];
        indices[p] = static_cast<uint8_t>(i);
    }
}

void ScoreCandidates(
    const RefineState& state, const uint8_t* offsets, const uint8_t* xs, const uint8_t* ys, uint16_t* out)
{
    for (int group = 0; group < 7; ++group) {
        for (int lane = 0; lane < 16; ++lane) {
            int n = 16 * group + lane;
            // 64 components at a distance of at most 128 add up to 8192, so the narrowing to 16
            // bits below loses nothing.
            uint32_t sums[4] = {};
            for (uint32_t m = 0; m < state.validCount; ++m) {
                int32_t fx = state.compFx[m];
                int32_t fy = state.compFy[m];
                int32_t base = xs[n] * fx + ys[n] * fy;
                int32_t variants[4] = { base, base + 128 * fx, base + 128 * fy, base + 128 * (fx + fy) };
                for (int v = 0; v < 4; ++v)
                    sums[v] += CircularByteDistance(variants[v] - offsets[m]);
            }
            for (int v = 0; v < 4; ++v)
                out[4 * n + v] = static_cast<uint16_t>(sums[v]);
        }
    }
}

ComponentParityClasses GroupComponentsByParity(const RefineState& state)
{
    constexpr uint32_t kComponents = sizeof state.compFx;
    static_assert(kComponents == sizeof ComponentParityClasses::component);
    uint32_t valid = state.validCount < kComponents ? state.validCount : kComponents;
    ComponentParityClasses classes {};
    auto classOf = [&](uint32_t m) { return (state.compFx[m] & 1) | (state.compFy[m] & 1) << 1; };
    // Counts go one slot above their class, so the running sum below turns them straight into
    // start positions.
    for (uint32_t m = 0; m < valid; ++m)
        ++classes.classStart[1 + classOf(m)];
    for (int c = 1; c < 5; ++c)
        classes.classStart[c] += classes.classStart[c - 1];
    uint32_t fill[4] = { classes.classStart[0], classes.classStart[1], classes.classStart[2], classes.classStart[3] };
    for (uint32_t m = 0; m < valid; ++m)
        classes.component[fill[classOf(m)]++] = static_cast<uint8_t>(m);
    // Both shifts together move a phase by 128 (fx + fy), half a turn only when exactly one of the
    // two is odd: classes 1 and 2. With 10, 20, 5 and 8 components in classes 0 to 3, flip is
    // 3584, 1664 and 3200.
    auto count = [&](int c) { return 128 * static_cast<int32_t>(classes.classStart[c + 1] - classes.classStart[c]); };
    classes.flip[0] = static_cast<int16_t>(count(1) + count(3));
    classes.flip[1] = static_cast<int16_t>(count(2) + count(3));
    classes.flip[2] = static_cast<int16_t>(count(1) + count(2));
    return classes;
}

ScoreCandidatesFunction ScoreCandidatesKernel(KernelPath path)
{
#if READER_X86
    return FormForPath(path, ScoreCandidates, sse2::ScoreCandidates, avx2::ScoreCandidates);
#else
    return FormForPath(path, ScoreCandidates, ScoreCandidates, ScoreCandidates);
#endif
}

int32_t ParabolicPeakOffset(uint32_t a, uint32_t b, uint32_t c)
{
    int64_t num = int64_t(a / 2) - int64_t(c / 2);
    if (!num)
        return 0;
    // A curvature of zero or less has no minimum to find. For a = 300, b = 100, c = 200, num is 50
    // and den 300, normalised to 19200 with shift 6; the result is 5461, a sixth of a step in Q15.
    int64_t den = int64_t(a) + int64_t(c) - 2 * int64_t(b);
    if (den <= 0)
        return 0;
    // Normalise into 16384..32767, keeping the shift: den = normalised * 2^-shift.
    int shift = 0;
    while (den < 16384) {
        den <<= 1;
        ++shift;
    }
    while (den > 32767) {
        den >>= 1;
        --shift;
    }
    int64_t r = NewtonReciprocal(static_cast<int32_t>(den)); // 2^30 / normalised
    // 32768 num / den = num r 2^shift / 2^15.
    int64_t magnitude = std::abs(num) * r;
    int down = 15 - shift;
    if (down > 0)
        magnitude = (magnitude + (int64_t(1) << (down - 1))) >> down;
    else
        magnitude <<= -down;
    return static_cast<int32_t>(num < 0 ? -magnitude : magnitude);
}

uint16_t FixedAtanRatio(int32_t a, int32_t b)
{
    if (!a)
        return 0;
    int64_t x = a;
    int64_t y = b;
    // Scaling both values alike keeps their ratio and brings the larger magnitude to 16384..32768,
    // where the Q15 products keep their precision.
    while (std::abs(x) > 32768 || std::abs(y) > 32768) {
        x >>= 1;
        y >>= 1;
    }
    while (std::abs(x) < 16384 && std::abs(y) < 16384) {
        x <<= 1;
        y <<= 1;
    }
    int64_t f = (((x * y + 16384) >> 15) * 5215 + 16384) >> 15;
    int64_t d = x * x + ((y * y) >> 5) + ((y * y) >> 2) + 16384;
    int64_t e = d >> 15;
    int shift = 0;
    while (e < 16384) {
        e <<= 1;
        ++shift;
    }
    while (e > 32767) {
        e >>= 1;
        --shift;
    }
    int64_t r = NewtonReciprocal(static_cast<int32_t>(e));
    // f 2^15 / e_original = f r 2^shift / 2^15.
    int64_t q = f * r;
    int down = 15 - shift;
    if (down > 0)
        q = (q + (int64_t(1) << (down - 1))) >> down;
    else
        q <<= -down;
    // 5215 is half of 65536 / (2 pi), hence the doubling. For a = b the result is 8142, against
    // 8192 for an exact eighth of a turn. A negative ratio wraps modulo 65536, which suits a
    // phase.
    return static_cast<uint16_t>(2 * q);
}

const std::array<int16_t, 130>& InterpolationKernel()
{
    static const std::array<int16_t, 130> kernel = [] {
        std::array<int16_t, 130> k {};
        for (int i = 0; i <= 64; ++i) {
            double x = i / 64.0;
            // i = 0 is set apart because the quotient would be 0 / 0. Entry 32 comes out as (0,
            // 10430), and entry 64 as zero.
            double sinc = i ? std::sin(std::numbers::pi * x) / (std::numbers::pi * x) : 1.0;
            k[2 * i] = static_cast<int16_t>(std::lround(16384 * sinc * std::cos(std::numbers::pi * i / 64)));
            k[2 * i + 1] = static_cast<int16_t>(std::lround(16384 * sinc * std::sin(std::numbers::pi * i / 64)));
        }
        return k;
    }();
    return kernel;
}
