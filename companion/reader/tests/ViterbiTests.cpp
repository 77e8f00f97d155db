/*
 * Checks the reader's convolutional decoders against worked expectations and specialised kernels
 * against the generic one. The add-compare-select tests build a configuration, point its trellis
 * at the start of its stores, run a kernel and read back the metrics and packed decision bits.
 * Kernels advance those pointers, so startTrellis comes before the first run on a trellis. The
 * rate-1/3 tests encode known bits into signed metrics and expect them back, and the last test
 * covers the failure results of the tail-biting decoder.
 */
#include "companion/reader/ConvCodeConfig.h"
#include "companion/reader/ViterbiAcs.h"
#include "companion/reader/ViterbiDecodeRate3.h"
#include "companion/reader/ViterbiTailBiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Butterfly m's decision is stored from the top bit down: m = 0 is bit 31 of the row's first word,
// and m = 33 is bit 30 of its second.
uint32_t decisionBit(const TrellisState& t, int32_t row, uint32_t m)
{
    return (t.decisions[size_t(row) * size_t(t.wordsPerRow) + m / 32] >> (31 - m % 32)) & 1u;
}

// The metric store holds two arrays of `slots` values back to back, one read and one written in a
// step. Start metrics have to be written after this call, through t.current.
void startTrellis(TrellisState& t)
{
    t.current = t.metricStore.data();
    t.previous = t.metricStore.data() + t.slots;
    t.decisionCursor = t.decisions.data();
}

TEST(ViterbiAcs, TiesTakeTheOddPredecessorAndRecordOne)
{
    for (ViterbiAcsKernel kernel : { ViterbiAcs_generic, ViterbiAcs_r6_k9 }) {
        ConvCodeConfig config;
        ASSERT_EQ(ConvCodeConfig::Build(&config, 149, 9), kReaderSuccess);
        TrellisState& t = *config.trellis;
        startTrellis(t);
        // Butterflies 0..9 tie, 10..19 prefer the even predecessor, the rest the odd one.
        for (uint32_t m = 0; m < t.half; ++m) {
            // Slots 2m and 2m + 1 are the two predecessors of butterfly m, and the larger metric
            // wins.
            t.current[2 * m] = m < 10 ? 5 : (m < 20 ? 9 : 1);
            t.current[2 * m + 1] = m < 10 ? 5 : (m < 20 ? 3 : 7);
        }
        // For m = 0 no generator bit is selected, so all six inputs add up to 21; the tied metric
        // 5 then gives 26 in slot 0 and -16 in slot t.half.
        int32_t inputs[6] = { 1, 2, 3, 4, 5, 6 };
        ASSERT_EQ(kernel(&t, 1, inputs), kReaderSuccess);
        for (uint32_t m = 0; m < t.half; ++m) {
            EXPECT_EQ(decisionBit(t, 0, m), m >= 20 || m < 10 ? 1u : 0u) << m;
            int32_t best = m < 10 ? 5 : (m < 20 ? 9 : 7);
            int32_t beta = 0;
            // An input counts negatively when its generator and m share an odd number of set bits.
            for (int k = 0; k < 6; ++k)
                beta += (__builtin_popcount(uint32_t(t.generators[size_t(k)]) & m) & 1) ? -inputs[k] : inputs[k];
            // After the step t.current addresses the new metrics. The two successors of a
            // butterfly lie `half` apart, share one decision and take the branch sum with opposite
            // signs.
            EXPECT_EQ(t.current[m], best + beta) << m;
            EXPECT_EQ(t.current[m + t.half], best - beta) << m;
        }
    }
}

TEST(ViterbiAcs, ShortRowsAreShiftedToTheTop)
{
    // K = 5 has 16 butterflies: they fill bits 31..16 of the one word per row.
    ConvCodeConfig config;
    // 462 bits give a code of two inputs per step, just as 149 gives the six-input shape in the
    // other tests.
    ASSERT_EQ(ConvCodeConfig::Build(&config, 462, 5), kReaderSuccess);
    TrellisState& t = *config.trellis;
    ASSERT_EQ(t.half, 16u);
    ASSERT_EQ(t.wordsPerRow, 1);
    startTrellis(t);
    // Equal metrics make each butterfly tie, and a tie records a one, so all sixteen decision bits
    // are set whatever the inputs are.
    std::fill(t.current, t.current + t.slots, 0);
    int32_t inputs[2] = { 3, -4 };
    ASSERT_EQ(ViterbiAcs_generic(&t, 1, inputs), kReaderSuccess);
    EXPECT_EQ(t.decisions[0], 0xFFFF0000u);
}

TEST(ViterbiAcs, KernelErrors)
{
    ConvCodeConfig config;
    ASSERT_EQ(ConvCodeConfig::Build(&config, 149, 9), kReaderSuccess);
    TrellisState& t = *config.trellis;
    // These are the inputs of a single step, so the call that asks for decisionRows + 1 steps
    // relies on being refused before any input is read.
    int32_t inputs[6] = {};
    startTrellis(t);
    EXPECT_EQ(ViterbiAcs_r6_k9(&t, 1, nullptr), kReaderNullPointer);
    EXPECT_EQ(ViterbiAcs_generic(&t, 1, nullptr), kReaderNullPointer);
    t.current = nullptr;
    EXPECT_EQ(ViterbiAcs_r6_k9(&t, 1, inputs), kReaderNotReady);
    EXPECT_EQ(ViterbiAcs_generic(&t, 1, inputs), kReaderNotReady);
    // Undoes the null pointer set above, so the step count is the only reason left for the next
    // refusal.
    startTrellis(t);
    // More steps than the decision memory holds.
    EXPECT_EQ(ViterbiAcs_generic(&t, uint16_t(t.decisionRows + 1), inputs), kReaderNotReady);
    EXPECT_EQ(ViterbiAcs_r6_k9(nullptr, 1, inputs), kReaderNotReady);
}

// Every specialised kernel gives the scalar reference's metrics and decisions, saturation included.
TEST(ViterbiAcs, SpecialisedKernelsMatchTheGenericOne)
{
    std::mt19937 random(7);
    for (uint32_t K = 7; K <= 9; ++K) {
        for (uint32_t n = 6; n <= 13; ++n) {
            SCOPED_TRACE(testing::Message() << "n=" << n << " K=" << K);
            ConvCodeConfig reference;
            ConvCodeConfig specialised;
            ASSERT_EQ(ConvCodeConfig::Build(&reference, 924 / n, K), kReaderSuccess);
            ASSERT_EQ(ConvCodeConfig::Build(&specialised, 924 / n, K), kReaderSuccess);
            // With false, a shape that has no kernel of its own yields null instead of the generic
            // kernel. The second check below keeps the generic kernel from being compared with
            // itself.
            ViterbiAcsKernel kernel = SelectViterbiAcsKernel(int32_t(n), int32_t(K), false);
            ASSERT_NE(kernel, nullptr);
            ASSERT_NE(kernel, ViterbiAcs_generic);

            // The first steps take ordinary values only, the later ones some at the limits so that sums saturate.
            const uint16_t steps = 24;
            std::vector<int32_t> inputs(steps * n);
            for (size_t i = 0; i < inputs.size(); ++i) {
                // The constant 7 falls through to the default, so steps 0 to 11 stay within -10000
                // to 10000. From step 12 on, about one input in four is at a limit.
                switch (i < inputs.size() / 2 ? 7 : random() % 8) {
                case 0:
                    inputs[i] = kMin;
                    break;
                case 1:
                    inputs[i] = kMax;
                    break;
                default:
                    inputs[i] = int32_t(random() % 20001) - 10000;
                }
            }
            for (ConvCodeConfig* config : { &reference, &specialised }) {
                startTrellis(*config->trellis);
                // Reseeded for each configuration, so both trellises start from identical metrics.
                // Each fifth slot starts one above the minimum, where subtracting a branch sum
                // saturates.
                std::mt19937 start(11);
                for (uint32_t s = 0; s < config->trellis->slots; ++s)
                    config->trellis->current[s] = s % 5 == 0 ? kMin + 1 : int32_t(start() % 1000);
            }
            ASSERT_EQ(ViterbiAcs_generic(reference.trellis.get(), steps, inputs.data()), kReaderSuccess);
            ASSERT_EQ(kernel(specialised.trellis.get(), steps, inputs.data()), kReaderSuccess);
            auto& a = *reference.trellis;
            auto& b = *specialised.trellis;
            EXPECT_TRUE(std::equal(a.current, a.current + a.slots, b.current));
            EXPECT_EQ(a.decisions, b.decisions);
            // Equal offsets show that both kernels moved the cursor by the same number of words.
            EXPECT_EQ(a.decisionCursor - a.decisions.data(), b.decisionCursor - b.decisions.data());
        }
    }
}

// Encodes the bits from an all-zero state and turns each code bit into a metric, positive for a
// one and negative for a zero. Each input bit yields three metrics, lowest code bit first.
std::vector<int32_t> rate3Metrics(const std::vector<uint8_t>& bits, int32_t amplitude)
{
    std::vector<int32_t> metrics;
    uint32_t state = 0;
    for (uint8_t bit : bits) {
        uint32_t reg = (state << 1) | bit;
        uint32_t code = Rate3CodeBits(reg);
        for (uint32_t k = 0; k < 3; ++k)
            metrics.push_back((code >> k) & 1 ? amplitude : -amplitude);
        // Keeps the seven latest bits; with the next one shifted in, the encoder sees eight at a
        // time.
        state = reg & 0x7F;
    }
    return metrics;
}

TEST(ViterbiDecodeRate3, DecodesACleanCodeWord)
{
    std::mt19937 random(3);
    std::vector<uint8_t> bits(88);
    for (auto& bit : bits)
        bit = uint8_t(random() & 1);
    auto metrics = rate3Metrics(bits, 100);
    // Turns one symbol against the code word: metric 40 is the second of the three for bit 13.
    metrics[40] = -metrics[40];

    // 9 is no bit value, so an entry the decoder leaves unwritten fails the comparison.
    std::vector<uint8_t> decoded(88, 9);
    int32_t best = 0;
    int32_t errors = -1;
    EXPECT_EQ(ViterbiDecodeRate3(decoded.data(), metrics.data(), int32_t(metrics.size()), &best, &errors), 88);
    EXPECT_EQ(decoded, bits);
    EXPECT_EQ(errors, 1);
    // Of the 88 * 3 = 264 metrics, 263 agree and one disagrees: 26300 - 100 = 26200.
    EXPECT_EQ(best, 100 * (264 - 2));
}

TEST(ViterbiDecodeRate3, EdgeCases)
{
    uint8_t bits[4] = { 9, 9, 9, 9 };
    int32_t zeros[12] = {};
    int32_t best = -1;
    int32_t errors = -1;
    // All paths tie: the lower-numbered predecessor and the lowest final state give all zeros.
    EXPECT_EQ(ViterbiDecodeRate3(bits, zeros, 12, &best, &errors), 4);
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + 4), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(best, 0);
    EXPECT_EQ(errors, 0);

    // A short last step: ceil(10 / 3) bits.
    auto metrics = rate3Metrics({ 1, 0, 1, 1 }, 50);
    // Ten of the twelve metrics are passed, so the fourth bit is decided with only one metric of
    // its own. Null is accepted for both the best metric and the error count.
    EXPECT_EQ(ViterbiDecodeRate3(bits, metrics.data(), 10, nullptr, nullptr), 4);
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + 4), (std::vector<uint8_t> { 1, 0, 1, 1 }));

    EXPECT_EQ(ViterbiDecodeRate3(nullptr, zeros, 12, nullptr, nullptr), -1);
    EXPECT_EQ(ViterbiDecodeRate3(bits, nullptr, 12, nullptr, nullptr), -1);
    EXPECT_EQ(ViterbiDecodeRate3(bits, zeros, 0, nullptr, nullptr), -1);
}

TEST(ViterbiDecodeTailBiting, Failures)
{
    ConvCodeConfig config;
    ASSERT_EQ(ConvCodeConfig::Build(&config, 149, 9), kReaderSuccess);
    std::vector<int32_t> metrics(kCodedSymbols, 0);
    std::vector<uint8_t> bits(149);
    EXPECT_EQ(ViterbiDecodeTailBiting(&config, metrics.data(), bits.data()), kReaderFrameFailed);
    EXPECT_EQ(ViterbiDecodeTailBiting(&config, nullptr, bits.data()), kReaderNullPointer);
    EXPECT_EQ(ViterbiDecodeTailBiting(nullptr, metrics.data(), bits.data()), kReaderNullPointer);
    ConvCodeConfig empty;
    // A non-zero metric separates this case from the all-zero failure above, leaving the
    // configuration that was never built as the reason for the result.
    metrics[0] = 1;
    EXPECT_EQ(ViterbiDecodeTailBiting(&empty, metrics.data(), bits.data()), kReaderNotReady);
}

}
