/*
 * Decodes a frame whose start state is unknown by running the same inputs through the trellis
 * three times, later passes starting from the metrics the previous one left. Symbol metrics are
 * first scaled and folded into branch inputs. Traceback then covers the last two passes, and only
 * the earlier of them yields bits. The working storage belongs to the config's trellis, so
 * concurrent decodes must not share one.
 */
#include "companion/reader/ViterbiTailBiting.h"

#include "companion/reader/ViterbiAcs.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <limits>

namespace {

constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax = std::numeric_limits<int32_t>::max();

int32_t saturate(int64_t value)
{
    return static_cast<int32_t>(std::clamp(value, kMin, kMax));
}

// Subtracts the best final metric from every slot; false when it saturated.
bool rescale(TrellisState& t)
{
    int32_t best = *std::max_element(t.current, t.current + t.slots);
    if (best == kMax)
        return false;
    for (uint32_t s = 0; s < t.slots; ++s)
        t.current[s] = saturate(int64_t(t.current[s]) - best);
    return true;
}

uint32_t decision(const TrellisState& t, int32_t row, uint32_t m)
{
    // Butterfly 33 is bit 30 of the row's second word.
    uint32_t word = t.decisions[size_t(row) * size_t(t.wordsPerRow) + m / 32];
    return (word >> (31 - m % 32)) & 1u;
}

}

int ViterbiDecodeTailBiting(ConvCodeConfig* config, const int32_t* metrics, uint8_t* bits)
{
    if (!config || !metrics || !bits)
        return kReaderNullPointer;
    if (!config->trellis)
        return kReaderNotReady;
    TrellisState& t = *config->trellis;
    if (t.metricStore.size() < 2 * size_t(t.slots) || t.decisions.empty() || t.pattern.size() < t.codedBits
        || t.branchInputs.size() < t.codedBits || t.steps == 0)
        return kReaderNotReady;
    ViterbiAcsKernel kernel = SelectViterbiAcsKernel(t.n, t.K, t.genericAllowed, ActiveKernelPath());
    if (!kernel)
        return kReaderNotReady;

    // The kernels take x = -metric.
    bool allZero = std::all_of(metrics, metrics + kCodedSymbols, [](int32_t m) { return m == 0; });
    if (allZero)
        return kReaderFrameFailed;
    // Smallest shift that keeps the summed magnitudes below kMax: two metrics of 2^30 alone reach
    // it and need a shift of 1.
    int shift = 0;
    for (; shift < 31; ++shift) {
        int64_t sum = 0;
        for (uint32_t i = 0; i < kCodedSymbols; ++i)
            sum = std::min<int64_t>(sum + (std::abs(int64_t(metrics[i])) >> shift), kMax);
        if (sum != kMax)
            break;
    }

    uint32_t symbol = 0;
    for (uint32_t j = 0; j < t.codedBits; ++j) {
        // Coded bit j sums its next pattern[j] symbols, and a count of 0 leaves a neutral input.
        // At shift 0, counts 2, 0, 1 over metrics 5, 7, -3 give -12, 0, 3.
        int64_t input = 0;
        for (uint32_t r = 0; r < t.pattern[j] && symbol < kCodedSymbols; ++r, ++symbol)
            input += int64_t(saturate(-int64_t(metrics[symbol]))) >> shift;
        t.branchInputs[j] = saturate(input);
    }

    t.current = t.metricStore.data();
    t.previous = t.metricStore.data() + t.slots;
    t.current[0] = 0;
    std::fill(t.current + 1, t.current + t.slots, int32_t(kMin + 1));
    std::fill(t.decisions.begin(), t.decisions.end(), 0u);

    for (int pass = 0; pass < 3; ++pass) {
        // Pass 1 overwrites the rows of pass 0 and pass 2 fills the second half, so two
        // consecutive passes remain.
        t.decisionCursor = t.decisions.data() + (pass == 2 ? size_t(t.steps) * size_t(t.wordsPerRow) : 0);
        if (kernel(&t, t.steps, t.branchInputs.data()) != kReaderSuccess)
            return kReaderNotReady;
        if (!rescale(t))
            return kReaderFrameFailed;
    }

    uint32_t state = uint32_t(std::max_element(t.current, t.current + t.slots) - t.current);
    int32_t steps = t.steps;
    // These rows only settle the state at the pass boundary. With half = 64, state 70 is butterfly
    // 6, and decision 1 leads back to state 13.
    for (int32_t row = 2 * steps - 1; row >= steps; --row) {
        uint32_t m = state % t.half;
        state = 2 * m + decision(t, row, m);
    }
    for (int32_t row = steps - 1; row >= 0; --row) {
        bits[row] = static_cast<uint8_t>((state >> (t.K - 1)) & 1u);
        uint32_t m = state % t.half;
        state = 2 * m + decision(t, row, m);
    }
    return kReaderSuccess;
}
