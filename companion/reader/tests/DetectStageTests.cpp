#include "companion/reader/DetectStage.h"
#include "companion/reader/ReaderResult.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DetectStage, ConstantWindowScoresZero)
{
    std::vector<uint8_t> window(128 * 256, 93);
    DetectStage stage;
    BlockPose pose;
    int32_t bpp = 1;
    ASSERT_EQ(stage.Detect(window.data(), 200, &bpp, &pose, nullptr), kReaderSuccess);
    EXPECT_EQ(stage.score(), 0);
    for (int i = 0; i < 65 * 256; ++i)
        ASSERT_EQ(stage.spectrum()[i], 0);
    bpp = 2; // the 4:2:2 form of the same
    ASSERT_EQ(stage.Detect(window.data(), 256, &bpp, &pose, nullptr), kReaderSuccess);
    EXPECT_EQ(stage.score(), 0);
}

void setFlag(void* context)
{
    *static_cast<char*>(context) = 1;
}

TEST(DetectStage, CancelHookStopsTheStage)
{
    std::vector<uint8_t> window(128 * 128, 0);
    for (size_t i = 0; i < window.size(); ++i)
        window[i] = static_cast<uint8_t>(i * 31 % 251);
    DetectStage stage;
    BlockPose pose;
    int32_t bpp = 1;
    char flag = 0;
    CancelHook hook { &flag, setFlag, &flag };
    EXPECT_EQ(stage.Detect(window.data(), 128, &bpp, &pose, &hook), kReaderCancelled);
    char never = 0;
    CancelHook quiet { nullptr, nullptr, &never };
    EXPECT_EQ(stage.Detect(window.data(), 128, &bpp, &pose, &quiet), kReaderSuccess);
}

TEST(DetectStage, PeakInTheLastAngleColumnInterpolatesWithColumnZero)
{
    std::vector<uint16_t> map(105 * 160, 0);
    map[40 * 160 + 159] = 1000;
    map[40 * 160 + 0] = 900; // right neighbour across the wrap
    map[40 * 160 + 158] = 100;
    DetectStage::Peak peaks[10];
    DetectStage::FindPeaks(map.data(), 104, peaks);
    // The pair score picks column 159 (its right neighbour 0 is the larger of the pair but smaller than it).
    EXPECT_EQ(peaks[0].peakValue, 1900);
    int den = 1000 + 900 - 2 * 100;
    int num = (900 - 100) * 65536 + den / 2;
    int expected = (159 * 65536 + num / den + 4096) >> 13;
    EXPECT_EQ(peaks[0].anglePos, expected >= 1280 ? expected - 1280 : expected);
    EXPECT_EQ(peaks[0].radiusPos, (40 * 65536 + 4096) >> 13);
}

TEST(DetectStage, PeakInRowZeroUsesTheLastRowAbove)
{
    std::vector<uint16_t> map(105 * 160, 0);
    map[0 * 160 + 20] = 500;
    map[1 * 160 + 20] = 200;
    DetectStage::Peak peaks[10];
    DetectStage::FindPeaks(map.data(), 104, peaks);
    // Above row 0 is row 104 (zero): the vertex moves down towards row 1.
    int den = 500 + 200 - 0;
    int num = 200 * 65536 + den / 2;
    EXPECT_EQ(peaks[0].radiusPos, (num / den + 4096) >> 13);
    EXPECT_EQ(peaks[0].anglePos, (20 * 65536 + 4096) >> 13);
    // A single flat peak: centred, and a left neighbour larger than the right pulls the angle below the column.
    std::vector<uint16_t> left(105 * 160, 0);
    left[50 * 160 + 0] = 300;
    left[50 * 160 + 159] = 200;
    left[50 * 160 + 1] = 10;
    DetectStage::FindPeaks(left.data(), 104, peaks);
    EXPECT_EQ(peaks[0].peakValue, 500); // found at column 159 with its right neighbour column 0
}

TEST(DetectStage, CandidateMatrixAtScaleOne)
{
    int32_t m[4];
    // Angle column 80 is no rotation; row 52 is scale 1: K = 1.0 in Q20.
    DetectStage::CandidateMatrix(80 * 8, 52 * 8, m);
    EXPECT_NEAR(m[0], 1 << 20, 64);
    EXPECT_EQ(m[3], m[0]);
    EXPECT_EQ(m[2], -m[1]);
    EXPECT_NEAR(m[2], 0, 64);
    // Column 120: a quarter of the half turn further, 45 degrees.
    DetectStage::CandidateMatrix(120 * 8, 52 * 8, m);
    EXPECT_NEAR(m[0], 741455, 64);
    EXPECT_NEAR(m[2], 741455, 64);
}

TEST(DetectStage, TenPeaksAreSuppressedApart)
{
    std::vector<uint16_t> map(105 * 160, 0);
    for (int i = 0; i < 12; ++i)
        map[(8 * i) * 160 + 13 * i] = static_cast<uint16_t>(1000 + 10 * i);
    DetectStage::Peak peaks[10];
    DetectStage::FindPeaks(map.data(), 104, peaks);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(peaks[i].peakValue, 1000 + 10 * (11 - i));
}

}
