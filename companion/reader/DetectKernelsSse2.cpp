// SSE2 forms of the detect kernels. The transforms run 8 independent DFTs side by side, one per 16-bit lane, with
// the reference's rounding and saturation at every step, so the bytes are those of the scalar loops.
#include "companion/reader/DetectKernels.h"
#include "companion/reader/DetectTables.h"
#include "companion/reader/VectorTarget.h"

#if READER_X86

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr int32_t kSize = 128;
constexpr int32_t kSpectrumRows = 65;

inline __m128i load(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline void store(void* p, __m128i v)
{
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// ---- Sign filters ----

// 16 sign sums of one row against the neighbour row `n` (shifted by -1, 0, +1), biased bytes.
inline __m128i signStep(__m128i sum, __m128i p, __m128i n)
{
    return _mm_add_epi8(_mm_sub_epi8(sum, _mm_cmpgt_epi8(p, n)), _mm_cmpgt_epi8(n, p));
}

// `rows` holds three biased rows of 128 pixels at offset 16 of 160-byte buffers.
void signRow(const uint8_t* above, const uint8_t* row, const uint8_t* below, int8_t* out)
{
    const __m128i firstLane = _mm_setr_epi8(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i lastLane = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0);
    for (int32_t x = 0; x < kSize; x += 16) {
        __m128i p = load(row + 16 + x);
        __m128i left = _mm_setzero_si128();
        __m128i middle = _mm_setzero_si128();
        __m128i right = _mm_setzero_si128();
        for (const uint8_t* n : { above, row, below }) {
            if (!n)
                continue;
            left = signStep(left, p, load(n + 15 + x));
            if (n != row)
                middle = signStep(middle, p, load(n + 16 + x));
            right = signStep(right, p, load(n + 17 + x));
        }
        // Neighbours left of column 0 and right of column 127 count 0.
        if (x == 0)
            left = _mm_and_si128(left, firstLane);
        if (x == kSize - 16)
            right = _mm_and_si128(right, lastLane);
        store(out + x, _mm_add_epi8(_mm_add_epi8(left, middle), right));
    }
}

template <int32_t bytesPerPixel> void signFilter(const uint8_t* source, int32_t stride, int8_t* destination)
{
    alignas(16) uint8_t rows[4][160] = {};
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    auto fill = [&](uint8_t* buffer, int32_t y) {
        const uint8_t* in = source + y * stride;
        for (int32_t x = 0; x < kSize; x += 16) {
            __m128i v;
            if (bytesPerPixel == 1) {
                v = load(in + x);
            } else {
                __m128i a = _mm_srli_epi16(load(in + 2 * x), 8);
                __m128i b = _mm_srli_epi16(load(in + 2 * x + 16), 8);
                v = _mm_packus_epi16(a, b);
            }
            store(buffer + 16 + x, _mm_xor_si128(v, bias));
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
    __m128i re;
    __m128i im;
};

// round(a t / 2^14) lane by lane for |t| <= 16384, from the high and low halves of a t: 4 hi + round(lo / 2^14).
// Exact (modulo 2^16) except a = -32768, t = -16384, whose 32768 the reference saturates: the twiddle (0, -1) is
// never multiplied (see minusJ), and the second passes patch the lanes that have it.
inline __m128i mulQ14(__m128i a, __m128i t)
{
    __m128i hi = _mm_mulhi_epi16(a, t);
    __m128i lo = _mm_mullo_epi16(a, t);
    return _mm_add_epi16(_mm_slli_epi16(hi, 2), _mm_avg_epu16(_mm_srli_epi16(lo, 13), _mm_setzero_si128()));
}

inline CV rotate(CV a, CV w)
{
    return { _mm_subs_epi16(mulQ14(a.re, w.re), mulQ14(a.im, w.im)),
        _mm_adds_epi16(mulQ14(a.re, w.im), mulQ14(a.im, w.re)) };
}

// The rotation by (0, -1) as the reference rounds and saturates it: (-(-im), -re).
inline CV minusJ(CV a)
{
    const __m128i zero = _mm_setzero_si128();
    return { _mm_subs_epi16(zero, _mm_subs_epi16(zero, a.im)), _mm_subs_epi16(zero, a.re) };
}

inline CV add(CV a, CV b)
{
    return { _mm_adds_epi16(a.re, b.re), _mm_adds_epi16(a.im, b.im) };
}
inline CV sub(CV a, CV b)
{
    return { _mm_subs_epi16(a.re, b.re), _mm_subs_epi16(a.im, b.im) };
}

inline CV select(__m128i mask, CV ifSet, CV ifClear)
{
    return { _mm_or_si128(_mm_and_si128(mask, ifSet.re), _mm_andnot_si128(mask, ifClear.re)),
        _mm_or_si128(_mm_and_si128(mask, ifSet.im), _mm_andnot_si128(mask, ifClear.im)) };
}

struct alignas(16) TwiddleVector {
    int16_t re[8];
    int16_t im[8];

    CV get() const
    {
        return { _mm_load_si128(reinterpret_cast<const __m128i*>(re)),
            _mm_load_si128(reinterpret_cast<const __m128i*>(im)) };
    }
    void set(int32_t lane, int32_t k, const DetectTables& t)
    {
        k &= 127;
        re[lane] = t.twiddleCol[2 * k];
        im[lane] = t.twiddleCol[2 * k + 1];
    }
};

// The butterflies' twiddles, and the per-lane ones of the second passes: the column pass has lanes (4 columns of
// v1 = 2p, 4 of v1 = 2p + 1), the row pass lanes v1 = 0..7; index r (or c) 0..15. The first entry is exactly
// (1, 0), so lanes whose product the reference skips can take the same rotation.
struct Twiddles {
    TwiddleVector uniform[64];
    TwiddleVector column[4][16];
    TwiddleVector row[16];

    Twiddles()
    {
        const DetectTables& t = DetectTables::get();
        for (int32_t k = 0; k < 64; ++k)
            for (int32_t lane = 0; lane < 8; ++lane)
                uniform[k].set(lane, k, t);
        for (int32_t p = 0; p < 4; ++p)
            for (int32_t r = 0; r < 16; ++r)
                for (int32_t lane = 0; lane < 8; ++lane)
                    column[p][r].set(lane, r * (2 * p + lane / 4), t);
        for (int32_t c = 0; c < 16; ++c)
            for (int32_t lane = 0; lane < 8; ++lane)
                row[c].set(lane, c * lane, t);
    }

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

// Radix-2 decimation in frequency as the reference runs it, each lane its own sequence; bit-reversed outputs.
// The last stages of an 8-point one (spans 2, 1 and 4, 2, 1), and a 16-point one.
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

// 8 complex values (two vectors of interleaved pairs) to lanes of real and imaginary parts, and back.
inline CV deinterleave(__m128i first, __m128i second)
{
    __m128i re = _mm_packs_epi32(
        _mm_srai_epi32(_mm_slli_epi32(first, 16), 16), _mm_srai_epi32(_mm_slli_epi32(second, 16), 16));
    __m128i im = _mm_packs_epi32(_mm_srai_epi32(first, 16), _mm_srai_epi32(second, 16));
    return { re, im };
}
inline void storeInterleaved(int16_t* p, CV v)
{
    store(p, _mm_unpacklo_epi16(v.re, v.im));
    store(p + 8, _mm_unpackhi_epi16(v.re, v.im));
}

// Sign bytes (re, im) to 16-bit lanes times 4.
inline CV widenTimes4(__m128i v)
{
    return { _mm_srai_epi16(_mm_slli_epi16(v, 8), 6),
        _mm_srai_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<int16_t>(0xFF00))), 6) };
}

// 4x4 transpose of 32-bit values.
inline void transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d)
{
    __m128i t0 = _mm_unpacklo_epi32(a, b);
    __m128i t1 = _mm_unpacklo_epi32(c, d);
    __m128i t2 = _mm_unpackhi_epi32(a, b);
    __m128i t3 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(t0, t1);
    b = _mm_unpackhi_epi64(t0, t1);
    c = _mm_unpacklo_epi64(t2, t3);
    d = _mm_unpackhi_epi64(t2, t3);
}

// ---- Contrast ratio, 8 lanes ----

inline __m128i blend(__m128i mask, __m128i ifSet, __m128i ifClear)
{
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

// ContrastRatio of 8 (v, s) pairs before the final clamp: 0..4095, which the caller clamps to 255.
//
// With n the leading zeros of s and T = s << n, m = (T + 32) >> 6 (halved, with n - 1, from 686 up) and
// w = 4096 - 4 m, the ratio is min(255, floor(min(v 2^n, 32767) w / 2^16)). As w >= 1356, any centre from 32767 up
// gives at least 677, so the centre may saturate at 65535 instead; and s = 0 (n = 16, w = 4096) comes out of the
// same steps with n = 15. When n - 1 = -1 the centre is v >> 1.
__m128i contrastRatio(__m128i v, __m128i s)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    // Normalise s in four steps, each multiplying T and the power P = 2^n by 1 or 2^k.
    __m128i factor
        = _mm_add_epi16(_mm_and_si128(_mm_cmpeq_epi16(_mm_srli_epi16(s, 8), zero), _mm_set1_epi16(255)), one);
    __m128i t = _mm_mullo_epi16(s, factor);
    __m128i power = factor;
    factor = _mm_add_epi16(_mm_and_si128(_mm_cmpeq_epi16(_mm_srli_epi16(t, 12), zero), _mm_set1_epi16(15)), one);
    t = _mm_mullo_epi16(t, factor);
    power = _mm_mullo_epi16(power, factor);
    factor = _mm_add_epi16(_mm_and_si128(_mm_cmpeq_epi16(_mm_srli_epi16(t, 14), zero), _mm_set1_epi16(3)), one);
    t = _mm_mullo_epi16(t, factor);
    power = _mm_mullo_epi16(power, factor);
    __m128i topClear = _mm_cmpgt_epi16(t, _mm_set1_epi16(-1));
    t = _mm_add_epi16(t, _mm_and_si128(t, topClear));
    power = _mm_add_epi16(power, _mm_and_si128(power, topClear));

    // m = (T + 32) >> 6; from 686 up, m = (m + 1) >> 1 and P = P / 2 (0 for P = 1: the centre is v >> 1).
    __m128i m = _mm_avg_epu16(_mm_srli_epi16(t, 5), zero);
    __m128i upper = _mm_cmpgt_epi16(m, _mm_set1_epi16(static_cast<int16_t>(ConstUpper_FFM - 1)));
    m = _mm_sub_epi16(m, _mm_and_si128(upper, _mm_sub_epi16(m, _mm_avg_epu16(m, zero))));
    power = _mm_sub_epi16(power, _mm_and_si128(upper, _mm_sub_epi16(power, _mm_srli_epi16(power, 1))));
    __m128i w = _mm_sub_epi16(_mm_set1_epi16(static_cast<int16_t>(2048 + 4 * ConstA_FFM)), _mm_slli_epi16(m, 2));

    // centre = min(v P, 65535); v P < 2^31, so its high half is a non-negative int16.
    __m128i centre = _mm_or_si128(_mm_mullo_epi16(v, power), _mm_cmpgt_epi16(_mm_mulhi_epu16(v, power), zero));
    centre = _mm_or_si128(centre, _mm_and_si128(_mm_srli_epi16(v, 1), _mm_cmpeq_epi16(power, zero)));
    return _mm_mulhi_epu16(centre, w);
}

// ---- Candidate correlation ----

// The bilinear samples of one component: the centre and the sum of the 8 around it, two bins away. The nine 2x2
// cells tile the 6x6 bins from (row - 2, col - 2), so each row of 8 bins from col - 2 gives three cells' row
// products in one multiply-add of (bin - 32768) pairs by the weights; 32768 times the weights' sum restores the
// unsigned bins. The exact sums stay within int32: the positive weights of a component add up to at most 32767.
// False when the (clamped) surround is 0.
bool componentSamples(
    const uint16_t* magnitude, int32_t row, int32_t col, const int32_t (&w)[2][2], uint16_t& centre, uint16_t& around)
{
    const uint16_t* p = magnitude + (row - 2) * kSize + col - 2;
    __m128i bins[6];
    if ((row + 3) * kSize + col + 6 <= kSpectrumRows * kSize) {
        for (int32_t j = 0; j < 6; ++j)
            bins[j] = load(p + j * kSize);
    } else {
        // The last row's cells reach past the map, only where their weight is 0.
        alignas(16) uint16_t copy[6][8] = {};
        for (int32_t j = 0; j < 6; ++j)
            for (int32_t b = 0; b < 8 && (row - 2 + j) * kSize + col - 2 + b < kSpectrumRows * kSize; ++b)
                copy[j][b] = p[j * kSize + b];
        for (int32_t j = 0; j < 6; ++j)
            bins[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(copy[j]));
    }
    const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    const __m128i top
        = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(w[0][1]) << 16) | (w[0][0] & 0xFFFF)));
    const __m128i bottom
        = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(w[1][1]) << 16) | (w[1][0] & 0xFFFF)));
    const __m128i bias = _mm_set1_epi32(32768 * (w[0][0] + w[0][1] + w[1][0] + w[1][1]));
    __m128i cells[3];
    for (int32_t d = 0; d < 3; ++d) {
        __m128i acc = _mm_add_epi32(_mm_madd_epi16(_mm_xor_si128(bins[2 * d], flip), top),
            _mm_madd_epi16(_mm_xor_si128(bins[2 * d + 1], flip), bottom));
        acc = _mm_srai_epi32(_mm_add_epi32(acc, bias), 15);
        // A fraction above 0x7F00 makes a weight negative: the sample clamps at 0 (it cannot pass 65535).
        cells[d] = _mm_andnot_si128(_mm_srai_epi32(acc, 31), acc);
    }
    // Lanes (dc = -2, 0, 2, unused) of the rows dr = -2, 0, 2.
    const __m128i ring = _mm_setr_epi32(-1, 0, -1, 0);
    const __m128i three = _mm_setr_epi32(-1, -1, -1, 0);
    __m128i sum = _mm_and_si128(_mm_add_epi32(cells[0], cells[2]), three);
    sum = _mm_add_epi32(sum, _mm_and_si128(cells[1], ring));
    sum = _mm_add_epi32(sum, _mm_srli_si128(sum, 8));
    sum = _mm_add_epi32(sum, _mm_srli_si128(sum, 4));
    int32_t surround = std::min(_mm_cvtsi128_si32(sum), 65535);
    if (surround <= 0)
        return false;
    centre = static_cast<uint16_t>(_mm_cvtsi128_si32(_mm_srli_si128(cells[1], 4)));
    around = static_cast<uint16_t>(surround);
    return true;
}

// ---- Matched filter ----

// Sums over the taps of 80 bytes in 16-bit lanes: pairs[k] adds the byte pairs (2j, 2j + 1) as they are, even +
// 256 odd (mod 2^16), and odd[k] the odd bytes; every sum is below 2^16, so even = pairs - 256 odd exactly.
struct TapSums {
    __m128i pairs[5];
    __m128i odd[5];
};

// Out of line so that the accumulators live in registers across the loop.
__attribute__((noinline)) void sumTaps(const uint8_t* row, const int16_t* tap, const int16_t* lastTap, TapSums& sums)
{
    __m128i p0 = _mm_setzero_si128();
    __m128i p1 = p0, p2 = p0, p3 = p0, p4 = p0, o0 = p0, o1 = p0, o2 = p0, o3 = p0, o4 = p0;
    for (; tap <= lastTap; ++tap) {
        const uint8_t* at = row + *tap;
        __m128i b0 = load(at);
        __m128i b1 = load(at + 16);
        __m128i b2 = load(at + 32);
        __m128i b3 = load(at + 48);
        __m128i b4 = load(at + 64);
        p0 = _mm_add_epi16(p0, b0);
        p1 = _mm_add_epi16(p1, b1);
        p2 = _mm_add_epi16(p2, b2);
        p3 = _mm_add_epi16(p3, b3);
        p4 = _mm_add_epi16(p4, b4);
        o0 = _mm_add_epi16(o0, _mm_srli_epi16(b0, 8));
        o1 = _mm_add_epi16(o1, _mm_srli_epi16(b1, 8));
        o2 = _mm_add_epi16(o2, _mm_srli_epi16(b2, 8));
        o3 = _mm_add_epi16(o3, _mm_srli_epi16(b3, 8));
        o4 = _mm_add_epi16(o4, _mm_srli_epi16(b4, 8));
    }
    sums = { { p0, p1, p2, p3, p4 }, { o0, o1, o2, o3, o4 } };
}

}

namespace sse2 {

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
    for (int32_t r = 0; r < 16; ++r) {
        // Lanes are the 8 complex columns; the first stage adds the int8 signs with 8-bit saturation.
        CV x[8];
        for (int32_t k = 0; k < 4; ++k) {
            __m128i a = load(strip + (r + 16 * k) * kSize);
            __m128i b = load(strip + (r + 16 * (k + 4)) * kSize);
            __m128i sum = _mm_adds_epi8(a, b);
            __m128i difference = _mm_subs_epi8(a, b);
            // Widened times 4; the products by 4 t are those of 4 d by t.
            x[k] = widenTimes4(sum);
            CV d = widenTimes4(difference);
            if (k == 0)
                x[k + 4] = d;
            else if (k == 2)
                x[k + 4] = minusJ(d);
            else
                x[k + 4] = rotate(d, tw.uniform[16 * k].get());
        }
        difSpan2(x, tw);
        for (int32_t i = 0; i < 8; ++i)
            storeInterleaved(scratch + (bitReverse3(i) * 16 + r) * 16, x[i]);
    }
}

void fft16_i16_col8_N(const int16_t* scratch, int16_t* spectrum)
{
    const Twiddles& tw = Twiddles::get();
    // z[v][j]: the 128-point column transforms of the 4 complex columns, v = v1 + 8 v2.
    alignas(16) int16_t z[kSize][8];
    for (int32_t p = 0; p < 4; ++p) {
        CV x[16];
        for (int32_t r = 0; r < 16; ++r) {
            __m128i a = load(scratch + ((2 * p) * 16 + r) * 16);
            __m128i b = load(scratch + ((2 * p + 1) * 16 + r) * 16);
            CV y = deinterleave(a, b);
            x[r] = rotate(y, tw.column[p][r].get());
            // r v1 = 32 (r = 8, v1 = 4) is the rotation by (0, -1).
            if (p == 2 && r == 8)
                x[r] = select(_mm_setr_epi16(-1, -1, -1, -1, 0, 0, 0, 0), minusJ(y), x[r]);
        }
        dif16(x, tw);
        for (int32_t i = 0; i < 16; ++i) {
            int32_t v2 = bitReverse4(i);
            _mm_store_si128(reinterpret_cast<__m128i*>(z[2 * p + 8 * v2]), _mm_unpacklo_epi16(x[i].re, x[i].im));
            _mm_store_si128(reinterpret_cast<__m128i*>(z[2 * p + 1 + 8 * v2]), _mm_unpackhi_epi16(x[i].re, x[i].im));
        }
    }
    // Two real columns travelled as one complex one: separate them, halving sums and differences (floored, exact).
    const __m128i reLanes = _mm_set1_epi32(0xFFFF);
    auto halfAdd = [](__m128i a, __m128i b) {
        return _mm_add_epi16(_mm_and_si128(a, b), _mm_srai_epi16(_mm_xor_si128(a, b), 1));
    };
    auto halfSub = [](__m128i a, __m128i b) {
        __m128i nb = _mm_xor_si128(b, _mm_set1_epi32(-1));
        return _mm_sub_epi16(_mm_or_si128(a, nb), _mm_srai_epi16(_mm_xor_si128(a, nb), 1));
    };
    auto swapPairs = [](__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1); };
    for (int32_t v = 0; v < kSpectrumRows; ++v) {
        __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(z[v]));
        __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(z[(kSize - v) & (kSize - 1)]));
        __m128i sum = halfAdd(a, b); // (even re, odd re)
        __m128i ab = halfSub(a, b); // (., even im)
        __m128i ba = halfSub(b, a); // (odd im, .)
        __m128i even = blend(reLanes, sum, ab);
        __m128i odd = blend(reLanes, swapPairs(sum), swapPairs(ba));
        store(spectrum + v * 2 * kSize, _mm_unpacklo_epi32(even, odd));
        store(spectrum + v * 2 * kSize + 8, _mm_unpackhi_epi32(even, odd));
    }
}

void fft8_i16_row_N(const int16_t* spectrumRow, int16_t* scratch)
{
    const Twiddles& tw = Twiddles::get();
    for (int32_t c = 0; c < 16; c += 8) {
        CV x[8];
        for (int32_t k = 0; k < 8; ++k) {
            const int16_t* in = spectrumRow + (c + 16 * k) * 2;
            x[k] = deinterleave(load(in), load(in + 8));
        }
        difSpan4(x, tw);
        for (int32_t i = 0; i < 8; ++i)
            storeInterleaved(scratch + (bitReverse3(i) * 16 + c) * 2, x[i]);
    }
}

void fft16_i16_row_N(const int16_t* scratch, int16_t* spectrumRow, uint16_t* magnitudeRow)
{
    const Twiddles& tw = Twiddles::get();
    // Lanes are v1 = 0..7: transpose the scratch's rows of 16 complex values, 4 columns at a time.
    CV x[16];
    for (int32_t c = 0; c < 16; c += 4) {
        __m128i l[8];
        for (int32_t v1 = 0; v1 < 8; ++v1)
            l[v1] = load(scratch + (v1 * 16 + c) * 2);
        transpose4(l[0], l[1], l[2], l[3]);
        transpose4(l[4], l[5], l[6], l[7]);
        for (int32_t j = 0; j < 4; ++j) {
            CV y = deinterleave(l[j], l[4 + j]);
            x[c + j] = rotate(y, tw.row[c + j].get());
            // c v1 = 32 (c = 8, v1 = 4) is the rotation by (0, -1).
            if (c + j == 8)
                x[8] = select(_mm_setr_epi16(0, 0, 0, 0, -1, 0, 0, 0), minusJ(y), x[8]);
        }
    }
    dif16(x, tw);
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_set1_epi16(ConstMag[0]);
    const __m128i beta = _mm_set1_epi16(ConstMag[1]);
    // round(a c / 2^15) for 0 <= a, c < 2^15: 2 hi + round(lo / 2^15).
    auto rdmulhPositive = [&](__m128i a, __m128i c) {
        __m128i hi = _mm_mulhi_epi16(a, c);
        __m128i lo = _mm_mullo_epi16(a, c);
        return _mm_add_epi16(_mm_add_epi16(hi, hi), _mm_avg_epu16(_mm_srli_epi16(lo, 14), zero));
    };
    for (int32_t i = 0; i < 16; ++i) {
        int32_t v2 = bitReverse4(i);
        int32_t column = (8 * v2 + 64) & (kSize - 1);
        storeInterleaved(spectrumRow + column * 2, x[i]);
        // |-32768| saturates to 32767, as the reference clamps it.
        __m128i a = _mm_max_epi16(x[i].re, _mm_subs_epi16(zero, x[i].re));
        __m128i b = _mm_max_epi16(x[i].im, _mm_subs_epi16(zero, x[i].im));
        __m128i magnitude
            = _mm_add_epi16(rdmulhPositive(_mm_max_epi16(a, b), alpha), rdmulhPositive(_mm_min_epi16(a, b), beta));
        store(magnitudeRow + column, magnitude);
    }
}

void FilterFMag_65x128_N(const uint16_t* magnitude, uint8_t* destination)
{
    // Horizontal sums of three (saturating) for the rows -1..65, each row extended by its edge bins; row -1 is row 1
    // mirrored, by the conjugate symmetry of a real image's spectrum.
    alignas(16) uint16_t mirrored[kSize];
    alignas(16) uint16_t sums[3][kSize];
    mirrored[0] = magnitude[2 * kSize - 1];
    for (int32_t c = 1; c < kSize; ++c)
        mirrored[c] = magnitude[2 * kSize - c];
    auto horizontal = [&](const uint16_t* row, uint16_t* out) {
        __m128i previous = _mm_set1_epi16(static_cast<int16_t>(row[0]));
        __m128i here = load(row);
        for (int32_t c = 0; c < kSize; c += 8) {
            __m128i next = c + 8 < kSize ? load(row + c + 8) : _mm_set1_epi16(static_cast<int16_t>(row[kSize - 1]));
            __m128i left = _mm_or_si128(_mm_slli_si128(here, 2), _mm_srli_si128(previous, 14));
            __m128i right = _mm_or_si128(_mm_srli_si128(here, 2), _mm_slli_si128(next, 14));
            _mm_store_si128(reinterpret_cast<__m128i*>(out + c), _mm_adds_epu16(_mm_adds_epu16(left, here), right));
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
        for (int32_t c = 0; c < kSize; c += 16) {
            __m128i ratios[2];
            for (int32_t k = 0; k < 2; ++k) {
                int32_t at = c + 8 * k;
                __m128i centre = load(row + at);
                __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(above + at)),
                                              _mm_load_si128(reinterpret_cast<const __m128i*>(middle + at))),
                    _mm_load_si128(reinterpret_cast<const __m128i*>(below + at)));
                ratios[k] = contrastRatio(centre, _mm_sub_epi16(s, centre));
            }
            store(destination + r * kSize + c, _mm_packus_epi16(ratios[0], ratios[1]));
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
    // The samples are taken per component; the ratios are formed 8 components at a time.
    alignas(16) uint16_t centres[8];
    alignas(16) uint16_t arounds[8];
    alignas(16) int16_t counted[8];
    for (int32_t n = 0; n < candidateCount; ++n) {
        const int32_t* m = candidates + 4 * n;
        int32_t k = m[0];
        int32_t c = m[2];
        __m128i total = _mm_setzero_si128();
        for (int32_t first = 0; first < componentCount; first += 8) {
            int32_t count = std::min(8, componentCount - first);
            for (int32_t lane = 0; lane < 8; ++lane) {
                centres[lane] = 0;
                arounds[lane] = 0;
                counted[lane] = 0;
                if (lane >= count)
                    continue;
                int32_t i = first + lane;
                int32_t vpos = static_cast<int32_t>(
                    (static_cast<int64_t>(k) * fy[i] + static_cast<int64_t>(c) * fx[i] + 16) >> 5);
                int32_t upos = static_cast<int32_t>(
                    (static_cast<int64_t>(k) * fx[i] - static_cast<int64_t>(c) * fy[i] + 16) >> 5);
                if (vpos < 0) {
                    vpos = -vpos;
                    upos = -upos;
                }
                upos += 1 << 21;
                if (vpos < (1 << 16) || vpos > 0x1E8000 || upos < (1 << 16) || upos > 0x3E8000)
                    continue;
                int32_t row = vpos >> 15;
                int32_t col = upos >> 15;
                int32_t fr = vpos & 0x7FFF;
                int32_t fc = upos & 0x7FFF;
                int32_t wr[2] = { 0x7F00 - fr, fr };
                int32_t wc[2] = { 0x7F00 - fc, fc };
                int32_t w[2][2];
                for (int32_t a = 0; a < 2; ++a)
                    for (int32_t b = 0; b < 2; ++b)
                        w[a][b] = static_cast<int16_t>((2 * wr[a] * wc[b]) >> 16);
                if (componentSamples(magnitude, row, col, w, centres[lane], arounds[lane]))
                    counted[lane] = -1;
            }
            __m128i ratio = contrastRatio(_mm_load_si128(reinterpret_cast<const __m128i*>(centres)),
                _mm_load_si128(reinterpret_cast<const __m128i*>(arounds)));
            __m128i value = _mm_sub_epi16(_mm_min_epi16(ratio, _mm_set1_epi16(255)), _mm_set1_epi16(127));
            total
                = _mm_add_epi16(total, _mm_and_si128(value, _mm_load_si128(reinterpret_cast<const __m128i*>(counted))));
        }
        // The 16-bit sum of the lanes.
        total = _mm_add_epi16(total, _mm_srli_si128(total, 8));
        total = _mm_add_epi16(total, _mm_srli_si128(total, 4));
        total = _mm_add_epi16(total, _mm_srli_si128(total, 2));
        scores[n] = static_cast<int16_t>(_mm_cvtsi128_si32(total)) >> 4;
    }
}

void LogPolarRemap_N(const uint8_t* source, const uint16_t* index, const uint8_t* weightsTop,
    const uint8_t* weightsBottom, int32_t sourceStride, uint8_t* destination, int32_t rows, int32_t columns,
    uint32_t* sum)
{
    const __m128i low = _mm_set1_epi16(0xFF);
    __m128i total = _mm_setzero_si128();
    auto pair = [&](int32_t at) {
        uint16_t v;
        __builtin_memcpy(&v, source + at, 2);
        return static_cast<int>(v);
    };
    for (int32_t r = 0; r < rows; ++r) {
        uint8_t* out = destination + r * 2 * columns;
        int32_t e = 0;
        for (; e + 8 <= columns; e += 8) {
            int32_t entry = r * columns + e;
            const uint16_t* i = index + entry;
            __m128i top = _mm_setzero_si128();
            __m128i bottom = _mm_setzero_si128();
#define READER_GATHER(lane)                                                                                            \
    top = _mm_insert_epi16(top, pair(i[lane]), lane);                                                                  \
    bottom = _mm_insert_epi16(bottom, pair(i[lane] + sourceStride), lane);
            READER_GATHER(0)
            READER_GATHER(1)
            READER_GATHER(2)
            READER_GATHER(3)
            READER_GATHER(4)
            READER_GATHER(5)
            READER_GATHER(6)
            READER_GATHER(7)
#undef READER_GATHER
            __m128i wt = load(weightsTop + 2 * entry);
            __m128i wb = load(weightsBottom + 2 * entry);
            // Products of bytes fit 16 bits; their sum is taken mod 2^16 as the reference does.
            __m128i acc = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(top, low), _mm_and_si128(wt, low)),
                _mm_mullo_epi16(_mm_srli_epi16(top, 8), _mm_srli_epi16(wt, 8)));
            acc = _mm_add_epi16(acc, _mm_mullo_epi16(_mm_and_si128(bottom, low), _mm_and_si128(wb, low)));
            acc = _mm_add_epi16(acc, _mm_mullo_epi16(_mm_srli_epi16(bottom, 8), _mm_srli_epi16(wb, 8)));
            __m128i values = _mm_srli_epi16(acc, 8);
            __m128i bytes = _mm_packus_epi16(values, values);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + e), bytes);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + e + columns), bytes);
            total = _mm_add_epi64(
                total, _mm_sad_epu8(_mm_unpacklo_epi64(bytes, _mm_setzero_si128()), _mm_setzero_si128()));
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
        total = _mm_add_epi64(total, _mm_cvtsi32_si128(static_cast<int>(rest)));
    }
    if (sum)
        *sum = static_cast<uint32_t>(_mm_cvtsi128_si32(total))
            + static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(total, 8)));
}

void ImpulseMatchedFilter_160_N(const uint8_t* logPolar, int32_t rows, const int16_t* taps, const uint8_t* rowRanges,
    uint16_t* destination, const uint16_t* rowGains, uint16_t norm)
{
    constexpr int32_t angles = 160;
    constexpr int32_t rowBytes = 320;
    for (int32_t i = 0; i < rows; ++i) {
        const uint8_t* row = logPolar + i * rowBytes;
        uint16_t* out = destination + i * angles;
        // Two halves of 80 sums, each held in ten registers over all taps.
        for (int32_t half = 0; half < angles; half += 80) {
            TapSums sums;
            sumTaps(row + half, taps + rowRanges[2 * i], taps + rowRanges[2 * i + 1], sums);
            for (int32_t k = 0; k < 5; ++k) {
                __m128i even = _mm_sub_epi16(sums.pairs[k], _mm_slli_epi16(sums.odd[k], 8));
                store(out + half + 16 * k, _mm_unpacklo_epi16(even, sums.odd[k]));
                store(out + half + 16 * k + 8, _mm_unpackhi_epi16(even, sums.odd[k]));
            }
        }
        int32_t g0 = rowGains[2 * i];
        int32_t g1 = rowGains[2 * i + 1];
        if (g0 == 512)
            continue;
        int64_t bias = (static_cast<int64_t>(norm) * g1 + 2) >> 2;
        if (g0 >= 8192 || bias >= (1 << 30)) {
            // Outside the tables' range the 32-bit lanes could saturate: the reference's arithmetic.
            for (int32_t a = 0; a < angles; ++a) {
                int64_t doubled = std::min<int64_t>(2 * static_cast<int64_t>(out[a]) * g0, INT32_MAX);
                out[a] = static_cast<uint16_t>((doubled + bias) >> 10);
            }
            continue;
        }
        const __m128i gain = _mm_set1_epi16(static_cast<int16_t>(g0));
        const __m128i offset = _mm_set1_epi32(static_cast<int32_t>(bias));
        for (int32_t a = 0; a < angles; a += 8) {
            __m128i v = load(out + a);
            __m128i lo = _mm_mullo_epi16(v, gain);
            __m128i hi = _mm_mulhi_epu16(v, gain);
            __m128i p0 = _mm_srli_epi32(_mm_add_epi32(_mm_slli_epi32(_mm_unpacklo_epi16(lo, hi), 1), offset), 10);
            __m128i p1 = _mm_srli_epi32(_mm_add_epi32(_mm_slli_epi32(_mm_unpackhi_epi16(lo, hi), 1), offset), 10);
            // Keep the low 16 bits of each sum.
            p0 = _mm_srai_epi32(_mm_slli_epi32(p0, 16), 16);
            p1 = _mm_srai_epi32(_mm_slli_epi32(p1, 16), 16);
            store(out + a, _mm_packs_epi32(p0, p1));
        }
    }
}

uint16_t findMaxBlock8x16_N(const uint16_t* map, int32_t firstRow, int32_t firstColumn, int32_t rowLength)
{
    while (firstColumn < 0)
        firstColumn += rowLength;
    while (firstColumn >= rowLength)
        firstColumn -= rowLength;
    // Unsigned maxima through the signed ones, with the sign bit flipped.
    const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    __m128i best = flip;
    alignas(16) uint16_t here[17];
    alignas(16) uint16_t down[16];
    bool wraps = firstColumn + 16 >= rowLength;
    for (int32_t r = firstRow; r < firstRow + 8; ++r) {
        const uint16_t* row = map + r * rowLength;
        const uint16_t* next = row + rowLength;
        const uint16_t* m = row + firstColumn;
        const uint16_t* d = next + firstColumn;
        if (wraps) {
            for (int32_t i = 0; i < 17; ++i)
                here[i] = row[(firstColumn + i) % rowLength];
            for (int32_t i = 0; i < 16; ++i)
                down[i] = next[(firstColumn + i) % rowLength];
            m = here;
            d = down;
        }
        for (int32_t i = 0; i < 16; i += 8) {
            __m128i right = _mm_xor_si128(load(m + i + 1), flip);
            __m128i below = _mm_xor_si128(load(d + i), flip);
            __m128i larger = _mm_xor_si128(_mm_max_epi16(right, below), flip);
            __m128i pair = _mm_xor_si128(_mm_add_epi16(load(m + i), larger), flip);
            best = _mm_max_epi16(best, pair);
        }
    }
    best = _mm_max_epi16(best, _mm_shuffle_epi32(best, 0x4E));
    best = _mm_max_epi16(best, _mm_shuffle_epi32(best, 0xB1));
    best = _mm_max_epi16(best, _mm_shufflelo_epi16(best, 0xB1));
    return static_cast<uint16_t>(_mm_cvtsi128_si32(best) ^ 0x8000);
}

}

#endif
