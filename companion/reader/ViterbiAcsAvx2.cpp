// AVX2 forms of the specialised add-compare-select kernels: 8 butterflies per operation. Branch gains are formed
// lane by lane from sign masks when no sum of the n inputs can reach the 32-bit limits (then every order of
// addition gives the reference's sum); otherwise each gain is the reference's saturating sum, in order.
#include "companion/reader/VectorTarget.h"
#include "companion/reader/ViterbiAcs.h"
#include "companion/reader/ViterbiAcsSupport.h"

#if READER_X86

#include <immintrin.h>

#include <bit>
#include <cstddef>

namespace {

using ViterbiAcsSupport::addSat;
using ViterbiAcsSupport::reverseBits;
using ViterbiAcsSupport::subSat;
using ViterbiAcsSupport::trellisReady;

constexpr int32_t kMax = 2147483647;
constexpr int32_t kMin = -kMax - 1;

READER_AVX2_BEGIN

inline __m256i addSat(__m256i a, __m256i b)
{
    __m256i s = _mm256_add_epi32(a, b);
    __m256i overflow = _mm256_srai_epi32(_mm256_and_si256(_mm256_xor_si256(a, s), _mm256_xor_si256(b, s)), 31);
    __m256i limit = _mm256_xor_si256(_mm256_srai_epi32(a, 31), _mm256_set1_epi32(kMax));
    return _mm256_blendv_epi8(s, limit, overflow);
}

inline __m256i subSat(__m256i a, __m256i b)
{
    __m256i s = _mm256_sub_epi32(a, b);
    __m256i overflow = _mm256_srai_epi32(_mm256_and_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(a, s)), 31);
    __m256i limit = _mm256_xor_si256(_mm256_srai_epi32(a, 31), _mm256_set1_epi32(kMax));
    return _mm256_blendv_epi8(s, limit, overflow);
}

// The steps themselves, on raw arrays: the only code built for AVX2.
template <int N, int K>
void acsSteps(const int32_t (*masks)[1u << (K - 1)], int32_t*& previousOut, int32_t*& currentOut, uint32_t*& cursor,
    int32_t wordsPerRow, uint16_t steps, const int32_t* inputs)
{
    constexpr uint32_t half = 1u << (K - 1);
    constexpr int32_t kSafeInput = kMax / N;
    alignas(32) int32_t betas[half];

    int32_t* previous = previousOut;
    int32_t* current = currentOut;
    for (uint16_t step = 0; step < steps; ++step) {
        const int32_t* x = inputs + size_t(step) * N;
        bool exact = true;
        for (int k = 0; k < N; ++k)
            exact = exact && x[k] > -kSafeInput && x[k] < kSafeInput;
        if (!exact) {
            for (uint32_t m = 0; m < half; ++m) {
                int32_t sum = 0;
                for (int k = 0; k < N; ++k)
                    sum = masks[k][m] ? subSat(sum, x[k]) : addSat(sum, x[k]);
                betas[m] = sum;
            }
        }
        __m256i xs[N];
        for (int k = 0; k < N; ++k)
            xs[k] = _mm256_set1_epi32(x[k]);

        uint32_t* row = cursor;
        uint32_t word = 0;
        for (uint32_t m = 0; m < half; m += 8) {
            __m256i beta;
            if (exact) {
                beta = _mm256_setzero_si256();
                for (int k = 0; k < N; ++k) {
                    __m256i mask = _mm256_load_si256(reinterpret_cast<const __m256i*>(&masks[k][m]));
                    beta = _mm256_add_epi32(beta, _mm256_sub_epi32(_mm256_xor_si256(xs[k], mask), mask));
                }
            } else {
                beta = _mm256_load_si256(reinterpret_cast<const __m256i*>(betas + m));
            }
            __m256 p0 = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(previous + 2 * m)));
            __m256 p1 = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(previous + 2 * m + 8)));
            // In-lane shuffles, then the 64-bit quarters back in order.
            __m256i even = _mm256_permute4x64_epi64(
                _mm256_castps_si256(_mm256_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0))), 0xD8);
            __m256i odd = _mm256_permute4x64_epi64(
                _mm256_castps_si256(_mm256_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1))), 0xD8);
            // Ties take the odd predecessor and record 1.
            __m256i takeOdd = _mm256_xor_si256(_mm256_cmpgt_epi32(even, odd), _mm256_set1_epi32(-1));
            __m256i best = _mm256_max_epi32(even, odd);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(current + m), addSat(best, beta));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(current + m + half), subSat(best, beta));
            word |= uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(takeOdd))) << (m % 32);
            if ((m + 8) % 32 == 0) {
                row[m / 32] = reverseBits(word);
                word = 0;
            }
        }
        cursor += wordsPerRow;
        int32_t* swap = previous;
        previous = current;
        current = swap;
    }
    previousOut = previous;
    currentOut = current;
}

READER_AVX2_END

template <int N, int K> int acs(TrellisState* t, uint16_t steps, const int32_t* inputs)
{
    constexpr uint32_t half = 1u << (K - 1);
    if (!t)
        return 4;
    if (!trellisReady(t, steps) || t->n != N || t->K != K || t->generators.size() < size_t(N))
        return 4;
    if (!inputs)
        return 3;

    // masks[k][m]: all ones where code bit k of butterfly m is 1 (the input enters negated).
    alignas(32) int32_t masks[N][half];
    for (int k = 0; k < N; ++k)
        for (uint32_t m = 0; m < half; ++m)
            masks[k][m] = (__builtin_popcount(uint32_t(uint16_t(t->generators[size_t(k)])) & m) & 1) ? -1 : 0;
    int32_t* previous = t->current;
    int32_t* current = t->previous;
    acsSteps<N, K>(masks, previous, current, t->decisionCursor, t->wordsPerRow, steps, inputs);
    t->current = previous;
    t->previous = current;
    return 0;
}

}

namespace avx2 {

ViterbiAcsKernel SelectViterbiAcsKernel(int32_t n, int32_t K)
{
#define READER_ACS_ROW(K)                                                                                              \
    {                                                                                                                  \
        acs<6, K>, acs<7, K>, acs<8, K>, acs<9, K>, acs<10, K>, acs<11, K>, acs<12, K>, acs<13, K>                     \
    }
    static constexpr ViterbiAcsKernel kernels[3][8] = { READER_ACS_ROW(7), READER_ACS_ROW(8), READER_ACS_ROW(9) };
#undef READER_ACS_ROW
    if (K >= 7 && K <= 9 && n >= 6 && n <= 13)
        return kernels[K - 7][n - 6];
    return nullptr;
}

}

#endif
