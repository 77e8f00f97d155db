// SSE2 forms of the detect kernels. The transforms run 8 independent DFTs side by side, one per 16-bit lane, with
// the reference's rounding and saturation at every step, so the bytes are those of the scalar loops. The steps both
// vector forms share are in DetectVectorSteps.h, instantiated here with the SSE2 operations.
#include "companion/reader/DetectKernels.h"
#include "companion/reader/DetectTables.h"
#include "companion/reader/VectorOperations.h"
#include "companion/reader/VectorTarget.h"

#if READER_X86

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

namespace {

inline __m128i load(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline void store(void* p, __m128i v)
{
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
inline __m128i blend(__m128i mask, __m128i ifSet, __m128i ifClear)
{
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

// round(a t / 2^14) lane by lane for |t| <= 16384, from the high and low halves of a t: 4 hi + round(lo / 2^14).
// Exact (modulo 2^16) except a = -32768, t = -16384, whose 32768 the reference saturates: the twiddle (0, -1) is
// never multiplied (see minusJ), and the second passes patch the lanes that have it.
inline __m128i mulQ14(__m128i a, __m128i t)
{
    __m128i hi = _mm_mulhi_epi16(a, t);
    __m128i lo = _mm_mullo_epi16(a, t);
    return _mm_add_epi16(_mm_slli_epi16(hi, 2), _mm_avg_epu16(_mm_srli_epi16(lo, 13), _mm_setzero_si128()));
}

// The SSE2 operations the shared steps are written in.
struct Sse2 {
    READER_VECTOR_OPERATIONS(_mm, 128)
    // The twiddles as the table holds them (see mulQ14).
    static constexpr int32_t kTwiddleScale = 1;

    static Vec mulTwiddle(Vec a, Vec t) { return mulQ14(a, t); }
    static Vec allButFirstByte()
    {
        return _mm_setr_epi8(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    }
    static Vec allButLastByte() { return _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0); }
    // The odd bytes of a then b, in order.
    static Vec oddBytes(Vec a, Vec b) { return _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)); }
    // The 16-bit lanes moved up by one, the first from previous's last; and down by one, the last from next's first.
    static Vec withPrevious16(Vec previous, Vec here)
    {
        return _mm_or_si128(_mm_slli_si128(here, 2), _mm_srli_si128(previous, 14));
    }
    static Vec withNext16(Vec here, Vec next)
    {
        return _mm_or_si128(_mm_srli_si128(here, 2), _mm_slli_si128(next, 14));
    }
    static Vec packus16(Vec a, Vec b) { return _mm_packus_epi16(a, b); }
    // The low 16 bits of ((2 v g) + offset) >> 10 for 16-bit v and g.
    static Vec gainLow16(Vec v, Vec gain, Vec offset)
    {
        __m128i lo = _mm_mullo_epi16(v, gain);
        __m128i hi = _mm_mulhi_epu16(v, gain);
        __m128i p0 = _mm_srli_epi32(_mm_add_epi32(_mm_slli_epi32(_mm_unpacklo_epi16(lo, hi), 1), offset), 10);
        __m128i p1 = _mm_srli_epi32(_mm_add_epi32(_mm_slli_epi32(_mm_unpackhi_epi16(lo, hi), 1), offset), 10);
        return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(p0, 16), 16), _mm_srai_epi32(_mm_slli_epi32(p1, 16), 16));
    }
    // Column transforms v, v + 1 (of rows v1 = 2p, 2p + 1), their 4 complex columns interleaved.
    static void storeColumnTransform(int16_t (*z)[8], int32_t v, Vec re, Vec im)
    {
        _mm_store_si128(reinterpret_cast<__m128i*>(z[v]), _mm_unpacklo_epi16(re, im));
        _mm_store_si128(reinterpret_cast<__m128i*>(z[v + 1]), _mm_unpackhi_epi16(re, im));
    }
    // Lanes of a and b alternately, in order.
    static void storeInterleaved16(void* p, Vec a, Vec b)
    {
        _mm_storeu_si128(static_cast<__m128i*>(p), _mm_unpacklo_epi16(a, b));
        _mm_storeu_si128(static_cast<__m128i*>(p) + 1, _mm_unpackhi_epi16(a, b));
    }
    static Vec select(Vec mask, Vec ifSet, Vec ifClear) { return blend(mask, ifSet, ifClear); }
    // The contrast ratio's divisor shifted to its top bit, T = s 2^n, and P = 2^n, in four steps, each multiplying T
    // and P by 1 or 2^k.
    static Vec normalise(Vec s, Vec& power)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i one = _mm_set1_epi16(1);
        __m128i factor
            = _mm_add_epi16(_mm_and_si128(_mm_cmpeq_epi16(_mm_srli_epi16(s, 8), zero), _mm_set1_epi16(255)), one);
        __m128i t = _mm_mullo_epi16(s, factor);
        power = factor;
        factor = _mm_add_epi16(_mm_and_si128(_mm_cmpeq_epi16(_mm_srli_epi16(t, 12), zero), _mm_set1_epi16(15)), one);
        t = _mm_mullo_epi16(t, factor);
        power = _mm_mullo_epi16(power, factor);
        factor = _mm_add_epi16(_mm_and_si128(_mm_cmpeq_epi16(_mm_srli_epi16(t, 14), zero), _mm_set1_epi16(3)), one);
        t = _mm_mullo_epi16(t, factor);
        power = _mm_mullo_epi16(power, factor);
        __m128i topClear = _mm_cmpgt_epi16(t, _mm_set1_epi16(-1));
        power = _mm_add_epi16(power, _mm_and_si128(power, topClear));
        return _mm_add_epi16(t, _mm_and_si128(t, topClear));
    }
};

}

#include "companion/reader/DetectVectorSteps.h"

namespace {

using namespace DetectVectorSteps;
using CVec = CV<Sse2>;

inline CVec select(__m128i mask, CVec ifSet, CVec ifClear)
{
    return { blend(mask, ifSet.re, ifClear.re), blend(mask, ifSet.im, ifClear.im) };
}

// The butterflies' twiddles, and the per-lane ones of the second passes: the column pass has lanes (4 columns of
// v1 = 2p, 4 of v1 = 2p + 1), the row pass lanes v1 = 0..7; index r (or c) 0..15. The first entry is exactly
// (1, 0), so lanes whose product the reference skips can take the same rotation.
struct Twiddles {
    UniformTwiddles<Sse2> uniform;
    TwiddleVector<Sse2> column[4][16];
    TwiddleVector<Sse2> row[16];

    Twiddles()
    {
        const DetectTables& t = DetectTables::get();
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

// 8 complex values (two vectors of interleaved pairs) to lanes of real and imaginary parts, and back.
inline CVec deinterleave(__m128i first, __m128i second)
{
    __m128i re = _mm_packs_epi32(
        _mm_srai_epi32(_mm_slli_epi32(first, 16), 16), _mm_srai_epi32(_mm_slli_epi32(second, 16), 16));
    __m128i im = _mm_packs_epi32(_mm_srai_epi32(first, 16), _mm_srai_epi32(second, 16));
    return { re, im };
}
inline void storeInterleaved(int16_t* p, CVec v)
{
    store(p, _mm_unpacklo_epi16(v.re, v.im));
    store(p + 8, _mm_unpackhi_epi16(v.re, v.im));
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

}

namespace sse2 {

READER_DETECT_SHARED_KERNELS(Sse2)

void fft8_i16_col16_N(const int8_t* strip, int16_t* scratch)
{
    const Twiddles& tw = Twiddles::get();
    for (int32_t r = 0; r < 16; ++r) {
        // Lanes are the 8 complex columns.
        CVec x[8];
        dif8FromSigns(
            x,
            [&](int32_t k) {
                return SignRows<Sse2> { load(strip + (r + 16 * k) * kSize), load(strip + (r + 16 * (k + 4)) * kSize) };
            },
            tw.uniform);
        for (int32_t i = 0; i < 8; ++i)
            storeInterleaved(scratch + (BitReverse3(i) * 16 + r) * 16, x[i]);
    }
}

void fft16_i16_col8_N(const int16_t* scratch, int16_t* spectrum)
{
    const Twiddles& tw = Twiddles::get();
    // z[v][j]: the 128-point column transforms of the 4 complex columns, v = v1 + 8 v2.
    alignas(16) int16_t z[kSize][8];
    columnTransforms(z, tw.uniform, [&](int32_t p, int32_t r) {
        CVec y = deinterleave(load(scratch + ((2 * p) * 16 + r) * 16), load(scratch + ((2 * p + 1) * 16 + r) * 16));
        CVec x = rotate(y, tw.column[p][r].get());
        // r v1 = 32 (r = 8, v1 = 4) is the rotation by (0, -1).
        if (p == 2 && r == 8)
            x = select(_mm_setr_epi16(-1, -1, -1, -1, 0, 0, 0, 0), minusJ(y), x);
        return x;
    });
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
        CVec x[8];
        for (int32_t k = 0; k < 8; ++k) {
            const int16_t* in = spectrumRow + (c + 16 * k) * 2;
            x[k] = deinterleave(load(in), load(in + 8));
        }
        difSpan4(x, tw.uniform);
        for (int32_t i = 0; i < 8; ++i)
            storeInterleaved(scratch + (BitReverse3(i) * 16 + c) * 2, x[i]);
    }
}

void fft16_i16_row_N(const int16_t* scratch, int16_t* spectrumRow, uint16_t* magnitudeRow)
{
    const Twiddles& tw = Twiddles::get();
    // Lanes are v1 = 0..7: transpose the scratch's rows of 16 complex values, 4 columns at a time.
    CVec x[16];
    rowPassColumns<Sse2>(scratch, [&](int32_t c, __m128i a, __m128i b) {
        CVec y = deinterleave(a, b);
        x[c] = rotate(y, tw.row[c].get());
        // c v1 = 32 (c = 8, v1 = 4) is the rotation by (0, -1).
        if (c == 8)
            x[8] = select(_mm_setr_epi16(0, 0, 0, 0, -1, 0, 0, 0), minusJ(y), x[8]);
    });
    dif16(x, tw.uniform);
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
        int32_t v2 = BitReverse4(i);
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
                int32_t row = 0;
                int32_t col = 0;
                int32_t w[2][2];
                if (!CandidateComponentCell(k, c, fx[i], fy[i], row, col, w))
                    continue;
                if (componentSamples(magnitude, row, col, w, centres[lane], arounds[lane]))
                    counted[lane] = -1;
            }
            __m128i ratio = contrastRatio<Sse2>(_mm_load_si128(reinterpret_cast<const __m128i*>(centres)),
                _mm_load_si128(reinterpret_cast<const __m128i*>(arounds)));
            __m128i value = _mm_sub_epi16(_mm_min_epi16(ratio, _mm_set1_epi16(255)), _mm_set1_epi16(127));
            total
                = _mm_add_epi16(total, _mm_and_si128(value, _mm_load_si128(reinterpret_cast<const __m128i*>(counted))));
        }
        scores[n] = laneSumScore<Sse2>(total);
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
    remapRows<Sse2, 8>(
        destination, rows, columns,
        [&](uint8_t* out, int32_t entry) {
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
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + columns), bytes);
            total = _mm_add_epi64(
                total, _mm_sad_epu8(_mm_unpacklo_epi64(bytes, _mm_setzero_si128()), _mm_setzero_si128()));
        },
        [&](int32_t r, int32_t e) {
            uint32_t rest
                = LogPolarRemapRow(source, index, weightsTop, weightsBottom, sourceStride, destination, r, columns, e);
            total = _mm_add_epi64(total, _mm_cvtsi32_si128(static_cast<int>(rest)));
        });
    if (sum)
        *sum = static_cast<uint32_t>(_mm_cvtsi128_si32(total))
            + static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(total, 8)));
}

uint16_t findMaxBlock8x16_N(const uint16_t* map, int32_t firstRow, int32_t firstColumn, int32_t rowLength)
{
    firstColumn = WrapBlockColumn(firstColumn, rowLength);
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
