#pragma once

// The refinement's candidate scoring written once for the SSE2 and the AVX2 forms, as a template on `V`, the vector
// operations of one target (see VectorOperations.h), included inside that target's section after every other
// #include (see VectorTarget.h). V::kLanes16 candidates per vector. Only the low byte of each predicted phase
// matters, so 16-bit lanes that wrap give the reference's distances exactly. Moving a phase by 128 turns its
// circular distance d into 128 - d, and 128 f moves it by 128 exactly when f is odd: so the four variants come from
// the distances of the first one, summed apart by the parities of (fx, fy).

#include "companion/reader/RefineKernels.h"
#include "companion/reader/RefineState.h"

#include <cstdint>

namespace RefineVectorSteps {

// min(d, 256 - d) of d = e mod 256: the circular byte distance.
template <class V> inline typename V::Vec circularDistance(typename V::Vec e)
{
    auto d = V::bitAnd(e, V::set1_16(0xFF));
    // Both are 0..256, so the signed minimum is the unsigned one.
    return V::min16(d, V::sub16(V::set1_16(256), d));
}

template <class V>
void scoreCandidates(
    const RefineState& state, const uint8_t* offsets, const uint8_t* xs, const uint8_t* ys, uint16_t* out)
{
    // The components in parity classes, each as broadcast fx, fy and offset.
    const ComponentParityClasses classes = GroupComponentsByParity(state);
    const uint32_t* classStart = classes.classStart;
    typename V::Vec factors[sizeof classes.component][3];
    for (uint32_t k = 0; k < classStart[4]; ++k) {
        uint32_t m = classes.component[k];
        factors[k][0] = V::set1_16(state.compFx[m]);
        factors[k][1] = V::set1_16(state.compFy[m]);
        factors[k][2] = V::set1_16(offsets[m]);
    }
    const auto flipX = V::set1_16(classes.flip[0]);
    const auto flipY = V::set1_16(classes.flip[1]);
    const auto flipXY = V::set1_16(classes.flip[2]);

    for (int n0 = 0; n0 < 112; n0 += V::kLanes16) {
        auto x = V::widenBytes(xs + n0);
        auto y = V::widenBytes(ys + n0);
        typename V::Vec sums[4];
        for (int c = 0; c < 4; ++c) {
            auto sum = V::zero();
            for (uint32_t k = classStart[c]; k < classStart[c + 1]; ++k) {
                auto base = V::add16(V::mullo16(x, factors[k][0]), V::mullo16(y, factors[k][1]));
                sum = V::add16(sum, circularDistance<V>(V::sub16(base, factors[k][2])));
            }
            sums[c] = sum;
        }
        // Variant v sums d over the classes it keeps and 128 - d over those it flips.
        auto s0 = V::add16(V::add16(sums[0], sums[1]), V::add16(sums[2], sums[3]));
        auto s1 = V::add16(V::sub16(V::add16(sums[0], sums[2]), V::add16(sums[1], sums[3])), flipX);
        auto s2 = V::add16(V::sub16(V::add16(sums[0], sums[1]), V::add16(sums[2], sums[3])), flipY);
        auto s3 = V::add16(V::sub16(V::add16(sums[0], sums[3]), V::add16(sums[1], sums[2])), flipXY);
        V::storeCandidateMajor(out + 4 * n0, s0, s1, s2, s3);
    }
}

}
