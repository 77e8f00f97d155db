// AVX2 forms of the detect kernels, 16 or 32 lanes wide. The transforms run 16 DFTs side by side, one per 16-bit
// lane, with the reference's rounding and saturation at every step; their twiddle products are single rounding
// multiplies, since doubled Q14 twiddles fit 16 bits wherever the reference really multiplies. Gathers are slow on
// the machines these run on, so the table-driven remap reads words it tabulates per call instead.
#include "companion/reader/DetectKernels.h"
#include "companion/reader/DetectTables.h"
#include "companion/reader/VectorTarget.h"

#if READER_X86

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

READER_AVX2_BEGIN

namespace {

constexpr int32_t kSize = 128;
constexpr int32_t kSpectrumRows = 65;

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

// ---- Sign filters ----

// 32 sign sums of one row against the neighbour row `n` (shifted by -1, 0, +1), biased bytes.
inline __m256i signStep(__m256i sum, __m256i p, __m256i n)
{
    return _mm256_add_epi8(_mm256_sub_epi8(sum, _mm256_cmpgt_epi8(p, n)), _mm256_cmpgt_epi8(n, p));
}

// Rows of 128 biased pixels at offset 32 of 192-byte buffers; `above` and `below` are null outside the window.
void signRow(const uint8_t* above, const uint8_t* row, const uint8_t* below, int8_t* out)
{
    for (int32_t x = 0; x < kSize; x += 32) {
        __m256i p = load(row + 32 + x);
        __m256i left = _mm256_setzero_si256();
        __m256i middle = _mm256_setzero_si256();
        __m256i right = _mm256_setzero_si256();
        for (const uint8_t* n : { above, row, below }) {
            if (!n)
                continue;
            left = signStep(left, p, load(n + 31 + x));
            if (n != row)
                middle = signStep(middle, p, load(n + 32 + x));
            right = signStep(right, p, load(n + 33 + x));
        }
        // Neighbours left of column 0 and right of column 127 count 0.
        if (x == 0)
            left = _mm256_and_si256(left,
                _mm256_setr_epi8(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
        if (x == kSize - 32)
            right = _mm256_and_si256(right,
                _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                    -1, -1, -1, -1, -1, -1, -1, -1, -1, 0));
        store(out + x, _mm256_add_epi8(_mm256_add_epi8(left, middle), right));
    }
}

template <int32_t bytesPerPixel> void signFilter(const uint8_t* source, int32_t stride, int8_t* destination)
{
    alignas(32) uint8_t rows[4][192] = {};
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    auto fill = [&](uint8_t* buffer, int32_t y) {
        const uint8_t* in = source + y * stride;
        for (int32_t x = 0; x < kSize; x += 32) {
            __m256i v;
            if (bytesPerPixel == 1) {
                v = load(in + x);
            } else {
                __m256i a = _mm256_srli_epi16(load(in + 2 * x), 8);
                __m256i b = _mm256_srli_epi16(load(in + 2 * x + 32), 8);
                v = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
            }
            store(buffer + 32 + x, _mm256_xor_si256(v, bias));
        }
    };
    // Each row is filled a row ahead of its first use, so that its reads at odd offsets find the stores done.
    fill(rows[0], 0);
    fill(rows[1], 1);
    for (int32_t y = 0; y < kSize; ++y) {
        if (y + 2 < kSize)
            fill(rows[(y + 2) & 3], y + 2);
        signRow(y ? rows[(y - 1) & 3] : nullptr, rows[y & 3], y + 1 < kSize ? rows[(y + 1) & 3] : nullptr,
            destination + y * kSize);
    }
}

// ---- Transforms ----

struct CV {
    __m256i re;
    __m256i im;
};

inline CV add(CV a, CV b)
{
    return { _mm256_adds_epi16(a.re, b.re), _mm256_adds_epi16(a.im, b.im) };
}
inline CV sub(CV a, CV b)
{
    return { _mm256_subs_epi16(a.re, b.re), _mm256_subs_epi16(a.im, b.im) };
}

// A rotation by doubled Q14 twiddles, |t| < 16384: round(a t / 2^14) is one rounding multiply by 2t.
inline CV rotate(CV a, CV w)
{
    return { _mm256_subs_epi16(_mm256_mulhrs_epi16(a.re, w.re), _mm256_mulhrs_epi16(a.im, w.im)),
        _mm256_adds_epi16(_mm256_mulhrs_epi16(a.re, w.im), _mm256_mulhrs_epi16(a.im, w.re)) };
}

// The rotation by (0, -1) as the reference rounds and saturates it: (-(-im), -re).
inline CV minusJ(CV a)
{
    const __m256i zero = _mm256_setzero_si256();
    return { _mm256_subs_epi16(zero, _mm256_subs_epi16(zero, a.im)), _mm256_subs_epi16(zero, a.re) };
}

#define READER_BLEND32(a, b, mask)                                                                                     \
    CV                                                                                                                 \
    {                                                                                                                  \
        _mm256_blend_epi32((a).re, (b).re, mask), _mm256_blend_epi32((a).im, (b).im, mask)                             \
    }
#define READER_BLEND16(a, b, mask)                                                                                     \
    CV                                                                                                                 \
    {                                                                                                                  \
        _mm256_blend_epi16((a).re, (b).re, mask), _mm256_blend_epi16((a).im, (b).im, mask)                             \
    }
#define READER_PERMUTE(a, b, mask)                                                                                     \
    CV                                                                                                                 \
    {                                                                                                                  \
        _mm256_permute2x128_si256((a).re, (b).re, mask), _mm256_permute2x128_si256((a).im, (b).im, mask)               \
    }

struct alignas(32) TwiddleVector {
    int16_t re[16];
    int16_t im[16];

    CV get() const
    {
        return { _mm256_load_si256(reinterpret_cast<const __m256i*>(re)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(im)) };
    }
    void set(int32_t lane, int32_t k, const DetectTables& t)
    {
        k &= 127;
        re[lane] = static_cast<int16_t>(2 * t.twiddleCol[2 * k]);
        im[lane] = static_cast<int16_t>(2 * t.twiddleCol[2 * k + 1]);
    }
};

// Doubled twiddles of the butterflies and of the second passes' lanes. Lanes whose product the reference skips,
// or whose twiddle is (0, -1), hold 0 and are patched after the rotation.
struct Twiddles {
    TwiddleVector uniform[64];
    // Column pass: lanes (v1 = 4q, 4q + 1 | v1 = 4q + 2, 4q + 3), four columns each; index r.
    TwiddleVector column[2][16];
    // Row pass: register c in {0..3, 8..11} holds (point c | point c + 4), lanes v1 = 0..7; index c.
    TwiddleVector row[12];
    // The row pass's first butterflies: (k = c | k = c + 4) of 8.
    TwiddleVector rowSpan8[4];

    Twiddles()
    {
        const DetectTables& t = DetectTables::get();
        for (int32_t k = 0; k < 64; ++k)
            for (int32_t lane = 0; lane < 16; ++lane)
                uniform[k].set(lane, k, t);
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

// One butterfly of the decimation in frequency with twiddle index K of 128.
template <int32_t K> inline void butterfly(CV& a, CV& b, const Twiddles& tw)
{
    CV s = add(a, b);
    CV d = sub(a, b);
    a = s;
    if constexpr (K == 0)
        b = d;
    else if constexpr (K == 32)
        b = minusJ(d);
    else
        b = rotate(d, tw.uniform[K].get());
}

// The last three stages of an 8-point decimation (spans 4, 2, 1) and the last two (spans 2, 1).
inline void difSpan2(CV* x, const Twiddles& tw)
{
    butterfly<0>(x[0], x[2], tw);
    butterfly<32>(x[1], x[3], tw);
    butterfly<0>(x[4], x[6], tw);
    butterfly<32>(x[5], x[7], tw);
    butterfly<0>(x[0], x[1], tw);
    butterfly<0>(x[2], x[3], tw);
    butterfly<0>(x[4], x[5], tw);
    butterfly<0>(x[6], x[7], tw);
}
inline void difSpan4(CV* x, const Twiddles& tw)
{
    butterfly<0>(x[0], x[4], tw);
    butterfly<16>(x[1], x[5], tw);
    butterfly<32>(x[2], x[6], tw);
    butterfly<48>(x[3], x[7], tw);
    difSpan2(x, tw);
}

inline void dif16(CV* x, const Twiddles& tw)
{
    butterfly<0>(x[0], x[8], tw);
    butterfly<8>(x[1], x[9], tw);
    butterfly<16>(x[2], x[10], tw);
    butterfly<24>(x[3], x[11], tw);
    butterfly<32>(x[4], x[12], tw);
    butterfly<40>(x[5], x[13], tw);
    butterfly<48>(x[6], x[14], tw);
    butterfly<56>(x[7], x[15], tw);
    difSpan4(x, tw);
    difSpan4(x + 8, tw);
}

constexpr int32_t bitReverse3(int32_t i)
{
    return ((i & 1) << 2) | (i & 2) | ((i >> 2) & 1);
}
constexpr int32_t bitReverse4(int32_t i)
{
    return ((i & 1) << 3) | ((i & 2) << 1) | ((i >> 1) & 2) | ((i >> 3) & 1);
}

// Interleaved (re, im) pairs of two vectors to lanes of real and imaginary parts, within each 128-bit half:
// lanes (a's 4 | b's 4) per half.
inline CV deinterleave(__m256i a, __m256i b)
{
    const __m256i split = _mm256_setr_epi8(
        0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    a = _mm256_shuffle_epi8(a, split);
    b = _mm256_shuffle_epi8(b, split);
    return { _mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b) };
}

// 4x4 transposes of 32-bit values within each 128-bit half.
inline void transpose4(__m256i& a, __m256i& b, __m256i& c, __m256i& d)
{
    __m256i t0 = _mm256_unpacklo_epi32(a, b);
    __m256i t1 = _mm256_unpacklo_epi32(c, d);
    __m256i t2 = _mm256_unpackhi_epi32(a, b);
    __m256i t3 = _mm256_unpackhi_epi32(c, d);
    a = _mm256_unpacklo_epi64(t0, t1);
    b = _mm256_unpackhi_epi64(t0, t1);
    c = _mm256_unpacklo_epi64(t2, t3);
    d = _mm256_unpackhi_epi64(t2, t3);
}

// Sign bytes (re, im) to 16-bit lanes times 4.
inline CV widenTimes4(__m256i v)
{
    return { _mm256_srai_epi16(_mm256_slli_epi16(v, 8), 6),
        _mm256_srai_epi16(_mm256_and_si256(v, _mm256_set1_epi16(static_cast<int16_t>(0xFF00))), 6) };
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
inline __m256i magnitude(CV x)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i a = _mm256_max_epi16(x.re, _mm256_subs_epi16(zero, x.re));
    __m256i b = _mm256_max_epi16(x.im, _mm256_subs_epi16(zero, x.im));
    return _mm256_add_epi16(_mm256_mulhrs_epi16(_mm256_max_epi16(a, b), _mm256_set1_epi16(ConstMag[0])),
        _mm256_mulhrs_epi16(_mm256_min_epi16(a, b), _mm256_set1_epi16(ConstMag[1])));
}

// ---- Contrast ratio, 16 lanes ----

// ContrastRatio of 16 (v, s) pairs before the final clamp: 0..4095, which the caller clamps to 255.
//
// With n the leading zeros of s and T = s << n, m = (T + 32) >> 6 (halved, with n - 1, from 686 up) and
// w = 4096 - 4 m, the ratio is min(255, floor(min(v 2^n, 32767) w / 2^16)). As w >= 1356, any centre from 32767 up
// gives at least 677, so the centre may saturate at 65535 instead; and s = 0 (n = 16, w = 4096) comes out of the
// same steps with n = 15. When n - 1 = -1 the centre is v >> 1.
inline __m256i contrastRatio(__m256i v, __m256i s)
{
    const __m256i zero = _mm256_setzero_si256();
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
        _mm256_and_si256(
            _mm256_and_si256(byteZeros, _mm256_set1_epi16(0xFF)), _mm256_cmpeq_epi16(highZeros, _mm256_set1_epi16(8))));
    n = _mm256_min_epi16(n, _mm256_set1_epi16(15));
    const __m256i lowPowers = _mm256_setr_epi8(
        1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i highPowers = _mm256_setr_epi8(
        0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, -128);
    __m256i power = _mm256_or_si256(
        _mm256_shuffle_epi8(lowPowers, _mm256_or_si256(n, _mm256_set1_epi16(static_cast<int16_t>(0x8000)))),
        _mm256_shuffle_epi8(highPowers, _mm256_or_si256(_mm256_slli_epi16(n, 8), _mm256_set1_epi16(0x0080))));
    __m256i t = _mm256_mullo_epi16(s, power);

    // m = (T + 32) >> 6; from 686 up, m = (m + 1) >> 1 and P = P / 2 (0 for P = 1: the centre is v >> 1).
    __m256i m = _mm256_avg_epu16(_mm256_srli_epi16(t, 5), zero);
    __m256i upper = _mm256_cmpgt_epi16(m, _mm256_set1_epi16(static_cast<int16_t>(ConstUpper_FFM - 1)));
    m = _mm256_blendv_epi8(m, _mm256_avg_epu16(m, zero), upper);
    power = _mm256_blendv_epi8(power, _mm256_srli_epi16(power, 1), upper);
    __m256i w
        = _mm256_sub_epi16(_mm256_set1_epi16(static_cast<int16_t>(2048 + 4 * ConstA_FFM)), _mm256_slli_epi16(m, 2));

    // centre = min(v P, 65535); v P < 2^31, so its high half is a non-negative int16.
    __m256i centre
        = _mm256_or_si256(_mm256_mullo_epi16(v, power), _mm256_cmpgt_epi16(_mm256_mulhi_epu16(v, power), zero));
    centre = _mm256_or_si256(centre, _mm256_and_si256(_mm256_srli_epi16(v, 1), _mm256_cmpeq_epi16(power, zero)));
    return _mm256_mulhi_epu16(centre, w);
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
            for (int32_t j = 0; j < 8; ++j) {
                v[j] = static_cast<int32_t>(
                    (static_cast<int64_t>(k) * gy[j] + static_cast<int64_t>(c) * gx[j] + 16) >> 5);
                u[j] = static_cast<int32_t>(
                    (static_cast<int64_t>(k) * gx[j] - static_cast<int64_t>(c) * gy[j] + 16) >> 5);
            }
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

// ---- Matched filter ----

// Sums over the taps of 160 bytes in 16-bit lanes: pairs[k] adds the byte pairs (2j, 2j + 1) as they are, even +
// 256 odd (mod 2^16), and odd[k] the odd bytes; every sum is below 2^16, so even = pairs - 256 odd exactly.
struct TapSums {
    __m256i pairs[5];
    __m256i odd[5];
};

// Out of line so that the accumulators live in registers across the loop.
__attribute__((noinline)) void sumTaps(const uint8_t* row, const int16_t* tap, const int16_t* lastTap, TapSums& sums)
{
    __m256i p0 = _mm256_setzero_si256();
    __m256i p1 = p0, p2 = p0, p3 = p0, p4 = p0, o0 = p0, o1 = p0, o2 = p0, o3 = p0, o4 = p0;
    for (; tap <= lastTap; ++tap) {
        const uint8_t* at = row + *tap;
        __m256i b0 = load(at);
        __m256i b1 = load(at + 32);
        __m256i b2 = load(at + 64);
        __m256i b3 = load(at + 96);
        __m256i b4 = load(at + 128);
        p0 = _mm256_add_epi16(p0, b0);
        p1 = _mm256_add_epi16(p1, b1);
        p2 = _mm256_add_epi16(p2, b2);
        p3 = _mm256_add_epi16(p3, b3);
        p4 = _mm256_add_epi16(p4, b4);
        o0 = _mm256_add_epi16(o0, _mm256_srli_epi16(b0, 8));
        o1 = _mm256_add_epi16(o1, _mm256_srli_epi16(b1, 8));
        o2 = _mm256_add_epi16(o2, _mm256_srli_epi16(b2, 8));
        o3 = _mm256_add_epi16(o3, _mm256_srli_epi16(b3, 8));
        o4 = _mm256_add_epi16(o4, _mm256_srli_epi16(b4, 8));
    }
    sums = { { p0, p1, p2, p3, p4 }, { o0, o1, o2, o3, o4 } };
}

}

namespace avx2 {

void octaxis_128x128_N(const uint8_t* source, int32_t sourceStride, int8_t* destination)
{
    signFilter<1>(source, sourceStride, destination);
}

void octaxis_128x128_YUV422_N(const uint8_t* source, int32_t sourceStride, int8_t* destination)
{
    signFilter<2>(source, sourceStride, destination);
}

void fft8_i16_col16_N(const int8_t* strip, int16_t* scratch)
{
    const Twiddles& tw = Twiddles::get();
    // Two rows r, r + 1 per register, lanes the 8 complex columns; the first stage adds the int8 signs with 8-bit
    // saturation, and its products by 4 t are rounding multiplies of 4 d by 2 t.
    for (int32_t r = 0; r < 16; r += 2) {
        CV x[8];
        for (int32_t k = 0; k < 4; ++k) {
            const int8_t* a = strip + (r + 16 * k) * kSize;
            const int8_t* b = strip + (r + 16 * (k + 4)) * kSize;
            __m256i first = load2(a, a + kSize);
            __m256i second = load2(b, b + kSize);
            x[k] = widenTimes4(_mm256_adds_epi8(first, second));
            CV d = widenTimes4(_mm256_subs_epi8(first, second));
            if (k == 0)
                x[k + 4] = d;
            else if (k == 2)
                x[k + 4] = minusJ(d);
            else
                x[k + 4] = rotate(d, tw.uniform[16 * k].get());
        }
        difSpan2(x, tw);
        for (int32_t i = 0; i < 8; ++i) {
            __m256i low = _mm256_unpacklo_epi16(x[i].re, x[i].im);
            __m256i high = _mm256_unpackhi_epi16(x[i].re, x[i].im);
            int16_t* out = scratch + (bitReverse3(i) * 16 + r) * 16;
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
    for (int32_t q = 0; q < 2; ++q) {
        CV x[16];
        for (int32_t r = 0; r < 16; ++r) {
            const int16_t* row = scratch + r * 16;
            CV y = deinterleave(load2(row + 4 * q * 256, row + (4 * q + 2) * 256),
                load2(row + (4 * q + 1) * 256, row + (4 * q + 3) * 256));
            if (r == 0) {
                x[r] = y;
                continue;
            }
            CV rotated = rotate(y, tw.column[q][r].get());
            // v1 = 0 takes no product; r v1 = 32 is the rotation by (0, -1).
            if (q == 0)
                rotated = READER_BLEND32(rotated, y, 0x03);
            else if (r == 8)
                rotated = READER_BLEND32(rotated, minusJ(y), 0x03);
            x[r] = rotated;
        }
        dif16(x, tw);
        for (int32_t i = 0; i < 16; ++i) {
            int32_t v = 4 * q + 8 * bitReverse4(i);
            __m256i low = _mm256_unpacklo_epi16(x[i].re, x[i].im);
            __m256i high = _mm256_unpackhi_epi16(x[i].re, x[i].im);
            store2(z[v], z[v + 2], low);
            store2(z[v + 1], z[v + 3], high);
        }
    }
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
    CV x[8];
    for (int32_t k = 0; k < 8; ++k)
        x[k] = deinterleave(load(spectrumRow + 32 * k), load(spectrumRow + 32 * k + 16));
    difSpan4(x, tw);
    for (int32_t i = 0; i < 8; ++i) {
        int16_t* out = scratch + bitReverse3(i) * 32;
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
    CV x[12];
    for (int32_t base = 0; base < 16; base += 8) {
        __m256i l[8];
        for (int32_t v1 = 0; v1 < 8; ++v1)
            l[v1] = load(scratch + (v1 * 16 + base) * 2);
        transpose4(l[0], l[1], l[2], l[3]);
        transpose4(l[4], l[5], l[6], l[7]);
        for (int32_t j = 0; j < 4; ++j) {
            int32_t c = base + j;
            CV y = deinterleave(l[j], l[4 + j]);
            CV rotated = READER_BLEND16(rotate(y, tw.row[c].get()), y, 0x01);
            if (c == 0) {
                rotated = READER_BLEND32(rotated, y, 0x0F);
            } else if (c == 8) {
                const __m256i lane4 = _mm256_setr_epi16(0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
                CV turned = minusJ(y);
                rotated = { _mm256_or_si256(rotated.re, _mm256_and_si256(turned.re, lane4)),
                    _mm256_or_si256(rotated.im, _mm256_and_si256(turned.im, lane4)) };
            }
            x[c] = rotated;
        }
    }
    for (int32_t c = 0; c < 4; ++c) {
        CV s = add(x[c], x[c + 8]);
        CV d = sub(x[c], x[c + 8]);
        x[c] = s;
        x[c + 8] = c ? rotate(d, tw.rowSpan8[c].get()) : READER_BLEND32(d, minusJ(d), 0xF0);
    }
    CV p[8];
    for (int32_t c = 0; c < 4; ++c) {
        p[c] = READER_PERMUTE(x[c], x[c + 8], 0x20);
        p[c + 4] = READER_PERMUTE(x[c], x[c + 8], 0x31);
    }
    difSpan4(p, tw);
    for (int32_t i = 0; i < 8; ++i) {
        // Low half: point i, frequency v2; high half: point i + 8, frequency v2 + 1.
        int32_t column = (8 * bitReverse4(i) + 64) & (kSize - 1);
        __m256i low = _mm256_unpacklo_epi16(p[i].re, p[i].im);
        __m256i high = _mm256_unpackhi_epi16(p[i].re, p[i].im);
        store(spectrumRow + column * 2, _mm256_permute2x128_si256(low, high, 0x20));
        store(spectrumRow + column * 2 + 16, _mm256_permute2x128_si256(low, high, 0x31));
        store(magnitudeRow + column, magnitude(p[i]));
    }
}

void FilterFMag_65x128_N(const uint16_t* magnitude, uint8_t* destination)
{
    // Horizontal sums of three (saturating) for the rows -1..65, each row extended by its edge bins; row -1 is row 1
    // mirrored, by the conjugate symmetry of a real image's spectrum.
    alignas(32) uint16_t mirrored[kSize];
    alignas(32) uint16_t sums[3][kSize];
    mirrored[0] = magnitude[2 * kSize - 1];
    for (int32_t c = 1; c < kSize; ++c)
        mirrored[c] = magnitude[2 * kSize - c];
    auto horizontal = [&](const uint16_t* row, uint16_t* out) {
        __m256i previous = _mm256_set1_epi16(static_cast<int16_t>(row[0]));
        __m256i here = load(row);
        for (int32_t c = 0; c < kSize; c += 16) {
            __m256i next
                = c + 16 < kSize ? load(row + c + 16) : _mm256_set1_epi16(static_cast<int16_t>(row[kSize - 1]));
            __m256i left = _mm256_alignr_epi8(here, _mm256_permute2x128_si256(previous, here, 0x21), 14);
            __m256i right = _mm256_alignr_epi8(_mm256_permute2x128_si256(here, next, 0x21), here, 2);
            store(out + c, _mm256_adds_epu16(_mm256_adds_epu16(left, here), right));
            previous = here;
            here = next;
        }
    };
    uint16_t* above = sums[0];
    uint16_t* middle = sums[1];
    uint16_t* below = sums[2];
    horizontal(mirrored, above);
    horizontal(magnitude, middle);
    for (int32_t r = 0; r < kSpectrumRows; ++r) {
        horizontal(magnitude + std::min(r + 1, kSpectrumRows - 1) * kSize, below);
        const uint16_t* row = magnitude + r * kSize;
        for (int32_t c = 0; c < kSize; c += 32) {
            __m256i ratios[2];
            for (int32_t k = 0; k < 2; ++k) {
                int32_t at = c + 16 * k;
                __m256i centre = load(row + at);
                __m256i s = _mm256_add_epi16(_mm256_add_epi16(load(above + at), load(middle + at)), load(below + at));
                ratios[k] = contrastRatio(centre, _mm256_sub_epi16(s, centre));
            }
            store(
                destination + r * kSize + c, _mm256_permute4x64_epi64(_mm256_packus_epi16(ratios[0], ratios[1]), 0xD8));
        }
        uint16_t* recycled = above;
        above = middle;
        middle = below;
        below = recycled;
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
            __m256i ratio = contrastRatio(load(centres), load(arounds));
            __m256i value = _mm256_sub_epi16(_mm256_min_epi16(ratio, _mm256_set1_epi16(255)), _mm256_set1_epi16(127));
            total = _mm256_add_epi16(total, _mm256_and_si256(value, load(counted)));
        }
        // The 16-bit sum of the lanes.
        __m128i half = _mm_add_epi16(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
        half = _mm_add_epi16(half, _mm_srli_si128(half, 8));
        half = _mm_add_epi16(half, _mm_srli_si128(half, 4));
        half = _mm_add_epi16(half, _mm_srli_si128(half, 2));
        scores[n] = static_cast<int16_t>(_mm_cvtsi128_si32(half)) >> 4;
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
    for (int32_t r = 0; r < rows; ++r) {
        uint8_t* out = destination + r * 2 * columns;
        int32_t e = 0;
        for (; e + 16 <= columns; e += 16) {
            int32_t entry = r * columns + e;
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
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + e), bytes);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + e + columns), bytes);
            total = _mm256_add_epi64(total, _mm256_castsi128_si256(_mm_sad_epu8(bytes, _mm_setzero_si128())));
        }
        uint32_t rest = 0;
        for (; e < columns; ++e) {
            int32_t entry = r * columns + e;
            int32_t i = index[entry];
            uint32_t acc = source[i] * weightsTop[2 * entry] + source[i + 1] * weightsTop[2 * entry + 1]
                + source[i + sourceStride] * weightsBottom[2 * entry]
                + source[i + sourceStride + 1] * weightsBottom[2 * entry + 1];
            auto value = static_cast<uint8_t>((acc & 0xFFFF) >> 8);
            out[e] = value;
            out[e + columns] = value;
            rest += value;
        }
        total = _mm256_add_epi64(total, _mm256_castsi128_si256(_mm_cvtsi32_si128(static_cast<int>(rest))));
    }
    if (sum) {
        __m128i half = _mm256_castsi256_si128(total);
        *sum = static_cast<uint32_t>(_mm_cvtsi128_si32(half)) + static_cast<uint32_t>(_mm_extract_epi32(half, 2));
    }
}

void ImpulseMatchedFilter_160_N(const uint8_t* logPolar, int32_t rows, const int16_t* taps, const uint8_t* rowRanges,
    uint16_t* destination, const uint16_t* rowGains, uint16_t norm)
{
    constexpr int32_t angles = 160;
    constexpr int32_t rowBytes = 320;
    for (int32_t i = 0; i < rows; ++i) {
        const uint8_t* row = logPolar + i * rowBytes;
        uint16_t* out = destination + i * angles;
        TapSums sums;
        sumTaps(row, taps + rowRanges[2 * i], taps + rowRanges[2 * i + 1], sums);
        __m256i evens[5];
        __m256i* odds = sums.odd;
        for (int32_t k = 0; k < 5; ++k)
            evens[k] = _mm256_sub_epi16(sums.pairs[k], _mm256_slli_epi16(odds[k], 8));

        int32_t g0 = rowGains[2 * i];
        int32_t g1 = rowGains[2 * i + 1];
        int64_t bias = (static_cast<int64_t>(norm) * g1 + 2) >> 2;
        bool gained = g0 != 512;
        bool inRange = gained && g0 < 8192 && bias < (1 << 30);
        if (inRange) {
            // 2 v g0 + bias stays below 2^31: no saturation; keep the low 16 bits of the shifted sums.
            const __m256i gain = _mm256_set1_epi16(static_cast<int16_t>(g0));
            const __m256i offset = _mm256_set1_epi32(static_cast<int32_t>(bias));
            const __m256i low16 = _mm256_set1_epi32(0xFFFF);
            auto apply = [&](__m256i v) {
                __m256i lo = _mm256_mullo_epi16(v, gain);
                __m256i hi = _mm256_mulhi_epu16(v, gain);
                __m256i p0 = _mm256_srli_epi32(
                    _mm256_add_epi32(_mm256_slli_epi32(_mm256_unpacklo_epi16(lo, hi), 1), offset), 10);
                __m256i p1 = _mm256_srli_epi32(
                    _mm256_add_epi32(_mm256_slli_epi32(_mm256_unpackhi_epi16(lo, hi), 1), offset), 10);
                return _mm256_packus_epi32(_mm256_and_si256(p0, low16), _mm256_and_si256(p1, low16));
            };
            for (int32_t k = 0; k < 5; ++k) {
                evens[k] = apply(evens[k]);
                odds[k] = apply(odds[k]);
            }
        }
        for (int32_t k = 0; k < 5; ++k) {
            __m256i first = _mm256_unpacklo_epi16(evens[k], odds[k]);
            __m256i second = _mm256_unpackhi_epi16(evens[k], odds[k]);
            store(out + 32 * k, _mm256_permute2x128_si256(first, second, 0x20));
            store(out + 32 * k + 16, _mm256_permute2x128_si256(first, second, 0x31));
        }
        if (gained && !inRange) {
            // Outside the tables' range the 32-bit lanes could saturate: the reference's arithmetic.
            for (int32_t a = 0; a < angles; ++a) {
                int64_t doubled = std::min<int64_t>(2 * static_cast<int64_t>(out[a]) * g0, INT32_MAX);
                out[a] = static_cast<uint16_t>((doubled + bias) >> 10);
            }
        }
    }
}

uint16_t findMaxBlock8x16_N(const uint16_t* map, int32_t firstRow, int32_t firstColumn, int32_t rowLength)
{
    while (firstColumn < 0)
        firstColumn += rowLength;
    while (firstColumn >= rowLength)
        firstColumn -= rowLength;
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

#undef READER_BLEND32
#undef READER_BLEND16
#undef READER_PERMUTE

READER_AVX2_END

#endif
