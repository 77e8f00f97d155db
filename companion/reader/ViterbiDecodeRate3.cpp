/*
 * Recovers the input bits in two passes over a 128-state trellis. The forward pass keeps the best
 * metric into each state and one survivor bit per state and step. The traceback then starts at the
 * best final state and follows those bits backwards, writing the output from last to first and
 * counting hard-decision errors against the same code words the gains used.
 */
#include "companion/reader/ViterbiDecodeRate3.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <limits>
#include <vector>

namespace {

constexpr uint32_t kStates = 128;
constexpr uint32_t kGenerators[3] = { 0367, 0331, 0225 };
// Start metric of the states other than 0, and the lowest a normalised metric may fall. Sums are
// 64-bit, so three 32-bit gains on top cannot overflow.
constexpr int64_t kFloor = -2000000000;

}

uint32_t Rate3CodeBits(uint32_t reg)
{
    uint32_t code = 0;
    // Parity of the tapped register bits: register 3 is even under the first generator and odd
    // under the other two, giving code 6.
    for (uint32_t k = 0; k < 3; ++k)
        code |= uint32_t(std::popcount(reg & kGenerators[k]) & 1) << k;
    return code;
}

int ViterbiDecodeRate3(
    uint8_t* bits, const int32_t* metrics, int32_t metricCount, int32_t* bestMetric, int32_t* hardErrors)
{
    if (!bits || !metrics || metricCount <= 0)
        return -1;
    const int32_t steps = (metricCount + 2) / 3;

    auto metricAt = [&](int32_t step, uint32_t k) -> int64_t {
        int32_t index = step * 3 + int32_t(k);
        return index < metricCount ? metrics[index] : 0;
    };

    // Survivors: one bit per state and step, set when the path came from the upper predecessor (state >> 1) | 64.
    std::vector<std::array<uint64_t, 2>> survivors(size_t(steps), { 0, 0 });
    std::array<int64_t, kStates> pathMetrics;
    std::array<int64_t, kStates> next;
    pathMetrics.fill(kFloor);
    pathMetrics[0] = 0;
    int64_t total = 0;

    for (int32_t step = 0; step < steps; ++step) {
        // Gain of each of the eight code words.
        std::array<int64_t, 8> gains {};
        for (uint32_t word = 0; word < 8; ++word) {
            for (uint32_t k = 0; k < 3; ++k)
                gains[word] += (word >> k) & 1 ? metricAt(step, k) : -metricAt(step, k);
        }
        int64_t best = std::numeric_limits<int64_t>::min();
        for (uint32_t state = 0; state < kStates; ++state) {
            // State 5 is reached from states 2 and 66 with input 1, through registers 5 and 133.
            uint32_t lower = state >> 1;
            uint32_t upper = lower | 64;
            uint32_t input = state & 1;
            int64_t fromLower = pathMetrics[lower] + gains[Rate3CodeBits((lower << 1) | input)];
            int64_t fromUpper = pathMetrics[upper] + gains[Rate3CodeBits((upper << 1) | input)];
            // A tie keeps the lower predecessor and leaves the survivor bit clear.
            if (fromUpper > fromLower) {
                next[state] = fromUpper;
                survivors[size_t(step)][state / 64] |= uint64_t(1) << (state % 64);
            } else {
                next[state] = fromLower;
            }
            best = std::max(best, next[state]);
        }
        // Normalising puts the leading state at 0 and total collects what was removed: step bests
        // of 30 and then 12 make 42.
        total += best;
        for (uint32_t state = 0; state < kStates; ++state)
            pathMetrics[state] = std::max(next[state] - best, kFloor);
    }

    // The lowest-numbered state among the best.
    uint32_t state = uint32_t(std::max_element(pathMetrics.begin(), pathMetrics.end()) - pathMetrics.begin());
    total += pathMetrics[state];
    int32_t errors = 0;
    for (int32_t step = steps - 1; step >= 0; --step) {
        uint32_t input = state & 1;
        bool fromUpper = (survivors[size_t(step)][state / 64] >> (state % 64)) & 1;
        uint32_t previous = (state >> 1) | (fromUpper ? 64u : 0u);
        uint32_t code = Rate3CodeBits((previous << 1) | input);
        for (uint32_t k = 0; k < 3; ++k) {
            int32_t index = step * 3 + int32_t(k);
            // A missing metric gained 0 for either code bit, so it must not count as an error
            // here.
            if (index >= metricCount)
                continue;
            uint32_t hard = metrics[index] >= 1 ? 1u : 0u;
            if (hard != ((code >> k) & 1))
                ++errors;
        }
        bits[step] = static_cast<uint8_t>(input);
        state = previous;
    }

    if (bestMetric)
        *bestMetric = static_cast<int32_t>(
            std::clamp<int64_t>(total, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    if (hardErrors)
        *hardErrors = errors;
    return steps;
}
