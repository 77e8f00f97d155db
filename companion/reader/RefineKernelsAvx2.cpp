// AVX2 form of the refinement's candidate scoring: 16 candidates per vector, in the steps both vector forms share
// (RefineVectorSteps.h).
#include "companion/reader/RefineKernels.h"
#include "companion/reader/RefineState.h"
#include "companion/reader/VectorOperations.h"
#include "companion/reader/VectorTarget.h"

#if READER_X86

#include <immintrin.h>

READER_AVX2_BEGIN

namespace {

// The AVX2 operations the shared scoring is written in.
struct Avx2 {
    READER_VECTOR_OPERATIONS(_mm256, 256)
    // 16 bytes as 16-bit lanes.
    static Vec widenBytes(const uint8_t* p)
    {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    // The four variants' scores of 16 candidates in candidate-major order: out[4 n + variant]; each 128-bit half
    // holds eight candidates.
    static void storeCandidateMajor(uint16_t* out, Vec s0, Vec s1, Vec s2, Vec s3)
    {
        __m256i a = _mm256_unpacklo_epi16(s0, s1);
        __m256i b = _mm256_unpackhi_epi16(s0, s1);
        __m256i c = _mm256_unpacklo_epi16(s2, s3);
        __m256i d = _mm256_unpackhi_epi16(s2, s3);
        __m256i n0n1 = _mm256_unpacklo_epi32(a, c); // candidates 0, 1 | 8, 9
        __m256i n2n3 = _mm256_unpackhi_epi32(a, c);
        __m256i n4n5 = _mm256_unpacklo_epi32(b, d);
        __m256i n6n7 = _mm256_unpackhi_epi32(b, d);
        auto* o = reinterpret_cast<__m256i*>(out);
        _mm256_storeu_si256(o, _mm256_permute2x128_si256(n0n1, n2n3, 0x20));
        _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(n4n5, n6n7, 0x20));
        _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(n0n1, n2n3, 0x31));
        _mm256_storeu_si256(o + 3, _mm256_permute2x128_si256(n4n5, n6n7, 0x31));
    }
};

}

#include "companion/reader/RefineVectorSteps.h"

namespace avx2 {

void ScoreCandidates(
    const RefineState& state, const uint8_t* offsets, const uint8_t* xs, const uint8_t* ys, uint16_t* out)
{
    RefineVectorSteps::scoreCandidates<Avx2>(state, offsets, xs, ys, out);
}

}

READER_AVX2_END

#endif
