// SSE2 form of the refinement's candidate scoring: 8 candidates per vector. Only the low byte of each predicted
// phase matters, so 16-bit lanes that wrap give the reference's distances exactly. Moving a phase by 128 turns its
// circular distance d into 128 - d, and 128 f moves it by 128 exactly when f is odd: so the four variants come from
// the distances of the first one, summed apart by the parities of (fx, fy).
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
    // The components in parity classes, each as broadcast fx, fy and offset.
    const ComponentParityClasses classes = GroupComponentsByParity(state);
    const uint32_t* classStart = classes.classStart;
    __m128i factors[sizeof classes.component][3];
    for (uint32_t k = 0; k < classStart[4]; ++k) {
        uint32_t m = classes.component[k];
        factors[k][0] = _mm_set1_epi16(state.compFx[m]);
        factors[k][1] = _mm_set1_epi16(state.compFy[m]);
        factors[k][2] = _mm_set1_epi16(offsets[m]);
    }
    __m128i flipX = _mm_set1_epi16(classes.flip[0]);
    __m128i flipY = _mm_set1_epi16(classes.flip[1]);
    __m128i flipXY = _mm_set1_epi16(classes.flip[2]);

    __m128i zero = _mm_setzero_si128();
    for (int group = 0; group < 14; ++group) {
        int n0 = 8 * group;
        __m128i x = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(xs + n0)), zero);
        __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ys + n0)), zero);
        __m128i sums[4];
        for (int c = 0; c < 4; ++c) {
            __m128i sum = zero;
            for (uint32_t k = classStart[c]; k < classStart[c + 1]; ++k) {
                __m128i base = _mm_add_epi16(_mm_mullo_epi16(x, factors[k][0]), _mm_mullo_epi16(y, factors[k][1]));
                sum = _mm_add_epi16(sum, circularDistance(_mm_sub_epi16(base, factors[k][2])));
            }
            sums[c] = sum;
        }
        // Variant v sums d over the classes it keeps and 128 - d over those it flips.
        __m128i s0 = _mm_add_epi16(_mm_add_epi16(sums[0], sums[1]), _mm_add_epi16(sums[2], sums[3]));
        __m128i s1
            = _mm_add_epi16(_mm_sub_epi16(_mm_add_epi16(sums[0], sums[2]), _mm_add_epi16(sums[1], sums[3])), flipX);
        __m128i s2
            = _mm_add_epi16(_mm_sub_epi16(_mm_add_epi16(sums[0], sums[1]), _mm_add_epi16(sums[2], sums[3])), flipY);
        __m128i s3
            = _mm_add_epi16(_mm_sub_epi16(_mm_add_epi16(sums[0], sums[3]), _mm_add_epi16(sums[1], sums[2])), flipXY);
        // Candidate-major order: out[4 n + variant].
        __m128i a = _mm_unpacklo_epi16(s0, s1);
        __m128i b = _mm_unpackhi_epi16(s0, s1);
        __m128i c = _mm_unpacklo_epi16(s2, s3);
        __m128i d = _mm_unpackhi_epi16(s2, s3);
        auto* o = reinterpret_cast<__m128i*>(out + 4 * n0);
        _mm_storeu_si128(o, _mm_unpacklo_epi32(a, c));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(a, c));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi32(b, d));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi32(b, d));
    }
}

}

#endif
