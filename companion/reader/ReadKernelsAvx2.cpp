// AVX2 forms of the read stage's kernels, byte-identical to the reference loops. The 36 x 48 block is handled as
// one run of 54 vectors of 32 bytes (two rows are three vectors), so no row needs a 16-byte tail.
#include "companion/reader/ReadKernels.h"
#include "companion/reader/VectorTarget.h"

#if READER_X86

#include <immintrin.h>

READER_AVX2_BEGIN

namespace {

constexpr int32_t kBlockBytes = kReadBlockRows * kReadBlockStride;
constexpr int32_t kBlockVectors = kBlockBytes / 32;
constexpr int32_t kCoreValues = kReadCore * kReadCore;
static_assert(kBlockBytes % 96 == 0, "two rows are three vectors");

inline __m256i load(const void* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline void store(void* p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Byte masks of the sign filter: all ones except one lane (0, 16, 15 or 31), and lanes 16..31 or 0..15 only.
struct SignMasks {
    alignas(32) int8_t bytes[6][32];
};

constexpr SignMasks makeSignMasks()
{
    SignMasks m {};
    constexpr int32_t holes[4] = { 0, 16, 15, 31 };
    for (int32_t k = 0; k < 4; ++k)
        for (int32_t i = 0; i < 32; ++i)
            m.bytes[k][i] = static_cast<int8_t>(i == holes[k] ? 0 : -1);
    for (int32_t i = 0; i < 32; ++i) {
        m.bytes[4][i] = static_cast<int8_t>(i >= 16 ? -1 : 0);
        m.bytes[5][i] = static_cast<int8_t>(i < 16 ? -1 : 0);
    }
    return m;
}

constexpr SignMasks kSignMasks = makeSignMasks();

inline __m256i signMask(int32_t k)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(kSignMasks.bytes[k]));
}

// sign(centre - neighbour) per lane, both already moved to signed bytes.
inline __m256i sign(__m256i centre, __m256i neighbour)
{
    return _mm256_sub_epi8(_mm256_cmpgt_epi8(neighbour, centre), _mm256_cmpgt_epi8(centre, neighbour));
}

// Eight-neighbour sign sum of the 32 bytes at p (biased copy, stride 48). The left and right masks drop the
// neighbours across the buffer's side edges, the above and below masks (edge vectors only) those past its first
// and last rows.
template <bool edgeRows>
inline __m256i signSum(const uint8_t* p, __m256i left, __m256i right, __m256i above, __m256i below)
{
    constexpr int32_t s = kReadBlockStride;
    __m256i c = load(p);
    __m256i aboveLeft = sign(c, load(p - s - 1));
    __m256i aboveCentre = sign(c, load(p - s));
    __m256i aboveRight = sign(c, load(p - s + 1));
    __m256i belowLeft = sign(c, load(p + s - 1));
    __m256i belowCentre = sign(c, load(p + s));
    __m256i belowRight = sign(c, load(p + s + 1));
    if constexpr (edgeRows) {
        aboveLeft = _mm256_and_si256(aboveLeft, above);
        aboveCentre = _mm256_and_si256(aboveCentre, above);
        aboveRight = _mm256_and_si256(aboveRight, above);
        belowLeft = _mm256_and_si256(belowLeft, below);
        belowCentre = _mm256_and_si256(belowCentre, below);
        belowRight = _mm256_and_si256(belowRight, below);
    }
    __m256i l = _mm256_add_epi8(_mm256_add_epi8(aboveLeft, belowLeft), sign(c, load(p - 1)));
    __m256i r = _mm256_add_epi8(_mm256_add_epi8(aboveRight, belowRight), sign(c, load(p + 1)));
    __m256i sum = _mm256_add_epi8(aboveCentre, belowCentre);
    sum = _mm256_add_epi8(sum, _mm256_and_si256(l, left));
    return _mm256_add_epi8(sum, _mm256_and_si256(r, right));
}

// Reference bytes divided by 16, the quotient truncated (-8..7).
inline __m256i divide16(__m256i r)
{
    __m256i negative = _mm256_cmpgt_epi8(_mm256_setzero_si256(), r);
    __m256i adjusted = _mm256_add_epi8(r, _mm256_and_si256(negative, _mm256_set1_epi8(15)));
    __m256i nibble = _mm256_and_si256(_mm256_srli_epi16(adjusted, 4), _mm256_set1_epi8(15));
    return _mm256_sub_epi8(_mm256_xor_si256(nibble, _mm256_set1_epi8(8)), _mm256_set1_epi8(8));
}

inline int32_t horizontalSum(__m256i v)
{
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return _mm_cvtsi128_si32(s);
}

}

namespace avx2 {

void octaxis_36x48_N(const uint8_t* block, int8_t* filtered)
{
    // A copy moved to signed bytes (so that signed compares order the pixels), with room on both sides so that every
    // neighbour load stays inside it; what is read from the margins is masked off.
    constexpr int32_t kMargin = 64;
    alignas(32) uint8_t biased[kMargin + kBlockBytes + kMargin];
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    for (int32_t k = 0; k < kMargin; k += 32) {
        store(biased + k, _mm256_setzero_si256());
        store(biased + kMargin + kBlockBytes + k, _mm256_setzero_si256());
    }
    for (int32_t k = 0; k < kBlockBytes; k += 32)
        store(biased + kMargin + k, _mm256_xor_si256(load(block + k), bias));
    const uint8_t* b = biased + kMargin;

    // Two rows are three vectors: cols 0..31 of the first; cols 32..47 of the first and 0..15 of the second; cols
    // 16..47 of the second. Column 0 has no left neighbours, column 47 no right ones.
    const __m256i all = _mm256_set1_epi8(-1);
    const __m256i none = _mm256_setzero_si256();
    const __m256i left[3] = { signMask(0), signMask(1), all };
    const __m256i right[3] = { all, signMask(2), signMask(3) };

    store(filtered, signSum<true>(b, left[0], right[0], none, all));
    store(filtered + 32, signSum<true>(b + 32, left[1], right[1], signMask(4), all));
    for (int32_t v = 2; v < kBlockVectors - 2; ++v)
        store(filtered + 32 * v, signSum<false>(b + 32 * v, left[v % 3], right[v % 3], all, all));
    constexpr int32_t last = kBlockVectors - 1;
    store(filtered + 32 * (last - 1),
        signSum<true>(b + 32 * (last - 1), left[(last - 1) % 3], right[(last - 1) % 3], all, signMask(5)));
    store(filtered + 32 * last, signSum<true>(b + 32 * last, left[last % 3], right[last % 3], all, none));
}

void CrossCorrInt8_32x32_N(const int8_t* reference, const int8_t* filtered, int32_t* correlations,
    int32_t* referenceEnergy, int32_t* blockEnergy)
{
    // R / 16 as bytes, one vector per row, and its sum and energy (|R / 16| <= 8: 32 rows of pairs stay short).
    __m256i r16[kReadCore];
    const __m256i ones8 = _mm256_set1_epi8(1);
    const __m256i ones16 = _mm256_set1_epi16(1);
    __m256i sum16 = _mm256_setzero_si256();
    __m256i energy16 = _mm256_setzero_si256();
    __m256i block = _mm256_setzero_si256();
    for (int32_t i = 0; i < kReadCore; ++i) {
        __m256i r = divide16(load(reference + i * kReadCore));
        r16[i] = r;
        sum16 = _mm256_add_epi16(sum16, _mm256_maddubs_epi16(ones8, r));
        __m256i magnitude = _mm256_abs_epi8(r);
        energy16 = _mm256_add_epi16(energy16, _mm256_maddubs_epi16(magnitude, magnitude));
        const int8_t* f = filtered + (2 + i) * kReadBlockStride + 2;
        __m256i fLow = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f)));
        __m256i fHigh = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f + 16)));
        block = _mm256_add_epi32(block, _mm256_madd_epi16(fLow, fLow));
        block = _mm256_add_epi32(block, _mm256_madd_epi16(fHigh, fHigh));
    }
    int32_t referenceSum = horizontalSum(_mm256_madd_epi16(sum16, ones16));

    // F + 128 (unsigned) times R / 16: products within 2,040, pairs 4,080, so eight rows fit the 16-bit sums before
    // they are widened. The 128 R / 16 that the offset adds is the same at every alignment.
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    for (int32_t dx = 0; dx < 3; ++dx) {
        __m256i sums[3] = { _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256() };
        for (int32_t i0 = 0; i0 < kReadCore; i0 += 8) {
            __m256i partial[3] = { _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256() };
            for (int32_t i = i0; i < i0 + 8; ++i) {
                for (int32_t dy = 0; dy < 3; ++dy) {
                    __m256i f = _mm256_xor_si256(load(filtered + (1 + dy + i) * kReadBlockStride + 1 + dx), bias);
                    partial[dy] = _mm256_add_epi16(partial[dy], _mm256_maddubs_epi16(f, r16[i]));
                }
            }
            for (int32_t dy = 0; dy < 3; ++dy)
                sums[dy] = _mm256_add_epi32(sums[dy], _mm256_madd_epi16(partial[dy], ones16));
        }
        for (int32_t dy = 0; dy < 3; ++dy)
            correlations[3 * dx + dy] = (horizontalSum(sums[dy]) - 128 * referenceSum) * 16;
    }
    *referenceEnergy = horizontalSum(_mm256_madd_epi16(energy16, ones16)) * 256;
    // The reference sums the block's energy in 16 bits.
    *blockEnergy = static_cast<uint16_t>(horizontalSum(block));
}

void AlignmentSums_32x32_N(const int8_t* reference, const int8_t* filtered, int32_t* sums)
{
    // Pairs of products of bytes in 32-bit lanes: at most 2^15 each, 64 of them per lane.
    __m256i products = _mm256_setzero_si256();
    __m256i referenceSquares = _mm256_setzero_si256();
    __m256i blockSquares = _mm256_setzero_si256();
    for (int32_t i = 0; i < kReadCore; ++i) {
        for (int32_t half = 0; half < 2; ++half) {
            __m256i r = _mm256_cvtepi8_epi16(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(reference + i * kReadCore + 16 * half)));
            __m256i f = _mm256_cvtepi8_epi16(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(filtered + i * kReadBlockStride + 16 * half)));
            products = _mm256_add_epi32(products, _mm256_madd_epi16(r, f));
            referenceSquares = _mm256_add_epi32(referenceSquares, _mm256_madd_epi16(r, r));
            blockSquares = _mm256_add_epi32(blockSquares, _mm256_madd_epi16(f, f));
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
    // h R + ((l R + 512) >> 10), and the second term is the rounded high product of 32 l and R.
    uint32_t gw = static_cast<uint32_t>(static_cast<uint64_t>(int64_t(gain) * weight)) & ((1u << 26) - 1);
    __m256i high = _mm256_set1_epi16(static_cast<int16_t>(gw >> 10));
    __m256i low = _mm256_set1_epi16(static_cast<int16_t>(32 * (gw & 1023)));
    __m256i w = _mm256_set1_epi16(static_cast<int16_t>(weight));
    for (int32_t i = 0; i < kReadCore; ++i) {
        for (int32_t half = 0; half < 2; ++half) {
            const int8_t* f = filtered + i * kReadBlockStride + 16 * half;
            const int8_t* r = reference + i * kReadCore + 16 * half;
            __m256i f16 = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f)));
            __m256i r16 = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)));
            __m256i term = _mm256_add_epi16(_mm256_mullo_epi16(high, r16), _mm256_mulhrs_epi16(low, r16));
            store(chips + i * kReadCore + 16 * half, _mm256_sub_epi16(_mm256_mullo_epi16(w, f16), term));
        }
    }
}

void SpreadChips_32x32_N(const int16_t* chips, const uint16_t* chipMap, int32_t phaseX, int32_t phaseY, int32_t* sums)
{
    // The signed chips and their symbols by vector, then the sums in order, one by one (symbols repeat).
    alignas(32) int32_t values[kCoreValues];
    alignas(32) uint16_t symbols[kCoreValues];
    // A cut past column 96 wraps in every row: those rows are read from copies of their last and first 32 entries.
    alignas(32) uint16_t wrapped[kReadCore][2 * kReadCore];
    bool wraps = phaseX > 128 - kReadCore;
    if (wraps) {
        for (int32_t i = 0; i < kReadCore; ++i) {
            const uint16_t* mapRow = chipMap + ((phaseY + i) & 127) * 128;
            for (int32_t k = 0; k < 2 * kReadCore; k += 16)
                store(wrapped[i] + k, load(mapRow + ((128 - kReadCore + k) & 127)));
        }
    }
    const __m256i symbolMask = _mm256_set1_epi16(1023);
    for (int32_t i = 0; i < kReadCore; ++i) {
        const uint16_t* entries
            = wraps ? wrapped[i] + (phaseX - (128 - kReadCore)) : chipMap + ((phaseY + i) & 127) * 128 + phaseX;
        for (int32_t half = 0; half < 2; ++half) {
            __m256i e = load(entries + 16 * half);
            __m256i chip = load(chips + i * kReadCore + 16 * half);
            // All ones where the chip counts against its symbol (entry < 1024): chip ^ m - m is then -chip.
            __m256i against = _mm256_cmpeq_epi16(_mm256_srli_epi16(e, 10), _mm256_setzero_si256());
            __m256i lowChips = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(chip));
            __m256i highChips = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(chip, 1));
            __m256i lowMask = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(against));
            __m256i highMask = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(against, 1));
            int32_t k = i * kReadCore + 16 * half;
            store(values + k, _mm256_sub_epi32(_mm256_xor_si256(lowChips, lowMask), lowMask));
            store(values + k + 8, _mm256_sub_epi32(_mm256_xor_si256(highChips, highMask), highMask));
            store(symbols + k, _mm256_and_si256(e, symbolMask));
        }
    }
    for (int32_t k = 0; k < kCoreValues; ++k)
        sums[symbols[k]] += values[k];
}
}

READER_AVX2_END

#endif
