// SSE2 forms of the warps: the four neighbours and the fractions of each sample are gathered one by one, the
// 10-bit interpolation runs on eight samples at once with the reference's exact integer steps.
#include "companion/reader/VectorTarget.h"
#include "companion/reader/WarpKernels.h"

#if READER_X86

#include <emmintrin.h>

#include <cstring>

namespace {

// Up to 40 samples' inputs as 16-bit lanes (36 for a block row, 16 for a tile line).
struct Gathered {
    static constexpr int32_t kLanes = 40;
    alignas(16) int16_t p00[kLanes];
    alignas(16) int16_t p01[kLanes];
    alignas(16) int16_t p10[kLanes];
    alignas(16) int16_t p11[kLanes];
    alignas(16) int16_t fu[kLanes];
    alignas(16) int16_t fv[kLanes];
};

template <int32_t step>
inline void gather(Gathered& g, int32_t lane, const uint8_t* source, int32_t stride, int32_t u, int32_t v)
{
    const uint8_t* p = source + (v >> 20) * stride + (u >> 20) * step;
    g.p00[lane] = p[0];
    g.p01[lane] = p[step];
    g.p10[lane] = p[stride];
    g.p11[lane] = p[stride + step];
    g.fu[lane] = static_cast<int16_t>((u >> 10) & 0x3FF);
    g.fv[lane] = static_cast<int16_t>((v >> 10) & 0x3FF);
}

inline __m128i load(const int16_t* p)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

// p * 1024 + f * (q - p) in 32 bits, for the four lanes of `low` (or high) half: one pairwise multiply-add of
// (p, f) by (1024, q - p).
inline __m128i lerpHorizontal(__m128i p, __m128i q, __m128i f, bool high)
{
    __m128i scale = _mm_set1_epi16(1024);
    __m128i difference = _mm_sub_epi16(q, p);
    __m128i a = high ? _mm_unpackhi_epi16(p, f) : _mm_unpacklo_epi16(p, f);
    __m128i b = high ? _mm_unpackhi_epi16(scale, difference) : _mm_unpacklo_epi16(scale, difference);
    return _mm_madd_epi16(a, b);
}

// (top * 32 + fv * ((bottom - top) >> 5)) >> 15 for four lanes; the quotient of the shift fits 16 bits, so the
// product is one multiply-add against a zero high half.
inline __m128i lerpVertical(__m128i top, __m128i bottom, __m128i fv)
{
    __m128i d = _mm_and_si128(_mm_srai_epi32(_mm_sub_epi32(bottom, top), 5), _mm_set1_epi32(0xFFFF));
    __m128i sum = _mm_add_epi32(_mm_slli_epi32(top, 5), _mm_madd_epi16(d, fv));
    // The reference keeps the low byte of the quotient.
    return _mm_and_si128(_mm_srai_epi32(sum, 15), _mm_set1_epi32(0xFF));
}

// Eight samples from lanes `first` .. + 7, as 16-bit lanes 0..255.
inline __m128i interpolate8(const Gathered& g, int32_t first)
{
    __m128i p00 = load(g.p00 + first);
    __m128i p01 = load(g.p01 + first);
    __m128i p10 = load(g.p10 + first);
    __m128i p11 = load(g.p11 + first);
    __m128i fu = load(g.fu + first);
    __m128i fv = load(g.fv + first);
    __m128i zero = _mm_setzero_si128();
    __m128i low = lerpVertical(
        lerpHorizontal(p00, p01, fu, false), lerpHorizontal(p10, p11, fu, false), _mm_unpacklo_epi16(fv, zero));
    __m128i high = lerpVertical(
        lerpHorizontal(p00, p01, fu, true), lerpHorizontal(p10, p11, fu, true), _mm_unpackhi_epi16(fv, zero));
    return _mm_packs_epi32(low, high);
}

inline __m128i interpolate16(const Gathered& g, int32_t first)
{
    return _mm_packus_epi16(interpolate8(g, first), interpolate8(g, first + 8));
}

void tileKernel(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t destinationStride,
    int32_t tileIndex, const WarpLine* lines, bool flip)
{
    Gathered g;
    for (int32_t j = 0; j < 16; ++j) {
        const WarpLine& line = lines[j];
        int32_t u = line.a * 16 * tileIndex + line.b;
        int32_t v = line.c * 16 * tileIndex + line.d;
        for (int32_t i = 0; i < 16; ++i) {
            gather<1>(g, i, source, sourceStride, u, v);
            u += line.a;
            v += line.c;
        }
        uint8_t* out = destination + (flip ? 15 - j : j) * destinationStride;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), interpolate16(g, 0));
    }
}

template <int32_t step>
void blockKernel(
    const uint8_t* source, int32_t stride, uint8_t* destination, const int32_t* m, int32_t uStart, int32_t vStart)
{
    Gathered g;
    // Lanes 36..39 are never stored; give them defined inputs.
    for (int32_t lane = 36; lane < Gathered::kLanes; ++lane)
        g.p00[lane] = g.p01[lane] = g.p10[lane] = g.p11[lane] = g.fu[lane] = g.fv[lane] = 0;
    int32_t rowU = uStart + 0x200;
    int32_t rowV = vStart + 0x200;
    for (int32_t r = 0; r < 36; ++r) {
        int32_t u = rowU;
        int32_t v = rowV;
        for (int32_t c = 0; c < 36; ++c) {
            gather<step>(g, c, source, stride, u, v);
            u += m[3];
            v += m[2];
        }
        uint8_t* out = destination + r * 48;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), interpolate16(g, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), interpolate16(g, 16));
        // Columns 36..47 of the row are not the kernel's to write.
        __m128i last = interpolate8(g, 32);
        alignas(16) uint8_t tail[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(tail), _mm_packus_epi16(last, last));
        std::memcpy(out + 32, tail, 4);
        rowU += m[1];
        rowV += m[0];
    }
}

}

namespace sse2 {

void invertPTBilinearX_16x16_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t tileIndex, const WarpLine* lines)
{
    tileKernel(source, sourceStride, destination, destinationStride, tileIndex, lines, true);
}

void invertPTBilinearY_16x16_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t tileIndex, const WarpLine* lines)
{
    tileKernel(source, sourceStride, destination, destinationStride, tileIndex, lines, false);
}

void InvertLTBilinear36x36Stride48_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    const int32_t* transform, int32_t uStart, int32_t vStart)
{
    blockKernel<1>(source, sourceStride, destination, transform, uStart, vStart);
}

void InvertLTBilinear36x36Stride48_YUV422_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    const int32_t* transform, int32_t uStart, int32_t vStart)
{
    blockKernel<2>(source + 1, sourceStride, destination, transform, uStart, vStart);
}

}

#endif
