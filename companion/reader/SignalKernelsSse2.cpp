// SSE2 forms of the pyramid kernels: 8 outputs per operation, byte-identical to the reference loops. Those the AVX2
// form shares are in SignalVectorSteps.h; the 3x3 boxes, which take their horizontal sums in memory, are here.
#include "companion/reader/SignalKernels.h"
#include "companion/reader/VectorOperations.h"
#include "companion/reader/VectorTarget.h"

#if READER_X86

#include <emmintrin.h>

namespace {

// The SSE2 operations the shared steps are written in.
struct Sse2 {
    READER_VECTOR_OPERATIONS(_mm, 128)
    // Packs of two vectors, in order.
    static Vec packus16(Vec a, Vec b) { return _mm_packus_epi16(a, b); }
    static Vec packs32(Vec a, Vec b) { return _mm_packs_epi32(a, b); }
    // The 8 16-bit lanes as bytes.
    static void storeHalf(uint8_t* p, Vec v)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
    }
};

}

#include "companion/reader/SignalVectorSteps.h"

namespace {

using namespace SignalVectorSteps;

// (2 a c) >> 16 for 0 <= a < 2^15, where it cannot saturate: the high half doubled plus the top bit of the low one.
inline __m128i dmulhPositive(__m128i a, __m128i c)
{
    return _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epi16(a, c), 1), _mm_srli_epi16(_mm_mullo_epi16(a, c), 15));
}

// 8 signal values (as int16 0..255) from the gained sums of U and V.
inline __m128i toSignal(__m128i gainedU, __m128i gainedV, const ConvertParams<Sse2>& p)
{
    __m128i acc = _mm_adds_epi16(dmulhPositive(gainedU, p.cU), p.offsetTerm);
    acc = _mm_adds_epi16(acc, p.rounding);
    acc = _mm_adds_epi16(acc, dmulhPositive(gainedV, p.cV));
    return _mm_srai_epi16(acc, p.shift);
}

inline __m128i load(const uint8_t* p)
{
    return Sse2::load(p);
}
inline void store8(uint8_t* p, __m128i v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

}

namespace sse2 {

READER_SIGNAL_SHARED_KERNELS(Sse2)

void convertUVDownsample_3x3_3Hx24W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV, int16_t offset)
{
    auto p = makeParams<Sse2>(coefficientU, coefficientV, 8 * offset, 4, 3);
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
                __m128i u = _mm_add_epi16(_mm_add_epi16(lowBytes<Sse2>(a), lowBytes<Sse2>(b)), lowBytes<Sse2>(c));
                __m128i v = _mm_add_epi16(_mm_add_epi16(highBytes<Sse2>(a), highBytes<Sse2>(b)), highBytes<Sse2>(c));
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
