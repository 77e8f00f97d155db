// AVX2 form of the refinement's candidate scoring: 16 candidates per vector. Only the low byte of each predicted
// phase matters, so 16-bit lanes that wrap give the reference's distances exactly. Moving a phase by 128 turns its
// circular distance d into 128 - d, and 128 f moves it by 128 exactly when f is odd: so the four variants come from
// the distances of the first one, summed apart by the parities of (fx, fy).
#include "companion/reader/RefineKernels.h"
#include "companion/reader/RefineState.h"
#include "companion/reader/VectorTarget.h"

#if READER_X86

#include <immintrin.h>

READER_AVX2_BEGIN

namespace {

// min(d, 256 - d) of d = e mod 256: the circular byte distance.
inline __m256i circularDistance(__m256i e)
{
    __m256i d = _mm256_and_si256(e, _mm256_set1_epi16(0xFF));
    // Both are 0..256, so the signed minimum is the unsigned one.
    return _mm256_min_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(256), d));
}

}

namespace avx2 {

void ScoreCandidates(
    const RefineState& state, const uint8_t* offsets, const uint8_t* xs, const uint8_t* ys, uint16_t* out)
{
    // The components in parity classes, each as broadcast fx, fy and offset.
    const ComponentParityClasses classes = GroupComponentsByParity(state);
    const uint32_t* classStart = classes.classStart;
    __m256i factors[sizeof classes.component][3];
    for (uint32_t k = 0; k < classStart[4]; ++k) {
        uint32_t m = classes.component[k];
        factors[k][0] = _mm256_set1_epi16(state.compFx[m]);
        factors[k][1] = _mm256_set1_epi16(state.compFy[m]);
        factors[k][2] = _mm256_set1_epi16(offsets[m]);
    }
    __m256i flipX = _mm256_set1_epi16(classes.flip[0]);
    __m256i flipY = _mm256_set1_epi16(classes.flip[1]);
    __m256i flipXY = _mm256_set1_epi16(classes.flip[2]);

    for (int group = 0; group < 7; ++group) {
        int n0 = 16 * group;
        __m256i x = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(xs + n0)));
        __m256i y = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ys + n0)));
        __m256i sums[4];
        for (int c = 0; c < 4; ++c) {
            __m256i sum = _mm256_setzero_si256();
            for (uint32_t k = classStart[c]; k < classStart[c + 1]; ++k) {
                __m256i base
                    = _mm256_add_epi16(_mm256_mullo_epi16(x, factors[k][0]), _mm256_mullo_epi16(y, factors[k][1]));
                sum = _mm256_add_epi16(sum, circularDistance(_mm256_sub_epi16(base, factors[k][2])));
            }
            sums[c] = sum;
        }
        // Variant v sums d over the classes it keeps and 128 - d over those it flips.
        __m256i s0 = _mm256_add_epi16(_mm256_add_epi16(sums[0], sums[1]), _mm256_add_epi16(sums[2], sums[3]));
        __m256i s1 = _mm256_add_epi16(
            _mm256_sub_epi16(_mm256_add_epi16(sums[0], sums[2]), _mm256_add_epi16(sums[1], sums[3])), flipX);
        __m256i s2 = _mm256_add_epi16(
            _mm256_sub_epi16(_mm256_add_epi16(sums[0], sums[1]), _mm256_add_epi16(sums[2], sums[3])), flipY);
        __m256i s3 = _mm256_add_epi16(
            _mm256_sub_epi16(_mm256_add_epi16(sums[0], sums[3]), _mm256_add_epi16(sums[1], sums[2])), flipXY);
        // Candidate-major order: out[4 n + variant]; each 128-bit half holds eight candidates.
        __m256i a = _mm256_unpacklo_epi16(s0, s1);
        __m256i b = _mm256_unpackhi_epi16(s0, s1);
        __m256i c = _mm256_unpacklo_epi16(s2, s3);
        __m256i d = _mm256_unpackhi_epi16(s2, s3);
        __m256i n0n1 = _mm256_unpacklo_epi32(a, c); // candidates 0, 1 | 8, 9
        __m256i n2n3 = _mm256_unpackhi_epi32(a, c);
        __m256i n4n5 = _mm256_unpacklo_epi32(b, d);
        __m256i n6n7 = _mm256_unpackhi_epi32(b, d);
        auto* o = reinterpret_cast<__m256i*>(out + 4 * n0);
        _mm256_storeu_si256(o, _mm256_permute2x128_si256(n0n1, n2n3, 0x20));
        _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(n4n5, n6n7, 0x20));
        _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(n0n1, n2n3, 0x31));
        _mm256_storeu_si256(o + 3, _mm256_permute2x128_si256(n4n5, n6n7, 0x31));
    }
}

}

READER_AVX2_END

#endif
