// SSE2 forms of the pyramid kernels: 8 outputs per operation, byte-identical to the reference loops.
#include "companion/reader/SignalKernels.h"
#include "companion/reader/VectorTarget.h"

#if READER_X86

#include <emmintrin.h>

namespace {

struct ConvertParams {
    __m128i cU;
    __m128i cV;
    __m128i offsetTerm;
    __m128i rounding;
    int shift;
};

ConvertParams makeParams(int16_t cU, int16_t cV, int32_t offsetTerm, int16_t rounding, int shift)
{
    int32_t saturated = offsetTerm > 32767 ? 32767 : (offsetTerm < -32768 ? -32768 : offsetTerm);
    return { _mm_set1_epi16(cU), _mm_set1_epi16(cV), _mm_set1_epi16(static_cast<int16_t>(saturated)),
        _mm_set1_epi16(rounding), shift };
}

// (2 a c) >> 16 for 0 <= a < 2^15, where it cannot saturate: the high half doubled plus the top bit of the low one.
inline __m128i dmulhPositive(__m128i a, __m128i c)
{
    return _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epi16(a, c), 1), _mm_srli_epi16(_mm_mullo_epi16(a, c), 15));
}

// 8 signal values (as int16 0..255) from the gained sums of U and V.
inline __m128i toSignal(__m128i gainedU, __m128i gainedV, const ConvertParams& p)
{
    __m128i acc = _mm_adds_epi16(dmulhPositive(gainedU, p.cU), p.offsetTerm);
    acc = _mm_adds_epi16(acc, p.rounding);
    acc = _mm_adds_epi16(acc, dmulhPositive(gainedV, p.cV));
    return _mm_srai_epi16(acc, p.shift);
}

// The same from twice the gained sums, when those fit 15 bits: (2 a c) >> 16 is then the high half of (2 a) c.
inline __m128i toSignalDoubled(__m128i doubledU, __m128i doubledV, const ConvertParams& p)
{
    __m128i acc = _mm_adds_epi16(_mm_mulhi_epi16(doubledU, p.cU), p.offsetTerm);
    acc = _mm_adds_epi16(acc, p.rounding);
    acc = _mm_adds_epi16(acc, _mm_mulhi_epi16(doubledV, p.cV));
    return _mm_srai_epi16(acc, p.shift);
}

// Twice 64 times the low and the high bytes of each 16-bit lane.
inline __m128i doubledLow(__m128i x)
{
    return _mm_and_si128(_mm_slli_epi16(x, 7), _mm_set1_epi16(0x7F80));
}
inline __m128i doubledHigh(__m128i x)
{
    return _mm_and_si128(_mm_srli_epi16(x, 1), _mm_set1_epi16(0x7F80));
}

inline __m128i lowBytes(__m128i x)
{
    return _mm_and_si128(x, _mm_set1_epi16(0xFF));
}
inline __m128i highBytes(__m128i x)
{
    return _mm_srli_epi16(x, 8);
}
inline __m128i load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline void store8(uint8_t* p, __m128i v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// Sums of neighbouring 16-bit lanes of two vectors: 8 lanes.
inline __m128i pairSums(__m128i a, __m128i b)
{
    __m128i ones = _mm_set1_epi16(1);
    return _mm_packs_epi32(_mm_madd_epi16(a, ones), _mm_madd_epi16(b, ones));
}

}

namespace sse2 {

void convertUV2SignalSpace_Hx16W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV, int16_t offset)
{
    ConvertParams p = makeParams(coefficientU, coefficientV, 64 * offset, 32, 6);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* in = source + y * sourceStride;
        uint8_t* out = destination + y * destinationStride;
        for (int32_t x = 0; x < 16 * steps; x += 16) {
            __m128i a = load(in + 2 * x);
            __m128i b = load(in + 2 * x + 16);
            __m128i first = toSignalDoubled(doubledLow(a), doubledHigh(a), p);
            __m128i second = toSignalDoubled(doubledLow(b), doubledHigh(b), p);
            store(out + x, _mm_packus_epi16(first, second));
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
        for (int32_t x = 0; x < 8 * steps; x += 8) {
            __m128i t0 = load(top + 4 * x);
            __m128i t1 = load(top + 4 * x + 16);
            __m128i b0 = load(bottom + 4 * x);
            __m128i b1 = load(bottom + 4 * x + 16);
            __m128i u = pairSums(_mm_add_epi16(lowBytes(t0), lowBytes(b0)), _mm_add_epi16(lowBytes(t1), lowBytes(b1)));
            __m128i v
                = pairSums(_mm_add_epi16(highBytes(t0), highBytes(b0)), _mm_add_epi16(highBytes(t1), highBytes(b1)));
            __m128i s = toSignalDoubled(_mm_slli_epi16(u, 4), _mm_slli_epi16(v, 4), p);
            store8(out + x, _mm_packus_epi16(s, s));
        }
    }
}

void convertUVDownsample_3x3_3Hx24W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV, int16_t offset)
{
    ConvertParams p = makeParams(coefficientU, coefficientV, 8 * offset, 4, 3);
    alignas(16) uint16_t columnU[24];
    alignas(16) uint16_t columnV[24];
    alignas(16) uint16_t boxU[8];
    alignas(16) uint16_t boxV[8];
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* r0 = source + 3 * y * sourceStride;
        const uint8_t* r1 = r0 + sourceStride;
        const uint8_t* r2 = r1 + sourceStride;
        uint8_t* out = destination + y * destinationStride;
        for (int32_t x = 0; x < 8 * steps; x += 8) {
            // Column sums of 24 pairs, then the sums of each three.
            for (int32_t k = 0; k < 3; ++k) {
                int32_t at = 6 * x + 16 * k;
                __m128i a = load(r0 + at);
                __m128i b = load(r1 + at);
                __m128i c = load(r2 + at);
                __m128i u = _mm_add_epi16(_mm_add_epi16(lowBytes(a), lowBytes(b)), lowBytes(c));
                __m128i v = _mm_add_epi16(_mm_add_epi16(highBytes(a), highBytes(b)), highBytes(c));
                _mm_store_si128(reinterpret_cast<__m128i*>(columnU + 8 * k), u);
                _mm_store_si128(reinterpret_cast<__m128i*>(columnV + 8 * k), v);
            }
            for (int32_t i = 0; i < 8; ++i) {
                boxU[i] = static_cast<uint16_t>(columnU[3 * i] + columnU[3 * i + 1] + columnU[3 * i + 2]);
                boxV[i] = static_cast<uint16_t>(columnV[3 * i] + columnV[3 * i + 1] + columnV[3 * i + 2]);
            }
            __m128i u = _mm_load_si128(reinterpret_cast<const __m128i*>(boxU));
            __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(boxV));
            __m128i s = toSignal(_mm_slli_epi16(u, 3), _mm_slli_epi16(v, 3), p);
            store8(out + x, _mm_packus_epi16(s, s));
        }
    }
}

void convertUVDownsample_4x4_4Hx32W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV, int16_t offset)
{
    ConvertParams p = makeParams(coefficientU, coefficientV, 64 * offset, 32, 6);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* row = source + 4 * y * sourceStride;
        uint8_t* out = destination + y * destinationStride;
        for (int32_t x = 0; x < 8 * steps; x += 8) {
            __m128i u[4];
            __m128i v[4];
            for (int32_t k = 0; k < 4; ++k) {
                u[k] = _mm_setzero_si128();
                v[k] = _mm_setzero_si128();
                for (int32_t dy = 0; dy < 4; ++dy) {
                    __m128i a = load(row + dy * sourceStride + 8 * x + 16 * k);
                    u[k] = _mm_add_epi16(u[k], lowBytes(a));
                    v[k] = _mm_add_epi16(v[k], highBytes(a));
                }
            }
            __m128i su = pairSums(pairSums(u[0], u[1]), pairSums(u[2], u[3]));
            __m128i sv = pairSums(pairSums(v[0], v[1]), pairSums(v[2], v[3]));
            __m128i s = toSignalDoubled(_mm_slli_epi16(su, 3), _mm_slli_epi16(sv, 3), p);
            store8(out + x, _mm_packus_epi16(s, s));
        }
    }
}

void downsample_2x2_2Hx32W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps)
{
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* top = source + 2 * y * sourceStride;
        const uint8_t* bottom = top + sourceStride;
        uint8_t* out = destination + y * destinationStride;
        for (int32_t x = 0; x < 16 * steps; x += 8) {
            __m128i t = load(top + 2 * x);
            __m128i b = load(bottom + 2 * x);
            __m128i left = _mm_srli_epi16(_mm_add_epi16(lowBytes(t), lowBytes(b)), 1);
            __m128i right = _mm_srli_epi16(_mm_add_epi16(highBytes(t), highBytes(b)), 1);
            __m128i s = _mm_srli_epi16(_mm_add_epi16(left, right), 1);
            store8(out + x, _mm_packus_epi16(s, s));
        }
    }
}

void downsample_2x2_YUV_2Hx32W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps)
{
    __m128i byteMask = _mm_set1_epi32(0xFF);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* top = source + 2 * y * sourceStride;
        const uint8_t* bottom = top + sourceStride;
        uint8_t* out = destination + y * destinationStride;
        for (int32_t x = 0; x < 16 * steps; x += 8) {
            __m128i halves[2];
            for (int32_t k = 0; k < 2; ++k) {
                // Four output pairs from 16 bytes (c y c y) of each row.
                __m128i t = load(top + 4 * x + 16 * k);
                __m128i b = load(bottom + 4 * x + 16 * k);
                __m128i left = _mm_add_epi32(
                    _mm_and_si128(_mm_srli_epi32(t, 8), byteMask), _mm_and_si128(_mm_srli_epi32(b, 8), byteMask));
                __m128i right = _mm_add_epi32(_mm_srli_epi32(t, 24), _mm_srli_epi32(b, 24));
                halves[k] = _mm_srli_epi32(_mm_add_epi32(_mm_srli_epi32(left, 1), _mm_srli_epi32(right, 1)), 1);
            }
            store(out + 2 * x, _mm_slli_epi16(_mm_packs_epi32(halves[0], halves[1]), 8));
        }
    }
}

void downsample_3x3_3Hx24W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps)
{
    alignas(16) uint16_t columns[24];
    alignas(16) uint16_t boxes[8];
    __m128i oneOverNine = _mm_set1_epi16(OneOverNineQ15);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* r0 = source + 3 * y * sourceStride;
        const uint8_t* r1 = r0 + sourceStride;
        const uint8_t* r2 = r1 + sourceStride;
        uint8_t* out = destination + y * destinationStride;
        for (int32_t x = 0; x < 8 * steps; x += 8) {
            __m128i zero = _mm_setzero_si128();
            int32_t at = 3 * x;
            // 24 bytes of each row: 16 through one load and 8 through a half one.
            __m128i a = load(r0 + at);
            __m128i b = load(r1 + at);
            __m128i c = load(r2 + at);
            __m128i lo = _mm_add_epi16(
                _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)), _mm_unpacklo_epi8(c, zero));
            __m128i hi = _mm_add_epi16(
                _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)), _mm_unpackhi_epi8(c, zero));
            __m128i a2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + at + 16));
            __m128i b2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + at + 16));
            __m128i c2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r2 + at + 16));
            __m128i tail = _mm_add_epi16(
                _mm_add_epi16(_mm_unpacklo_epi8(a2, zero), _mm_unpacklo_epi8(b2, zero)), _mm_unpacklo_epi8(c2, zero));
            _mm_store_si128(reinterpret_cast<__m128i*>(columns), lo);
            _mm_store_si128(reinterpret_cast<__m128i*>(columns + 8), hi);
            _mm_store_si128(reinterpret_cast<__m128i*>(columns + 16), tail);
            for (int32_t i = 0; i < 8; ++i)
                boxes[i] = static_cast<uint16_t>(columns[3 * i] + columns[3 * i + 1] + columns[3 * i + 2]);
            __m128i s = dmulhPositive(_mm_load_si128(reinterpret_cast<const __m128i*>(boxes)), oneOverNine);
            store8(out + x, _mm_packus_epi16(s, s));
        }
    }
}

}

#endif
