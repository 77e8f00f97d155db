/*
 * Runs the add-compare-select steps of the Viterbi decoder in scalar code and picks the kernel for
 * a given code. A step combines its n inputs into one branch gain per butterfly, updates the path
 * metrics and writes one row of decision bits at the trellis's cursor. The specialised template
 * and the generic function share the butterfly and the row format, so they are interchangeable for
 * a code both can handle. Metrics alternate between two buffers, and finishSteps receives them
 * with the newest first.
 */
#include "companion/reader/ViterbiAcs.h"
#include "companion/reader/ViterbiAcsSupport.h"

#include "companion/reader/VectorTarget.h"

#include <array>
#include <bit>
#include <cstddef>
#include <utility>

namespace {

using ViterbiAcsSupport::addSat;
using ViterbiAcsSupport::subSat;
using ViterbiAcsSupport::trellisReady;

// One butterfly: both new metrics and the decision bit.
inline uint32_t butterfly(const int32_t* previous, int32_t* current, uint32_t m, uint32_t half, int32_t beta)
{
    // Both predecessors reach a given new state with the same gain, so they are compared before
    // the gain is added and one decision serves both states. A tie picks the odd one: 10 and 10
    // with beta 3 give decision 1 and the metrics 13 and 7. Subtracting for m + half relies on
    // every generator having bit K-1 set, so that the newest bit flips all the code bits.
    int32_t even = previous[2 * m];
    int32_t odd = previous[2 * m + 1];
    uint32_t decision = odd >= even ? 1u : 0u;
    int32_t best = decision ? odd : even;
    current[m] = addSat(best, beta);
    current[m + half] = subSat(best, beta);
    return decision;
}

// Stores the decisions of butterflies base..base+count-1 (count <= 32) as one word, the first in bit 31.
inline void storeDecisionWord(uint32_t* row, uint32_t base, uint32_t word, uint32_t count)
{
    // A group is short only when half is below 32: 16 decisions are shifted left by 16, so
    // butterfly 0 still lands in bit 31. The base must be a multiple of 32.
    row[base / 32] = count == 32 ? word : word << (32 - count);
}

template <int N, int K> int acsSpecialised(TrellisState* t, uint16_t steps, const int32_t* inputs)
{
    constexpr uint32_t half = 1u << (K - 1);
    if (!trellisReady(t, steps) || t->n != N || t->K != K || t->generators.size() < size_t(N))
        return kReaderNotReady;
    if (!inputs)
        return kReaderNullPointer;

    // Code bits of each butterfly's state m, bit k = c_k(m).
    std::array<uint16_t, half> patterns {};
    // The patterns depend only on the generators, so they are worked out once per call instead of
    // once per step.
    for (uint32_t m = 0; m < half; ++m) {
        uint32_t pattern = 0;
        for (int k = 0; k < N; ++k)
            pattern |= uint32_t(std::popcount(uint32_t(uint16_t(t->generators[k])) & m) & 1) << k;
        patterns[m] = static_cast<uint16_t>(pattern);
    }

    // Branch gains by sign pattern, bit k of the pattern = c_k. While no sum of N inputs can reach the 32-bit limits
    // the gain splits into the gains of the low and the high code bits, two small tables; otherwise the exact
    // saturating sum of the reference is taken, in the order k = 0..N-1.
    constexpr int lowBits = (N + 1) / 2;
    // Two tables stay small where one would not: 13 inputs split into 7 and 6 bits, which takes
    // 128 + 64 entries instead of 8,192.
    constexpr int highBits = N - lowBits;
    std::array<int32_t, 1u << lowBits> lowGains {};
    std::array<int32_t, 1u << highBits> highGains {};
    // The metrics left by the last step are the input of the first step here, hence the crossed
    // names.
    int32_t* previous = t->current;
    int32_t* current = t->previous;
    for (uint16_t step = 0; step < steps; ++step) {
        const int32_t* x = inputs + size_t(step) * N;
        // The choice is made per step, so one step with large inputs does not slow down the
        // others.
        bool exact = ViterbiAcsSupport::inputsSumExactly(x, N);
        if (exact) {
            // The gains of `bits` code bits from input `first` on, by their sign pattern.
            auto fillGains = [x](int32_t* gains, int bits, int first) {
                // Pass k doubles the filled part of the table. The entry with bit k set must be
                // derived before gains[p] itself is changed. Inputs 5 and 2 give 5, -5 after the
                // first pass and 7, -3, 3, -7 after the second.
                gains[0] = 0;
                for (int k = 0; k < bits; ++k) {
                    for (uint32_t p = 0; p < (1u << k); ++p) {
                        gains[p | (1u << k)] = gains[p] - x[first + k];
                        gains[p] += x[first + k];
                    }
                }
            };
            fillGains(lowGains.data(), lowBits, 0);
            fillGains(highGains.data(), highBits, lowBits);
        }
        auto beta = [&](uint32_t m) -> int32_t {
            uint32_t pattern = patterns[m];
            if (exact)
                return lowGains[pattern & ((1u << lowBits) - 1)] + highGains[pattern >> lowBits];
            // Saturating addition depends on the order of its terms, so this loop must run in the
            // same order as the one in ViterbiAcs_generic.
            int32_t sum = 0;
            for (int k = 0; k < N; ++k)
                sum = (pattern >> k) & 1 ? subSat(sum, x[k]) : addSat(sum, x[k]);
            return sum;
        };

        uint32_t* row = t->decisionCursor;
        uint32_t word = 0;
        for (uint32_t m = 0; m < half; m += 2) {
            word = (word << 1) | butterfly(previous, current, m, half, beta(m));
            word = (word << 1) | butterfly(previous, current, m + 1, half, beta(m + 1));
            // For K from 7 to 9 half is 64, 128 or 256, so the words written here are full ones.
            if ((m + 2) % 32 == 0 || m + 2 == half) {
                uint32_t count = (m + 2) % 32 == 0 ? 32 : (m + 2) % 32;
                storeDecisionWord(row, m + 2 - count, word, count);
                word = 0;
            }
        }
        // The cursor lives in the trellis, so a later call continues with the row after the last
        // one written.
        t->decisionCursor += t->wordsPerRow;
        std::swap(previous, current);
    }
    // The swap at the end of the loop has left the newest metrics in previous.
    return ViterbiAcsSupport::finishSteps(t, previous, current);
}

}

// Takes the code's size from the trellis instead of template parameters and recomputes the code
// bits for each butterfly of each step. That makes it slower than the specialised form, but it is
// not tied to a fixed list of rates and constraint lengths.
int ViterbiAcs_generic(TrellisState* t, uint16_t steps, const int32_t* inputs)
{
    if (!t || !trellisReady(t, steps) || t->n <= 0 || t->generators.size() < size_t(t->n))
        return kReaderNotReady;
    if (!inputs)
        return kReaderNullPointer;

    const uint32_t half = t->half;
    const int32_t n = t->n;
    int32_t* previous = t->current;
    int32_t* current = t->previous;
    for (uint16_t step = 0; step < steps; ++step) {
        const int32_t* x = inputs + size_t(step) * size_t(n);
        uint32_t* row = t->decisionCursor;
        uint32_t word = 0;
        for (uint32_t m = 0; m < half; ++m) {
            int32_t beta = 0;
            for (int32_t k = 0; k < n; ++k) {
                // The cast through uint16_t keeps a negative generator from being sign-extended
                // into bits above 15.
                bool codeBit = std::popcount(uint32_t(uint16_t(t->generators[k])) & m) & 1;
                beta = codeBit ? subSat(beta, x[k]) : addSat(beta, x[k]);
            }
            word = (word << 1) | butterfly(previous, current, m, half, beta);
            if ((m + 1) % 32 == 0 || m + 1 == half) {
                uint32_t count = (m + 1) % 32 == 0 ? 32 : (m + 1) % 32;
                storeDecisionWord(row, m + 1 - count, word, count);
                word = 0;
            }
        }
        t->decisionCursor += t->wordsPerRow;
        std::swap(previous, current);
    }
    return ViterbiAcsSupport::finishSteps(t, previous, current);
}

// The wrapper rejects a null trellis before the template, which reads its fields, is entered.
#define VITERBI_ACS_DEFINE(N, K)                                                                                       \
    int ViterbiAcs_r##N##_k##K(TrellisState* t, uint16_t steps, const int32_t* inputs)                                 \
    {                                                                                                                  \
        if (!t)                                                                                                        \
            return kReaderNotReady;                                                                                    \
        return acsSpecialised<N, K>(t, steps, inputs);                                                                 \
    }
#define VITERBI_ACS_DEFINE_RATES(K)                                                                                    \
    VITERBI_ACS_DEFINE(6, K)                                                                                           \
    VITERBI_ACS_DEFINE(7, K)                                                                                           \
    VITERBI_ACS_DEFINE(8, K)                                                                                           \
    VITERBI_ACS_DEFINE(9, K)                                                                                           \
    VITERBI_ACS_DEFINE(10, K)                                                                                          \
    VITERBI_ACS_DEFINE(11, K)                                                                                          \
    VITERBI_ACS_DEFINE(12, K)                                                                                          \
    VITERBI_ACS_DEFINE(13, K)
VITERBI_ACS_DEFINE_RATES(7)
VITERBI_ACS_DEFINE_RATES(8)
VITERBI_ACS_DEFINE_RATES(9)
#undef VITERBI_ACS_DEFINE_RATES
#undef VITERBI_ACS_DEFINE

ViterbiAcsKernel SelectViterbiAcsKernel(int32_t n, int32_t K, bool genericAllowed, KernelPath path)
{
#if READER_X86
    ViterbiAcsKernel vector = nullptr;
    // An Avx2 request on a processor without it falls through to the SSE2 choice. If AVX2 is
    // supported but has no kernel for this code, the result is the scalar choice below, not SSE2.
    if (path == KernelPath::Avx2 && KernelPathSupported(path))
        vector = avx2::SelectViterbiAcsKernel(n, K);
    else if (path != KernelPath::Scalar)
        vector = sse2::SelectViterbiAcsKernel(n, K);
    if (vector)
        return vector;
#else
    (void)path;
#endif
    return SelectViterbiAcsKernel(n, K, genericAllowed);
}

ViterbiAcsKernel SelectViterbiAcsKernel(int32_t n, int32_t K, bool genericAllowed)
{
#define VITERBI_ACS_ROW(K)                                                                                             \
    {                                                                                                                  \
        ViterbiAcs_r6_k##K, ViterbiAcs_r7_k##K, ViterbiAcs_r8_k##K, ViterbiAcs_r9_k##K, ViterbiAcs_r10_k##K,           \
            ViterbiAcs_r11_k##K, ViterbiAcs_r12_k##K, ViterbiAcs_r13_k##K                                              \
    }
    static constexpr ViterbiAcsKernel kernels[3][8] = { VITERBI_ACS_ROW(7), VITERBI_ACS_ROW(8), VITERBI_ACS_ROW(9) };
#undef VITERBI_ACS_ROW
    // The table starts at K = 7 and n = 6, so n = 8 with K = 9 is kernels[2][2], ViterbiAcs_r8_k9.
    if (K >= 7 && K <= 9 && n >= 6 && n <= 13)
        return kernels[K - 7][n - 6];
    // Callers that do not allow the generic form must be ready for a null kernel.
    return genericAllowed ? ViterbiAcs_generic : nullptr;
}
