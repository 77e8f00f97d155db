/*
 * Finds where the code lies, and which way up, from the phases of the template's components in a
 * spectrum. RefinePose measures the phases, compacts the usable ones into the shared RefineState,
 * then searches coarsely on 8-bit phases for both orientations. The better result is refined on
 * 16-bit phases with shrinking steps and written to the pose. Each stage reads what the previous
 * one left in the state, so their order is fixed, and one state can serve only one call at a time.
 */
#include "companion/reader/RefineState.h"

#include "companion/reader/CodeTemplate.h"
#include "companion/reader/RefineKernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

struct Complex {
    int32_t re;
    int32_t im;
};

// Products of two Q14 kernel values, rounded to Q16.
Complex multiply(Complex a, Complex b)
{
    // Each component sums two products of at most 2^28, so the total stays within 32 bits.
    return { (a.re * b.re - a.im * b.im + 2048) >> 12, (a.re * b.im + a.im * b.re + 2048) >> 12 };
}

Complex conj(Complex a)
{
    return { a.re, -a.im };
}

Complex kernelAt(int32_t i)
{
    const auto& k = InterpolationKernel();
    return { k[size_t(2 * i)], k[size_t(2 * i + 1)] };
}

// The phase of one template component, 65536 per turn; false when its frequency maps outside the spectrum.
bool measurePhase(const int16_t* spectrum, const int32_t* matrix, int32_t fx, int32_t fy, int16_t* phase)
{
    int32_t K = matrix[0];
    int32_t C = matrix[2];
    // The matrix is Q14, so u and v come out in 1/64 of a spectrum bin.
    int32_t u = static_cast<int32_t>((int64_t(K) * fx - int64_t(C) * fy + 8192) >> 14);
    int32_t v = static_cast<int32_t>((int64_t(C) * fx + int64_t(K) * fy + 8192) >> 14);
    int32_t sign = 1;
    // Only non-negative rows are read. A point with negative v is taken at its mirror image, whose
    // value is the complex conjugate for real input; sign undoes that on the imaginary part below.
    if (v < 0) {
        u = -u;
        v = -v;
        sign = -1;
    }
    // Column 64 holds horizontal frequency zero. u = 100 gives column 65 and a remainder fu of 36,
    // so the point lies 36/64 of the way to column 66.
    int32_t column = (u + 4096) >> 6;
    int32_t row = v >> 6;
    // The limits leave room for the neighbours at column + 1 and row + 1, so the spectrum must
    // hold 65 rows of 128 complex values.
    if (column < 0 || column > 126 || row < 0 || row > 63)
        return false;
    int32_t fu = u & 63;
    int32_t fv = v & 63;
    // Same order as bins below. On an exact bin fu and fv are 0, and the kernel's zero at 64
    // removes the other three.
    Complex weights[4] = {
        multiply(kernelAt(fu), conj(kernelAt(fv))),
        multiply(conj(kernelAt(fv)), conj(kernelAt(64 - fu))),
        multiply(kernelAt(64 - fv), kernelAt(fu)),
        multiply(kernelAt(64 - fv), conj(kernelAt(64 - fu))),
    };
    const int32_t bins[4][2] = { { row, column }, { row, column + 1 }, { row + 1, column }, { row + 1, column + 1 } };
    // Summed unsigned because a weight of 1.0 is 65536 and the products can pass 2^31; unsigned
    // wrapping is defined, signed overflow is not.
    uint32_t re = 0;
    uint32_t im = 0;
    for (int i = 0; i < 4; ++i) {
        const int16_t* bin = spectrum + 2 * (bins[i][0] * 128 + bins[i][1]);
        uint32_t wr = static_cast<uint32_t>(weights[i].re);
        uint32_t wi = static_cast<uint32_t>(weights[i].im);
        uint32_t br = static_cast<uint32_t>(int32_t(bin[0]));
        uint32_t bi = static_cast<uint32_t>(int32_t(bin[1]));
        re += wr * br - wi * bi;
        im += wr * bi + wi * br;
    }
    auto zr = static_cast<int32_t>(re);
    auto zi = static_cast<int32_t>(static_cast<int64_t>(sign) * static_cast<int32_t>(im));
    int32_t value;
    // Dividing the smaller part by the larger keeps FixedAtanRatio within |b| <= |a|. A negative
    // real part needs half a turn more: zr = -1000, zi = 0 gives -32768. If both are zero, the
    // other branch yields -16384.
    if (std::abs(int64_t(zi)) < std::abs(int64_t(zr))) {
        value = FixedAtanRatio(zr, zi);
        if (zr <= 0)
            value -= 32768;
    } else {
        int32_t quarter = zi > 0 ? 16384 : -16384;
        value = quarter - FixedAtanRatio(zi, zr);
    }
    *phase = static_cast<int16_t>(static_cast<uint16_t>(value));
    return true;
}

uint8_t byteRound(int32_t v)
{
    // The cast wraps a full turn to zero: 65500 rounds to 256 and becomes 0.
    return static_cast<uint8_t>((v + 128) >> 8);
}

uint32_t fineError(const RefineState& s, int32_t x, int32_t y)
{
    uint32_t sum = 0;
    for (uint32_t m = 0; m < s.validCount; ++m)
        sum += CircularPhaseDistance(s.fineSelected[m] - (s.compFx[m] * x + s.compFy[m] * y));
    return sum;
}

int32_t wrapOffset(int32_t v)
{
    // 1024 eighths are the 128 chips after which the pattern repeats. 513 becomes -511, while 512
    // and -512 both stay as they are.
    if (v > 512)
        v -= ((v + 511) / 1024) * 1024;
    else if (v < -512)
        v += ((-v + 511) / 1024) * 1024;
    return v;
}

}

int32_t RefinePose(RefineHolder& holder, BlockPose& pose, const int16_t* spectrum)
{
    RefineState& s = *holder.state;
    s.spectrum = spectrum;
    std::copy(std::begin(pose.candidateMatrix), std::end(pose.candidateMatrix), s.candidateMatrix);

    // Phases of the 64 components.
    for (int32_t c = 0; c < kTemplateComponents; ++c) {
        s.valid[c] = 0;
        s.phase[c] = 0;
        if (measurePhase(spectrum, s.candidateMatrix, TemplateFx[size_t(c)], TemplateFy[size_t(c)], &s.phase[c]))
            s.valid[c] = 1;
    }

    // Valid components, compacted.
    s.validCount = 0;
    for (int32_t c = 0; c < kTemplateComponents; ++c) {
        if (!s.valid[c])
            continue;
        // Slots from validCount on keep values of an earlier geometry, so readers must stop there.
        uint32_t n = s.validCount++;
        int32_t p = s.phase[c];
        int32_t q = TemplateReference[size_t(c)];
        s.compFx[n] = TemplateFx[size_t(c)];
        s.compFy[n] = TemplateFy[size_t(c)];
        s.offset0[n] = byteRound(p - q);
        // Half a turn conjugates the spectrum of a real pattern and so negates the reference
        // phase; subtracting -q gives p + q.
        s.offset180[n] = byteRound(p + q);
        s.fine0[n] = static_cast<int16_t>(static_cast<uint16_t>(p - q));
        s.fine180[n] = static_cast<int16_t>(static_cast<uint16_t>(p + q));
    }

    // Mirrored pairs.
    std::memset(s.pairDiff0, 0, sizeof s.pairDiff0);
    std::memset(s.pairSum0, 0, sizeof s.pairSum0);
    std::memset(s.pairDiff180, 0, sizeof s.pairDiff180);
    std::memset(s.pairSum180, 0, sizeof s.pairSum180);
    std::memset(s.pairFx2, 0, sizeof s.pairFx2);
    std::memset(s.pairFy2, 0, sizeof s.pairFy2);
    s.pairCount = 0;
    for (int32_t i = 0; i < kTemplatePairs; ++i) {
        if (!s.valid[2 * i] || !s.valid[2 * i + 1])
            continue;
        uint32_t m = s.pairCount++;
        int32_t p0 = s.phase[2 * i];
        int32_t p1 = s.phase[2 * i + 1];
        int32_t q0 = TemplateReference[size_t(2 * i)];
        int32_t q1 = TemplateReference[size_t(2 * i + 1)];
        // For members at (fx, fy) and (-fx, fy) the difference cancels y and leaves 2 fx x, while
        // the sum leaves 2 fy y. That splits the search into two independent lines.
        s.pairDiff0[m] = byteRound((p0 - q0) - (p1 - q1));
        s.pairSum0[m] = byteRound((p0 - q0) + (p1 - q1));
        s.pairDiff180[m] = byteRound((p0 + q0) - (p1 + q1));
        s.pairSum180[m] = byteRound((p0 + q0) + (p1 + q1));
        s.pairFx2[m] = static_cast<int8_t>(2 * CodeTemplate[size_t(i)].fx);
        s.pairFy2[m] = static_cast<int8_t>(2 * CodeTemplate[size_t(i)].fy);
    }

    // Coarse search per orientation: x from the pair differences, y from the pair sums, then the 100 pairs of the
    // ten best of each scored on the single components.
    uint32_t best[2] = {};
    int32_t bestX[2] = {};
    int32_t bestY[2] = {};
    for (int o = 0; o < 2; ++o) {
        const uint8_t* diff = o ? s.pairDiff180 : s.pairDiff0;
        const uint8_t* sum = o ? s.pairSum180 : s.pairSum0;
        uint16_t scoreX[128];
        uint16_t scoreY[128];
        // With doubled frequencies t and t + 128 predict the same byte phase, so 128 values
        // suffice here and the four variants settle the missing half later.
        for (int32_t t = 0; t < 128; ++t) {
            uint32_t ex = 0;
            uint32_t ey = 0;
            // Runs over all 32 slots, not pairCount: the cleared unused ones have zero frequency
            // and phase and add nothing.
            for (int32_t m = 0; m < 32; ++m) {
                ex += CircularByteDistance(t * s.pairFx2[m] - diff[m]);
                ey += CircularByteDistance(t * s.pairFy2[m] - sum[m]);
            }
            scoreX[t] = static_cast<uint16_t>(ex);
            scoreY[t] = static_cast<uint16_t>(ey);
        }
        uint8_t xs10[10];
        uint8_t ys10[10];
        SelectTopTen(scoreX, xs10);
        SelectTopTen(scoreY, ys10);
        // The kernel works on 112 candidates in full vectors; the last 12 are zero padding whose
        // scores are not read.
        uint8_t xs[112] = {};
        uint8_t ys[112] = {};
        for (int i = 0; i < 10; ++i) {
            for (int j = 0; j < 10; ++j) {
                xs[10 * i + j] = xs10[i];
                ys[10 * i + j] = ys10[j];
            }
        }
        uint16_t scores[4 * 112];
        ScoreCandidatesKernel(ActiveKernelPath())(s, o ? s.offset180 : s.offset0, xs, ys, scores);
        bool found = false;
        for (int n = 0; n < 100; ++n) {
            for (int v = 0; v < 4; ++v) {
                uint32_t score = scores[4 * n + v];
                if (found && score >= best[o])
                    continue;
                found = true;
                best[o] = score;
                bestX[o] = (xs[n] + ((v & 1) ? 128 : 0)) & 0xFF;
                bestY[o] = (ys[n] + ((v & 2) ? 128 : 0)) & 0xFF;
            }
        }
    }
    // A tie goes to 180 degrees.
    int o = best[0] < best[1] ? 0 : 1;
    s.orientation = o ? 180 : 0;
    s.posX = static_cast<uint16_t>(bestX[o] * 256);
    s.posY = static_cast<uint16_t>(bestY[o] * 256);
    s.sad = static_cast<int32_t>(best[o] * 256);
    // Points into the state itself, so a copied RefineState would still refer to the original's
    // array.
    s.fineSelected = o ? s.fine180 : s.fine0;

    // Fine search on 16-bit phases, halving the step.
    uint16_t x = s.posX;
    uint16_t y = s.posY;
    for (int32_t step = 256; step >= 16; step >>= 1) {
        uint32_t centre = fineError(s, x, y);
        // Only strictly lower errors are accepted, so the descent must end. It stops with centre
        // no higher than its four neighbours, as ParabolicPeakOffset requires.
        for (;;) {
            const int32_t moves[4][2] = { { -step, 0 }, { step, 0 }, { 0, -step }, { 0, step } };
            bool moved = false;
            for (const auto& move : moves) {
                uint16_t nx = static_cast<uint16_t>(x + move[0]);
                uint16_t ny = static_cast<uint16_t>(y + move[1]);
                uint32_t e = fineError(s, nx, ny);
                if (e < centre) {
                    x = nx;
                    y = ny;
                    centre = e;
                    moved = true;
                    break;
                }
            }
            if (!moved)
                break;
        }
        int32_t dx
            = ParabolicPeakOffset(fineError(s, uint16_t(x - step), y), centre, fineError(s, uint16_t(x + step), y));
        int32_t dy
            = ParabolicPeakOffset(fineError(s, x, uint16_t(y - step)), centre, fineError(s, x, uint16_t(y + step)));
        // dx is Q15 of a step: 5461 at step 256 moves x by 43. Both offsets were computed before
        // either is applied, so they describe the same point.
        x = static_cast<uint16_t>(x + ((dx * step + 16384) >> 15));
        y = static_cast<uint16_t>(y + ((dy * step + 16384) >> 15));
    }
    s.posX = x;
    s.posY = y;
    // Measured again because the last parabolic move changed the position after centre was taken.
    s.sad = static_cast<int32_t>(fineError(s, x, y));
    // More valid components lower the fit. Even without any error it takes 21 of them to get below
    // kRefineFitLimit, since 20 reach only -1743260; with none the fit is 0.
    holder.fit = static_cast<int32_t>(((int64_t(s.sad) * 402 + 32) >> 6) - int64_t(87163) * s.validCount);

    // The code's position in eighths of a chip, about the window's centre.
    int32_t K = s.candidateMatrix[0];
    int32_t C = s.candidateMatrix[2];
    pose.offsetFracBits = 3;
    // x counts 1/512 of a chip, and the shift by 6 rounds to eighths. With K = 16384 and C = 0 the
    // matrix term is -512, one chip, so x = 1000 gives 8. K and C come from the state's copy,
    // which the turn below leaves alone.
    int32_t offsetX = (int32_t(x) + ((16 - K + C) >> 5) + 32) >> 6;
    int32_t offsetY = (int32_t(y) + ((16 + C + K) >> 5) + 32) >> 6;
    if (o) {
        offsetX = -offsetX;
        offsetY = -offsetY;
        for (int i = 0; i < 4; ++i) {
            pose.refinedMatrix[i] = -pose.refinedMatrix[i];
            pose.candidateMatrix[i] = -pose.candidateMatrix[i];
        }
        // 16384 is half a turn in this angle's unit; choosing the direction by sign keeps
        // -16384..16383 within itself.
        pose.angle += pose.angle < 0 ? 16384 : -16384;
    }
    pose.offsetX = wrapOffset(offsetX);
    pose.offsetY = wrapOffset(offsetY);
    return holder.fit;
}
