// SSE2 form of the refinement's candidate scoring: 8 candidates per vector, in the steps both vector forms share
// (RefineVectorSteps.h).
#include "companion/reader/RefineKernels.h"
#include "companion/reader/RefineState.h"
#include "companion/reader/VectorOperations.h"
#include "companion/reader/VectorTarget.h"

#if READER_X86

#include <emmintrin.h>

namespace {

// The SSE2 operations the shared scoring is written in.
struct Sse2 {
    READER_VECTOR_OPERATIONS(_mm, 128)
    // 8 bytes as 16-bit lanes.
    static Vec widenBytes(const uint8_t* p)
    {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    }
    // The four variants' scores of 8 candidates in candidate-major order: out[4 n + variant].
    static void storeCandidateMajor(uint16_t* out, Vec s0, Vec s1, Vec s2, Vec s3)
    {
        __m128i a = _mm_unpacklo_epi16(s0, s1);
        __m128i b = _mm_unpackhi_epi16(s0, s1);
        __m128i c = _mm_unpacklo_epi16(s2, s3);
        __m128i d = _mm_unpackhi_epi16(s2, s3);
        auto* o = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(o, _mm_unpacklo_epi32(a, c));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(a, c));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi32(b, d));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi32(b, d));
    }
};

}

#include "companion/reader/RefineVectorSteps.h"

namespace sse2 {

void ScoreCandidates(
    const RefineState& state, const uint8_t* offsets, const uint8_t* xs, const uint8_t* ys, uint16_t* out)
{
    RefineVectorSteps::scoreCandidates<Sse2>(state, offsets, xs, ys, out);
}

}

#endif
