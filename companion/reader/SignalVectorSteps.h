/*
 * Chroma pairs become signal bytes, and byte planes shrink by box averages. A conversion separates
 * U and V into 16-bit lanes, sums the box there, scales the sum so that its double stays below
 * 32768, and hands both channels to toSignalDoubled with one ConvertParams; the pack on storing
 * clamps to 0..255. The two plain downsamplers use no coefficients and average by shifts. Nothing
 * is kept between calls. READER_SIGNAL_SHARED_KERNELS wraps the templates in the names
 * SignalKernels.h declares, and the wider instantiations of the 2x2 and 4x4 conversions call back
 * into sse2 for a leftover half vector.
 */
#pragma once

// The pyramid kernels written once for the SSE2 and the AVX2 forms, as templates on `V`, the vector operations of
// one target (see VectorOperations.h), included inside that target's section after every other #include (see
// VectorTarget.h). Each step handles V::kLanes16 outputs at a time; the AVX2 form hands a row's last 8 to the
// SSE2 one where its steps are narrower than a vector. The arithmetic is the reference's, so the bytes are too.

#include "companion/reader/SignalKernels.h"

#include <cstdint>

namespace SignalVectorSteps {

// Broadcast once per call and only read in the row loops. The last three fields belong together:
// offsetTerm is the offset times 2^shift and rounding is half of 2^shift, so the final shift
// returns the offset in output units. A shift of 6 goes with a factor of 64 and a rounding of 32.
template <class V> struct ConvertParams {
    typename V::Vec cU;
    typename V::Vec cV;
    typename V::Vec offsetTerm;
    typename V::Vec rounding;
    int shift;
};

template <class V>
inline ConvertParams<V> makeParams(int16_t cU, int16_t cV, int32_t offsetTerm, int16_t rounding, int shift)
{
    // The scaled offset can leave the 16-bit range, where a bare cast would wrap and flip its
    // sign. At a scale of 64, an offset of 600 gives 38400 and is held at 32767, while 128 gives
    // 8192 and passes unchanged.
    int32_t saturated = offsetTerm > 32767 ? 32767 : (offsetTerm < -32768 ? -32768 : offsetTerm);
    return { V::set1_16(cU), V::set1_16(cV), V::set1_16(static_cast<int16_t>(saturated)), V::set1_16(rounding), shift };
}

// Signal values (as int16 0..255) from twice the gained sums of U and V, when those fit 15 bits: the reference's
// (2 a c) >> 16 is then the high half of (2 a) c, which cannot saturate. The additions saturate in its order.
template <class V>
inline typename V::Vec toSignalDoubled(typename V::Vec doubledU, typename V::Vec doubledV, const ConvertParams<V>& p)
{
    // The lanes are signed, so a doubled sum above 32767 would count as negative. Worked at full
    // size with U = 101, coefficientU = 16384 (one half), coefficientV = 0 and offset 0: the
    // doubled value is 12928, its product's high half 3232, with rounding 3264, and shifted by 6
    // it is 51, which is 50.5 rounded up.
    auto acc = V::adds16(V::mulhi16(doubledU, p.cU), p.offsetTerm);
    acc = V::adds16(acc, p.rounding);
    acc = V::adds16(acc, V::mulhi16(doubledV, p.cV));
    // The shift must be arithmetic: a negative sum stays negative and the unsigned pack turns it
    // into 0. A logical shift would make it large and positive, and it would be stored as 255.
    return V::sra16(acc, p.shift);
}

// Twice 64 times the low and the high bytes of each 16-bit lane; the bytes themselves.
template <class V> inline typename V::Vec doubledLow(typename V::Vec x)
{
    // One shift moves the low byte to bits 7..14, a factor of 128. The mask drops the bit of the
    // high byte that lands in bit 15, so 255 becomes 32640 and the sign bit stays clear.
    return V::bitAnd(V::sll16(x, 7), V::set1_16(0x7F80));
}
template <class V> inline typename V::Vec doubledHigh(typename V::Vec x)
{
    // The high byte comes down to the same bits 7..14; here the mask removes what is left of the
    // low byte in bits 0..6.
    return V::bitAnd(V::srl16(x, 1), V::set1_16(0x7F80));
}
template <class V> inline typename V::Vec lowBytes(typename V::Vec x)
{
    return V::bitAnd(x, V::set1_16(0xFF));
}
template <class V> inline typename V::Vec highBytes(typename V::Vec x)
{
    return V::srl16(x, 8);
}

// Sums of neighbouring 16-bit lanes of a and b, in order.
template <class V> inline typename V::Vec pairSums(typename V::Vec a, typename V::Vec b)
{
    // Multiplying by one makes madd16 a plain sum of neighbours, widened to 32 bits and then
    // packed back. The inputs are read as signed and the pack saturates, so the sums must not pass
    // 32767; the largest made here is 4080, from sixteen bytes of 255.
    const auto ones = V::set1_16(1);
    return V::packs32(V::madd16(a, ones), V::madd16(b, ones));
}

template <class V>
void convertUV2SignalSpace(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t destinationStride,
    int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV, int16_t offset)
{
    constexpr int32_t lanes = V::kLanes16;
    auto p = makeParams<V>(coefficientU, coefficientV, 64 * offset, 32, 6);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* in = source + y * sourceStride;
        uint8_t* out = destination + y * destinationStride;
        int32_t x = 0;
        // A step is 16 outputs and a source pair is two bytes, hence the 2 * x offsets. One pass
        // reads two vectors and writes one full vector: 16 outputs on SSE2, 32 on AVX2.
        for (; x + 2 * lanes <= 16 * steps; x += 2 * lanes) {
            auto a = V::load(in + 2 * x);
            auto b = V::load(in + 2 * x + 2 * lanes);
            auto first = toSignalDoubled(doubledLow<V>(a), doubledHigh<V>(a), p);
            auto second = toSignalDoubled(doubledLow<V>(b), doubledHigh<V>(b), p);
            V::store(out + x, V::packus16(first, second));
        }
        // SSE2 passes use up the whole row. AVX2 leaves 16 outputs when steps is odd: 3 steps are
        // 48 outputs, 32 from the loop and 16 here, made from a single load so that the read ends
        // with the row.
        if (x < 16 * steps) {
            auto a = V::load(in + 2 * x);
            V::storeHalf(out + x, toSignalDoubled(doubledLow<V>(a), doubledHigh<V>(a), p));
        }
    }
}

template <class V>
void convertUVDownsample2x2(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV, int16_t offset)
{
    constexpr int32_t lanes = V::kLanes16;
    // The coefficients weigh the sum of the four samples, not their mean, so they count four times
    // as much as at full size. With U values 100, 101, 102 and 103, coefficientU = 4096 and the
    // other terms 0, the sum 406 becomes 6496, then 406, and (406 + 4) >> 3 gives 51.
    auto p = makeParams<V>(coefficientU, coefficientV, 8 * offset, 4, 3);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* top = source + 2 * y * sourceStride;
        const uint8_t* bottom = top + sourceStride;
        uint8_t* out = destination + y * destinationStride;
        int32_t x = 0;
        for (; x + lanes <= 8 * steps; x += lanes) {
            auto t0 = V::load(top + 4 * x);
            auto t1 = V::load(top + 4 * x + 2 * lanes);
            auto b0 = V::load(bottom + 4 * x);
            auto b1 = V::load(bottom + 4 * x + 2 * lanes);
            // Adding the rows first gives column sums up to 510, and joining neighbouring columns
            // gives at most 1020. Each of the two loads covers half of the outputs, and pairSums
            // keeps them in order.
            auto u
                = pairSums<V>(V::add16(lowBytes<V>(t0), lowBytes<V>(b0)), V::add16(lowBytes<V>(t1), lowBytes<V>(b1)));
            auto v = pairSums<V>(
                V::add16(highBytes<V>(t0), highBytes<V>(b0)), V::add16(highBytes<V>(t1), highBytes<V>(b1)));
            // The shift by 4 is a gain of 8, doubled. The largest sum, 1020, becomes 16320 and
            // fits 15 bits.
            V::storeHalf(out + x, toSignalDoubled(V::sll16(u, 4), V::sll16(v, 4), p));
        }
        if constexpr (lanes > 8) {
            // An odd step count leaves 8 outputs, too few for a wide load without reading past the
            // row. For 3 steps x stops at 16, and (24 - 16) / 8 passes one step. The pointers
            // already stand at output row y, so the row count is 1; the raw coefficients and
            // offset go along because the callee builds its own parameters.
            if (x < 8 * steps)
                sse2::convertUVDownsample_2x2_2Hx16W_N(top + 4 * x, sourceStride, out + x, destinationStride, 1,
                    (8 * steps - x) / 8, coefficientU, coefficientV, offset);
        }
    }
}

template <class V>
void convertUVDownsample4x4(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV, int16_t offset)
{
    constexpr int32_t lanes = V::kLanes16;
    // These are the full-size constants: the sum of 16 gets a gain of 4, which is 64 times the
    // mean, so the coefficients weigh the mean here.
    auto p = makeParams<V>(coefficientU, coefficientV, 64 * offset, 32, 6);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* row = source + 4 * y * sourceStride;
        uint8_t* out = destination + y * destinationStride;
        int32_t x = 0;
        for (; x + lanes <= 8 * steps; x += lanes) {
            typename V::Vec u[4];
            typename V::Vec v[4];
            for (int32_t k = 0; k < 4; ++k) {
                u[k] = V::zero();
                v[k] = V::zero();
                for (int32_t dy = 0; dy < 4; ++dy) {
                    // An output takes 8 bytes from each of four rows, so four vectors of a row
                    // feed one vector of outputs: on SSE2, 64 bytes for 8 outputs. Each lane
                    // gathers one column, up to 1020.
                    auto a = V::load(row + dy * sourceStride + 8 * x + 2 * lanes * k);
                    u[k] = V::add16(u[k], lowBytes<V>(a));
                    v[k] = V::add16(v[k], highBytes<V>(a));
                }
            }
            // Two rounds of pair sums fold four neighbouring columns into one lane, reaching at
            // most 2040 and then 4080.
            auto su = pairSums<V>(pairSums<V>(u[0], u[1]), pairSums<V>(u[2], u[3]));
            auto sv = pairSums<V>(pairSums<V>(v[0], v[1]), pairSums<V>(v[2], v[3]));
            // 4080 shifted by 3 is 32640, just inside 15 bits; a larger gain would spill into the
            // sign bit.
            V::storeHalf(out + x, toSignalDoubled(V::sll16(su, 3), V::sll16(sv, 3), p));
        }
        if constexpr (lanes > 8) {
            // The pointer already stands at source row 4 * y, so a row count of 1 covers the four
            // source rows of this output row.
            if (x < 8 * steps)
                sse2::convertUVDownsample_4x4_4Hx32W_N(row + 8 * x, sourceStride, out + x, destinationStride, 1,
                    (8 * steps - x) / 8, coefficientU, coefficientV, offset);
        }
    }
}

template <class V>
void downsample2x2(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t destinationStride,
    int32_t rows, int32_t steps)
{
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* top = source + 2 * y * sourceStride;
        const uint8_t* bottom = top + sourceStride;
        uint8_t* out = destination + y * destinationStride;
        // Both lane counts, 8 and 16, divide the 16 outputs of a step, so no remainder is left.
        for (int32_t x = 0; x < 16 * steps; x += V::kLanes16) {
            auto t = V::load(top + 2 * x);
            auto b = V::load(bottom + 2 * x);
            // Each column is halved and truncated before the two are averaged, which can differ
            // from a quarter of the full sum. Columns (1, 0) and (2, 1) give 0 and 1, then 0,
            // though the four add up to 4. Merging the shifts would change the output bytes.
            auto left = V::srl16(V::add16(lowBytes<V>(t), lowBytes<V>(b)), 1);
            auto right = V::srl16(V::add16(highBytes<V>(t), highBytes<V>(b)), 1);
            V::storeHalf(out + x, V::srl16(V::add16(left, right), 1));
        }
    }
}

template <class V>
void downsample2x2YUV(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t destinationStride,
    int32_t rows, int32_t steps)
{
    constexpr int32_t lanes = V::kLanes16;
    const auto byteMask = V::set1_32(0xFF);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* top = source + 2 * y * sourceStride;
        const uint8_t* bottom = top + sourceStride;
        uint8_t* out = destination + y * destinationStride;
        for (int32_t x = 0; x < 16 * steps; x += lanes) {
            typename V::Vec halves[2];
            for (int32_t k = 0; k < 2; ++k) {
                // Output pairs from the (c y c y) bytes of each row.
                auto t = V::load(top + 4 * x + 2 * lanes * k);
                auto b = V::load(bottom + 4 * x + 2 * lanes * k);
                // A 32-bit lane holds c y c y from the lowest byte up, so the first luma sits in
                // bits 8..15 and needs the mask to lose the bytes above it. The second sits in
                // bits 24..31 and comes out of its shift alone.
                auto left = V::add32(V::bitAnd(V::srl32(t, 8), byteMask), V::bitAnd(V::srl32(b, 8), byteMask));
                auto right = V::add32(V::srl32(t, 24), V::srl32(b, 24));
                halves[k] = V::srl32(V::add32(V::srl32(left, 1), V::srl32(right, 1)), 1);
            }
            // The averages are at most 255, so the signed pack leaves them as they are. Shifting
            // by 8 puts each in the upper byte of its pair and leaves the chroma byte zero.
            V::store(out + 2 * x, V::sll16(V::packs32(halves[0], halves[1]), 8));
        }
    }
}

}

// The kernels written wholly in the shared steps, defined in the namespace of the target whose section expands this.
#define READER_SIGNAL_SHARED_KERNELS(V)                                                                                \
    void convertUV2SignalSpace_Hx16W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,              \
        int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV,            \
        int16_t offset)                                                                                                \
    {                                                                                                                  \
        SignalVectorSteps::convertUV2SignalSpace<V>(                                                                   \
            source, sourceStride, destination, destinationStride, rows, steps, coefficientU, coefficientV, offset);    \
    }                                                                                                                  \
    void convertUVDownsample_2x2_2Hx16W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,           \
        int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV,            \
        int16_t offset)                                                                                                \
    {                                                                                                                  \
        SignalVectorSteps::convertUVDownsample2x2<V>(                                                                  \
            source, sourceStride, destination, destinationStride, rows, steps, coefficientU, coefficientV, offset);    \
    }                                                                                                                  \
    void convertUVDownsample_4x4_4Hx32W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,           \
        int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV,            \
        int16_t offset)                                                                                                \
    {                                                                                                                  \
        SignalVectorSteps::convertUVDownsample4x4<V>(                                                                  \
            source, sourceStride, destination, destinationStride, rows, steps, coefficientU, coefficientV, offset);    \
    }                                                                                                                  \
    void downsample_2x2_2Hx32W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,                    \
        int32_t destinationStride, int32_t rows, int32_t steps)                                                        \
    {                                                                                                                  \
        SignalVectorSteps::downsample2x2<V>(source, sourceStride, destination, destinationStride, rows, steps);        \
    }                                                                                                                  \
    void downsample_2x2_YUV_2Hx32W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,                \
        int32_t destinationStride, int32_t rows, int32_t steps)                                                        \
    {                                                                                                                  \
        SignalVectorSteps::downsample2x2YUV<V>(source, sourceStride, destination, destinationStride, rows, steps);     \
    }
