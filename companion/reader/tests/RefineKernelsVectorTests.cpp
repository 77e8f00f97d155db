// The candidate scoring's vector forms against the scalar one, over every count of components, the widest
// frequencies and every mix of odd and even ones, on each vector path.
#include "companion/reader/RefineKernels.h"
#include "companion/reader/RefineState.h"
#include "companion/reader/tests/VectorTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using vyra::testing::pathName;
using vyra::testing::randomBytes;
using vyra::testing::ScopedKernelPath;
using vyra::testing::vectorPaths;

// Each test runs once per vector path and demands exactly the scalar scores for the same input,
// with no tolerance. The random seeds are fixed, so a failing round repeats.
class RefineKernelsMatch : public ::testing::TestWithParam<KernelPath> { };

TEST_P(RefineKernelsMatch, CandidateScores)
{
    ScoreCandidatesFunction scalar = ScoreCandidatesKernel(KernelPath::Scalar);
    ScoreCandidatesFunction vector = ScoreCandidatesKernel(GetParam());
    std::mt19937 random(29);
    // The counts cover no component at all, a single one, partly filled sets and the full 64.
    for (uint32_t validCount : { 0u, 1u, 17u, 40u, 64u }) {
        for (int round = 0; round < 4; ++round) {
            RefineState state;
            state.validCount = validCount;
            // All 64 entries are filled whatever validCount is, so entries past the count hold
            // live values that could disturb a score if a kernel used them. In the last round, m =
            // 0 to 3 gives (-128, 127), (127, 127), (-128, -128) and (127, -128), then repeats.
            for (int m = 0; m < 64; ++m) {
                // The last round takes the widest frequencies, whose 128 multiples are the largest.
                state.compFx[m] = static_cast<int8_t>(round == 3 ? (m & 1 ? 127 : -128) : int(random() % 41) - 20);
                state.compFy[m] = static_cast<int8_t>(round == 3 ? (m & 2 ? -128 : 127) : int(random() % 41) - 20);
            }
            auto offsets = randomBytes(64, random());
            auto xs = randomBytes(112, random());
            auto ys = randomBytes(112, random());
            // The two buffers start with different values, so an entry that neither form writes
            // shows up as a mismatch instead of passing as equal.
            std::vector<uint16_t> expected(4 * 112, 1);
            std::vector<uint16_t> actual(4 * 112, 2);
            scalar(state, offsets.data(), xs.data(), ys.data(), expected.data());
            vector(state, offsets.data(), xs.data(), ys.data(), actual.data());
            ASSERT_EQ(actual, expected) << "components " << validCount << " round " << round;
        }
    }
}

TEST_P(RefineKernelsMatch, CandidateScoresOfEveryParityMix)
{
    ScoreCandidatesFunction scalar = ScoreCandidatesKernel(KernelPath::Scalar);
    ScoreCandidatesFunction vector = ScoreCandidatesKernel(GetParam());
    std::mt19937 random(103);
    // Which of fx, fy may be odd: none, fx, fy, both, or any.
    for (int mix = 0; mix < 5; ++mix) {
        for (uint32_t validCount : { 1u, 2u, 33u, 63u, 64u }) {
            RefineState state;
            state.validCount = validCount;
            for (int m = 0; m < 64; ++m) {
                int fx = static_cast<int8_t>(random());
                int fy = static_cast<int8_t>(random());
                // Clears the low bit, then sets it where the mix wants an odd value: with mix 1,
                // fx = -4 becomes -3 and fy = 7 becomes 6. The result stays within int8_t. Mix 4
                // keeps the raw values.
                if (mix < 4) {
                    fx = (fx & ~1) | ((mix & 1) ? 1 : 0);
                    fy = (fy & ~1) | ((mix & 2) ? 1 : 0);
                }
                state.compFx[m] = static_cast<int8_t>(fx);
                state.compFy[m] = static_cast<int8_t>(fy);
            }
            auto offsets = randomBytes(64, random());
            // With both frequencies odd, x is held at 255, where the largest product with an odd
            // frequency is 127 * 255 = 32385, just inside int16_t.
            auto xs = mix == 3 ? std::vector<uint8_t>(112, 255) : randomBytes(112, random());
            auto ys = randomBytes(112, random());
            std::vector<uint16_t> expected(4 * 112, 1);
            std::vector<uint16_t> actual(4 * 112, 2);
            scalar(state, offsets.data(), xs.data(), ys.data(), expected.data());
            vector(state, offsets.data(), xs.data(), ys.data(), actual.data());
            ASSERT_EQ(actual, expected) << "mix " << mix << " components " << validCount;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, RefineKernelsMatch, ::testing::ValuesIn(vectorPaths()), pathName);
// Without this, gtest adds a failing test for the suite when vectorPaths() returns an empty list.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RefineKernelsMatch);

}
