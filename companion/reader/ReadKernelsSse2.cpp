// SSE2 forms of the read stage's kernels, byte-identical to the reference loops: the steps both vector forms share
// (ReadVectorSteps.h) and the correlation, which SSE2 sums in 16-bit lanes.
#include "companion/reader/ReadKernels.h"
#include "companion/reader/VectorOperations.h"
#include "companion/reader/VectorTarget.h"

#if READER_X86

#include <emmintrin.h>

namespace {

// The SSE2 operations the shared steps are written in.
struct Sse2 {
    READER_VECTOR_OPERATIONS(_mm, 128)
    static Vec widenSigned8(const int8_t* p)
    {
        __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8);
    }
    static Vec widenLow16(Vec v) { return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16); }
    static Vec widenHigh16(Vec v) { return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16); }
    static int32_t sum32(Vec v)
    {
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
        return _mm_cvtsi128_si32(v);
    }
    // (l, 512) in each pair of 16-bit lanes: (r, 1) . (l, 512) is l r + 512 in 32 bits.
    static Vec roundingFactor(int32_t l) { return _mm_set1_epi32(l | (512 << 16)); }
    static Vec roundedProduct(Vec r, Vec factor)
    {
        const __m128i ones = _mm_set1_epi16(1);
        __m128i low = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(r, ones), factor), 10);
        __m128i high = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(r, ones), factor), 10);
        return _mm_packs_epi32(low, high);
    }
};

// Reference bytes divided by 16 with the quotient truncated, as 16-bit lanes.
inline __m128i divide16(__m128i x)
{
    return _mm_srai_epi16(_mm_add_epi16(x, _mm_and_si128(_mm_srai_epi16(x, 15), _mm_set1_epi16(15))), 4);
}

}

#include "companion/reader/ReadVectorSteps.h"

namespace sse2 {

void octaxis_36x48_N(const uint8_t* block, int8_t* filtered)
{
    ReadVectorSteps::octaxis<Sse2>(block, filtered);
}

void CrossCorrInt8_32x32_N(const int8_t* reference, const int8_t* filtered, int32_t* correlations,
    int32_t* referenceEnergy, int32_t* blockEnergy)
{
    // The reference as R / 16 in 16-bit lanes, 4 vectors per row.
    __m128i r16[kReadCore][4];
    __m128i energy = _mm_setzero_si128();
    for (int32_t i = 0; i < kReadCore; ++i) {
        for (int32_t k = 0; k < 4; ++k) {
            r16[i][k] = divide16(Sse2::widenSigned8(reference + i * kReadCore + 8 * k));
            energy = _mm_add_epi32(energy, _mm_madd_epi16(r16[i][k], r16[i][k]));
        }
    }
    for (int32_t dx = 0; dx < 3; ++dx) {
        for (int32_t dy = 0; dy < 3; ++dy) {
            __m128i sum = _mm_setzero_si128();
            for (int32_t i = 0; i < kReadCore; ++i) {
                const int8_t* f = filtered + (1 + dy + i) * kReadBlockStride + 1 + dx;
                for (int32_t k = 0; k < 4; ++k)
                    sum = _mm_add_epi32(sum, _mm_madd_epi16(r16[i][k], Sse2::widenSigned8(f + 8 * k)));
            }
            correlations[3 * dx + dy] = Sse2::sum32(sum) * 16;
        }
    }
    *referenceEnergy = Sse2::sum32(energy) * 256;
    *blockEnergy = ReadVectorSteps::windowEnergy<Sse2>(filtered + 2 * kReadBlockStride + 2);
}

void AlignmentSums_32x32_N(const int8_t* reference, const int8_t* filtered, int32_t* sums)
{
    ReadVectorSteps::alignmentSums<Sse2>(reference, filtered, sums);
}

void WeightChips_32x32_N(const int8_t* filtered, const int8_t* reference, int32_t weight, int32_t gain, int16_t* chips)
{
    ReadVectorSteps::weightChips<Sse2>(filtered, reference, weight, gain, chips);
}

void SpreadChips_32x32_N(const int16_t* chips, const uint16_t* chipMap, int32_t phaseX, int32_t phaseY, int32_t* sums)
{
    ReadVectorSteps::spreadChips<Sse2>(chips, chipMap, phaseX, phaseY, sums);
}

}

#endif
