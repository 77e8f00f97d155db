// The add-compare-select kernels' vector forms against the generic reference: every specialised shape, ordinary
// inputs, inputs and metrics at the 32-bit limits, and the kernels' errors, on each vector path.
#include "companion/reader/ConvCodeConfig.h"
#include "companion/reader/ViterbiAcs.h"
#include "companion/reader/tests/VectorTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace {

using vyra::testing::pathName;
using vyra::testing::randomBytes;
using vyra::testing::ScopedKernelPath;
using vyra::testing::vectorPaths;

constexpr int32_t kMax = 2147483647;
constexpr int32_t kMin = -kMax - 1;

// The generic reference's and a vector path's configurations of the shape (n, K), and the path's kernel for it.
struct ShapeUnderTest {
    ConvCodeConfig reference;
    ConvCodeConfig vector;
    ViterbiAcsKernel kernel = nullptr;
};

void buildShape(int32_t n, int32_t K, KernelPath path, ShapeUnderTest& shape)
{
    ASSERT_EQ(ConvCodeConfig::Build(&shape.reference, uint32_t(924 / n), uint32_t(K)), kReaderSuccess);
    ASSERT_EQ(ConvCodeConfig::Build(&shape.vector, uint32_t(924 / n), uint32_t(K)), kReaderSuccess);
    shape.kernel = SelectViterbiAcsKernel(n, K, false, path);
    ASSERT_NE(shape.kernel, nullptr);
}

class ViterbiAcsMatch : public ::testing::TestWithParam<KernelPath> { };

// Metrics and decisions of every specialised shape against the generic reference, over ordinary inputs, inputs
// at the 32-bit limits (whose sums saturate) and start metrics near the bottom of the range.
TEST_P(ViterbiAcsMatch, EveryShape)
{
    std::mt19937 random(7);
    for (int32_t K = 7; K <= 9; ++K) {
        for (int32_t n = 6; n <= 13; ++n) {
            SCOPED_TRACE(::testing::Message() << "n=" << n << " K=" << K);
            ShapeUnderTest shape;
            ASSERT_NO_FATAL_FAILURE(buildShape(n, K, GetParam(), shape));
            auto& [reference, vector, kernel] = shape;
            ASSERT_NE(kernel, SelectViterbiAcsKernel(n, K, false, KernelPath::Scalar));

            const uint16_t steps = 40;
            std::vector<int32_t> inputs(size_t(steps) * size_t(n));
            for (size_t i = 0; i < inputs.size(); ++i) {
                switch (i < inputs.size() / 2 ? 9 : random() % 10) {
                case 0:
                    inputs[i] = kMin;
                    break;
                case 1:
                    inputs[i] = kMax;
                    break;
                case 2:
                    inputs[i] = kMax / n; // just past the bound of exact sums
                    break;
                default:
                    inputs[i] = int32_t(random() % 400001) - 200000;
                }
            }
            for (ConvCodeConfig* config : { &reference, &vector }) {
                TrellisState& t = *config->trellis;
                t.current = t.metricStore.data();
                t.previous = t.metricStore.data() + t.slots;
                t.decisionCursor = t.decisions.data();
                std::fill(t.decisions.begin(), t.decisions.end(), 0x5A5A5A5Au);
                std::mt19937 start(11);
                for (uint32_t s = 0; s < t.slots; ++s)
                    t.current[s] = s % 5 == 0 ? kMin + 1 : (s % 7 == 0 ? kMax - 3 : int32_t(start() % 100000));
            }
            // Two calls, so the second starts from the swapped arrays.
            for (uint16_t part : { uint16_t(steps / 2), uint16_t(steps - steps / 2) }) {
                size_t done = size_t(reference.trellis->decisionCursor - reference.trellis->decisions.data())
                    / size_t(reference.trellis->wordsPerRow);
                ASSERT_EQ(ViterbiAcs_generic(reference.trellis.get(), part, inputs.data() + done * size_t(n)),
                    kReaderSuccess);
                ASSERT_EQ(kernel(vector.trellis.get(), part, inputs.data() + done * size_t(n)), kReaderSuccess);
            }
            const TrellisState& a = *reference.trellis;
            const TrellisState& b = *vector.trellis;
            EXPECT_EQ(a.metricStore, b.metricStore);
            EXPECT_EQ(a.current - a.metricStore.data(), b.current - b.metricStore.data());
            EXPECT_EQ(a.decisions, b.decisions);
            EXPECT_EQ(a.decisionCursor - a.decisions.data(), b.decisionCursor - b.decisions.data());
        }
    }
}

TEST_P(ViterbiAcsMatch, KernelErrors)
{
    ConvCodeConfig config;
    ASSERT_EQ(ConvCodeConfig::Build(&config, 149, 9), kReaderSuccess);
    ViterbiAcsKernel kernel = SelectViterbiAcsKernel(6, 9, false, GetParam());
    TrellisState& t = *config.trellis;
    t.current = t.metricStore.data();
    t.previous = t.metricStore.data() + t.slots;
    t.decisionCursor = t.decisions.data();
    std::vector<int32_t> inputs(6, 1);
    EXPECT_EQ(kernel(&t, 1, nullptr), kReaderNullPointer);
    EXPECT_EQ(kernel(nullptr, 1, inputs.data()), kReaderNotReady);
    EXPECT_EQ(kernel(&t, uint16_t(t.decisionRows + 1), inputs.data()), kReaderNotReady);
    // A kernel of another shape refuses the trellis.
    EXPECT_EQ(SelectViterbiAcsKernel(7, 9, false, GetParam())(&t, 1, inputs.data()), 4);
    t.current = nullptr;
    EXPECT_EQ(kernel(&t, 1, inputs.data()), kReaderNotReady);
    // Shapes without a specialised kernel fall back to the generic one only when allowed.
    EXPECT_EQ(SelectViterbiAcsKernel(2, 7, true, GetParam()), ViterbiAcs_generic);
    EXPECT_EQ(SelectViterbiAcsKernel(6, 10, false, GetParam()), nullptr);
}

// Metrics at both ends of the range with inputs whose sums cannot saturate: the new metrics saturate, the gains do
// not. Every specialised shape against the generic reference.
TEST_P(ViterbiAcsMatch, AddCompareSelectAtTheMetricLimits)
{
    std::mt19937 random(131);
    for (int32_t K = 7; K <= 9; ++K) {
        for (int32_t n = 6; n <= 13; ++n) {
            SCOPED_TRACE(::testing::Message() << "n=" << n << " K=" << K);
            ShapeUnderTest shape;
            ASSERT_NO_FATAL_FAILURE(buildShape(n, K, GetParam(), shape));
            auto& [reference, vector, kernel] = shape;
            const uint16_t steps = 12;
            // The largest inputs whose sums stay exact, their negations, and ordinary ones.
            const int32_t bound = kMax / n - 1;
            std::vector<int32_t> inputs(size_t(steps) * size_t(n));
            for (auto& x : inputs) {
                switch (random() % 4) {
                case 0:
                    x = bound;
                    break;
                case 1:
                    x = -bound;
                    break;
                default:
                    x = int32_t(random() % 2000001) - 1000000;
                }
            }
            for (ConvCodeConfig* config : { &reference, &vector }) {
                TrellisState& t = *config->trellis;
                t.current = t.metricStore.data();
                t.previous = t.metricStore.data() + t.slots;
                t.decisionCursor = t.decisions.data();
                std::mt19937 start(137);
                for (uint32_t s = 0; s < t.slots; ++s) {
                    int32_t offset = int32_t(start() % 3000000);
                    // Both predecessors of a butterfly near the same end, or one near each.
                    t.current[s] = (s / 2) % 3 == 0 ? kMin + offset : ((s / 2) % 3 == 1 ? kMax - offset : offset);
                }
            }
            ASSERT_EQ(ViterbiAcs_generic(reference.trellis.get(), steps, inputs.data()), kReaderSuccess);
            ASSERT_EQ(kernel(vector.trellis.get(), steps, inputs.data()), kReaderSuccess);
            EXPECT_EQ(reference.trellis->metricStore, vector.trellis->metricStore);
            EXPECT_EQ(reference.trellis->decisions, vector.trellis->decisions);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ViterbiAcsMatch, ::testing::ValuesIn(vectorPaths()), pathName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ViterbiAcsMatch);

}
