// The phase refinement's arithmetic, and the refinement itself on a detect-stage spectrum of a known window.
#include "companion/reader/DetectStage.h"
#include "companion/reader/ReferencePattern.h"
#include "companion/reader/RefineKernels.h"
#include "companion/reader/RefineState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

TEST(RefineKernels, NewtonReciprocalIsCloseToTheTrueValue)
{
    // den stays in [2^14, 2^15), so 2^30 / den runs from 65536 down to just above 32768.
    for (int32_t den = 16384; den < 32768; den += 97) {
        double expected = std::ldexp(1.0, 30) / den;
        EXPECT_NEAR(NewtonReciprocal(den), expected, 2.0) << den;
    }
}

TEST(RefineKernels, ParabolicPeakOffset)
{
    struct Case {
        uint32_t a, b, c;
        int32_t expected;
    };
    // The inputs are halved first, which drops the low bit: 11 and 10 both become 5. The result is
    // in 1/32768 of a sample, positive towards c. In the last row, 32768 * (1500000 - 500000) no
    // longer fits in 32 bits.
    const Case cases[] = {
        { 10, 0, 10, 0 }, // symmetric
        { 11, 0, 10, 0 }, // equal halves: 5 and 5
        { 20, 0, 10, 5461 }, // 32768 * (10 - 5) / 30, towards the lower side
        { 10, 0, 20, -5461 },
        { 100, 100, 300, -16384 }, // vertex on the left neighbour
        { 3000000, 1000000, 1000000, 16384 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ParabolicPeakOffset(c.a, c.b, c.c), c.expected, 1) << c.a << " " << c.b << " " << c.c;
}

TEST(RefineKernels, FixedAtanRatioFollowsTheArctangent)
{
    EXPECT_EQ(FixedAtanRatio(0, 5), 0);
    for (double ratio = -1; ratio <= 1; ratio += 0.05) {
        for (int32_t a : { 3, 1000, 20000, 40000000, -70000 }) {
            // b is rounded, so the expected angle is taken from b / a and not from ratio: with a =
            // 3 and a ratio near 0.4, b is 1 and the true ratio is 1/3.
            auto b = static_cast<int32_t>(std::lround(a * ratio));
            double expected = std::atan(double(b) / a) * 65536 / (2 * std::numbers::pi);
            // A full turn is 65536, so the cast reads the upper half as negative angles: 65535
            // becomes -1.
            auto got = static_cast<int16_t>(FixedAtanRatio(a, b));
            // The rational form is good to about a third of a degree.
            EXPECT_NEAR(got, expected, 70) << a << " " << b;
        }
    }
}

TEST(RefineKernels, SelectTopTenKeepsTheLowerIndexOnTies)
{
    // Lower scores rank first: the 3, then the two 7s by index, then the 400.
    std::vector<uint16_t> scores(128, 500);
    scores[5] = 7;
    scores[100] = 7;
    scores[90] = 3;
    scores[127] = 400;
    uint8_t indices[10];
    SelectTopTen(scores.data(), indices);
    EXPECT_EQ(indices[0], 90);
    EXPECT_EQ(indices[1], 5);
    EXPECT_EQ(indices[2], 100);
    EXPECT_EQ(indices[3], 127);
    // Then the lowest indices of the plain 500s.
    EXPECT_EQ(indices[4], 0);
    // Indices 0 to 4 fill the places before this one, and 5 is already taken by its score of 7, so
    // the tenth is 6.
    EXPECT_EQ(indices[9], 6);
}

TEST(RefineKernels, CircularDistances)
{
    // Distances go the short way round the circle: 129 of 256 is 127 the other way, and a phase of
    // 98304 wraps at 65536 to 32768, the furthest possible.
    EXPECT_EQ(CircularByteDistance(0), 0u);
    EXPECT_EQ(CircularByteDistance(-3), 3u);
    EXPECT_EQ(CircularByteDistance(128), 128u);
    EXPECT_EQ(CircularByteDistance(129), 127u);
    EXPECT_EQ(CircularPhaseDistance(-1), 1u);
    EXPECT_EQ(CircularPhaseDistance(65536 + 32768), 32768u);
}

TEST(RefineKernels, InterpolationKernelEnds)
{
    // Entry i is a pair, k[2i] real and k[2i + 1] imaginary, for a distance of i / 64, with 16384
    // standing for 1. So 2 / pi becomes 10430.
    const auto& k = InterpolationKernel();
    EXPECT_EQ(k[0], 16384);
    EXPECT_EQ(k[1], 0);
    // sinc(1) is 0.
    EXPECT_EQ(k[128], 0);
    EXPECT_EQ(k[129], 0);
    // i = 32: sinc(1/2) e^(j pi / 2) = (0, 2 / pi).
    EXPECT_EQ(k[64], 0);
    EXPECT_EQ(k[65], 10430);
}

// A window of the bare reference pattern, one pixel per chip, its origin `shift` chips left of the window.
std::vector<uint8_t> patternWindow(int32_t shiftX, int32_t shiftY, bool turned)
{
    // Chip values -1, 0 and 1 become 78, 128 and 178. Turning mirrors both axes before the shift
    // is added, so the turned window holds the same chips rotated by half a turn.
    std::vector<uint8_t> window(128 * 128);
    for (int32_t y = 0; y < 128; ++y) {
        for (int32_t x = 0; x < 128; ++x) {
            int32_t px = turned ? 127 - x : x;
            int32_t py = turned ? 127 - y : y;
            window[size_t(y) * 128 + x]
                = static_cast<uint8_t>(128 + 50 * ReferencePatternValue(py + shiftY, px + shiftX));
        }
    }
    return window;
}

TEST(Refine, APlainPatternIsFoundAndAccepted)
{
    DetectStage detect;
    RefineState state;
    RefineHolder holder { &state, 0 };
    BlockPose poses[2];
    int32_t fits[2];
    // The same stage, state and holder serve both turns, so the second result must fully replace
    // the first. Detect has to run before RefinePose, which works on the pose and spectrum it
    // produced.
    for (int turned = 0; turned < 2; ++turned) {
        auto window = patternWindow(21, 70, turned);
        int32_t bytesPerPixel = 1;
        ASSERT_EQ(detect.Detect(window.data(), 128, &bytesPerPixel, &poses[turned], nullptr), kReaderSuccess);
        ASSERT_GT(detect.score(), 90);
        fits[turned] = RefinePose(holder, poses[turned], detect.spectrum());
        EXPECT_EQ(holder.fit, fits[turned]);
        EXPECT_LT(fits[turned], kRefineFitLimit);
        EXPECT_EQ(poses[turned].offsetFracBits, 3);
        EXPECT_EQ(state.orientation, turned ? 180 : 0);
        EXPECT_GT(state.validCount, 50u);
    }
    // Half a turn negates the matrices and swings the angle by half a turn of the detector's range.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(poses[1].refinedMatrix[i], -poses[0].refinedMatrix[i], 1 << 14) << i;
    EXPECT_EQ(std::abs(poses[1].angle - poses[0].angle) % 16384, 0);
    // With three fractional bits, 512 is 64 pixels, half of the pattern's 128-pixel period.
    for (const BlockPose& pose : poses) {
        EXPECT_GE(pose.offsetX, -512);
        EXPECT_LE(pose.offsetX, 512);
        EXPECT_GE(pose.offsetY, -512);
        EXPECT_LE(pose.offsetY, 512);
    }
}

TEST(Refine, ShiftingThePatternMovesTheOffsetByAsMuch)
{
    DetectStage detect;
    RefineState state;
    RefineHolder holder { &state, 0 };
    auto offsetOf = [&](int32_t shiftX, int32_t shiftY) {
        auto window = patternWindow(shiftX, shiftY, false);
        int32_t bytesPerPixel = 1;
        BlockPose pose;
        EXPECT_EQ(detect.Detect(window.data(), 128, &bytesPerPixel, &pose, nullptr), kReaderSuccess);
        RefinePose(holder, pose, detect.spectrum());
        return std::pair { pose.offsetX, pose.offsetY };
    };
    auto [x0, y0] = offsetOf(0, 0);
    auto [x1, y1] = offsetOf(5, -3);
    // Offsets repeat every 128 * 8 = 1024 units, so a difference is folded into -512 to 511: 1000
    // becomes -24. The checks below take the absolute value and leave the direction open; 5 chips
    // must show as 40 units.
    auto wrapped = [](int32_t d) { return ((d % 1024) + 1024 + 512) % 1024 - 512; };
    EXPECT_NEAR(std::abs(wrapped(x1 - x0)), 5 * 8, 2);
    EXPECT_NEAR(std::abs(wrapped(y1 - y0)), 3 * 8, 2);
}

TEST(Refine, NoValidComponentMeansNoMoveAndNoFit)
{
    RefineState state;
    RefineHolder holder { &state, 0 };
    BlockPose pose;
    // A candidate scale so large that every template frequency leaves the spectrum.
    pose.candidateMatrix[0] = 40 << 20;
    pose.candidateMatrix[3] = 40 << 20;
    std::vector<int16_t> spectrum(65 * 128 * 2, 0);
    // The fit is 0 although nothing was matched, so validCount is checked as well to tell this
    // case from a real fit.
    EXPECT_EQ(RefinePose(holder, pose, spectrum.data()), 0);
    EXPECT_EQ(state.validCount, 0u);
    EXPECT_EQ(state.sad, 0);
}

}
