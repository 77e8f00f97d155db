// AVX2 forms of the read stage's kernels, byte-identical to the reference loops: the steps both vector forms share
// (ReadVectorSteps.h) and the correlation, which AVX2 multiplies as bytes.
#include "companion/reader/ReadKernels.h"
#include "companion/reader/VectorOperations.h"
#include "companion/reader/VectorTarget.h"

#if READER_X86

#include <immintrin.h>

READER_AVX2_BEGIN

namespace {

// The AVX2 operations the shared steps are written in.
struct Avx2 {
    READER_VECTOR_OPERATIONS(_mm256, 256)
    static Vec widenSigned8(const int8_t* p)
    {
        return _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static Vec widenLow16(Vec v) { return _mm256_cvtepi16_epi32(_mm256_castsi256_si128(v)); }
    static Vec widenHigh16(Vec v) { return _mm256_cvtepi16_epi32(_mm256_extracti128_si256(v, 1)); }
    static int32_t sum32(Vec v)
    {
        __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
        return _mm_cvtsi128_si32(s);
    }
    // The rounded high product of 32 l and r: (32 l r + 2^14) >> 15 is (l r + 512) >> 10.
    static Vec roundingFactor(int32_t l) { return _mm256_set1_epi16(static_cast<int16_t>(32 * l)); }
    static Vec roundedProduct(Vec r, Vec factor) { return _mm256_mulhrs_epi16(factor, r); }
};

// Reference bytes divided by 16, the quotient truncated (-8..7).
inline __m256i divide16(__m256i r)
{
    __m256i negative = _mm256_cmpgt_epi8(_mm256_setzero_si256(), r);
    __m256i adjusted = _mm256_add_epi8(r, _mm256_and_si256(negative, _mm256_set1_epi8(15)));
    __m256i nibble = _mm256_and_si256(_mm256_srli_epi16(adjusted, 4), _mm256_set1_epi8(15));
    return _mm256_sub_epi8(_mm256_xor_si256(nibble, _mm256_set1_epi8(8)), _mm256_set1_epi8(8));
}

}

#include "companion/reader/ReadVectorSteps.h"

namespace avx2 {

void octaxis_36x48_N(const uint8_t* block, int8_t* filtered)
{
    ReadVectorSteps::octaxis<Avx2>(block, filtered);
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
    for (int32_t i = 0; i < kReadCore; ++i) {
        __m256i r = divide16(Avx2::load(reference + i * kReadCore));
        r16[i] = r;
        sum16 = _mm256_add_epi16(sum16, _mm256_maddubs_epi16(ones8, r));
        __m256i magnitude = _mm256_abs_epi8(r);
        energy16 = _mm256_add_epi16(energy16, _mm256_maddubs_epi16(magnitude, magnitude));
    }
    int32_t referenceSum = Avx2::sum32(_mm256_madd_epi16(sum16, ones16));

    // F + 128 (unsigned) times R / 16: products within 2,040, pairs 4,080, so eight rows fit the 16-bit sums before
    // they are widened. The 128 R / 16 that the offset adds is the same at every alignment.
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    for (int32_t dx = 0; dx < 3; ++dx) {
        __m256i sums[3] = { _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256() };
        for (int32_t i0 = 0; i0 < kReadCore; i0 += 8) {
            __m256i partial[3] = { _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256() };
            for (int32_t i = i0; i < i0 + 8; ++i) {
                for (int32_t dy = 0; dy < 3; ++dy) {
                    __m256i f = _mm256_xor_si256(Avx2::load(filtered + (1 + dy + i) * kReadBlockStride + 1 + dx), bias);
                    partial[dy] = _mm256_add_epi16(partial[dy], _mm256_maddubs_epi16(f, r16[i]));
                }
            }
            for (int32_t dy = 0; dy < 3; ++dy)
                sums[dy] = _mm256_add_epi32(sums[dy], _mm256_madd_epi16(partial[dy], ones16));
        }
        for (int32_t dy = 0; dy < 3; ++dy)
            correlations[3 * dx + dy] = (Avx2::sum32(sums[dy]) - 128 * referenceSum) * 16;
    }
    *referenceEnergy = Avx2::sum32(_mm256_madd_epi16(energy16, ones16)) * 256;
    *blockEnergy = ReadVectorSteps::windowEnergy<Avx2>(filtered + 2 * kReadBlockStride + 2);
}

void AlignmentSums_32x32_N(const int8_t* reference, const int8_t* filtered, int32_t* sums)
{
    ReadVectorSteps::alignmentSums<Avx2>(reference, filtered, sums);
}

void WeightChips_32x32_N(const int8_t* filtered, const int8_t* reference, int32_t weight, int32_t gain, int16_t* chips)
{
    ReadVectorSteps::weightChips<Avx2>(filtered, reference, weight, gain, chips);
}

void SpreadChips_32x32_N(const int16_t* chips, const uint16_t* chipMap, int32_t phaseX, int32_t phaseY, int32_t* sums)
{
    ReadVectorSteps::spreadChips<Avx2>(chips, chipMap, phaseX, phaseY, sums);
}

}

READER_AVX2_END

#endif
