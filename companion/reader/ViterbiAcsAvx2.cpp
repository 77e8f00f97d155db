// AVX2 forms of the specialised add-compare-select kernels: 8 butterflies per operation. When no sum of the n
// inputs can reach the 32-bit limits, branch gains are summed from per-triple tables (then every order of addition
// gives the reference's sum) and the saturating metrics come from clamping; otherwise each gain is the reference's
// saturating sum, in order.
#include "companion/reader/VectorOperations.h"
#include "companion/reader/VectorTarget.h"
#include "companion/reader/ViterbiAcs.h"
#include "companion/reader/ViterbiAcsSupport.h"

#if READER_X86

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <type_traits>

namespace {

using ViterbiAcsSupport::addSat;
using ViterbiAcsSupport::subSat;

constexpr int32_t kMax = 2147483647;

READER_AVX2_BEGIN

// The AVX2 operations the shared metric arithmetic is written in.
struct Avx2 {
    READER_VECTOR_OPERATIONS(_mm256, 256)
    static Vec select(Vec mask, Vec ifSet, Vec ifClear) { return _mm256_blendv_epi8(ifClear, ifSet, mask); }
};

}

#include "companion/reader/ViterbiAcsVectorSteps.h"

namespace {

// Both new metrics of eight butterflies, sat(best + beta) and sat(best - beta), for |beta| < 2^31: the bound that
// one of them can reach is met by clamping best first, so that the exact sums never overflow.
inline void boundedMetrics(__m256i best, __m256i beta, int32_t* plus, int32_t* minus)
{
    __m256i magnitude = _mm256_abs_epi32(beta);
    __m256i highest = _mm256_sub_epi32(_mm256_set1_epi32(kMax), magnitude);
    __m256i lowest = _mm256_xor_si256(highest, _mm256_set1_epi32(-1)); // kMin + |beta|
    __m256 up = _mm256_castsi256_ps(_mm256_add_epi32(_mm256_min_epi32(best, highest), magnitude));
    __m256 down = _mm256_castsi256_ps(_mm256_sub_epi32(_mm256_max_epi32(best, lowest), magnitude));
    __m256 negative = _mm256_castsi256_ps(beta);
    _mm256_storeu_ps(reinterpret_cast<float*>(plus), _mm256_blendv_ps(up, down, negative));
    _mm256_storeu_ps(reinterpret_cast<float*>(minus), _mm256_blendv_ps(down, up, negative));
}

// The steps themselves, on raw arrays: the only code built for AVX2. The predecessors are split into even and odd
// within 128-bit lanes only, which leaves butterflies m + (0, 1, 4, 5, 2, 3, 6, 7) in the lanes; the best metrics
// are put back in order, the decisions through `decisionBytes`. Inputs are taken three at a time: the eight signed
// sums of a triple are one vector, and each butterfly picks its own by its three code bits (`codes`).
template <int N, int K>
void acsSteps(const uint16_t* patterns, const __m256i* codes, const uint8_t* decisionBytes, int32_t*& previousOut,
    int32_t*& currentOut, uint32_t*& cursor, int32_t wordsPerRow, uint16_t steps, const int32_t* inputs)
{
    constexpr uint32_t half = 1u << (K - 1);
    constexpr int kTriples = (N + 2) / 3;
    alignas(32) int32_t betas[half];

    int32_t* previous = previousOut;
    int32_t* current = currentOut;
    for (uint16_t step = 0; step < steps; ++step) {
        const int32_t* x = inputs + size_t(step) * N;
        bool exact = ViterbiAcsSupport::inputsSumExactly(x, N);
        __m256i sums[kTriples];
        if (exact) {
            // Lane j of triple g: the inputs 3g + b entering negated where bit b of j is set.
            const __m256i signs[3] = { _mm256_setr_epi32(0, -1, 0, -1, 0, -1, 0, -1),
                _mm256_setr_epi32(0, 0, -1, -1, 0, 0, -1, -1), _mm256_setr_epi32(0, 0, 0, 0, -1, -1, -1, -1) };
            for (int g = 0; g < kTriples; ++g) {
                sums[g] = _mm256_setzero_si256();
                for (int b = 0; b < 3 && 3 * g + b < N; ++b) {
                    __m256i input = _mm256_set1_epi32(x[3 * g + b]);
                    sums[g] = _mm256_add_epi32(sums[g], _mm256_sub_epi32(_mm256_xor_si256(input, signs[b]), signs[b]));
                }
            }
        } else {
            // The reference's saturating sum, in its order.
            for (uint32_t m = 0; m < half; ++m) {
                int32_t sum = 0;
                for (int k = 0; k < N; ++k)
                    sum = (patterns[m] >> k) & 1 ? subSat(sum, x[k]) : addSat(sum, x[k]);
                betas[m] = sum;
            }
        }

        // Eight butterflies: the better predecessors, their decision byte, then the new metrics.
        auto butterflies = [&](uint32_t m, auto exactGains) {
            __m256 p0 = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(previous + 2 * m)));
            __m256 p1 = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(previous + 2 * m + 8)));
            __m256i even = _mm256_castps_si256(_mm256_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0)));
            __m256i odd = _mm256_castps_si256(_mm256_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1)));
            // Ties take the odd predecessor.
            uint32_t takeEven = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(even, odd))));
            __m256i best = _mm256_permute4x64_epi64(_mm256_max_epi32(even, odd), 0xD8);
            if constexpr (decltype(exactGains)::value) {
                // No sum of the inputs reaches the limits: any order of the additions gives the reference's gain.
                const __m256i* code = codes + (m / 8) * kTriples;
                __m256i beta = _mm256_permutevar8x32_epi32(sums[0], code[0]);
                for (int g = 1; g < kTriples; ++g)
                    beta = _mm256_add_epi32(beta, _mm256_permutevar8x32_epi32(sums[g], code[g]));
                boundedMetrics(best, beta, current + m, current + m + half);
            } else {
                __m256i beta = _mm256_load_si256(reinterpret_cast<const __m256i*>(betas + m));
                _mm256_storeu_si256(
                    reinterpret_cast<__m256i*>(current + m), ViterbiAcsVectorSteps::addSat<Avx2>(best, beta));
                _mm256_storeu_si256(
                    reinterpret_cast<__m256i*>(current + m + half), ViterbiAcsVectorSteps::subSat<Avx2>(best, beta));
            }
            return uint32_t(decisionBytes[takeEven]);
        };
        // One decision word per 32 butterflies, the first in bit 31.
        auto rowOfDecisions = [&](auto exactGains) {
            for (uint32_t m = 0; m < half; m += 32) {
                uint32_t word = butterflies(m, exactGains) << 24;
                word |= butterflies(m + 8, exactGains) << 16;
                word |= butterflies(m + 16, exactGains) << 8;
                word |= butterflies(m + 24, exactGains);
                cursor[m / 32] = word;
            }
        };
        if (exact)
            rowOfDecisions(std::true_type {});
        else
            rowOfDecisions(std::false_type {});
        cursor += wordsPerRow;
        int32_t* swap = previous;
        previous = current;
        current = swap;
    }
    previousOut = previous;
    currentOut = current;
}

READER_AVX2_END

// The decision byte of eight butterflies from the compare mask of their lanes (lane j holds butterfly
// m + (0, 1, 4, 5, 2, 3, 6, 7)[j], its bit set where the even predecessor won): butterfly m + i in bit 7 - i, 1 where
// the odd one was taken.
constexpr std::array<uint8_t, 256> makeDecisionBytes()
{
    constexpr int lane[8] = { 0, 1, 4, 5, 2, 3, 6, 7 }; // its own inverse
    std::array<uint8_t, 256> bytes {};
    for (uint32_t mask = 0; mask < 256; ++mask) {
        uint32_t byte = 0;
        for (int i = 0; i < 8; ++i)
            byte |= uint32_t(!((mask >> lane[i]) & 1)) << (7 - i);
        bytes[mask] = static_cast<uint8_t>(byte);
    }
    return bytes;
}

constexpr std::array<uint8_t, 256> kDecisionBytes = makeDecisionBytes();

template <int N, int K> int acs(TrellisState* t, uint16_t steps, const int32_t* inputs)
{
    constexpr uint32_t half = 1u << (K - 1);
    constexpr int kTriples = (N + 2) / 3;
    if (int check = ViterbiAcsSupport::specialisedKernelCheck(t, steps, inputs, N, K); check != kReaderSuccess)
        return check;

    // patterns[m]: bit k set where code bit k of butterfly m is 1 (the input enters negated). A code bit is the
    // parity of generator & m, linear in m: each pattern is that of m without its lowest bit, changed by that bit's
    // column. codes: the bits of each triple of inputs as a lane index, eight butterflies per vector.
    uint16_t columns[K - 1] = {};
    for (int k = 0; k < N; ++k)
        for (int b = 0; b < K - 1; ++b)
            columns[b] |= static_cast<uint16_t>(((uint32_t(uint16_t(t->generators[size_t(k)])) >> b) & 1) << k);
    uint16_t patterns[half];
    alignas(32) int32_t codes[half / 8][kTriples][8];
    patterns[0] = 0;
    for (uint32_t m = 1; m < half; ++m)
        patterns[m] = patterns[m & (m - 1)] ^ columns[std::countr_zero(m)];
    for (uint32_t m = 0; m < half; ++m)
        for (int g = 0; g < kTriples; ++g)
            codes[m / 8][g][m % 8] = (patterns[m] >> (3 * g)) & 7;
    int32_t* previous = t->current;
    int32_t* current = t->previous;
    acsSteps<N, K>(patterns, reinterpret_cast<const __m256i*>(codes), kDecisionBytes.data(), previous, current,
        t->decisionCursor, t->wordsPerRow, steps, inputs);
    return ViterbiAcsSupport::finishSteps(t, previous, current);
}

}

namespace avx2 {

READER_VITERBI_ACS_SELECT(acs)

}

#endif
