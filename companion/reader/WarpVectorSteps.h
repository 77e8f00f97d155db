#pragma once

// The steps of the warps that do not depend on the vector width, written once for the SSE2 and the AVX2 forms as
// templates on `V`, the vector operations of one target (see VectorOperations.h), and included inside that
// target's section after every other #include (see VectorTarget.h).

#include "companion/reader/WarpKernels.h"

#include <cstdint>

namespace WarpVectorSteps {

// Twice the reference's top * 32 + fv * ((bottom - top) >> 5) for V::kBytes / 4 samples, whose byte 2 is therefore
// the reference's byte. The rows' values p00 * (1024 - fu) + p01 * fu are one pairwise multiply-add of their
// (left, right) pairs each; the quotient of the shift fits 16 bits and fv's high half is zero, so its product is one
// multiply-add too.
template <class V>
inline typename V::Vec interpolate(
    typename V::Vec topPairs, typename V::Vec bottomPairs, typename V::Vec u, typename V::Vec v)
{
    auto fu = V::bitAnd(V::srl32(u, 10), V::set1_32(0x3FF));
    auto weights = V::add32(V::sll32(fu, 16), V::sub32(V::set1_32(1024), fu));
    auto upper = V::madd16(topPairs, weights);
    auto lower = V::madd16(bottomPairs, weights);
    auto twiceFv = V::bitAnd(V::srl32(v, 9), V::set1_32(0x7FE));
    auto quotient = V::sra32(V::sub32(lower, upper), 5);
    return V::add32(V::sll32(upper, 6), V::madd16(quotient, twiceFv));
}

}

// The warps' entry points, defined in the namespace of the target whose section expands this, over its own
// tileKernel and blockKernel<step>.
#define READER_WARP_ENTRY_POINTS                                                                                       \
    void invertPTBilinearX_16x16_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,                  \
        int32_t destinationStride, int32_t tileIndex, const WarpLine* lines)                                           \
    {                                                                                                                  \
        tileKernel(source, sourceStride, destination, destinationStride, tileIndex, lines, true);                      \
    }                                                                                                                  \
    void invertPTBilinearY_16x16_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,                  \
        int32_t destinationStride, int32_t tileIndex, const WarpLine* lines)                                           \
    {                                                                                                                  \
        tileKernel(source, sourceStride, destination, destinationStride, tileIndex, lines, false);                     \
    }                                                                                                                  \
    void InvertLTBilinear36x36Stride48_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,            \
        const int32_t* transform, int32_t uStart, int32_t vStart)                                                      \
    {                                                                                                                  \
        blockKernel<1>(source, sourceStride, destination, transform, uStart, vStart);                                  \
    }                                                                                                                  \
    void InvertLTBilinear36x36Stride48_YUV422_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,     \
        const int32_t* transform, int32_t uStart, int32_t vStart)                                                      \
    {                                                                                                                  \
        blockKernel<2>(source + 1, sourceStride, destination, transform, uStart, vStart);                              \
    }
