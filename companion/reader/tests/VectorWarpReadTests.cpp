// The vector warps, read kernels and candidate scoring against their scalar references: same inputs, same bytes.
#include "companion/reader/ReadKernels.h"
#include "companion/reader/RefineKernels.h"
#include "companion/reader/RefineState.h"
#include "companion/reader/WarpKernels.h"
#include "companion/reader/tests/VectorTestSupport.h"
#include "platform/media/CameraModel.h"
#include "platform/watch/PairingCodeRenderer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using vyra::testing::pathName;
using vyra::testing::randomBytes;
using vyra::testing::vectorPaths;

// The luma-like signal of a camera frame of the watch's code: the Cb bytes of its chroma plane.
std::vector<uint8_t> renderedSignal(int width, int height)
{
    std::vector<uint8_t> payload(110, 'w');
    auto code = *vyra::PairingCodeRenderer::forPayload(payload);
    vyra::CameraSettings settings;
    settings.width = width;
    settings.height = height;
    // The scale follows the width so the code keeps its share of the frame: 0.8 for a 320-wide
    // frame, 0.4 for the 160-wide one of blocks().
    settings.chipScale = 0.8 * width / 320;
    settings.rotationDegrees = 25;
    settings.blurSigma = 0.4;
    settings.noiseSigma = 2;
    auto plane = vyra::CameraModel(settings).capture(code, 0.01);
    std::vector<uint8_t> signal(size_t(width) * height);
    // Cb sits at the even offsets, so the plane must hold at least 2 * width * height bytes.
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = plane[2 * i];
    return signal;
}

// The name serves only to identify the input in a failure message.
struct Image {
    const char* name;
    std::vector<uint8_t> bytes;
};

// Each image is one byte per sample with no row padding, so a caller's stride is the width it
// asked for.
std::vector<Image> images(int width, int height)
{
    size_t size = size_t(width) * height;
    std::vector<Image> list;
    list.push_back({ "random", randomBytes(size, 3) });
    list.push_back({ "rendered", renderedSignal(width, height) });
    list.push_back({ "white", std::vector<uint8_t>(size, 255) });
    std::vector<uint8_t> checker(size);
    // Adding the row number shifts the pattern by one on each row. At width 320, byte 0 is 0 and
    // byte 320, just below it, is (320 + 1) & 1 = 1 and so 255; without the row term an even width
    // would give vertical stripes.
    for (size_t i = 0; i < size; ++i)
        checker[i] = ((i + i / size_t(width)) & 1) ? 255 : 0;
    list.push_back({ "checker", checker });
    return list;
}

class WarpKernelsMatch : public ::testing::TestWithParam<KernelPath> { };

// Runs the same tile walk twice, changing only the table of operations, so a mismatch points at
// the vector operations and not at the walk.
TEST_P(WarpKernelsMatch, ProjectiveTiles)
{
    constexpr int kWidth = 320;
    constexpr int kHeight = 240;
    const WarpOps& scalar = WarpOps::forPath(KernelPath::Scalar);
    const WarpOps& vector = WarpOps::forPath(GetParam());
    // 1.0 in Q20. The turned entry's 927172 and 489335 are then about 0.884 and 0.467, the cosine
    // and sine of roughly 28 degrees.
    constexpr int32_t kOne = 1 << 20;
    struct Homography {
        const char* name;
        int32_t h[8];
    };
    // Row form (h6 = 0) and column form (h7 = 0); the turned and shrunk ones run off the source, whose tiles are
    // cleared.
    const Homography homographies[] = {
        { "identity", { kOne, 0, 0, 0, kOne, 0, 0, 0 } },
        { "turned", { 927172, -489335, 40 * kOne, 489335, 927172, 5 * kOne, 0, 0 } },
        { "perspective rows", { 1100000, 120000, 20 * kOne, -90000, 950000, 30 * kOne, 0, 900 } },
        { "perspective columns", { 1000000, -150000, 60 * kOne, 100000, 1050000, 10 * kOne, 700, 0 } },
        { "fractional", { kOne + 12345, 54321, 7 * kOne + 999, -33333, kOne - 4321, 11 * kOne + 777, 0, 0 } },
    };
    for (const Image& image : images(kWidth, kHeight)) {
        for (const Homography& homography : homographies) {
            for (bool columns : { false, true }) {
                // Each walk takes only its own form: rows need h[6] to be 0 and columns h[7]. The
                // two perspective entries therefore run once each and the other three both ways,
                // which makes eight cases per image.
                if (columns ? homography.h[7] : homography.h[6])
                    continue;
                // Both outputs start from the same fill, so a tile written by one path and skipped
                // by the other shows up as a difference.
                std::vector<uint8_t> expected(128 * 128, 0x5A);
                std::vector<uint8_t> actual = expected;
                auto walk = columns ? WarpProjectiveTilesX : WarpProjectiveTilesY;
                walk(image.bytes.data(), kWidth, kHeight, kWidth, expected.data(), 128, homography.h, 8, 8, scalar);
                walk(image.bytes.data(), kWidth, kHeight, kWidth, actual.data(), 128, homography.h, 8, 8, vector);
                ASSERT_EQ(actual, expected) << image.name << " " << homography.name << (columns ? " columns" : " rows");
            }
        }
    }
}

TEST_P(WarpKernelsMatch, Blocks)
{
    constexpr int kWidth = 160;
    constexpr int kHeight = 120;
    const BlockWarpKernelSet& scalar = BlockWarpKernelSet::forPath(KernelPath::Scalar);
    const BlockWarpKernelSet& vector = BlockWarpKernelSet::forPath(GetParam());
    struct Transform {
        const char* name;
        int32_t m[4];
        // In Q20, (5 << 20) + 777777 is about 5.742, and -0x200 lies 1/2048 below zero.
        int32_t uStart;
        int32_t vStart;
    };
    // Steps and starts in Q20; every sample stays inside the source (40 + 36 * 1.5 < 120 with its neighbour).
    const Transform transforms[] = {
        { "unit", { 1 << 20, 0, 0, 1 << 20 }, 10 << 20, 12 << 20 },
        { "turned", { 600000, -800000, 800000, 600000 }, 60 << 20, 20 << 20 },
        { "scaled, fractional start", { 0, 1400000, 1300000, 0 }, (5 << 20) + 777777, (3 << 20) + 123457 },
        { "sheared", { 1000000, 300000, -200000, 900000 }, 30 << 20, 40 << 20 },
        // Samples at the very first bytes of the source, where a vector gather would start before it.
        { "at the first byte", { 1 << 20, 0, 0, 1 << 20 }, -0x200, -0x200 },
        { "next to the first byte", { 1 << 20, 0, 0, 1 << 20 }, (1 << 20) - 0x200, -0x200 },
    };
    // One generator seeds the pattern of each case, so the patterns vary between cases yet repeat
    // from run to run.
    std::mt19937 random(17);
    // Rows are 2 * kWidth = 320 bytes, which the 4:2:2 form reads as 160 two-byte pairs and the
    // plain form as 320 single samples. The transforms keep within 160 columns, so they fit both
    // readings.
    for (const Image& image : images(2 * kWidth, kHeight)) {
        for (const Transform& t : transforms) {
            for (bool yuv : { false, true }) {
                // Columns 36..47 of each row are left alone; their pattern must survive.
                std::vector<uint8_t> expected = randomBytes(36 * 48, random());
                std::vector<uint8_t> actual = expected;
                if (yuv) {
                    scalar.blockYUV422(image.bytes.data(), 2 * kWidth, expected.data(), t.m, t.uStart, t.vStart);
                    vector.blockYUV422(image.bytes.data(), 2 * kWidth, actual.data(), t.m, t.uStart, t.vStart);
                } else {
                    scalar.block(image.bytes.data(), 2 * kWidth, expected.data(), t.m, t.uStart, t.vStart);
                    vector.block(image.bytes.data(), 2 * kWidth, actual.data(), t.m, t.uStart, t.vStart);
                }
                ASSERT_EQ(actual, expected) << image.name << " " << t.name << (yuv ? " 4:2:2" : "");
            }
        }
    }
}

// A 36 x 48 block of the read stage: the warp of a rendered frame, or made-up contents.
std::vector<Image> blocks()
{
    std::vector<Image> list;
    auto signal = renderedSignal(160, 120);
    // The warp writes 36 columns of each 48-byte row; the zero fill gives the remaining 12 a fixed
    // value.
    std::vector<uint8_t> warped(36 * 48, 0);
    // Unit steps with the axes swapped. From 50 and 40, 35 further steps end at 85 and 75, which
    // leaves room for the interpolation neighbour inside the 160 x 120 signal.
    const int32_t m[4] = { 0, 1 << 20, 1 << 20, 0 };
    InvertLTBilinear36x36Stride48_N(signal.data(), 160, warped.data(), m, 50 << 20, 40 << 20);
    list.push_back({ "rendered", warped });
    list.push_back({ "random", randomBytes(36 * 48, 5) });
    // Equal pixels everywhere, so each difference a filter forms here is zero and only its
    // handling of ties is tested.
    list.push_back({ "flat", std::vector<uint8_t>(36 * 48, 128) });
    std::vector<uint8_t> checker(36 * 48);
    // The row term again makes vertical neighbours differ, since the stride of 48 is even.
    for (size_t i = 0; i < checker.size(); ++i)
        checker[i] = ((i + i / 48) & 1) ? 255 : 0;
    list.push_back({ "checker", checker });
    std::vector<uint8_t> ramp(36 * 48);
    // Despite the variable's name this is a single vertical edge: columns 0 to 23 are 0 and 24 to
    // 47 are 255, which puts the edge inside the 36 columns the warp fills.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint8_t>(i % 48 < 24 ? 0 : 255);
    list.push_back({ "step", ramp });
    return list;
}

class ReadKernelsMatch : public ::testing::TestWithParam<KernelPath> { };

TEST_P(ReadKernelsMatch, SignFilter)
{
    const ReadKernelSet& scalar = ReadKernelSet::forPath(KernelPath::Scalar);
    const ReadKernelSet& vector = ReadKernelSet::forPath(GetParam());
    for (const Image& block : blocks()) {
        // The two fills differ, so a byte that neither kernel writes fails the comparison; the
        // filter has to fill all 36 * 48 bytes, the last columns included.
        std::vector<int8_t> expected(36 * 48, 99);
        std::vector<int8_t> actual(36 * 48, -99);
        scalar.octaxis(block.bytes.data(), expected.data());
        vector.octaxis(block.bytes.data(), actual.data());
        ASSERT_EQ(actual, expected) << block.name;
    }
}

// Feeds both kernels a 32 x 32 reference and a 36 x 48 filtered block, first with contents like
// those of the read stage and then with values chosen for the arithmetic's corner cases.
TEST_P(ReadKernelsMatch, CrossCorrelation)
{
    const ReadKernelSet& scalar = ReadKernelSet::forPath(KernelPath::Scalar);
    const ReadKernelSet& vector = ReadKernelSet::forPath(GetParam());
    std::mt19937 random(23);
    struct Inputs {
        const char* name;
        std::vector<int8_t> reference;
        std::vector<int8_t> filtered;
    };
    std::vector<Inputs> inputs;
    // What the read stage passes: a -16/0/16 cut and a sign-filtered block.
    for (const Image& block : blocks()) {
        Inputs in { block.name, std::vector<int8_t>(32 * 32), std::vector<int8_t>(36 * 48) };
        // The remainder is 0, 1 or 2, so the value becomes -16, 0 or 16.
        for (auto& r : in.reference)
            r = static_cast<int8_t>(16 * (int(random() % 3) - 1));
        // The scalar filter prepares the input for both sides, so a fault in a vector filter
        // cannot show up as a correlation mismatch.
        ReadKernelSet::forPath(KernelPath::Scalar).octaxis(block.bytes.data(), in.filtered.data());
        inputs.push_back(std::move(in));
    }
    // Any bytes: truncated divisions of negative references, and a block energy that wraps its 16 bits.
    Inputs any { "random", std::vector<int8_t>(32 * 32), std::vector<int8_t>(36 * 48) };
    for (auto& r : any.reference)
        r = static_cast<int8_t>(random());
    for (auto& f : any.filtered)
        f = static_cast<int8_t>(random());
    inputs.push_back(std::move(any));
    // The square of -128 is 16384, so four such products already reach 65536 and pass 16 bits.
    inputs.push_back({ "extremes", std::vector<int8_t>(32 * 32, -128), std::vector<int8_t>(36 * 48, -128) });
    // Truncated division by 16 turns -15 into 0, where an arithmetic shift right by 4 would give
    // -1; this input tells the two apart.
    inputs.push_back({ "just below a quotient", std::vector<int8_t>(32 * 32, -15), std::vector<int8_t>(36 * 48, 127) });
    for (const Inputs& in : inputs) {
        // One array takes all three outputs: slots 0 to 8 belong to the first pointer, slot 9 to
        // the second and slot 10 to the third.
        int32_t expected[11] = {};
        int32_t actual[11] = {};
        scalar.crossCorrelation(in.reference.data(), in.filtered.data(), expected, expected + 9, expected + 10);
        vector.crossCorrelation(in.reference.data(), in.filtered.data(), actual, actual + 9, actual + 10);
        for (int i = 0; i < 11; ++i)
            ASSERT_EQ(actual[i], expected[i]) << in.name << " output " << i;
    }
}

// Scores 112 positions against both kernels for several component counts, from none to all 64.
TEST_P(ReadKernelsMatch, CandidateScores)
{
    ScoreCandidatesFunction scalar = ScoreCandidatesKernel(KernelPath::Scalar);
    ScoreCandidatesFunction vector = ScoreCandidatesKernel(GetParam());
    std::mt19937 random(29);
    for (uint32_t validCount : { 0u, 1u, 17u, 40u, 64u }) {
        for (int round = 0; round < 4; ++round) {
            RefineState state;
            state.validCount = validCount;
            // All 64 components are filled whatever validCount says, so a vector kernel that lets
            // entries beyond the count into its sums can be told from the reference.
            for (int m = 0; m < 64; ++m) {
                // The last round takes the widest frequencies, whose 128 multiples are the largest.
                state.compFx[m] = static_cast<int8_t>(round == 3 ? (m & 1 ? 127 : -128) : int(random() % 41) - 20);
                // In the last round bits 0 and 1 of m choose the signs separately, so four
                // successive components cover each pairing: (-128, 127), (127, 127), (-128, -128)
                // and (127, -128). The other rounds draw from -20 to 20.
                state.compFy[m] = static_cast<int8_t>(round == 3 ? (m & 2 ? -128 : 127) : int(random() % 41) - 20);
            }
            // The seeds are drawn in separate statements, which fixes their order; as arguments of
            // a single call their order would be unspecified.
            auto offsets = randomBytes(64, random());
            auto xs = randomBytes(112, random());
            auto ys = randomBytes(112, random());
            // Different fills again: a score that neither kernel writes stays 1 on one side and 2
            // on the other, and fails.
            std::vector<uint16_t> expected(4 * 112, 1);
            std::vector<uint16_t> actual(4 * 112, 2);
            scalar(state, offsets.data(), xs.data(), ys.data(), expected.data());
            vector(state, offsets.data(), xs.data(), ys.data(), actual.data());
            ASSERT_EQ(actual, expected) << "components " << validCount << " round " << round;
        }
    }
}

// The instance list is built at run time from what the machine supports, so the number of tests
// varies between machines.
INSTANTIATE_TEST_SUITE_P(Paths, WarpKernelsMatch, ::testing::ValuesIn(vectorPaths()), pathName);
INSTANTIATE_TEST_SUITE_P(Paths, ReadKernelsMatch, ::testing::ValuesIn(vectorPaths()), pathName);
// Googletest otherwise adds a failing test for a suite without instances, which is what an empty
// vectorPaths() leaves behind.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(WarpKernelsMatch);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ReadKernelsMatch);

}
