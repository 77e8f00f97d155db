// AVX2 forms of the pyramid kernels: 16 outputs per operation. The 3x3 boxes gain nothing from the wider registers
// (their horizontal sums are taken in memory) and run the SSE2 form.
#include "companion/reader/SignalKernels.h"
#include "companion/reader/VectorTarget.h"

#if READER_X86

#include <immintrin.h>

READER_AVX2_BEGIN

namespace {

struct ConvertParams {
    __m256i cU;
    __m256i cV;
    __m256i offsetTerm;
    __m256i rounding;
    int shift;
};

ConvertParams makeParams(int16_t cU, int16_t cV, int32_t offsetTerm, int16_t rounding, int shift)
{
    int32_t saturated = offsetTerm > 32767 ? 32767 : (offsetTerm < -32768 ? -32768 : offsetTerm);
    return { _mm256_set1_epi16(cU), _mm256_set1_epi16(cV), _mm256_set1_epi16(static_cast<int16_t>(saturated)),
        _mm256_set1_epi16(rounding), shift };
}

// 16 signal values (as int16 0..255) from twice the gained sums of U and V, which fit 15 bits: the reference's
// (2 a c) >> 16 is then the high half of (2 a) c, which cannot saturate. The additions saturate in its order.
inline __m256i toSignalDoubled(__m256i doubledU, __m256i doubledV, const ConvertParams& p)
{
    __m256i acc = _mm256_adds_epi16(_mm256_mulhi_epi16(doubledU, p.cU), p.offsetTerm);
    acc = _mm256_adds_epi16(acc, p.rounding);
    acc = _mm256_adds_epi16(acc, _mm256_mulhi_epi16(doubledV, p.cV));
    return _mm256_sra_epi16(acc, _mm_cvtsi32_si128(p.shift));
}

// Twice 64 times the low and the high bytes of each 16-bit lane.
inline __m256i doubledLow(__m256i x)
{
    return _mm256_and_si256(_mm256_slli_epi16(x, 7), _mm256_set1_epi16(0x7F80));
}
inline __m256i doubledHigh(__m256i x)
{
    return _mm256_and_si256(_mm256_srli_epi16(x, 1), _mm256_set1_epi16(0x7F80));
}

inline __m256i lowBytes(__m256i x)
{
    return _mm256_and_si256(x, _mm256_set1_epi16(0xFF));
}
inline __m256i highBytes(__m256i x)
{
    return _mm256_srli_epi16(x, 8);
}
inline __m256i load(const uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void store(uint8_t* p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Packs lane by lane, then puts the four 64-bit quarters back in order.
inline __m256i packusInOrder(__m256i a, __m256i b)
{
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}
inline __m256i packsInOrder32(__m256i a, __m256i b)
{
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
}

// Sums of neighbouring 16-bit lanes of a and b, in order: 16 lanes.
inline __m256i pairSums(__m256i a, __m256i b)
{
    __m256i ones = _mm256_set1_epi16(1);
    return packsInOrder32(_mm256_madd_epi16(a, ones), _mm256_madd_epi16(b, ones));
}

inline void store16(uint8_t* out, __m256i values)
{
    __m256i packed = packusInOrder(values, values);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
}

}

namespace avx2 {

void convertUV2SignalSpace_Hx16W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV, int16_t offset)
{
    ConvertParams p = makeParams(coefficientU, coefficientV, 64 * offset, 32, 6);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* in = source + y * sourceStride;
        uint8_t* out = destination + y * destinationStride;
        int32_t x = 0;
        for (; x + 32 <= 16 * steps; x += 32) {
            __m256i a = load(in + 2 * x);
            __m256i b = load(in + 2 * x + 32);
            __m256i first = toSignalDoubled(doubledLow(a), doubledHigh(a), p);
            __m256i second = toSignalDoubled(doubledLow(b), doubledHigh(b), p);
            store(out + x, packusInOrder(first, second));
        }
        if (x < 16 * steps) {
            __m256i a = load(in + 2 * x);
            store16(out + x, toSignalDoubled(doubledLow(a), doubledHigh(a), p));
        }
    }
}

void convertUVDownsample_2x2_2Hx16W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV, int16_t offset)
{
    ConvertParams p = makeParams(coefficientU, coefficientV, 8 * offset, 4, 3);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* top = source + 2 * y * sourceStride;
        const uint8_t* bottom = top + sourceStride;
        uint8_t* out = destination + y * destinationStride;
        int32_t x = 0;
        for (; x + 16 <= 8 * steps; x += 16) {
            __m256i t0 = load(top + 4 * x);
            __m256i t1 = load(top + 4 * x + 32);
            __m256i b0 = load(bottom + 4 * x);
            __m256i b1 = load(bottom + 4 * x + 32);
            __m256i u
                = pairSums(_mm256_add_epi16(lowBytes(t0), lowBytes(b0)), _mm256_add_epi16(lowBytes(t1), lowBytes(b1)));
            __m256i v = pairSums(
                _mm256_add_epi16(highBytes(t0), highBytes(b0)), _mm256_add_epi16(highBytes(t1), highBytes(b1)));
            store16(out + x, toSignalDoubled(_mm256_slli_epi16(u, 4), _mm256_slli_epi16(v, 4), p));
        }
        if (x < 8 * steps)
            sse2::convertUVDownsample_2x2_2Hx16W_N(top + 4 * x, sourceStride, out + x, destinationStride, 1,
                (8 * steps - x) / 8, coefficientU, coefficientV, offset);
    }
}

void convertUVDownsample_3x3_3Hx24W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV, int16_t offset)
{
    sse2::convertUVDownsample_3x3_3Hx24W_N(
        source, sourceStride, destination, destinationStride, rows, steps, coefficientU, coefficientV, offset);
}

void convertUVDownsample_4x4_4Hx32W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV, int16_t offset)
{
    ConvertParams p = makeParams(coefficientU, coefficientV, 64 * offset, 32, 6);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* row = source + 4 * y * sourceStride;
        uint8_t* out = destination + y * destinationStride;
        int32_t x = 0;
        for (; x + 16 <= 8 * steps; x += 16) {
            __m256i u[4];
            __m256i v[4];
            for (int32_t k = 0; k < 4; ++k) {
                u[k] = _mm256_setzero_si256();
                v[k] = _mm256_setzero_si256();
                for (int32_t dy = 0; dy < 4; ++dy) {
                    __m256i a = load(row + dy * sourceStride + 8 * x + 32 * k);
                    u[k] = _mm256_add_epi16(u[k], lowBytes(a));
                    v[k] = _mm256_add_epi16(v[k], highBytes(a));
                }
            }
            __m256i su = pairSums(pairSums(u[0], u[1]), pairSums(u[2], u[3]));
            __m256i sv = pairSums(pairSums(v[0], v[1]), pairSums(v[2], v[3]));
            store16(out + x, toSignalDoubled(_mm256_slli_epi16(su, 3), _mm256_slli_epi16(sv, 3), p));
        }
        if (x < 8 * steps)
            sse2::convertUVDownsample_4x4_4Hx32W_N(row + 8 * x, sourceStride, out + x, destinationStride, 1,
                (8 * steps - x) / 8, coefficientU, coefficientV, offset);
    }
}

void downsample_2x2_2Hx32W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps)
{
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* top = source + 2 * y * sourceStride;
        const uint8_t* bottom = top + sourceStride;
        uint8_t* out = destination + y * destinationStride;
        for (int32_t x = 0; x < 16 * steps; x += 16) {
            __m256i t = load(top + 2 * x);
            __m256i b = load(bottom + 2 * x);
            __m256i left = _mm256_srli_epi16(_mm256_add_epi16(lowBytes(t), lowBytes(b)), 1);
            __m256i right = _mm256_srli_epi16(_mm256_add_epi16(highBytes(t), highBytes(b)), 1);
            store16(out + x, _mm256_srli_epi16(_mm256_add_epi16(left, right), 1));
        }
    }
}

void downsample_2x2_YUV_2Hx32W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps)
{
    __m256i byteMask = _mm256_set1_epi32(0xFF);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* top = source + 2 * y * sourceStride;
        const uint8_t* bottom = top + sourceStride;
        uint8_t* out = destination + y * destinationStride;
        for (int32_t x = 0; x < 16 * steps; x += 16) {
            __m256i halves[2];
            for (int32_t k = 0; k < 2; ++k) {
                __m256i t = load(top + 4 * x + 32 * k);
                __m256i b = load(bottom + 4 * x + 32 * k);
                __m256i left = _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(t, 8), byteMask),
                    _mm256_and_si256(_mm256_srli_epi32(b, 8), byteMask));
                __m256i right = _mm256_add_epi32(_mm256_srli_epi32(t, 24), _mm256_srli_epi32(b, 24));
                halves[k]
                    = _mm256_srli_epi32(_mm256_add_epi32(_mm256_srli_epi32(left, 1), _mm256_srli_epi32(right, 1)), 1);
            }
            store(out + 2 * x, _mm256_slli_epi16(packsInOrder32(halves[0], halves[1]), 8));
        }
    }
}

void downsample_3x3_3Hx24W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps)
{
    sse2::downsample_3x3_3Hx24W_N(source, sourceStride, destination, destinationStride, rows, steps);
}

}

READER_AVX2_END

#endif
