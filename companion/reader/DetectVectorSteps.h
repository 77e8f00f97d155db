#pragma once

// The steps of the detect kernels that do not depend on the vector width, written once for the SSE2 and the AVX2
// forms. Every function is a template on `V`, the vector operations of one target (a struct in that target's own
// file: `Vec`, the lane counts and the handful of operations used below), and this header is included inside that
// target's section, after every other #include (see VectorTarget.h): each instantiation then carries its target's
// code, and as `V` has internal linkage no two targets share an instantiation.
//
//   struct Sse2 { using Vec = __m128i; static constexpr int32_t kBytes = 16; ... };
//   #include "companion/reader/DetectVectorSteps.h"
//   ... DetectVectorSteps::signFilter<Sse2, 1>(source, stride, destination);
//
// The arithmetic is the reference's (DetectKernels.cpp) lane by lane, so every form gives the same bytes.

#include "companion/reader/DetectKernels.h"
#include "companion/reader/DetectTables.h"

#include <algorithm>
#include <cstdint>

namespace DetectVectorSteps {

inline constexpr int32_t kSize = 128;
inline constexpr int32_t kSpectrumRows = 65;

// ---- Sign filters ----

// V::kBytes sign sums of one row against the neighbour row `n` (shifted by -1, 0, +1), biased bytes.
template <class V> inline typename V::Vec signStep(typename V::Vec sum, typename V::Vec p, typename V::Vec n)
{
    return V::add8(V::sub8(sum, V::cmpgt8(p, n)), V::cmpgt8(n, p));
}

// Rows of 128 biased pixels at offset V::kBytes of their buffers; `above` and `below` are null outside the window.
template <class V> void signRow(const uint8_t* above, const uint8_t* row, const uint8_t* below, int8_t* out)
{
    constexpr int32_t w = V::kBytes;
    for (int32_t x = 0; x < kSize; x += w) {
        auto p = V::load(row + w + x);
        auto left = V::zero();
        auto middle = V::zero();
        auto right = V::zero();
        for (const uint8_t* n : { above, row, below }) {
            if (!n)
                continue;
            left = signStep<V>(left, p, V::load(n + w - 1 + x));
            if (n != row)
                middle = signStep<V>(middle, p, V::load(n + w + x));
            right = signStep<V>(right, p, V::load(n + w + 1 + x));
        }
        // Neighbours left of column 0 and right of column 127 count 0.
        if (x == 0)
            left = V::bitAnd(left, V::allButFirstByte());
        if (x == kSize - w)
            right = V::bitAnd(right, V::allButLastByte());
        V::store(out + x, V::add8(V::add8(left, middle), right));
    }
}

template <class V, int32_t bytesPerPixel> void signFilter(const uint8_t* source, int32_t stride, int8_t* destination)
{
    constexpr int32_t w = V::kBytes;
    alignas(32) uint8_t rows[4][kSize + 2 * w] = {};
    const auto bias = V::set1_8(static_cast<int8_t>(0x80));
    auto fill = [&](uint8_t* buffer, int32_t y) {
        const uint8_t* in = source + y * stride;
        for (int32_t x = 0; x < kSize; x += w) {
            auto v = bytesPerPixel == 1 ? V::load(in + x) : V::oddBytes(V::load(in + 2 * x), V::load(in + 2 * x + w));
            V::store(buffer + w + x, V::bitXor(v, bias));
        }
    };
    // Each row is filled a row ahead of its first use, so that its reads at odd offsets find the stores done.
    fill(rows[0], 0);
    fill(rows[1], 1);
    for (int32_t y = 0; y < kSize; ++y) {
        if (y + 2 < kSize)
            fill(rows[(y + 2) & 3], y + 2);
        signRow<V>(y ? rows[(y - 1) & 3] : nullptr, rows[y & 3], y + 1 < kSize ? rows[(y + 1) & 3] : nullptr,
            destination + y * kSize);
    }
}

// ---- Transforms ----

// V::kLanes16 complex values, one per 16-bit lane.
template <class V> struct CV {
    typename V::Vec re;
    typename V::Vec im;
};

template <class V> inline CV<V> add(CV<V> a, CV<V> b)
{
    return { V::adds16(a.re, b.re), V::adds16(a.im, b.im) };
}
template <class V> inline CV<V> sub(CV<V> a, CV<V> b)
{
    return { V::subs16(a.re, b.re), V::subs16(a.im, b.im) };
}

// A rotation by twiddles stored as V::mulTwiddle takes them (V::kTwiddleScale times the Q14 table's).
template <class V> inline CV<V> rotate(CV<V> a, CV<V> w)
{
    return { V::subs16(V::mulTwiddle(a.re, w.re), V::mulTwiddle(a.im, w.im)),
        V::adds16(V::mulTwiddle(a.re, w.im), V::mulTwiddle(a.im, w.re)) };
}

// The rotation by (0, -1) as the reference rounds and saturates it: (-(-im), -re).
template <class V> inline CV<V> minusJ(CV<V> a)
{
    const auto zero = V::zero();
    return { V::subs16(zero, V::subs16(zero, a.im)), V::subs16(zero, a.re) };
}

// One twiddle per lane, as the target's rotation takes them.
template <class V> struct alignas(32) TwiddleVector {
    int16_t re[V::kLanes16];
    int16_t im[V::kLanes16];

    CV<V> get() const { return { V::load(re), V::load(im) }; }
    void set(int32_t lane, int32_t k, const DetectTables& t)
    {
        k &= 127;
        re[lane] = static_cast<int16_t>(V::kTwiddleScale * t.twiddleCol[2 * k]);
        im[lane] = static_cast<int16_t>(V::kTwiddleScale * t.twiddleCol[2 * k + 1]);
    }
};

// The butterflies' twiddles, the same in every lane: index k of 128 for k = 0..63.
template <class V> struct UniformTwiddles {
    TwiddleVector<V> at[64];

    UniformTwiddles()
    {
        const DetectTables& t = DetectTables::get();
        for (int32_t k = 0; k < 64; ++k)
            for (int32_t lane = 0; lane < V::kLanes16; ++lane)
                at[k].set(lane, k, t);
    }
};

// One butterfly of the decimation in frequency with twiddle index K of 128.
template <int32_t K, class V> inline void butterfly(CV<V>& a, CV<V>& b, const UniformTwiddles<V>& tw)
{
    CV<V> s = add(a, b);
    CV<V> d = sub(a, b);
    a = s;
    if constexpr (K == 0)
        b = d;
    else if constexpr (K == 32)
        b = minusJ(d);
    else
        b = rotate(d, tw.at[K].get());
}

// Radix-2 decimation in frequency as the reference runs it, each lane its own sequence; bit-reversed outputs.
// The last stages of an 8-point one (spans 2, 1 and 4, 2, 1), and a 16-point one.
template <class V> inline void difSpan2(CV<V>* x, const UniformTwiddles<V>& tw)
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
template <class V> inline void difSpan4(CV<V>* x, const UniformTwiddles<V>& tw)
{
    butterfly<0>(x[0], x[4], tw);
    butterfly<16>(x[1], x[5], tw);
    butterfly<32>(x[2], x[6], tw);
    butterfly<48>(x[3], x[7], tw);
    difSpan2(x, tw);
}
template <class V> inline void dif16(CV<V>* x, const UniformTwiddles<V>& tw)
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

// Sign bytes (re, im) to 16-bit lanes times 4.
template <class V> inline CV<V> widenTimes4(typename V::Vec v)
{
    return { V::sra16(V::sll16(v, 8), 6), V::sra16(V::bitAnd(v, V::set1_16(static_cast<int16_t>(0xFF00))), 6) };
}

// Two rows of sign bytes (an aggregate of the target's own, not a std::pair, whose code would be shared).
template <class V> struct SignRows {
    typename V::Vec first;
    typename V::Vec second;
};

// The column transform of 8-point sequences of int8 sign pairs: rows(k) gives the rows r + 16 k and r + 16 (k + 4),
// which the first stage adds with 8-bit saturation and widens times 4 (its products by 4 t are those of 4 d by t);
// then the last two stages.
template <class V, class Rows> inline void dif8FromSigns(CV<V>* x, Rows rows, const UniformTwiddles<V>& tw)
{
    for (int32_t k = 0; k < 4; ++k) {
        SignRows<V> pair = rows(k);
        auto a = pair.first;
        auto b = pair.second;
        x[k] = widenTimes4<V>(V::adds8(a, b));
        CV<V> d = widenTimes4<V>(V::subs8(a, b));
        if (k == 0)
            x[k + 4] = d;
        else if (k == 2)
            x[k + 4] = minusJ(d);
        else
            x[k + 4] = rotate(d, tw.at[16 * k].get());
    }
    difSpan2(x, tw);
}

// 4x4 transposes of 32-bit values (within each 128-bit half).
template <class V>
inline void transpose4(typename V::Vec& a, typename V::Vec& b, typename V::Vec& c, typename V::Vec& d)
{
    auto t0 = V::unpackLo32(a, b);
    auto t1 = V::unpackLo32(c, d);
    auto t2 = V::unpackHi32(a, b);
    auto t3 = V::unpackHi32(c, d);
    a = V::unpackLo64(t0, t1);
    b = V::unpackHi64(t0, t1);
    c = V::unpackLo64(t2, t3);
    d = V::unpackHi64(t2, t3);
}

// The 16-point stage of the column pass into z[v], the 128-point transforms of 4 complex columns (v = v1 + 8 v2):
// each pass over the lanes' group of rows v1 takes x[r] = input(pass, r) for r = 0..15, and the bit-reversed
// outputs go where V::storeColumnTransform puts them.
template <class V, class Input> inline void columnTransforms(int16_t (*z)[8], const UniformTwiddles<V>& tw, Input input)
{
    constexpr int32_t rowsPerPass = V::kLanes16 / 4;
    for (int32_t pass = 0; pass < 8 / rowsPerPass; ++pass) {
        CV<V> x[16];
        for (int32_t r = 0; r < 16; ++r)
            x[r] = input(pass, r);
        dif16(x, tw);
        for (int32_t i = 0; i < 16; ++i)
            V::storeColumnTransform(z, rowsPerPass * pass + 8 * BitReverse4(i), x[i].re, x[i].im);
    }
}

// The inputs of the row passes' second stage: the complex columns c = 0..15 of the scratch's rows v1 = 0..7, loaded
// V::kLanes16 / 2 columns at a time and transposed, so that column(c, a, b) gets column c of rows 0..3 in a and of
// rows 4..7 in b (with AVX2, column c + 4 beside it in the high halves).
template <class V, class Column> inline void rowPassColumns(const int16_t* scratch, Column column)
{
    for (int32_t base = 0; base < 16; base += V::kLanes16 / 2) {
        typename V::Vec l[8];
        for (int32_t v1 = 0; v1 < 8; ++v1)
            l[v1] = V::load(scratch + (v1 * 16 + base) * 2);
        transpose4<V>(l[0], l[1], l[2], l[3]);
        transpose4<V>(l[4], l[5], l[6], l[7]);
        for (int32_t j = 0; j < 4; ++j)
            column(base + j, l[j], l[4 + j]);
    }
}

// The remap row by row: block(out, entry) writes the `step` entries from `entry` at out (and again at out +
// columns), rest(r, e) the row's entries from e on, if any.
template <class V, int32_t step, class Block, class Rest>
inline void remapRows(uint8_t* destination, int32_t rows, int32_t columns, Block block, Rest rest)
{
    for (int32_t r = 0; r < rows; ++r) {
        uint8_t* out = destination + r * 2 * columns;
        int32_t e = 0;
        for (; e + step <= columns; e += step)
            block(out + e, r * columns + e);
        if (e < columns)
            rest(r, e);
    }
}

// The 16-bit sum of the lanes of one 128-bit vector, as a score: its top 12 bits.
template <class V> inline int32_t laneSumScore(__m128i v)
{
    v = _mm_add_epi16(v, _mm_srli_si128(v, 8));
    v = _mm_add_epi16(v, _mm_srli_si128(v, 4));
    v = _mm_add_epi16(v, _mm_srli_si128(v, 2));
    return static_cast<int16_t>(_mm_cvtsi128_si32(v)) >> 4;
}

// ---- Contrast filter ----

// ContrastRatio of V::kLanes16 (v, s) pairs before the final clamp: 0..4095, which the caller clamps to 255.
//
// With n the leading zeros of s and T = s << n, m = (T + 32) >> 6 (halved, with n - 1, from 686 up) and
// w = 4096 - 4 m, the ratio is min(255, floor(min(v 2^n, 32767) w / 2^16)). As w >= 1356, any centre from 32767 up
// gives at least 677, so the centre may saturate at 65535 instead; and s = 0 (n = 16, w = 4096) comes out of the
// same steps with n = 15. When n - 1 = -1 the centre is v >> 1. V::normalise gives T and P = 2^n.
template <class V> inline typename V::Vec contrastRatio(typename V::Vec v, typename V::Vec s)
{
    const auto zero = V::zero();
    typename V::Vec power;
    auto t = V::normalise(s, power);
    // m = (T + 32) >> 6; from 686 up, m = (m + 1) >> 1 and P = P / 2 (0 for P = 1: the centre is v >> 1).
    auto m = V::avgu16(V::srl16(t, 5), zero);
    auto upper = V::cmpgt16(m, V::set1_16(static_cast<int16_t>(ConstUpper_FFM - 1)));
    m = V::select(upper, V::avgu16(m, zero), m);
    power = V::select(upper, V::srl16(power, 1), power);
    auto w = V::sub16(V::set1_16(static_cast<int16_t>(2048 + 4 * ConstA_FFM)), V::sll16(m, 2));
    // centre = min(v P, 65535); v P < 2^31, so its high half is a non-negative int16.
    auto centre = V::bitOr(V::mullo16(v, power), V::cmpgt16(V::mulhiu16(v, power), zero));
    centre = V::bitOr(centre, V::bitAnd(V::srl16(v, 1), V::cmpeq16(power, zero)));
    return V::mulhiu16(centre, w);
}

// Each bin's contrast against its 8 neighbours, 2 V::kLanes16 bins at a time.
template <class V> void filterFMag(const uint16_t* magnitude, uint8_t* destination)
{
    constexpr int32_t lanes = V::kLanes16;
    // Horizontal sums of three (saturating) for the rows -1..65, each row extended by its edge bins; row -1 is row 1
    // mirrored, by the conjugate symmetry of a real image's spectrum.
    alignas(32) uint16_t mirrored[kSize];
    alignas(32) uint16_t sums[3][kSize];
    mirrored[0] = magnitude[2 * kSize - 1];
    for (int32_t c = 1; c < kSize; ++c)
        mirrored[c] = magnitude[2 * kSize - c];
    auto horizontal = [&](const uint16_t* row, uint16_t* out) {
        auto previous = V::set1_16(static_cast<int16_t>(row[0]));
        auto here = V::load(row);
        for (int32_t c = 0; c < kSize; c += lanes) {
            auto next = c + lanes < kSize ? V::load(row + c + lanes) : V::set1_16(static_cast<int16_t>(row[kSize - 1]));
            auto left = V::withPrevious16(previous, here);
            auto right = V::withNext16(here, next);
            V::store(out + c, V::addsu16(V::addsu16(left, here), right));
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
        for (int32_t c = 0; c < kSize; c += 2 * lanes) {
            typename V::Vec ratios[2];
            for (int32_t k = 0; k < 2; ++k) {
                int32_t at = c + lanes * k;
                auto centre = V::load(row + at);
                auto s = V::add16(V::add16(V::load(above + at), V::load(middle + at)), V::load(below + at));
                ratios[k] = contrastRatio<V>(centre, V::sub16(s, centre));
            }
            V::store(destination + r * kSize + c, V::packus16(ratios[0], ratios[1]));
        }
        uint16_t* recycled = above;
        above = middle;
        middle = below;
        below = recycled;
    }
}

// ---- Matched filter ----

// Sums over the taps of 5 V::kBytes bytes in 16-bit lanes: pairs[k] adds the byte pairs (2j, 2j + 1) as they are,
// even + 256 odd (mod 2^16), and odd[k] the odd bytes; every sum is below 2^16, so even = pairs - 256 odd exactly.
template <class V> struct TapSums {
    typename V::Vec pairs[5];
    typename V::Vec odd[5];
};

// Out of line so that the accumulators live in registers across the loop.
template <class V>
__attribute__((noinline)) void sumTaps(const uint8_t* row, const int16_t* tap, const int16_t* lastTap, TapSums<V>& sums)
{
    constexpr int32_t w = V::kBytes;
    auto p0 = V::zero();
    auto p1 = p0, p2 = p0, p3 = p0, p4 = p0, o0 = p0, o1 = p0, o2 = p0, o3 = p0, o4 = p0;
    for (; tap <= lastTap; ++tap) {
        const uint8_t* at = row + *tap;
        auto b0 = V::load(at);
        auto b1 = V::load(at + w);
        auto b2 = V::load(at + 2 * w);
        auto b3 = V::load(at + 3 * w);
        auto b4 = V::load(at + 4 * w);
        p0 = V::add16(p0, b0);
        p1 = V::add16(p1, b1);
        p2 = V::add16(p2, b2);
        p3 = V::add16(p3, b3);
        p4 = V::add16(p4, b4);
        o0 = V::add16(o0, V::srl16(b0, 8));
        o1 = V::add16(o1, V::srl16(b1, 8));
        o2 = V::add16(o2, V::srl16(b2, 8));
        o3 = V::add16(o3, V::srl16(b3, 8));
        o4 = V::add16(o4, V::srl16(b4, 8));
    }
    sums = { { p0, p1, p2, p3, p4 }, { o0, o1, o2, o3, o4 } };
}

template <class V>
void impulseMatchedFilter(const uint8_t* logPolar, int32_t rows, const int16_t* taps, const uint8_t* rowRanges,
    uint16_t* destination, const uint16_t* rowGains, uint16_t norm)
{
    constexpr int32_t angles = 160;
    constexpr int32_t rowBytes = 320;
    // Parts of 5 V::kBytes sums, each held in ten registers over all taps.
    constexpr int32_t part = 5 * V::kBytes;
    for (int32_t i = 0; i < rows; ++i) {
        const uint8_t* row = logPolar + i * rowBytes;
        uint16_t* out = destination + i * angles;
        int32_t g0 = rowGains[2 * i];
        int64_t bias = (static_cast<int64_t>(norm) * rowGains[2 * i + 1] + 2) >> 2;
        bool gained = g0 != 512;
        // Below 2^31 for 2 v g0 + bias, the 32-bit lanes do not saturate.
        bool inRange = gained && g0 < 8192 && bias < (1 << 30);
        const auto gain = V::set1_16(static_cast<int16_t>(g0));
        const auto offset = V::set1_32(static_cast<int32_t>(bias));
        for (int32_t at = 0; at < angles; at += part) {
            TapSums<V> sums;
            sumTaps<V>(row + at, taps + rowRanges[2 * i], taps + rowRanges[2 * i + 1], sums);
            for (int32_t k = 0; k < 5; ++k) {
                auto even = V::sub16(sums.pairs[k], V::sll16(sums.odd[k], 8));
                auto odd = sums.odd[k];
                if (inRange) {
                    even = V::gainLow16(even, gain, offset);
                    odd = V::gainLow16(odd, gain, offset);
                }
                V::storeInterleaved16(out + at + 2 * V::kLanes16 * k, even, odd);
            }
        }
        // Outside the tables' range the 32-bit lanes could saturate: the reference's arithmetic.
        if (gained && !inRange)
            ImpulseRowGain(out, angles, g0, bias);
    }
}

}

// The kernels written wholly in the shared steps, defined in the namespace of the target whose section expands this.
#define READER_DETECT_SHARED_KERNELS(V)                                                                                \
    void octaxis_128x128_N(const uint8_t* source, int32_t sourceStride, int8_t* destination)                           \
    {                                                                                                                  \
        DetectVectorSteps::signFilter<V, 1>(source, sourceStride, destination);                                        \
    }                                                                                                                  \
    void octaxis_128x128_YUV422_N(const uint8_t* source, int32_t sourceStride, int8_t* destination)                    \
    {                                                                                                                  \
        DetectVectorSteps::signFilter<V, 2>(source, sourceStride, destination);                                        \
    }                                                                                                                  \
    void FilterFMag_65x128_N(const uint16_t* magnitude, uint8_t* destination)                                          \
    {                                                                                                                  \
        DetectVectorSteps::filterFMag<V>(magnitude, destination);                                                      \
    }                                                                                                                  \
    void ImpulseMatchedFilter_160_N(const uint8_t* logPolar, int32_t rows, const int16_t* taps,                        \
        const uint8_t* rowRanges, uint16_t* destination, const uint16_t* rowGains, uint16_t norm)                      \
    {                                                                                                                  \
        DetectVectorSteps::impulseMatchedFilter<V>(logPolar, rows, taps, rowRanges, destination, rowGains, norm);      \
    }
