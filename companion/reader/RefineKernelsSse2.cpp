// SSE2 form of the refinement's candidate scoring: 8 candidates per vector. Only the low byte of each predicted
// phase matters, so 16-bit lanes that wrap give the reference's distances exactly.
#include "companion/reader/RefineKernels.h"
#include "companion/reader/RefineState.h"
#include "companion/reader/VectorTarget.h"

#if READER_X86

#include <emmintrin.h>

namespace {

// min(d, 256 - d) of d = e mod 256: the circular byte distance.
inline __m128i circularDistance(__m128i e)
{
    __m128i d = _mm_and_si128(e, _mm_set1_epi16(0xFF));
    __m128i complement = _mm_sub_epi16(_mm_set1_epi16(256), d);
    // Both are 0..256, so the signed minimum is the unsigned one.
    return _mm_min_epi16(d, complement);
}

}

namespace sse2 {

void ScoreCandidates(
    const RefineState& state, const uint8_t* offsets, const uint8_t* xs, const uint8_t* ys, uint16_t* out)
{
    __m128i zero = _mm_setzero_si128();
    for (int group = 0; group < 14; ++group) {
        int n0 = 8 * group;
        __m128i x = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(xs + n0)), zero);
        __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ys + n0)), zero);
        __m128i sums[4] = { zero, zero, zero, zero };
        for (uint32_t m = 0; m < state.validCount; ++m) {
            int16_t fx = state.compFx[m];
            int16_t fy = state.compFy[m];
            __m128i base
                = _mm_add_epi16(_mm_mullo_epi16(x, _mm_set1_epi16(fx)), _mm_mullo_epi16(y, _mm_set1_epi16(fy)));
            base = _mm_sub_epi16(base, _mm_set1_epi16(offsets[m]));
            __m128i stepX = _mm_set1_epi16(static_cast<int16_t>(128 * fx));
            __m128i stepY = _mm_set1_epi16(static_cast<int16_t>(128 * fy));
            sums[0] = _mm_add_epi16(sums[0], circularDistance(base));
            sums[1] = _mm_add_epi16(sums[1], circularDistance(_mm_add_epi16(base, stepX)));
            sums[2] = _mm_add_epi16(sums[2], circularDistance(_mm_add_epi16(base, stepY)));
            sums[3] = _mm_add_epi16(sums[3], circularDistance(_mm_add_epi16(_mm_add_epi16(base, stepX), stepY)));
        }
        // Candidate-major order: out[4 n + variant].
        __m128i a = _mm_unpacklo_epi16(sums[0], sums[1]);
        __m128i b = _mm_unpackhi_epi16(sums[0], sums[1]);
        __m128i c = _mm_unpacklo_epi16(sums[2], sums[3]);
        __m128i d = _mm_unpackhi_epi16(sums[2], sums[3]);
        auto* o = reinterpret_cast<__m128i*>(out + 4 * n0);
        _mm_storeu_si128(o, _mm_unpacklo_epi32(a, c));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(a, c));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi32(b, d));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi32(b, d));
    }
}

}

#endif
