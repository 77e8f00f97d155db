// SSE2 forms of the read stage's kernels, byte-identical to the reference loops.
#include "companion/reader/ReadKernels.h"
#include "companion/reader/VectorTarget.h"

#if READER_X86

#include <emmintrin.h>

namespace {

inline __m128i load(const void* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// sign(centre - neighbour) per lane, both already moved to signed bytes.
inline __m128i sign(__m128i centre, __m128i neighbour)
{
    return _mm_sub_epi8(_mm_cmpgt_epi8(neighbour, centre), _mm_cmpgt_epi8(centre, neighbour));
}

// Eight-neighbour sign sum of the 16 bytes at p (biased copy, stride 48): the masks drop the neighbours across the
// buffer's sides; a first or last row leaves out the neighbours above or below.
template <bool above, bool below> inline __m128i signSum(const uint8_t* p, __m128i left, __m128i right)
{
    constexpr int32_t s = kReadBlockStride;
    __m128i c = load(p);
    __m128i l = sign(c, load(p - 1));
    __m128i r = sign(c, load(p + 1));
    __m128i sum = _mm_setzero_si128();
    if constexpr (above) {
        l = _mm_add_epi8(l, sign(c, load(p - s - 1)));
        r = _mm_add_epi8(r, sign(c, load(p - s + 1)));
        sum = sign(c, load(p - s));
    }
    if constexpr (below) {
        l = _mm_add_epi8(l, sign(c, load(p + s - 1)));
        r = _mm_add_epi8(r, sign(c, load(p + s + 1)));
        sum = _mm_add_epi8(sum, sign(c, load(p + s)));
    }
    sum = _mm_add_epi8(sum, _mm_and_si128(l, left));
    return _mm_add_epi8(sum, _mm_and_si128(r, right));
}

// Reference bytes divided by 16 with the quotient truncated, as 16-bit lanes.
inline __m128i divide16(__m128i x)
{
    return _mm_srai_epi16(_mm_add_epi16(x, _mm_and_si128(_mm_srai_epi16(x, 15), _mm_set1_epi16(15))), 4);
}

inline __m128i widenLow(__m128i bytes)
{
    return _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8);
}
inline __m128i widenHigh(__m128i bytes)
{
    return _mm_srai_epi16(_mm_unpackhi_epi8(bytes, bytes), 8);
}

inline int32_t horizontalSum(__m128i v)
{
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return _mm_cvtsi128_si32(v);
}

}

namespace sse2 {

void octaxis_36x48_N(const uint8_t* block, int8_t* filtered)
{
    // A copy moved to signed bytes (so that signed compares order the pixels), with a margin on both sides for the
    // loads of the side neighbours of its first and last bytes; what they read there is masked off.
    constexpr int32_t kBytes = kReadBlockRows * kReadBlockStride;
    constexpr int32_t kMargin = 16;
    alignas(16) uint8_t biased[kMargin + kBytes + kMargin];
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    _mm_store_si128(reinterpret_cast<__m128i*>(biased), _mm_setzero_si128());
    _mm_store_si128(reinterpret_cast<__m128i*>(biased + kMargin + kBytes), _mm_setzero_si128());
    for (int32_t k = 0; k < kBytes; k += 16)
        _mm_store_si128(reinterpret_cast<__m128i*>(biased + kMargin + k), _mm_xor_si128(load(block + k), bias));
    const uint8_t* b = biased + kMargin;

    // A row is three vectors; column 0 has no left neighbours, column 47 no right ones.
    const __m128i all = _mm_set1_epi8(-1);
    const __m128i noFirst = _mm_bslli_si128(all, 1);
    const __m128i noLast = _mm_bsrli_si128(all, 1);
    constexpr int32_t s = kReadBlockStride;
    auto row = [&](auto filter, int32_t r) {
        const uint8_t* p = b + r * s;
        int8_t* out = filtered + r * s;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), filter(p, noFirst, all));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), filter(p + 16, all, all));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), filter(p + 32, all, noLast));
    };
    row(signSum<false, true>, 0);
    for (int32_t r = 1; r + 1 < kReadBlockRows; ++r)
        row(signSum<true, true>, r);
    row(signSum<true, false>, kReadBlockRows - 1);
}

void CrossCorrInt8_32x32_N(const int8_t* reference, const int8_t* filtered, int32_t* correlations,
    int32_t* referenceEnergy, int32_t* blockEnergy)
{
    // The reference as R / 16 in 16-bit lanes, 4 vectors per row.
    __m128i r16[kReadCore][4];
    __m128i energy = _mm_setzero_si128();
    __m128i block = _mm_setzero_si128();
    for (int32_t i = 0; i < kReadCore; ++i) {
        __m128i a = load(reference + i * kReadCore);
        __m128i b = load(reference + i * kReadCore + 16);
        r16[i][0] = divide16(widenLow(a));
        r16[i][1] = divide16(widenHigh(a));
        r16[i][2] = divide16(widenLow(b));
        r16[i][3] = divide16(widenHigh(b));
        const int8_t* f = filtered + (2 + i) * kReadBlockStride + 2;
        __m128i fa = load(f);
        __m128i fb = load(f + 16);
        __m128i fw[4] = { widenLow(fa), widenHigh(fa), widenLow(fb), widenHigh(fb) };
        for (int32_t k = 0; k < 4; ++k) {
            energy = _mm_add_epi32(energy, _mm_madd_epi16(r16[i][k], r16[i][k]));
            block = _mm_add_epi32(block, _mm_madd_epi16(fw[k], fw[k]));
        }
    }
    for (int32_t dx = 0; dx < 3; ++dx) {
        for (int32_t dy = 0; dy < 3; ++dy) {
            __m128i sum = _mm_setzero_si128();
            for (int32_t i = 0; i < kReadCore; ++i) {
                const int8_t* f = filtered + (1 + dy + i) * kReadBlockStride + 1 + dx;
                __m128i fa = load(f);
                __m128i fb = load(f + 16);
                sum = _mm_add_epi32(sum, _mm_madd_epi16(r16[i][0], widenLow(fa)));
                sum = _mm_add_epi32(sum, _mm_madd_epi16(r16[i][1], widenHigh(fa)));
                sum = _mm_add_epi32(sum, _mm_madd_epi16(r16[i][2], widenLow(fb)));
                sum = _mm_add_epi32(sum, _mm_madd_epi16(r16[i][3], widenHigh(fb)));
            }
            correlations[3 * dx + dy] = horizontalSum(sum) * 16;
        }
    }
    *referenceEnergy = horizontalSum(energy) * 256;
    // The reference sums the block's energy in 16 bits.
    *blockEnergy = static_cast<uint16_t>(horizontalSum(block));
}

void AlignmentSums_32x32_N(const int8_t* reference, const int8_t* filtered, int32_t* sums)
{
    // Pairs of products of bytes in 32-bit lanes: at most 2^15 each, 128 of them per lane.
    __m128i products = _mm_setzero_si128();
    __m128i referenceSquares = _mm_setzero_si128();
    __m128i blockSquares = _mm_setzero_si128();
    for (int32_t i = 0; i < kReadCore; ++i) {
        for (int32_t half = 0; half < 2; ++half) {
            __m128i r = load(reference + i * kReadCore + 16 * half);
            __m128i f = load(filtered + i * kReadBlockStride + 16 * half);
            __m128i r16[2] = { widenLow(r), widenHigh(r) };
            __m128i f16[2] = { widenLow(f), widenHigh(f) };
            for (int32_t k = 0; k < 2; ++k) {
                products = _mm_add_epi32(products, _mm_madd_epi16(r16[k], f16[k]));
                referenceSquares = _mm_add_epi32(referenceSquares, _mm_madd_epi16(r16[k], r16[k]));
                blockSquares = _mm_add_epi32(blockSquares, _mm_madd_epi16(f16[k], f16[k]));
            }
        }
    }
    sums[0] = horizontalSum(products);
    sums[1] = horizontalSum(referenceSquares);
    sums[2] = horizontalSum(blockSquares);
}

void WeightChips_32x32_N(const int8_t* filtered, const int8_t* reference, int32_t weight, int32_t gain, int16_t* chips)
{
    // Only the low 16 bits of a chip are kept, and those of ((g w R + 512) >> 10) come from bits 10..25 of
    // g w R + 512, which depend on g w mod 2^26 alone. With g w = 1024 h + l there (0 <= l < 1024) they are
    // h R + ((l R + 512) >> 10); the second term is short, taken from (R, 1) . (l, 512) in 32 bits.
    uint32_t gw = static_cast<uint32_t>(static_cast<uint64_t>(int64_t(gain) * weight)) & ((1u << 26) - 1);
    __m128i high = _mm_set1_epi16(static_cast<int16_t>(gw >> 10));
    __m128i lowPair = _mm_set1_epi32(static_cast<int32_t>((gw & 1023) | (512u << 16)));
    __m128i ones = _mm_set1_epi16(1);
    __m128i w = _mm_set1_epi16(static_cast<int16_t>(weight));
    for (int32_t i = 0; i < kReadCore; ++i) {
        for (int32_t half = 0; half < 2; ++half) {
            __m128i f = load(filtered + i * kReadBlockStride + 16 * half);
            __m128i r = load(reference + i * kReadCore + 16 * half);
            __m128i f16[2] = { widenLow(f), widenHigh(f) };
            __m128i r16[2] = { widenLow(r), widenHigh(r) };
            for (int32_t k = 0; k < 2; ++k) {
                __m128i lowTermLow = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(r16[k], ones), lowPair), 10);
                __m128i lowTermHigh = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(r16[k], ones), lowPair), 10);
                __m128i term = _mm_add_epi16(_mm_mullo_epi16(high, r16[k]), _mm_packs_epi32(lowTermLow, lowTermHigh));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(chips + i * kReadCore + 16 * half + 8 * k),
                    _mm_sub_epi16(_mm_mullo_epi16(w, f16[k]), term));
            }
        }
    }
}

void SpreadChips_32x32_N(const int16_t* chips, const uint16_t* chipMap, int32_t phaseX, int32_t phaseY, int32_t* sums)
{
    // The signed chips and their symbols by vector, then the sums in order, one by one (symbols repeat).
    alignas(16) int32_t values[kReadCore * kReadCore];
    alignas(16) uint16_t symbols[kReadCore * kReadCore];
    // A cut past column 96 wraps in every row: those rows are read from copies of their last and first 32 entries.
    alignas(16) uint16_t wrapped[kReadCore][2 * kReadCore];
    bool wraps = phaseX > 128 - kReadCore;
    if (wraps) {
        for (int32_t i = 0; i < kReadCore; ++i) {
            const uint16_t* mapRow = chipMap + ((phaseY + i) & 127) * 128;
            for (int32_t k = 0; k < 2 * kReadCore; k += 8)
                _mm_store_si128(
                    reinterpret_cast<__m128i*>(wrapped[i] + k), load(mapRow + ((128 - kReadCore + k) & 127)));
        }
    }
    const __m128i symbolMask = _mm_set1_epi16(1023);
    for (int32_t i = 0; i < kReadCore; ++i) {
        const uint16_t* entries
            = wraps ? wrapped[i] + (phaseX - (128 - kReadCore)) : chipMap + ((phaseY + i) & 127) * 128 + phaseX;
        for (int32_t part = 0; part < 4; ++part) {
            __m128i e = load(entries + 8 * part);
            __m128i chip = load(chips + i * kReadCore + 8 * part);
            // All ones where the chip counts against its symbol (entry < 1024): chip ^ m - m is then -chip.
            __m128i against = _mm_cmpeq_epi16(_mm_srli_epi16(e, 10), _mm_setzero_si128());
            __m128i lowChips = _mm_srai_epi32(_mm_unpacklo_epi16(chip, chip), 16);
            __m128i highChips = _mm_srai_epi32(_mm_unpackhi_epi16(chip, chip), 16);
            __m128i lowMask = _mm_unpacklo_epi16(against, against);
            __m128i highMask = _mm_unpackhi_epi16(against, against);
            int32_t k = i * kReadCore + 8 * part;
            _mm_store_si128(
                reinterpret_cast<__m128i*>(values + k), _mm_sub_epi32(_mm_xor_si128(lowChips, lowMask), lowMask));
            _mm_store_si128(reinterpret_cast<__m128i*>(values + k + 4),
                _mm_sub_epi32(_mm_xor_si128(highChips, highMask), highMask));
            _mm_store_si128(reinterpret_cast<__m128i*>(symbols + k), _mm_and_si128(e, symbolMask));
        }
    }
    for (int32_t k = 0; k < kReadCore * kReadCore; ++k)
        sums[symbols[k]] += values[k];
}

}

#endif
