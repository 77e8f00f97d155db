// AVX2 forms of the detect kernels, 16 or 32 lanes wide. The transforms run 16 DFTs side by side, one per 16-bit
// lane, with the reference's rounding and saturation at every step; their twiddle products are single rounding
// multiplies, since doubled Q14 twiddles fit 16 bits wherever the reference really multiplies. Gathers are slow on
// the machines these run on, so the table-driven remap reads words it tabulates per call instead. The steps both
// vector forms share are in DetectVectorSteps.h, instantiated here with the AVX2 operations.
#include "companion/reader/DetectKernels.h"
#include "companion/reader/DetectTables.h"
#include "companion/reader/VectorOperations.h"
#include "companion/reader/VectorTarget.h"

#if READER_X86

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

READER_AVX2_BEGIN

namespace {

inline __m256i load(const void* p)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
inline void store(void* p, __m256i v)
{
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}
inline __m256i load2(const void* low, const void* high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(low))),
        _mm_loadu_si128(static_cast<const __m128i*>(high)), 1);
}
inline void store2(void* low, void* high, __m256i v)
{
    _mm_storeu_si128(static_cast<__m128i*>(low), _mm256_castsi256_si128(v));
    _mm_storeu_si128(static_cast<__m128i*>(high), _mm256_extracti128_si256(v, 1));
}

// The AVX2 operations the shared steps are written in.
struct Avx2 {
    READER_VECTOR_OPERATIONS(_mm256, 256)
    // Doubled twiddles, for the single rounding multiply (see mulTwiddle).
    static constexpr int32_t kTwiddleScale = 2;

    // round(a t / 2^14) for |t| < 16384 is one rounding multiply by 2 t.
    static Vec mulTwiddle(Vec a, Vec doubled) { return _mm256_mulhrs_epi16(a, doubled); }
    static Vec allButFirstByte()
    {
        return _mm256_setr_epi8(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    }
    static Vec allButLastByte()
    {
        return _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
            -1, -1, -1, -1, -1, -1, -1, -1, -1, 0);
    }
    // The odd bytes of a then b, in order.
    static Vec oddBytes(Vec a, Vec b)
    {
        return _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8)), 0xD8);
    }
    // The 16-bit lanes moved up by one, the first from previous's last; and down by one, the last from next's first.
    static Vec withPrevious16(Vec previous, Vec here)
    {
        return _mm256_alignr_epi8(here, _mm256_permute2x128_si256(previous, here, 0x21), 14);
    }
    static Vec withNext16(Vec here, Vec next)
    {
        return _mm256_alignr_epi8(_mm256_permute2x128_si256(here, next, 0x21), here, 2);
    }
    static Vec packus16(Vec a, Vec b) { return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8); }
    // The low 16 bits of ((2 v g) + offset) >> 10 for 16-bit v and g.
    static Vec gainLow16(Vec v, Vec gain, Vec offset)
    {
        const __m256i low16 = _mm256_set1_epi32(0xFFFF);
        __m256i lo = _mm256_mullo_epi16(v, gain);
        __m256i hi = _mm256_mulhi_epu16(v, gain);
        __m256i p0
            = _mm256_srli_epi32(_mm256_add_epi32(_mm256_slli_epi32(_mm256_unpacklo_epi16(lo, hi), 1), offset), 10);
        __m256i p1
            = _mm256_srli_epi32(_mm256_add_epi32(_mm256_slli_epi32(_mm256_unpackhi_epi16(lo, hi), 1), offset), 10);
        return _mm256_packus_epi32(_mm256_and_si256(p0, low16), _mm256_and_si256(p1, low16));
    }
    // Column transforms v..v + 3 (of rows v1 = 4q..4q + 3, by halves), their 4 complex columns interleaved.
    static void storeColumnTransform(int16_t (*z)[8], int32_t v, Vec re, Vec im)
    {
        store2(z[v], z[v + 2], _mm256_unpacklo_epi16(re, im));
        store2(z[v + 1], z[v + 3], _mm256_unpackhi_epi16(re, im));
    }
    // Lanes of a and b alternately, in order.
    static void storeInterleaved16(void* p, Vec a, Vec b)
    {
        __m256i first = _mm256_unpacklo_epi16(a, b);
        __m256i second = _mm256_unpackhi_epi16(a, b);
        _mm256_storeu_si256(static_cast<__m256i*>(p), _mm256_permute2x128_si256(first, second, 0x20));
        _mm256_storeu_si256(static_cast<__m256i*>(p) + 1, _mm256_permute2x128_si256(first, second, 0x31));
    }
    static Vec select(Vec mask, Vec ifSet, Vec ifClear) { return _mm256_blendv_epi8(ifClear, ifSet, mask); }
    // The contrast ratio's divisor shifted to its top bit, T = s 2^n, and P = 2^n.
    static Vec normalise(Vec s, Vec& power)
    {
        // n = leading zeros of s from those of its bytes (by nibbles), capped at 15; P = 2^n, T = s P.
        const __m256i nibbles = _mm256_set1_epi8(0x0F);
        const __m256i highNibbleZeros = _mm256_setr_epi8(
            8, 3, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 8, 3, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m256i lowNibbleZeros = _mm256_setr_epi8(
            8, 7, 6, 6, 5, 5, 5, 5, 4, 4, 4, 4, 4, 4, 4, 4, 8, 7, 6, 6, 5, 5, 5, 5, 4, 4, 4, 4, 4, 4, 4, 4);
        __m256i byteZeros
            = _mm256_min_epu8(_mm256_shuffle_epi8(highNibbleZeros, _mm256_and_si256(_mm256_srli_epi16(s, 4), nibbles)),
                _mm256_shuffle_epi8(lowNibbleZeros, _mm256_and_si256(s, nibbles)));
        __m256i highZeros = _mm256_srli_epi16(byteZeros, 8);
        __m256i n = _mm256_add_epi16(highZeros,
            _mm256_and_si256(_mm256_and_si256(byteZeros, _mm256_set1_epi16(0xFF)),
                _mm256_cmpeq_epi16(highZeros, _mm256_set1_epi16(8))));
        n = _mm256_min_epi16(n, _mm256_set1_epi16(15));
        const __m256i lowPowers = _mm256_setr_epi8(
            1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m256i highPowers = _mm256_setr_epi8(
            0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, -128);
        power = _mm256_or_si256(
            _mm256_shuffle_epi8(lowPowers, _mm256_or_si256(n, _mm256_set1_epi16(static_cast<int16_t>(0x8000)))),
            _mm256_shuffle_epi8(highPowers, _mm256_or_si256(_mm256_slli_epi16(n, 8), _mm256_set1_epi16(0x0080))));
        return _mm256_mullo_epi16(s, power);
    }
};

}

#include "companion/reader/DetectVectorSteps.h"

namespace {

using namespace DetectVectorSteps;
using CVec = CV<Avx2>;

// Lane selections and half exchanges of both parts of complex vectors (the intrinsics' masks are immediates).
template <int mask> inline CVec blend32(CVec a, CVec b)
{
    return { _mm256_blend_epi32(a.re, b.re, mask), _mm256_blend_epi32(a.im, b.im, mask) };
}
template <int mask> inline CVec blend16(CVec a, CVec b)
{
    return { _mm256_blend_epi16(a.re, b.re, mask), _mm256_blend_epi16(a.im, b.im, mask) };
}
template <int mask> inline CVec permute2x128(CVec a, CVec b)
{
    return { _mm256_permute2x128_si256(a.re, b.re, mask), _mm256_permute2x128_si256(a.im, b.im, mask) };
}

// Doubled twiddles of the butterflies and of the second passes' lanes. Lanes whose product the reference skips,
// or whose twiddle is (0, -1), hold 0 and are patched after the rotation.
struct Twiddles {
    UniformTwiddles<Avx2> uniform;
    // Column pass: lanes (v1 = 4q, 4q + 1 | v1 = 4q + 2, 4q + 3), four columns each; index r.
    TwiddleVector<Avx2> column[2][16];
    // Row pass: register c in {0..3, 8..11} holds (point c | point c + 4), lanes v1 = 0..7; index c.
    TwiddleVector<Avx2> row[12];
    // The row pass's first butterflies: (k = c | k = c + 4) of 8.
    TwiddleVector<Avx2> rowSpan8[4];

    Twiddles()
    {
        const DetectTables& t = DetectTables::get();
        for (int32_t q = 0; q < 2; ++q) {
            for (int32_t r = 0; r < 16; ++r) {
                for (int32_t lane = 0; lane < 16; ++lane) {
                    int32_t v1 = 4 * q + (lane < 8 ? 0 : 2) + (lane & 7) / 4;
                    int32_t k = (r * v1) & 127;
                    column[q][r].set(lane, k, t);
                    if (trivial(k))
                        column[q][r].re[lane] = column[q][r].im[lane] = 0;
                }
            }
        }
        for (int32_t c = 0; c < 12; ++c) {
            for (int32_t lane = 0; lane < 16; ++lane) {
                int32_t point = c + (lane < 8 ? 0 : 4);
                int32_t k = (point * (lane & 7)) & 127;
                row[c].set(lane, k, t);
                if (trivial(k))
                    row[c].re[lane] = row[c].im[lane] = 0;
            }
        }
        for (int32_t c = 0; c < 4; ++c)
            for (int32_t lane = 0; lane < 16; ++lane)
                rowSpan8[c].set(lane, 8 * (c + (lane < 8 ? 0 : 4)), t);
    }

    static bool trivial(int32_t k) { return k == 0 || k == 32; }

    static const Twiddles& get()
    {
        static const Twiddles t;
        return t;
    }
};

// Interleaved (re, im) pairs of two vectors to lanes of real and imaginary parts, within each 128-bit half:
// lanes (a's 4 | b's 4) per half.
inline CVec deinterleave(__m256i a, __m256i b)
{
    const __m256i split = _mm256_setr_epi8(
        0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    a = _mm256_shuffle_epi8(a, split);
    b = _mm256_shuffle_epi8(b, split);
    return { _mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b) };
}

// floor((a + b) / 2) and floor((a - b) / 2) of 16-bit lanes, exactly.
inline __m256i halfAdd(__m256i a, __m256i b)
{
    return _mm256_add_epi16(_mm256_and_si256(a, b), _mm256_srai_epi16(_mm256_xor_si256(a, b), 1));
}
inline __m256i halfSub(__m256i a, __m256i b)
{
    const __m256i bias = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    const __m256i complement = _mm256_set1_epi16(0x7FFF);
    return _mm256_xor_si256(_mm256_avg_epu16(_mm256_xor_si256(a, bias), _mm256_xor_si256(b, complement)), bias);
}

// The two real columns of complex column transforms a = z[v], b = z[128 - v] (two rows, one per half), as the
// rows' (even, odd) column pairs: [row of the low half | row of the high half] in `first`, `second` order.
inline void separate(__m256i a, __m256i b, __m256i& lowRow, __m256i& highRow)
{
    __m256i sum = halfAdd(a, b); // (even re, odd re)
    __m256i difference = halfSub(_mm256_blend_epi16(b, a, 0xAA), _mm256_blend_epi16(a, b, 0xAA)); // (odd im, even im)
    __m256i even = _mm256_blend_epi16(sum, difference, 0xAA);
    const __m256i swap = _mm256_setr_epi8(
        2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
    __m256i odd = _mm256_shuffle_epi8(_mm256_blend_epi16(difference, sum, 0xAA), swap);
    __m256i first = _mm256_unpacklo_epi32(even, odd);
    __m256i second = _mm256_unpackhi_epi32(even, odd);
    lowRow = _mm256_permute2x128_si256(first, second, 0x20);
    highRow = _mm256_permute2x128_si256(first, second, 0x31);
}

// Alpha-max plus beta-min magnitudes; |-32768| saturates to 32767 as the reference clamps it.
inline __m256i magnitude(CVec x)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i a = _mm256_max_epi16(x.re, _mm256_subs_epi16(zero, x.re));
    __m256i b = _mm256_max_epi16(x.im, _mm256_subs_epi16(zero, x.im));
    return _mm256_add_epi16(_mm256_mulhrs_epi16(_mm256_max_epi16(a, b), _mm256_set1_epi16(ConstMag[0])),
        _mm256_mulhrs_epi16(_mm256_min_epi16(a, b), _mm256_set1_epi16(ConstMag[1])));
}

// ---- Candidate correlation ----

// Per component of a candidate: where its 6x6 bins start (from (row - 2, col - 2)), its weight pairs
// (w[a][1] << 16 | w[a][0]) of the top and bottom rows of a cell, 32768 times their sum, and whether it counts.
struct ComponentSetup {
    alignas(32) int32_t offset[16];
    alignas(32) int32_t top[16];
    alignas(32) int32_t bottom[16];
    alignas(32) int32_t bias[16];
    uint32_t inside;
};

// (2 a b) >> 16 of the bilinear factors, which cannot saturate.
inline __m256i cellWeight(__m256i a, __m256i b)
{
    return _mm256_srai_epi32(_mm256_slli_epi32(_mm256_mullo_epi32(a, b), 1), 16);
}

// The reference's positions and weights of components first..first + count (at most 16) for the matrix (k, ., c, .).
void setUpComponents(
    int32_t k, int32_t c, const int8_t* fx, const int8_t* fy, int32_t first, int32_t count, ComponentSetup& setup)
{
    setup.inside = 0;
    bool narrow = k > -(1 << 23) && k < (1 << 23) && c > -(1 << 23) && c < (1 << 23);
    for (int32_t group = 0; group < count; group += 8) {
        int32_t n = std::min(8, count - group);
        alignas(8) int8_t gx[8] = {};
        alignas(8) int8_t gy[8] = {};
        for (int32_t j = 0; j < n; ++j) {
            gx[j] = fx[first + group + j];
            gy[j] = fy[first + group + j];
        }
        __m256i vpos;
        __m256i upos;
        if (narrow) {
            // |k f| < 2^30: the 32-bit sums are exact.
            const __m256i kv = _mm256_set1_epi32(k);
            const __m256i cv = _mm256_set1_epi32(c);
            __m256i x = _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(gx)));
            __m256i y = _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(gy)));
            const __m256i rounding = _mm256_set1_epi32(16);
            vpos = _mm256_srai_epi32(
                _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(kv, y), _mm256_mullo_epi32(cv, x)), rounding), 5);
            upos = _mm256_srai_epi32(
                _mm256_add_epi32(_mm256_sub_epi32(_mm256_mullo_epi32(kv, x), _mm256_mullo_epi32(cv, y)), rounding), 5);
        } else {
            alignas(32) int32_t v[8];
            alignas(32) int32_t u[8];
            for (int32_t j = 0; j < 8; ++j)
                CandidateComponentPosition(k, c, gx[j], gy[j], v[j], u[j]);
            vpos = _mm256_load_si256(reinterpret_cast<const __m256i*>(v));
            upos = _mm256_load_si256(reinterpret_cast<const __m256i*>(u));
        }
        // Into the upper half plane (wrapping as the reference's int32 negation does), then the bins' grid.
        __m256i flip = _mm256_srai_epi32(vpos, 31);
        vpos = _mm256_sub_epi32(_mm256_xor_si256(vpos, flip), flip);
        upos = _mm256_add_epi32(_mm256_sub_epi32(_mm256_xor_si256(upos, flip), flip), _mm256_set1_epi32(1 << 21));
        __m256i outside = _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(1 << 16), vpos),
                                              _mm256_cmpgt_epi32(vpos, _mm256_set1_epi32(0x1E8000))),
            _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(1 << 16), upos),
                _mm256_cmpgt_epi32(upos, _mm256_set1_epi32(0x3E8000))));
        uint32_t inside = ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(outside))) & ((1u << n) - 1);
        setup.inside |= inside << group;
        const __m256i fraction = _mm256_set1_epi32(0x7FFF);
        __m256i fr = _mm256_and_si256(vpos, fraction);
        __m256i fc = _mm256_and_si256(upos, fraction);
        __m256i wr0 = _mm256_sub_epi32(_mm256_set1_epi32(0x7F00), fr);
        __m256i wc0 = _mm256_sub_epi32(_mm256_set1_epi32(0x7F00), fc);
        __m256i w00 = cellWeight(wr0, wc0);
        __m256i w01 = cellWeight(wr0, fc);
        __m256i w10 = cellWeight(fr, wc0);
        __m256i w11 = cellWeight(fr, fc);
        const __m256i low = _mm256_set1_epi32(0xFFFF);
        __m256i top = _mm256_or_si256(_mm256_slli_epi32(w01, 16), _mm256_and_si256(w00, low));
        __m256i bottom = _mm256_or_si256(_mm256_slli_epi32(w11, 16), _mm256_and_si256(w10, low));
        __m256i bias = _mm256_slli_epi32(_mm256_add_epi32(_mm256_add_epi32(w00, w01), _mm256_add_epi32(w10, w11)), 15);
        // Components outside read the map's first bins, harmlessly.
        __m256i offset = _mm256_add_epi32(_mm256_slli_epi32(_mm256_srai_epi32(vpos, 15), 7),
            _mm256_sub_epi32(_mm256_srai_epi32(upos, 15), _mm256_set1_epi32(2 * kSize + 2)));
        offset = _mm256_andnot_si256(outside, offset);
        _mm256_store_si256(reinterpret_cast<__m256i*>(setup.offset + group), offset);
        _mm256_store_si256(reinterpret_cast<__m256i*>(setup.top + group), top);
        _mm256_store_si256(reinterpret_cast<__m256i*>(setup.bottom + group), bottom);
        _mm256_store_si256(reinterpret_cast<__m256i*>(setup.bias + group), bias);
    }
}

// The 6 rows of 8 bins of a component; past the map's end (only where the weight is 0) as 0.
const uint16_t* componentBins(const uint16_t* magnitude, int32_t offset, uint16_t (&spare)[6 * kSize])
{
    constexpr int32_t bins = kSpectrumRows * kSize;
    if (offset + 5 * kSize + 8 <= bins)
        return magnitude + offset;
    for (int32_t j = 0; j < 6; ++j)
        for (int32_t b = 0; b < 8; ++b)
            spare[j * kSize + b] = offset + j * kSize + b < bins ? magnitude[offset + j * kSize + b] : 0;
    return spare;
}

// The bilinear samples of two components, one per half: the nine 2x2 cells tile the 6x6 bins, so each row of 8
// bins gives three cells' row products in one multiply-add of (bin - 32768) pairs by the weights, and 32768 times
// the weights' sum restores the unsigned bins. The exact sums stay within int32 (a component's positive weights add
// up to at most 32767). Lanes 0 and 4 get the surrounds (unclamped), lanes 1 and 5 the centres.
inline __m256i componentPair(const uint16_t* a, const uint16_t* b, const ComponentSetup& setup, int32_t j)
{
    const __m256i flip = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    auto pairOf = [&](const int32_t* values) {
        return _mm256_permutevar8x32_epi32(
            _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(values + j))), spread);
    };
    __m256i top = pairOf(setup.top);
    __m256i bottom = pairOf(setup.bottom);
    __m256i bias = pairOf(setup.bias);
    __m256i cells[3];
    for (int32_t d = 0; d < 3; ++d) {
        __m256i upper = _mm256_xor_si256(load2(a + 2 * d * kSize, b + 2 * d * kSize), flip);
        __m256i lower = _mm256_xor_si256(load2(a + (2 * d + 1) * kSize, b + (2 * d + 1) * kSize), flip);
        __m256i acc = _mm256_add_epi32(_mm256_madd_epi16(upper, top), _mm256_madd_epi16(lower, bottom));
        // A fraction above 0x7F00 makes a weight negative: the sample clamps at 0 (it cannot pass 65535).
        cells[d] = _mm256_max_epi32(_mm256_srai_epi32(_mm256_add_epi32(acc, bias), 15), _mm256_setzero_si256());
    }
    // Lanes (dc = -2, 0, 2, unused) of the rows dr = -2, 0, 2.
    __m256i sum = _mm256_blend_epi32(_mm256_add_epi32(cells[0], cells[2]), _mm256_setzero_si256(), 0x88);
    sum = _mm256_add_epi32(sum, _mm256_blend_epi32(cells[1], _mm256_setzero_si256(), 0xAA));
    sum = _mm256_add_epi32(sum, _mm256_shuffle_epi32(sum, 0x4E));
    sum = _mm256_add_epi32(sum, _mm256_shuffle_epi32(sum, 0xB1));
    return _mm256_blend_epi32(sum, cells[1], 0x22);
}

}

namespace avx2 {

READER_DETECT_SHARED_KERNELS(Avx2)

void fft8_i16_col16_N(const int8_t* strip, int16_t* scratch)
{
    const Twiddles& tw = Twiddles::get();
    // Two rows r, r + 1 per register, lanes the 8 complex columns; the first stage adds the int8 signs with 8-bit
    // saturation, and its products by 4 t are rounding multiplies of 4 d by 2 t.
    for (int32_t r = 0; r < 16; r += 2) {
        CVec x[8];
        dif8FromSigns(
            x,
            [&](int32_t k) {
                const int8_t* a = strip + (r + 16 * k) * kSize;
                const int8_t* b = strip + (r + 16 * (k + 4)) * kSize;
                return SignRows<Avx2> { load2(a, a + kSize), load2(b, b + kSize) };
            },
            tw.uniform);
        for (int32_t i = 0; i < 8; ++i) {
            __m256i low = _mm256_unpacklo_epi16(x[i].re, x[i].im);
            __m256i high = _mm256_unpackhi_epi16(x[i].re, x[i].im);
            int16_t* out = scratch + (BitReverse3(i) * 16 + r) * 16;
            store(out, _mm256_permute2x128_si256(low, high, 0x20));
            store(out + 16, _mm256_permute2x128_si256(low, high, 0x31));
        }
    }
}

void fft16_i16_col8_N(const int16_t* scratch, int16_t* spectrum)
{
    const Twiddles& tw = Twiddles::get();
    // z[v][j]: the 128-point column transforms of the 4 complex columns, v = v1 + 8 v2.
    alignas(32) int16_t z[kSize][8];
    columnTransforms(z, tw.uniform, [&](int32_t q, int32_t r) {
        const int16_t* row = scratch + r * 16;
        CVec y = deinterleave(
            load2(row + 4 * q * 256, row + (4 * q + 2) * 256), load2(row + (4 * q + 1) * 256, row + (4 * q + 3) * 256));
        if (r == 0)
            return y;
        CVec rotated = rotate(y, tw.column[q][r].get());
        // v1 = 0 takes no product; r v1 = 32 is the rotation by (0, -1).
        if (q == 0)
            return blend32<0x03>(rotated, y);
        if (r == 8)
            return blend32<0x03>(rotated, minusJ(y));
        return rotated;
    });
    // Two real columns travelled as one complex one: separate them, halving sums and differences (floored, exact).
    __m256i lowRow;
    __m256i highRow;
    __m256i first = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(z[0])));
    separate(first, first, lowRow, highRow);
    store(spectrum, lowRow);
    for (int32_t v = 1; v < kSpectrumRows; v += 2) {
        __m256i a = load(z[v]);
        __m256i b = _mm256_permute4x64_epi64(load(z[127 - v]), 0x4E);
        separate(a, b, lowRow, highRow);
        store(spectrum + v * 2 * kSize, lowRow);
        store(spectrum + (v + 1) * 2 * kSize, highRow);
    }
}

void fft8_i16_row_N(const int16_t* spectrumRow, int16_t* scratch)
{
    const Twiddles& tw = Twiddles::get();
    // Lanes are the 16 columns c (in the order the in-half deinterleave leaves them, which the store undoes).
    CVec x[8];
    for (int32_t k = 0; k < 8; ++k)
        x[k] = deinterleave(load(spectrumRow + 32 * k), load(spectrumRow + 32 * k + 16));
    difSpan4(x, tw.uniform);
    for (int32_t i = 0; i < 8; ++i) {
        int16_t* out = scratch + BitReverse3(i) * 32;
        store(out, _mm256_unpacklo_epi16(x[i].re, x[i].im));
        store(out + 16, _mm256_unpackhi_epi16(x[i].re, x[i].im));
    }
}

void fft16_i16_row_N(const int16_t* scratch, int16_t* spectrumRow, uint16_t* magnitudeRow)
{
    const Twiddles& tw = Twiddles::get();
    // Lanes are v1 = 0..7 in each half. x[c] for c in {0..3, 8..11} holds (point c | point c + 4): the first
    // butterflies (c, c + 8) stay within halves; the halves are then exchanged so that every later register holds
    // (point p | point p + 8) and all its lanes share one twiddle.
    CVec x[12];
    rowPassColumns<Avx2>(scratch, [&](int32_t c, __m256i a, __m256i b) {
        CVec y = deinterleave(a, b);
        CVec rotated = blend16<0x01>(rotate(y, tw.row[c].get()), y);
        if (c == 0) {
            rotated = blend32<0x0F>(rotated, y);
        } else if (c == 8) {
            const __m256i lane4 = _mm256_setr_epi16(0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
            CVec turned = minusJ(y);
            rotated = { _mm256_or_si256(rotated.re, _mm256_and_si256(turned.re, lane4)),
                _mm256_or_si256(rotated.im, _mm256_and_si256(turned.im, lane4)) };
        }
        x[c] = rotated;
    });
    for (int32_t c = 0; c < 4; ++c) {
        CVec s = add(x[c], x[c + 8]);
        CVec d = sub(x[c], x[c + 8]);
        x[c] = s;
        x[c + 8] = c ? rotate(d, tw.rowSpan8[c].get()) : blend32<0xF0>(d, minusJ(d));
    }
    CVec p[8];
    for (int32_t c = 0; c < 4; ++c) {
        p[c] = permute2x128<0x20>(x[c], x[c + 8]);
        p[c + 4] = permute2x128<0x31>(x[c], x[c + 8]);
    }
    difSpan4(p, tw.uniform);
    for (int32_t i = 0; i < 8; ++i) {
        // Low half: point i, frequency v2; high half: point i + 8, frequency v2 + 1.
        int32_t column = (8 * BitReverse4(i) + 64) & (kSize - 1);
        __m256i low = _mm256_unpacklo_epi16(p[i].re, p[i].im);
        __m256i high = _mm256_unpackhi_epi16(p[i].re, p[i].im);
        store(spectrumRow + column * 2, _mm256_permute2x128_si256(low, high, 0x20));
        store(spectrumRow + column * 2 + 16, _mm256_permute2x128_si256(low, high, 0x31));
        store(magnitudeRow + column, magnitude(p[i]));
    }
}

void FMagCorrelation_N(int32_t* scores, const uint16_t* magnitude, int32_t candidateCount, const int32_t* candidates,
    const int8_t* fx, const int8_t* fy, int32_t componentCount)
{
    // Positions and weights 8 components at a time, samples two at a time, ratios 16 at a time.
    ComponentSetup setup;
    alignas(32) uint16_t spare[2][6 * kSize];
    for (int32_t n = 0; n < candidateCount; ++n) {
        const int32_t* m = candidates + 4 * n;
        __m256i total = _mm256_setzero_si256();
        for (int32_t first = 0; first < componentCount; first += 16) {
            int32_t count = std::min(16, componentCount - first);
            setUpComponents(m[0], m[2], fx, fy, first, count, setup);
            alignas(32) uint16_t centres[16] = {};
            alignas(32) uint16_t arounds[16] = {};
            alignas(32) int16_t counted[16] = {};
            for (int32_t j = 0; j < count; j += 2) {
                if (!((setup.inside >> j) & 3))
                    continue;
                alignas(32) int32_t samples[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(samples),
                    componentPair(componentBins(magnitude, setup.offset[j], spare[0]),
                        componentBins(magnitude, setup.offset[j + 1], spare[1]), setup, j));
                for (int32_t h = 0; h < 2; ++h) {
                    int32_t around = std::min(samples[4 * h], 65535);
                    if (!((setup.inside >> (j + h)) & 1) || around <= 0)
                        continue;
                    centres[j + h] = static_cast<uint16_t>(samples[4 * h + 1]);
                    arounds[j + h] = static_cast<uint16_t>(around);
                    counted[j + h] = -1;
                }
            }
            __m256i ratio = contrastRatio<Avx2>(load(centres), load(arounds));
            __m256i value = _mm256_sub_epi16(_mm256_min_epi16(ratio, _mm256_set1_epi16(255)), _mm256_set1_epi16(127));
            total = _mm256_add_epi16(total, _mm256_and_si256(value, load(counted)));
        }
        scores[n]
            = laneSumScore<Avx2>(_mm_add_epi16(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1)));
    }
}

void LogPolarRemap_N(const uint8_t* source, const uint16_t* index, const uint8_t* weightsTop,
    const uint8_t* weightsBottom, int32_t sourceStride, uint8_t* destination, int32_t rows, int32_t columns,
    uint32_t* sum)
{
    int32_t entries = rows * columns;
    if (entries <= 0) {
        if (sum)
            *sum = 0;
        return;
    }
    // The 2x2 bytes of every index the entries use, as one 32-bit word (top pair, bottom pair), so that each entry
    // takes one load. The words cover exactly the bytes the entries read, from the first index to the last one's
    // bottom right; tables spread wider take the SSE2 form.
    int32_t firstIndex = 0xFFFF;
    int32_t lastIndex = 0;
    {
        __m256i low = _mm256_set1_epi16(-1);
        __m256i high = _mm256_setzero_si256();
        int32_t e = 0;
        for (; e + 16 <= entries; e += 16) {
            __m256i i = load(index + e);
            low = _mm256_min_epu16(low, i);
            high = _mm256_max_epu16(high, i);
        }
        __m128i l = _mm_min_epu16(_mm256_castsi256_si128(low), _mm256_extracti128_si256(low, 1));
        __m128i h = _mm_max_epu16(_mm256_castsi256_si128(high), _mm256_extracti128_si256(high, 1));
        firstIndex = _mm_cvtsi128_si32(_mm_minpos_epu16(l)) & 0xFFFF;
        lastIndex = 0xFFFF - (_mm_cvtsi128_si32(_mm_minpos_epu16(_mm_xor_si128(h, _mm_set1_epi32(-1)))) & 0xFFFF);
        if (e == 0) {
            firstIndex = 0xFFFF;
            lastIndex = 0;
        }
        for (; e < entries; ++e) {
            firstIndex = std::min<int32_t>(firstIndex, index[e]);
            lastIndex = std::max<int32_t>(lastIndex, index[e]);
        }
    }
    constexpr int32_t kMaxSpan = 9 * 1024;
    if (lastIndex - firstIndex >= kMaxSpan) {
        sse2::LogPolarRemap_N(source, index, weightsTop, weightsBottom, sourceStride, destination, rows, columns, sum);
        return;
    }
    alignas(32) uint32_t quads[kMaxSpan + 32];
    {
        const uint8_t* top = source + firstIndex;
        const uint8_t* bottom = top + sourceStride;
        int32_t count = lastIndex - firstIndex + 1;
        int32_t j = 0;
        // 32 words from 33 bytes of each row; the last byte, top[count], is the last word's own.
        for (; j + 32 <= count; j += 32) {
            __m256i a = load(top + j);
            __m256i b = load(top + j + 1);
            __m256i c = load(bottom + j);
            __m256i d = load(bottom + j + 1);
            __m256i abLow = _mm256_unpacklo_epi8(a, b);
            __m256i abHigh = _mm256_unpackhi_epi8(a, b);
            __m256i cdLow = _mm256_unpacklo_epi8(c, d);
            __m256i cdHigh = _mm256_unpackhi_epi8(c, d);
            __m256i w0 = _mm256_unpacklo_epi16(abLow, cdLow); // words 0..3 | 16..19
            __m256i w1 = _mm256_unpackhi_epi16(abLow, cdLow); // 4..7 | 20..23
            __m256i w2 = _mm256_unpacklo_epi16(abHigh, cdHigh); // 8..11 | 24..27
            __m256i w3 = _mm256_unpackhi_epi16(abHigh, cdHigh); // 12..15 | 28..31
            store(quads + j, _mm256_permute2x128_si256(w0, w1, 0x20));
            store(quads + j + 8, _mm256_permute2x128_si256(w2, w3, 0x20));
            store(quads + j + 16, _mm256_permute2x128_si256(w0, w1, 0x31));
            store(quads + j + 24, _mm256_permute2x128_si256(w2, w3, 0x31));
        }
        for (; j < count; ++j)
            quads[j]
                = top[j] | (uint32_t(top[j + 1]) << 8) | (uint32_t(bottom[j]) << 16) | (uint32_t(bottom[j + 1]) << 24);
    }

    const __m256i lowBytes = _mm256_set1_epi16(0xFF);
    __m256i total = _mm256_setzero_si256();
    remapRows<Avx2, 16>(
        destination, rows, columns,
        [&](uint8_t* out, int32_t entry) {
            const uint16_t* i = index + entry;
            // Four entries' words per 128-bit lane.
            auto word = [&](int32_t j) { return static_cast<int32_t>(quads[uint32_t(i[j]) - uint32_t(firstIndex)]); };
            auto four = [&](int32_t j) {
                __m128i v = _mm_cvtsi32_si128(word(j));
                v = _mm_insert_epi32(v, word(j + 1), 1);
                v = _mm_insert_epi32(v, word(j + 2), 2);
                return _mm_insert_epi32(v, word(j + 3), 3);
            };
            // Entries (0..3 | 8..11) and (4..7 | 12..15), the order in which the weights interleave.
            __m256i first = _mm256_inserti128_si256(_mm256_castsi128_si256(four(0)), four(8), 1);
            __m256i second = _mm256_inserti128_si256(_mm256_castsi128_si256(four(4)), four(12), 1);
            __m256i wt = load(weightsTop + 2 * entry);
            __m256i wb = load(weightsBottom + 2 * entry);
            // Products of bytes fit 16 bits; the four are summed mod 2^16 as the reference does.
            auto entryValues = [&](__m256i q, __m256i w) {
                __m256i acc
                    = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(q, lowBytes), _mm256_and_si256(w, lowBytes)),
                        _mm256_mullo_epi16(_mm256_srli_epi16(q, 8), _mm256_srli_epi16(w, 8)));
                acc = _mm256_add_epi16(acc, _mm256_srli_epi32(acc, 16));
                return _mm256_srli_epi32(_mm256_and_si256(acc, _mm256_set1_epi32(0xFF00)), 8);
            };
            __m256i values = _mm256_packus_epi32(
                entryValues(first, _mm256_unpacklo_epi16(wt, wb)), entryValues(second, _mm256_unpackhi_epi16(wt, wb)));
            __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(values), _mm256_extracti128_si256(values, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + columns), bytes);
            total = _mm256_add_epi64(total, _mm256_castsi128_si256(_mm_sad_epu8(bytes, _mm_setzero_si128())));
        },
        [&](int32_t r, int32_t e) {
            uint32_t rest
                = LogPolarRemapRow(source, index, weightsTop, weightsBottom, sourceStride, destination, r, columns, e);
            total = _mm256_add_epi64(total, _mm256_castsi128_si256(_mm_cvtsi32_si128(static_cast<int>(rest))));
        });
    if (sum) {
        __m128i half = _mm256_castsi256_si128(total);
        *sum = static_cast<uint32_t>(_mm_cvtsi128_si32(half)) + static_cast<uint32_t>(_mm_extract_epi32(half, 2));
    }
}

uint16_t findMaxBlock8x16_N(const uint16_t* map, int32_t firstRow, int32_t firstColumn, int32_t rowLength)
{
    firstColumn = WrapBlockColumn(firstColumn, rowLength);
    __m256i best = _mm256_setzero_si256();
    auto add = [&](__m256i here, __m256i right, __m256i below) {
        best = _mm256_max_epu16(best, _mm256_add_epi16(here, _mm256_max_epu16(right, below)));
    };
    if (firstColumn + 16 < rowLength) {
        for (int32_t r = firstRow; r < firstRow + 8; ++r) {
            const uint16_t* m = map + r * rowLength + firstColumn;
            add(load(m), load(m + 1), load(m + rowLength));
        }
    } else if (firstColumn + 16 == rowLength) {
        // The last block of a row: the right neighbour of its last column is the row's first.
        for (int32_t r = firstRow; r < firstRow + 8; ++r) {
            const uint16_t* row = map + r * rowLength;
            const uint16_t* m = row + firstColumn;
            __m256i wrapped = _mm256_set1_epi32(static_cast<int32_t>(row[rowLength - 1] | (uint32_t(row[0]) << 16)));
            add(load(m), _mm256_blend_epi32(load(m + 1), wrapped, 0x80), load(m + rowLength));
        }
    } else {
        alignas(32) uint16_t here[17];
        alignas(32) uint16_t down[16];
        for (int32_t r = firstRow; r < firstRow + 8; ++r) {
            const uint16_t* row = map + r * rowLength;
            for (int32_t i = 0; i < 17; ++i)
                here[i] = row[(firstColumn + i) % rowLength];
            for (int32_t i = 0; i < 16; ++i)
                down[i] = row[rowLength + (firstColumn + i) % rowLength];
            add(load(here), load(here + 1), load(down));
        }
    }
    // The unsigned maximum of the lanes as the complement of the minimum of the complements.
    __m128i half = _mm_max_epu16(_mm256_castsi256_si128(best), _mm256_extracti128_si256(best, 1));
    half = _mm_minpos_epu16(_mm_xor_si128(half, _mm_set1_epi32(-1)));
    return static_cast<uint16_t>(~_mm_cvtsi128_si32(half));
}

}

READER_AVX2_END

#endif
