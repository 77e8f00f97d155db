// SSE2 forms of the specialised add-compare-select kernels: 4 butterflies per operation. Branch gains are formed
// lane by lane from sign masks when no sum of the n inputs can reach the 32-bit limits (then every order of
// addition gives the reference's sum); otherwise each gain is the reference's saturating sum, in order.
#include "companion/reader/VectorOperations.h"
#include "companion/reader/VectorTarget.h"
#include "companion/reader/ViterbiAcs.h"
#include "companion/reader/ViterbiAcsSupport.h"

#if READER_X86

#include <emmintrin.h>

#include <bit>
#include <cstddef>

namespace {

using ViterbiAcsSupport::addSat;
using ViterbiAcsSupport::reverseBits;
using ViterbiAcsSupport::subSat;

inline __m128i blend(__m128i mask, __m128i ifSet, __m128i ifClear)
{
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

// The SSE2 operations the shared metric arithmetic is written in.
struct Sse2 {
    READER_VECTOR_OPERATIONS(_mm, 128)
    static Vec select(Vec mask, Vec ifSet, Vec ifClear) { return blend(mask, ifSet, ifClear); }
};

}

#include "companion/reader/ViterbiAcsVectorSteps.h"

namespace {

template <int N, int K> int acs(TrellisState* t, uint16_t steps, const int32_t* inputs)
{
    constexpr uint32_t half = 1u << (K - 1);
    if (int check = ViterbiAcsSupport::specialisedKernelCheck(t, steps, inputs, N, K); check != kReaderSuccess)
        return check;

    // masks[k][m]: all ones where code bit k of butterfly m is 1 (the input enters negated).
    alignas(16) int32_t masks[N][half];
    for (int k = 0; k < N; ++k)
        for (uint32_t m = 0; m < half; ++m)
            masks[k][m] = (__builtin_popcount(uint32_t(uint16_t(t->generators[size_t(k)])) & m) & 1) ? -1 : 0;
    alignas(16) int32_t betas[half];

    int32_t* previous = t->current;
    int32_t* current = t->previous;
    for (uint16_t step = 0; step < steps; ++step) {
        const int32_t* x = inputs + size_t(step) * N;
        bool exact = ViterbiAcsSupport::inputsSumExactly(x, N);
        if (!exact) {
            for (uint32_t m = 0; m < half; ++m) {
                int32_t sum = 0;
                for (int k = 0; k < N; ++k)
                    sum = masks[k][m] ? subSat(sum, x[k]) : addSat(sum, x[k]);
                betas[m] = sum;
            }
        }
        __m128i xs[N];
        for (int k = 0; k < N; ++k)
            xs[k] = _mm_set1_epi32(x[k]);

        uint32_t* row = t->decisionCursor;
        uint32_t word = 0;
        for (uint32_t m = 0; m < half; m += 4) {
            __m128i beta;
            if (exact) {
                beta = _mm_setzero_si128();
                for (int k = 0; k < N; ++k) {
                    __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(&masks[k][m]));
                    beta = _mm_add_epi32(beta, _mm_sub_epi32(_mm_xor_si128(xs[k], mask), mask));
                }
            } else {
                beta = _mm_load_si128(reinterpret_cast<const __m128i*>(betas + m));
            }
            __m128 p0 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + 2 * m)));
            __m128 p1 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + 2 * m + 4)));
            __m128i even = _mm_castps_si128(_mm_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0)));
            __m128i odd = _mm_castps_si128(_mm_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1)));
            // Ties take the odd predecessor and record 1.
            __m128i takeOdd = _mm_xor_si128(_mm_cmpgt_epi32(even, odd), _mm_set1_epi32(-1));
            __m128i best = blend(takeOdd, odd, even);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(current + m), ViterbiAcsVectorSteps::addSat<Sse2>(best, beta));
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(current + m + half), ViterbiAcsVectorSteps::subSat<Sse2>(best, beta));
            word |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(takeOdd))) << (m % 32);
            if ((m + 4) % 32 == 0) {
                row[m / 32] = reverseBits(word);
                word = 0;
            }
        }
        t->decisionCursor += t->wordsPerRow;
        int32_t* swap = previous;
        previous = current;
        current = swap;
    }
    return ViterbiAcsSupport::finishSteps(t, previous, current);
}

}

namespace sse2 {

READER_VITERBI_ACS_SELECT(acs)

}

#endif
