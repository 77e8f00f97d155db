#pragma once

// The read kernels written once for the SSE2 and the AVX2 forms. Every function is a template on `V`, the vector
// operations of one target (see VectorOperations.h) and these of the read kernels:
//   widenSigned8(p)       V::kLanes16 signed bytes at p as 16-bit lanes;
//   widenLow16(v), widenHigh16(v)   the first and the second half of v's 16-bit lanes, as 32-bit lanes, in order;
//   sum32(v)              the sum of v's 32-bit lanes;
//   roundingFactor(l), roundedProduct(r, factor)   (l r + 512) >> 10 in 16-bit lanes, for 0 <= l < 1024.
// This header is included inside that target's section, after every other #include (see VectorTarget.h), so that
// each instantiation carries its target's code; as `V` has internal linkage no two targets share one.
//
// The arithmetic is the reference's (ReadKernels.cpp) lane by lane, so every form gives the same bytes.

#include "companion/reader/ReadKernels.h"

#include <cstdint>
#include <numeric>

namespace ReadVectorSteps {

inline constexpr int32_t kBlockBytes = kReadBlockRows * kReadBlockStride;
inline constexpr int32_t kCoreValues = kReadCore * kReadCore;

// ---- Sign filter ----

// The block is one run of vectors. Byte masks of the sign filter by a vector's place in that run: the lanes that
// have a left and a right neighbour (the pattern repeats every kPeriod vectors), and for the kEdge vectors at each
// end of the run, the lanes that have a row above and below.
template <class V> struct SignMasks {
    static constexpr int32_t w = V::kBytes;
    static constexpr int32_t kVectors = kBlockBytes / w;
    static constexpr int32_t kPeriod = std::lcm(kReadBlockStride, w) / w;
    static constexpr int32_t kEdge = (kReadBlockStride + w - 1) / w;
    static_assert(kBlockBytes % w == 0 && kVectors > 2 * kEdge, "the block is a run of whole vectors");

    alignas(32) int8_t left[kPeriod][w] {};
    alignas(32) int8_t right[kPeriod][w] {};
    alignas(32) int8_t above[kEdge][w] {};
    alignas(32) int8_t below[kEdge][w] {};

    static constexpr SignMasks make()
    {
        SignMasks m {};
        for (int32_t k = 0; k < kPeriod; ++k) {
            for (int32_t i = 0; i < w; ++i) {
                int32_t column = (k * w + i) % kReadBlockStride;
                m.left[k][i] = static_cast<int8_t>(column != 0 ? -1 : 0);
                m.right[k][i] = static_cast<int8_t>(column != kReadBlockStride - 1 ? -1 : 0);
            }
        }
        for (int32_t k = 0; k < kEdge; ++k) {
            for (int32_t i = 0; i < w; ++i) {
                m.above[k][i] = static_cast<int8_t>(k * w + i >= kReadBlockStride ? -1 : 0);
                m.below[k][i]
                    = static_cast<int8_t>((kVectors - kEdge + k) * w + i < kBlockBytes - kReadBlockStride ? -1 : 0);
            }
        }
        return m;
    }
};

template <class V> inline constexpr SignMasks<V> kSignMasks = SignMasks<V>::make();

// sign(centre - neighbour) per lane, both already moved to signed bytes.
template <class V> inline typename V::Vec sign(typename V::Vec centre, typename V::Vec neighbour)
{
    return V::sub8(V::cmpgt8(neighbour, centre), V::cmpgt8(centre, neighbour));
}

// Eight-neighbour sign sum of the V::kBytes bytes at p (biased copy, stride 48). The left and right masks drop the
// neighbours across the block's sides, the above and below masks (edge vectors only) those past its first and last
// rows.
template <class V, bool edgeRows>
inline typename V::Vec signSum(
    const uint8_t* p, typename V::Vec left, typename V::Vec right, typename V::Vec above, typename V::Vec below)
{
    constexpr int32_t s = kReadBlockStride;
    auto c = V::load(p);
    auto aboveLeft = sign<V>(c, V::load(p - s - 1));
    auto aboveCentre = sign<V>(c, V::load(p - s));
    auto aboveRight = sign<V>(c, V::load(p - s + 1));
    auto belowLeft = sign<V>(c, V::load(p + s - 1));
    auto belowCentre = sign<V>(c, V::load(p + s));
    auto belowRight = sign<V>(c, V::load(p + s + 1));
    if constexpr (edgeRows) {
        aboveLeft = V::bitAnd(aboveLeft, above);
        aboveCentre = V::bitAnd(aboveCentre, above);
        aboveRight = V::bitAnd(aboveRight, above);
        belowLeft = V::bitAnd(belowLeft, below);
        belowCentre = V::bitAnd(belowCentre, below);
        belowRight = V::bitAnd(belowRight, below);
    }
    auto l = V::add8(V::add8(aboveLeft, belowLeft), sign<V>(c, V::load(p - 1)));
    auto r = V::add8(V::add8(aboveRight, belowRight), sign<V>(c, V::load(p + 1)));
    auto sum = V::add8(aboveCentre, belowCentre);
    sum = V::add8(sum, V::bitAnd(l, left));
    return V::add8(sum, V::bitAnd(r, right));
}

template <class V> void octaxis(const uint8_t* block, int8_t* filtered)
{
    using Masks = SignMasks<V>;
    constexpr int32_t w = V::kBytes;
    constexpr int32_t kVectors = Masks::kVectors;
    constexpr int32_t kPeriod = Masks::kPeriod;
    constexpr int32_t kEdge = Masks::kEdge;
    const Masks& masks = kSignMasks<V>;

    // A copy moved to signed bytes (so that signed compares order the pixels), with room on both sides so that every
    // neighbour load stays inside it; what is read from the margins is masked off.
    constexpr int32_t kMargin = 64;
    static_assert(kMargin > kReadBlockStride && kMargin % w == 0);
    alignas(32) uint8_t biased[kMargin + kBlockBytes + kMargin];
    const auto bias = V::set1_8(static_cast<int8_t>(0x80));
    for (int32_t k = 0; k < kMargin; k += w) {
        V::store(biased + k, V::zero());
        V::store(biased + kMargin + kBlockBytes + k, V::zero());
    }
    for (int32_t k = 0; k < kBlockBytes; k += w)
        V::store(biased + kMargin + k, V::bitXor(V::load(block + k), bias));
    const uint8_t* b = biased + kMargin;

    auto left = [&](int32_t v) { return V::load(masks.left[v % kPeriod]); };
    auto right = [&](int32_t v) { return V::load(masks.right[v % kPeriod]); };
    const auto all = V::set1_8(-1);
    for (int32_t k = 0; k < kEdge; ++k) {
        int32_t v = k;
        V::store(filtered + w * v, signSum<V, true>(b + w * v, left(v), right(v), V::load(masks.above[k]), all));
    }
    for (int32_t v = kEdge; v < kVectors - kEdge; ++v)
        V::store(filtered + w * v, signSum<V, false>(b + w * v, left(v), right(v), all, all));
    for (int32_t k = 0; k < kEdge; ++k) {
        int32_t v = kVectors - kEdge + k;
        V::store(filtered + w * v, signSum<V, true>(b + w * v, left(v), right(v), all, V::load(masks.below[k])));
    }
}

// ---- Sums over the 32 x 32 core ----

// The reference's 16-bit sum of the squares of a 32 x 32 window of the filtered block (rows 48 apart).
template <class V> uint16_t windowEnergy(const int8_t* filtered)
{
    auto squares = V::zero();
    for (int32_t i = 0; i < kReadCore; ++i) {
        for (int32_t j = 0; j < kReadCore; j += V::kLanes16) {
            auto f = V::widenSigned8(filtered + i * kReadBlockStride + j);
            squares = V::add32(squares, V::madd16(f, f));
        }
    }
    return static_cast<uint16_t>(V::sum32(squares));
}

template <class V> void alignmentSums(const int8_t* reference, const int8_t* filtered, int32_t* sums)
{
    // Pairs of products of bytes in 32-bit lanes: at most 2^15 each, at most 128 of them per lane.
    auto products = V::zero();
    auto referenceSquares = V::zero();
    auto blockSquares = V::zero();
    for (int32_t i = 0; i < kReadCore; ++i) {
        for (int32_t j = 0; j < kReadCore; j += V::kLanes16) {
            auto r = V::widenSigned8(reference + i * kReadCore + j);
            auto f = V::widenSigned8(filtered + i * kReadBlockStride + j);
            products = V::add32(products, V::madd16(r, f));
            referenceSquares = V::add32(referenceSquares, V::madd16(r, r));
            blockSquares = V::add32(blockSquares, V::madd16(f, f));
        }
    }
    sums[0] = V::sum32(products);
    sums[1] = V::sum32(referenceSquares);
    sums[2] = V::sum32(blockSquares);
}

template <class V>
void weightChips(const int8_t* filtered, const int8_t* reference, int32_t weight, int32_t gain, int16_t* chips)
{
    // Only the low 16 bits of a chip are kept, and those of ((g w R + 512) >> 10) come from bits 10..25 of
    // g w R + 512, which depend on g w mod 2^26 alone. With g w = 1024 h + l there (0 <= l < 1024) they are
    // h R + ((l R + 512) >> 10), the second term short.
    uint32_t gw = static_cast<uint32_t>(static_cast<uint64_t>(int64_t(gain) * weight)) & ((1u << 26) - 1);
    const auto high = V::set1_16(static_cast<int16_t>(gw >> 10));
    const auto low = V::roundingFactor(static_cast<int32_t>(gw & 1023));
    const auto w = V::set1_16(static_cast<int16_t>(weight));
    for (int32_t i = 0; i < kReadCore; ++i) {
        for (int32_t j = 0; j < kReadCore; j += V::kLanes16) {
            auto f = V::widenSigned8(filtered + i * kReadBlockStride + j);
            auto r = V::widenSigned8(reference + i * kReadCore + j);
            auto term = V::add16(V::mullo16(high, r), V::roundedProduct(r, low));
            V::store(chips + i * kReadCore + j, V::sub16(V::mullo16(w, f), term));
        }
    }
}

// ---- Spreading ----

template <class V>
void spreadChips(const int16_t* chips, const uint16_t* chipMap, int32_t phaseX, int32_t phaseY, int32_t* sums)
{
    static_assert(kReadCore % V::kLanes16 == 0, "no vector of a cut straddles the map's wrap");
    // The signed chips and their symbols by vector, then the sums in order, one by one (symbols repeat).
    alignas(32) int32_t values[kCoreValues];
    alignas(32) uint16_t symbols[kCoreValues];
    // A cut past column 96 wraps in every row: those rows are read from copies of their last and first 32 entries.
    alignas(32) uint16_t wrapped[kReadCore][2 * kReadCore];
    bool wraps = phaseX > 128 - kReadCore;
    if (wraps) {
        for (int32_t i = 0; i < kReadCore; ++i) {
            const uint16_t* mapRow = chipMap + ((phaseY + i) & 127) * 128;
            for (int32_t k = 0; k < 2 * kReadCore; k += V::kLanes16)
                V::store(wrapped[i] + k, V::load(mapRow + ((128 - kReadCore + k) & 127)));
        }
    }
    const auto symbolMask = V::set1_16(1023);
    for (int32_t i = 0; i < kReadCore; ++i) {
        const uint16_t* entries
            = wraps ? wrapped[i] + (phaseX - (128 - kReadCore)) : chipMap + ((phaseY + i) & 127) * 128 + phaseX;
        for (int32_t j = 0; j < kReadCore; j += V::kLanes16) {
            auto e = V::load(entries + j);
            auto chip = V::load(chips + i * kReadCore + j);
            // All ones where the chip counts against its symbol (entry < 1024): chip ^ m - m is then -chip.
            auto against = V::cmpeq16(V::srl16(e, 10), V::zero());
            auto lowChips = V::widenLow16(chip);
            auto highChips = V::widenHigh16(chip);
            auto lowMask = V::widenLow16(against);
            auto highMask = V::widenHigh16(against);
            int32_t k = i * kReadCore + j;
            V::store(values + k, V::sub32(V::bitXor(lowChips, lowMask), lowMask));
            V::store(values + k + V::kLanes16 / 2, V::sub32(V::bitXor(highChips, highMask), highMask));
            V::store(symbols + k, V::bitAnd(e, symbolMask));
        }
    }
    for (int32_t k = 0; k < kCoreValues; ++k)
        sums[symbols[k]] += values[k];
}

}
