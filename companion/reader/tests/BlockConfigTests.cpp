/*
 * Pins the exact arithmetic and the refusals of the reader's image front end, from single kernels
 * up to the config object that drives them. The kernel tests rebuild expected values with plain
 * integer formulas, so a changed shift or rounding shows as a mismatch. Homographies are eight Q20
 * integers (1 << 20 is 1.0) with the ninth term taken as 1. The config tests follow the order a
 * caller needs: Initialize, add geometries, SetInput to build the levels, then ask for views by
 * geometry index. A tilted view lives in a buffer the config reuses, while an untilted one points
 * into the level itself.
 */
#include "companion/reader/ReaderResult.h"
#include "companion/reader/SignalKernels.h"
#include "companion/reader/UVPredistortBlockConfig.h"
#include "companion/reader/WarpKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace {

// The stride is in bytes and must be at least 2 * width, since each pixel is a U and V pair. Bytes
// past the pairs keep 0xEE, so a kernel that strays into the row padding can be told by its wrong
// value.
std::vector<uint8_t> chromaPlane(int width, int height, int stride, uint8_t u, uint8_t v)
{
    std::vector<uint8_t> plane(static_cast<size_t>(stride) * height, 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            plane[y * stride + 2 * x] = u;
            plane[y * stride + 2 * x + 1] = v;
        }
    return plane;
}

// The checked outputs are the first pixel and the last one each call produces. For the 3x3 form, 2
// blocks of 24 pairs give 2 * 8 = 16 columns, so the last is column 15 of row 3.
TEST(SignalKernels, NeutralGreyConvertsTo128AtEveryLevel)
{
    auto plane = chromaPlane(64, 12, 130, 128, 128);
    std::vector<uint8_t> out(64 * 12, 0);
    const int16_t cU = UVBlockConfig::kCoefficientU;
    const int16_t cV = UVBlockConfig::kCoefficientV;
    const int16_t off = UVBlockConfig::kSignalOffset;
    convertUV2SignalSpace_Hx16W_N(plane.data(), 130, out.data(), 64, 12, 4, cU, cV, off);
    EXPECT_EQ(out[0], 128);
    EXPECT_EQ(out[11 * 64 + 63], 128);
    // The 2x2 and 3x3 forms take coefficients already divided by the number of pairs they sum, 4
    // and 9. The 4x4 form below takes them undivided, so passing it cU / 16 would darken the
    // result.
    convertUVDownsample_2x2_2Hx16W_N(plane.data(), 130, out.data(), 64, 6, 4, cU / 4, cV / 4, off);
    EXPECT_EQ(out[5 * 64 + 31], 128);
    convertUVDownsample_3x3_3Hx24W_N(plane.data(), 130, out.data(), 64, 4, 2, cU / 9, cV / 9, off);
    EXPECT_EQ(out[3 * 64 + 15], 128);
    convertUVDownsample_4x4_4Hx32W_N(plane.data(), 130, out.data(), 64, 3, 2, cU, cV, off);
    EXPECT_EQ(out[2 * 64 + 15], 128);
}

TEST(SignalKernels, ConversionArithmetic)
{
    struct Case {
        uint8_t u;
        uint8_t v;
    };
    const Case cases[] = { { 0, 0 }, { 255, 255 }, { 128, 200 }, { 40, 128 }, { 200, 10 } };
    for (const auto& c : cases) {
        auto plane = chromaPlane(16, 1, 32, c.u, c.v);
        std::vector<uint8_t> out(16);
        convertUV2SignalSpace_Hx16W_N(plane.data(), 32, out.data(), 16, 1, 1, 19631, 29009, -62);
        // The offset -62 becomes -62 * 64 = -3968, and 32 is half of the final divisor 64, for
        // rounding. For (128, 200): u = 4907, v = 11331, the sum is 12302, and 12302 >> 6 = 192.
        // The pairs (0, 0) and (255, 255) give -62 and 317 before the clamp, so they cover both
        // ends.
        int u = (2 * (c.u * 64) * 19631) >> 16;
        int v = (2 * (c.v * 64) * 29009) >> 16;
        int expected = std::clamp((u - 3968 + 32 + v) >> 6, 0, 255);
        EXPECT_EQ(out[5], expected) << int(c.u) << "," << int(c.v);
    }
    // Box downsampling: truncating halvings, then the 3x3 reciprocal.
    std::vector<uint8_t> gray = { 1, 2, 3, 4 };
    gray.resize(64 * 2, 0);
    std::vector<uint8_t> src(64 * 2, 0);
    src[0] = 1;
    src[1] = 2;
    src[64] = 3;
    src[65] = 6;
    std::vector<uint8_t> half(16);
    downsample_2x2_2Hx32W_N(src.data(), 64, half.data(), 16, 1, 1);
    EXPECT_EQ(half[0], ((1 + 3) / 2 + (2 + 6) / 2) / 2);
    std::vector<uint8_t> nine(24 * 3, 200);
    std::vector<uint8_t> third(8);
    downsample_3x3_3Hx24W_N(nine.data(), 24, third.data(), 8, 1, 1);
    // Nine pixels of 200 sum to 1800, and 7282 is 65536 / 9 rounded up. Rounding it down to 7281
    // would turn this flat 200 into 199.
    EXPECT_EQ(third[0], (1800 * 7282) >> 16);
}

// Eight by eight tiles of 16 pixels fill the 128 x 128 output. The source pattern steps by 13
// between columns and by 41 (mod 256) between rows, so a shift by one pixel either way cannot
// pass.
TEST(Warps, IdentityCopiesTheTopLeftWindow)
{
    std::vector<uint8_t> source(200 * 180);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 13 + i / 200);
    const int32_t h[8] = { 1 << 20, 0, 0, 0, 1 << 20, 0, 0, 0 };
    std::vector<uint8_t> out(128 * 128, 0xAB);
    WarpProjectiveTilesY(source.data(), 200, 180, 200, out.data(), 128, h, 8, 8, WarpOps::standard());
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(out[y * 128 + x], source[y * 200 + x]) << x << "," << y;
}

TEST(Warps, EdgeCases)
{
    std::vector<uint8_t> source(32 * 32, 200);
    std::vector<uint8_t> out(32 * 32, 0xAB);
    // The last corner of the first tile lands on column 15 of a 16-wide source: its right neighbour is outside.
    const int32_t identity[8] = { 1 << 20, 0, 0, 0, 1 << 20, 0, 0, 0 };
    WarpProjectiveTilesY(source.data(), 16, 32, 16, out.data(), 32, identity, 1, 1, WarpOps::standard());
    // A tile is cleared as a whole: out[0] is 0 although its own source pixels lie inside. out[16]
    // belongs to the next tile, which was not asked for, and keeps its fill.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[15 * 32 + 15], 0);
    EXPECT_EQ(out[16], 0xAB);
    WarpProjectiveTilesY(source.data(), 32, 32, 17, out.data(), 32, identity, 1, 1, WarpOps::standard());
    EXPECT_EQ(out[0], 200);

    // Both denominators non-zero: neither walker writes.
    std::vector<uint8_t> untouched(32 * 32, 0xAB);
    // The walkers leave the output as it was here, not cleared, so whoever calls them has to clear
    // the buffer beforehand if stale pixels matter.
    const int32_t both[8] = { 1 << 20, 0, 0, 0, 1 << 20, 0, 5, 5 };
    WarpProjectiveTilesY(source.data(), 32, 32, 32, untouched.data(), 32, both, 2, 2, WarpOps::standard());
    WarpProjectiveTilesX(source.data(), 32, 32, 32, untouched.data(), 32, both, 2, 2, WarpOps::standard());
    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint8_t v) { return v == 0xAB; }));

    // The column walker turns the output a quarter: row N - 1 - x, column y holds H(x, y).
    std::vector<uint8_t> ramp(40 * 40);
    // Odd rows are 100 brighter, so mixing up neighbouring rows fails as surely as mixing up
    // columns. Source pixel (0, 0) ends at row 31, column 0, and source (31, 0) at row 0, column
    // 0.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ramp[y * 40 + x] = static_cast<uint8_t>(x + 100 * (y & 1));
    std::vector<uint8_t> turned(32 * 32);
    WarpProjectiveTilesX(ramp.data(), 40, 40, 40, turned.data(), 32, identity, 2, 2, WarpOps::standard());
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(turned[(31 - x) * 32 + y], ramp[y * 40 + x]);
}

TEST(Warps, BilinearArithmetic)
{
    // Half-way between 0 and 100 horizontally and between rows 0 and 1 with 40 and 200 below.
    std::vector<uint8_t> source = { 0, 100, 0, 0, 40, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    WarpLine lines[16];
    for (auto& line : lines)
        line = { 0, 1 << 19, 0, 1 << 19 };
    std::vector<uint8_t> tile(16 * 16);
    invertPTBilinearY_16x16_N(source.data(), 4, tile.data(), 16, 0, lines);
    // Fractions have 10 bits, so one half is 512 of 1024. top = 51200 and bottom = 122880; their
    // difference 71680 >> 5 is 2240, and (51200 * 32 + 512 * 2240) >> 15 = 85, the plain mean of
    // 0, 100, 40 and 200. The early shift by 5 drops low bits, so the order of the shifts is part
    // of the expected result.
    int top = 0 * 1024 + 512 * 100;
    int bottom = 40 * 1024 + 512 * 160;
    EXPECT_EQ(tile[0], static_cast<uint8_t>((top * 32 + 512 * ((bottom - top) >> 5)) >> 15));
    EXPECT_EQ(tile[0], 85);
}

TEST(Warps, BlockKernelTransposes)
{
    std::vector<uint8_t> source(64 * 64);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 7 + i / 64);
    // The matrix swaps the axes: a step along a block row moves down the source, and a step down
    // the block moves right. With the start at (3, 5), block row 2, column 1 reads source row 6,
    // column 5. Columns 36 to 47 of each block row are a gap the kernel must not write.
    const int32_t swap[4] = { 0, 1 << 20, 1 << 20, 0 };
    std::vector<uint8_t> block(36 * 48, 0x5A);
    InvertLTBilinear36x36Stride48_N(source.data(), 64, block.data(), swap, 3 << 20, 5 << 20);
    for (int r = 0; r < 36; ++r) {
        for (int c = 0; c < 36; ++c)
            ASSERT_EQ(block[r * 48 + c], source[(5 + c) * 64 + 3 + r]);
        EXPECT_EQ(block[r * 48 + 40], 0x5A);
    }
    // The 4:2:2 form reads every second byte from byte 1.
    std::vector<uint8_t> packed(64 * 128);
    // The even bytes stay 0, so a kernel reading the wrong half of a pair cannot reproduce the
    // block. Positions still count pairs; just the stride, 128, is in bytes.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            packed[y * 128 + 2 * x + 1] = source[y * 64 + x];
    std::vector<uint8_t> packedBlock(36 * 48, 0x5A);
    InvertLTBilinear36x36Stride48_YUV422_N(packed.data(), 128, packedBlock.data(), swap, 3 << 20, 5 << 20);
    EXPECT_EQ(packedBlock, block);
}

// The maps take a pixel of the 128-pixel window to a plane position. For rotation 0, the window
// centre (64, 64) gives x = 312.69 / 0.9771 and y = 234.51 / 0.9771, which is (320, 240), the
// geometry's centre. One of the last two terms is 0 at both rotations, which the tile walkers
// depend on.
TEST(PredistortionHomography, Fixture640x480)
{
    BlockGeometry geometry { 1, 320, 240 };
    float focal = 640.0f / 1296 * 1800;
    struct Case {
        float rotation;
        int32_t expected[8];
    };
    const Case cases[] = {
        { 0, { 1024607, -119846, 269969536, 0, 987448, 182708992, 0, -375 } },
        { 90, { 1254531, -8, 263292128, 94188, 1073688, 182942112, 392, 0 } },
    };
    for (const auto& c : cases) {
        auto computed = ComputePredistortionHomography(geometry, { focal, 18, c.rotation }, 128, 640, 480);
        ASSERT_TRUE(computed);
        const HomographyQ20& h = *computed;
        for (int i = 0; i < 8; ++i) {
            // Entries 2 and 5 are offsets in pixels, about 2^28 in Q20, so 100 units there are
            // still just 0.0001 of a pixel.
            int tolerance = (i == 2 || i == 5) ? 100 : 1;
            EXPECT_NEAR(h.h[i], c.expected[i], tolerance) << "rotation " << c.rotation << " h" << i;
        }
    }
    // Without tilt the rotation of 90 has no effect and the x offset is 0, not 320 - 64 = 256. The
    // map therefore does not carry the window's position; the untilted view gets that from its
    // pointer into the level.
    auto computedFlat = ComputePredistortionHomography(geometry, { focal, 0, 90 }, 128, 640, 480);
    ASSERT_TRUE(computedFlat);
    const HomographyQ20& flat = *computedFlat;
    EXPECT_EQ(flat.h[0], 1 << 20);
    EXPECT_EQ(flat.h[4], 1 << 20);
    EXPECT_EQ(flat.h[2], 0);
    EXPECT_EQ(flat.h[1], 0);
}

// Index 0 is the untilted geometry, 1 to 4 tilt by 18 degrees and 5 to 8 by 24, each at four
// rotations; later tests rely on this numbering. A stride of 0 stands for tightly packed rows of 2
// * width bytes. The checks are EXPECT because gtest's ASSERT needs a function returning void.
std::unique_ptr<UVPredistortBlockConfig> readerConfig(uint16_t width, uint16_t height, uint32_t stride)
{
    auto config = std::make_unique<UVPredistortBlockConfig>(width, height, stride);
    EXPECT_EQ(config->Initialize(), kReaderSuccess);
    float focal = static_cast<float>(width) / 1296 * 1800;
    const float tilts[9] = { 0, 18, 18, 18, 18, 24, 24, 24, 24 };
    const float rotations[9] = { 0, 0, 90, 180, 270, 0, 90, 180, 270 };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(
            config->AddPredistortion(1, width / 2, height / 2, i ? focal : 0, tilts[i], rotations[i]), kReaderSuccess);
    return config;
}

TEST(UVPredistortBlockConfig, ArgumentsAndLevels)
{
    UVPredistortBlockConfig config(320, 240, 0);
    EXPECT_EQ(config.AddBlockSize(1, 10, 10), kReaderNotInitialised);
    EXPECT_EQ(config.SetInput(nullptr), kReaderNullPointer);
    ASSERT_EQ(config.Initialize(), kReaderSuccess);
    EXPECT_GE(config.geometryCapacity(), 10u);
    EXPECT_EQ(config.AddBlockSize(0, 10, 10), kReaderBadArgument);
    EXPECT_EQ(config.AddBlockSize(1, 320, 10), kReaderBadArgument);
    // Centres are counted in pixels of the scaled level. At scale 2 the 320 x 240 plane is 160 x
    // 120, so row 120 is one past the end although it would fit at scale 1.
    EXPECT_EQ(config.AddBlockSize(2, 100, 120), kReaderBadArgument);
    EXPECT_EQ(config.AddBlockSize(5, 10, 10), kReaderSuccess); // accepted, on level 0
    EXPECT_EQ(config.LevelIndexForScale(5), 0);
    EXPECT_EQ(config.LevelIndexForScale(3), 2);
    EXPECT_EQ(config.GetGeometryCount(), 1u);
    EXPECT_EQ(config.GetGeometry(1), nullptr);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(config.AddBlockSize(2, 50, 50), kReaderSuccess);
    EXPECT_EQ(config.geometryCapacity(), 12u); // grown one slot at a time past 10

    auto plane = chromaPlane(320, 240, 640, 128, 128);
    ASSERT_EQ(config.SetInput(plane.data()), kReaderSuccess);
    EXPECT_EQ(config.level(0).width, 320u);
    EXPECT_EQ(config.level(1).width, 160u);
    EXPECT_EQ(config.level(1).height, 120u);
    EXPECT_EQ(config.level(1).origin[119 * 160 + 159], 128);
    EXPECT_EQ(config.level(2).buffer, nullptr);
}

// Conversion runs in whole blocks of 16 columns: 200 holds 12 of them, 192 columns, and the
// remaining 8 stay 0. Code that reads near the right edge has to expect that dark strip.
TEST(UVPredistortBlockConfig, WidthNotAMultipleOf16LeavesLastColumnsZero)
{
    auto config = readerConfig(200, 150, 0);
    auto plane = chromaPlane(200, 150, 400, 128, 128);
    ASSERT_EQ(config->SetInput(plane.data()), kReaderSuccess);
    const PyramidLevel& level = config->level(0);
    EXPECT_EQ(level.origin[10 * 200 + 191], 128);
    EXPECT_EQ(level.origin[10 * 200 + 192], 0);
    EXPECT_EQ(level.origin[10 * 200 + 199], 0);
}

TEST(UVPredistortBlockConfig, ViewsOfTheNineGeometries)
{
    auto config = readerConfig(320, 240, 700);
    ASSERT_EQ(config->GetGeometryCount(), 9u);
    std::vector<uint8_t> plane(700 * 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            // U wraps to 0 at x = 256, well away from the centre at 160 that the tilted views are
            // compared at. Rows are 700 bytes apart for 640 bytes of pairs, so the padding is
            // exercised too.
            plane[y * 700 + 2 * x] = static_cast<uint8_t>(x);
            plane[y * 700 + 2 * x + 1] = static_cast<uint8_t>(y);
        }
    ASSERT_EQ(config->SetInput(plane.data()), kReaderSuccess);

    const uint8_t* window = nullptr;
    int16_t stride = 0;
    int32_t bpp = 0;
    EXPECT_EQ(config->GetDetectWindow(9, &window, &stride, &bpp), kReaderBadArgument);
    EXPECT_EQ(config->GetDetectWindow(0, nullptr, &stride, &bpp), kReaderNullPointer);
    ASSERT_EQ(config->GetDetectWindow(0, &window, &stride, &bpp), kReaderSuccess);
    const PyramidLevel& level = config->level(0);
    EXPECT_EQ(window, level.buffer + (120 - 64) * level.stride + (160 - 64));
    EXPECT_EQ(stride, 320);
    EXPECT_EQ(bpp, 1);

    for (uint32_t i = 1; i < 9; ++i) {
        ASSERT_EQ(config->GetDetectWindow(i, &window, &stride, &bpp), kReaderSuccess);
        EXPECT_EQ(stride, 128);
        // The centre of a tilted window still shows the centre of the plane.
        int centre = window[64 * 128 + 64];
        EXPECT_NEAR(centre, level.buffer[120 * 320 + 160], 12) << i;
    }
    const uint8_t* base = nullptr;
    int32_t height = 0;
    int32_t width = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    ASSERT_EQ(config->GetDetectWindow(1, &window, &stride, &bpp), kReaderSuccess);
    std::vector<uint8_t> before(window, window + 128 * 128);
    // Because the buffer is shared, a detect window must be used up or copied before the block
    // source of a tilted geometry is requested. The block view is 480 pixels high with its centre
    // at 240.
    ASSERT_EQ(config->GetBlockSource(1, &base, &height, &width, &cx, &cy, &bpp), kReaderSuccess);
    EXPECT_EQ(base, window); // the two warped views share the work buffer
    EXPECT_EQ(height, 480);
    EXPECT_EQ(cx, 240);
    ASSERT_EQ(config->GetBlockSource(0, &base, &height, &width, &cx, &cy, &bpp), kReaderSuccess);
    EXPECT_EQ(base, level.buffer);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(cx, 160);
    EXPECT_EQ(cy, 120);
}

// With 100 rows the centre is row 50 and the window would start at row 50 - 64 = -14. In the
// second case it would end at column 300 + 64 = 364 of 320. The geometry itself is accepted, as
// its centre is inside; the refusal comes when the window is requested.
TEST(UVPredistortBlockConfig, RefusesWindowsOutsideThePlane)
{
    // A plane smaller than the window on one side: the plain window is refused instead of read out of bounds.
    auto config = readerConfig(160, 100, 0);
    auto plane = chromaPlane(160, 100, 320, 128, 128);
    ASSERT_EQ(config->SetInput(plane.data()), kReaderSuccess);
    const uint8_t* window = nullptr;
    int16_t stride = 0;
    int32_t bpp = 0;
    EXPECT_EQ(config->GetDetectWindow(0, &window, &stride, &bpp), kReaderBadArgument);
    // A warped view of it is bounds-checked per tile and comes back with the tiles outside the plane cleared.
    ASSERT_EQ(config->GetDetectWindow(1, &window, &stride, &bpp), kReaderSuccess);
    EXPECT_EQ(window[0], 0);

    // An off-centre geometry whose window leaves the plane.
    UVPredistortBlockConfig offCentre(320, 240, 0);
    ASSERT_EQ(offCentre.Initialize(), kReaderSuccess);
    ASSERT_EQ(offCentre.AddPredistortion(1, 300, 120, 0, 0, 0), kReaderSuccess);
    auto big = chromaPlane(320, 240, 640, 128, 128);
    ASSERT_EQ(offCentre.SetInput(big.data()), kReaderSuccess);
    EXPECT_EQ(offCentre.GetDetectWindow(0, &window, &stride, &bpp), kReaderBadArgument);
}

TEST(UVPredistortBlockConfig, NarrowPlaneTiltedViewIsEmpty)
{
    // At 40 pairs, tilt 24 with rotation 180 gets both denominators non-zero: neither warp runs, the view is clear.
    // (At 82 pairs that map has no Q20 form at all and is refused.)
    auto config = readerConfig(40, 140, 0);
    auto plane = chromaPlane(40, 140, 80, 200, 200);
    ASSERT_EQ(config->SetInput(plane.data()), kReaderSuccess);
    const HomographyQ20& h = config->windowHomography(7);
    const uint8_t* window = nullptr;
    int16_t stride = 0;
    int32_t bpp = 0;
    // The call succeeds even though nothing was warped, so the return code does not tell an empty
    // view from a real one.
    ASSERT_EQ(config->GetDetectWindow(7, &window, &stride, &bpp), kReaderSuccess);
    ASSERT_TRUE(h.h[6] && h.h[7]);
    EXPECT_TRUE(std::all_of(window, window + 128 * 128, [](uint8_t v) { return v == 0; }));
}

// Q20 in 32 bits holds offsets below 2048 pixels. The 4400-wide plane needs about 2200 - 64 =
// 2136, hence its refusal. A refused hypothesis leaves both counts unchanged, and the config goes
// on accepting others, such as tilt 18 here.
TEST(UVPredistortBlockConfig, MapsWithoutAQ20FormAreRefused)
{
    // Tilt 24 about 90 degrees on an 82-pair plane: the last term of the source map all but vanishes and its
    // coefficients overflow 32 bits, so the hypothesis is refused and nothing is added.
    UVPredistortBlockConfig config(82, 160, 0);
    ASSERT_EQ(config.Initialize(), kReaderSuccess);
    float focal = 82.0f / 1296 * 1800;
    BlockGeometry geometry { 1, 41, 80 };
    EXPECT_FALSE(ComputePredistortionHomography(geometry, { focal, 24, 90 }, 480, 82, 160));
    EXPECT_EQ(config.AddPredistortion(1, 41, 80, focal, 24, 90), kReaderBadArgument);
    EXPECT_EQ(config.GetGeometryCount(), 0u);
    EXPECT_EQ(config.hypothesisCount(), 0u);
    EXPECT_EQ(config.AddPredistortion(1, 41, 80, focal, 18, 90), kReaderSuccess);
    EXPECT_EQ(config.GetGeometryCount(), 1u);
    // A plane so wide that the map's offset alone passes 2^31 in Q20.
    EXPECT_FALSE(ComputePredistortionHomography({ 1, 2200, 80 }, { 4400.0f / 1296 * 1800, 18, 0 }, 128, 4400, 160));
}

}
