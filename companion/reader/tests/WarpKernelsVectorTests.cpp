// The vector warps against the scalar reference: projective tiles and blocks of rendered and made-up images, and
// the fast paths, each tile or block on a source that holds exactly the bytes the reference reads (so that a read
// beyond them shows up under the address sanitizer): windows of one and two source rows along and across the
// lines, the one-by-one loads they fall back to, small and large strides, large steps, and samples at the first and
// last byte.
#include "companion/reader/WarpKernels.h"
#include "companion/reader/tests/VectorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using vyra::testing::pathName;
using vyra::testing::randomBytes;
using vyra::testing::renderedSignal;
using vyra::testing::ScopedKernelPath;
using vyra::testing::vectorPaths;

struct Image {
    const char* name;
    std::vector<uint8_t> bytes;
};

std::vector<Image> images(int width, int height)
{
    size_t size = size_t(width) * height;
    std::vector<Image> list;
    list.push_back({ "random", randomBytes(size, 3) });
    list.push_back({ "rendered", renderedSignal(width, height) });
    list.push_back({ "white", std::vector<uint8_t>(size, 255) });
    std::vector<uint8_t> checker(size);
    for (size_t i = 0; i < size; ++i)
        checker[i] = ((i + i / size_t(width)) & 1) ? 255 : 0;
    list.push_back({ "checker", checker });
    return list;
}

class WarpKernelsMatch : public ::testing::TestWithParam<KernelPath> { };

TEST_P(WarpKernelsMatch, ProjectiveTiles)
{
    constexpr int kWidth = 320;
    constexpr int kHeight = 240;
    const WarpOps& scalar = WarpOps::forPath(KernelPath::Scalar);
    const WarpOps& vector = WarpOps::forPath(GetParam());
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
                if (columns ? homography.h[7] : homography.h[6])
                    continue;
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
    std::mt19937 random(17);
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

constexpr double kOne = 1 << 20;

struct Reads {
    int64_t lowest = INT64_MAX;
    int64_t highest = INT64_MIN;
    int64_t topRow = INT64_MAX;
    void add(int64_t offset)
    {
        lowest = std::min(lowest, offset);
        highest = std::max(highest, offset);
    }
};

// The offsets the reference reads for tile `tileIndex` of `lines`.
Reads tileReads(const WarpLine* lines, int32_t tileIndex, int32_t stride)
{
    Reads reads;
    for (int32_t j = 0; j < 16; ++j) {
        int64_t u = int64_t(lines[j].a) * 16 * tileIndex + lines[j].b;
        int64_t v = int64_t(lines[j].c) * 16 * tileIndex + lines[j].d;
        for (int32_t i = 0; i < 16; ++i) {
            int64_t offset = (v >> 20) * stride + (u >> 20);
            reads.topRow = std::min(reads.topRow, v >> 20);
            for (int64_t at : { offset, offset + 1, offset + stride, offset + stride + 1 })
                reads.add(at);
            u += lines[j].a;
            v += lines[j].c;
        }
    }
    return reads;
}

// The offsets the reference reads for a block (from the source the kernel is given, before the 4:2:2 form's
// luma byte).
Reads blockReads(const int32_t* m, int32_t uStart, int32_t vStart, int32_t stride, int32_t step)
{
    Reads reads;
    int64_t rowU = int64_t(uStart) + 0x200;
    int64_t rowV = int64_t(vStart) + 0x200;
    for (int32_t r = 0; r < 36; ++r) {
        int64_t u = rowU;
        int64_t v = rowV;
        for (int32_t c = 0; c < 36; ++c) {
            int64_t offset = (v >> 20) * stride + (u >> 20) * step + (step - 1);
            reads.topRow = std::min(reads.topRow, v >> 20);
            for (int64_t at : { offset, offset + step, offset + stride, offset + stride + step })
                reads.add(at);
            u += m[3];
            v += m[2];
        }
        rowU += m[1];
        rowV += m[0];
    }
    return reads;
}

enum class Content { Random, Tiny, Checker, White };

// Tiny values give the reference's corner where the top row is 1 and the bottom one 0: its quotient is -1 and its
// byte 255.
std::vector<uint8_t> sourceBytes(size_t size, Content content, uint32_t seed)
{
    std::vector<uint8_t> bytes = randomBytes(size, seed);
    for (size_t i = 0; i < size; ++i) {
        if (content == Content::Tiny)
            bytes[i] %= 3;
        else if (content == Content::Checker)
            bytes[i] = (bytes[i] & 1) ? 255 : 0;
        else if (content == Content::White)
            bytes[i] = 255;
    }
    return bytes;
}

const Content kContents[] = { Content::Random, Content::Tiny, Content::Checker, Content::White };

struct TileCase {
    const char* name;
    double degrees; // direction of the lines in the source
    double scale; // source pixels per sample along a line
    double spacing; // source pixels between neighbouring lines
    double turn; // degrees between the lines' direction and the direction from one line to the next, less 90
    double spread; // relative change of the step from one line to the next
    double jitter; // random source pixels added to each line's start
    int32_t stride;
    int32_t tileIndex;
};

// Lines of a case, placed so that the reference's lowest read is the first byte of the source.
std::vector<WarpLine> caseLines(const TileCase& c, int32_t* bytes)
{
    std::mt19937 random(99);
    std::uniform_real_distribution<double> jitter(-c.jitter, c.jitter);
    double angle = c.degrees * M_PI / 180;
    double across = angle + (90 + c.turn) * M_PI / 180;
    std::vector<WarpLine> lines(16);
    for (int32_t j = 0; j < 16; ++j) {
        double step = c.scale * (1 + c.spread * j);
        double startU = 300 + c.spacing * j * std::cos(across) + jitter(random) + 0.37;
        double startV = 300 + c.spacing * j * std::sin(across) + jitter(random) + 0.61;
        // The tile's first sample sits at the line's start.
        double firstT = 16.0 * c.tileIndex;
        lines[j].a = int32_t(std::lround(step * std::cos(angle) * kOne));
        lines[j].c = int32_t(std::lround(step * std::sin(angle) * kOne));
        lines[j].b = int32_t(std::lround(startU * kOne)) - int32_t(int64_t(lines[j].a) * int64_t(firstT));
        lines[j].d = int32_t(std::lround(startV * kOne)) - int32_t(int64_t(lines[j].c) * int64_t(firstT));
    }
    // Moving every sample by whole rows and columns moves every read by as many strides and bytes.
    Reads reads = tileReads(lines.data(), c.tileIndex, c.stride);
    for (WarpLine& line : lines)
        line.d -= int32_t(reads.topRow) << 20;
    reads = tileReads(lines.data(), c.tileIndex, c.stride);
    for (WarpLine& line : lines)
        line.b -= int32_t(reads.lowest) << 20;
    reads = tileReads(lines.data(), c.tileIndex, c.stride);
    EXPECT_EQ(reads.lowest, 0) << c.name;
    *bytes = int32_t(reads.highest + 1);
    return lines;
}

TEST_P(WarpKernelsMatch, TilesOnExactSources)
{
    const WarpOps& scalar = WarpOps::forPath(KernelPath::Scalar);
    const WarpOps& vector = WarpOps::forPath(GetParam());
    const TileCase cases[] = {
        // Along the lines, one source row per half line.
        { "rows", 0, 1.05, 1, 0, 0, 0, 480, 0 },
        { "rows, far tile", 0, 0.97, 1.02, 0, 0.002, 0, 960, 7 },
        { "rows backwards", 180, 1.05, 1, 0, 0, 0, 480, 2 },
        { "rows, widest window", 0, 2, 1, 0, 0, 0, 480, 1 },
        // Slightly turned: some half lines cross into the next source row.
        { "rows drifting", 0.4, 1, 1, 0, 0, 0, 480, 1 },
        { "rows drifting up", -0.4, 1, 1, 0, 0, 0, 480, 1 },
        // Across the lines: the lines run down the source.
        { "columns", 90, 1.05, 1, 0, 0.003, 0, 480, 0 },
        { "columns, far tile", 90, 1.05, 1.01, 0.3, 0.003, 0, 480, 6 },
        { "columns upwards", 270, 1.05, 1, 0, 0.003, 0, 480, 3 },
        { "columns drifting", 90, 1.05, 1, 1.5, 0, 0, 480, 2 },
        { "columns, lines in reverse", 90, 1.05, 1, 180, 0, 0, 480, 2 },
        // Lanes of no order across the lines, turned lines, and steps beyond a window: one by one.
        { "columns out of order", 90, 1.05, 1, 0, 0, 0.8, 480, 1 },
        { "turned", 30, 1.1, 1.1, 0, 0.004, 0, 480, 1 },
        { "shrinking", 0, 2.3, 2.3, 0, 0, 0, 480, 0 },
        { "large steps", 37, 20, 15, 0, 0, 0, 1000, 0 },
        // Rows closer than a window, the closest rows that take one, and the widest stride.
        { "stride 9", 0, 1, 1, 0, 0, 0, 9, 0 },
        { "stride 15", 90, 1, 1, 0, 0, 0, 15, 0 },
        { "stride 16", 0, 1, 1, 0, 0, 0, 16, 1 },
        { "stride 16 columns", 90, 1, 1, 0, 0, 0, 16, 1 },
        { "stride 65535", 0, 1.05, 1, 0, 0, 0, 65535, 1 },
        { "stride 65535 columns", 90, 1.05, 1, 0.5, 0, 0, 65535, 1 },
    };
    uint32_t seed = 1;
    for (const TileCase& c : cases) {
        int32_t size = 0;
        std::vector<WarpLine> lines = caseLines(c, &size);
        for (Content content : kContents) {
            std::vector<uint8_t> source = sourceBytes(size_t(size), content, seed++);
            for (bool columnForm : { false, true }) {
                // A wider destination: bytes beside the tile must survive.
                constexpr int32_t kStride = 24;
                std::vector<uint8_t> expected = randomBytes(16 * kStride, seed++);
                std::vector<uint8_t> actual = expected;
                TileKernelFunction reference = columnForm ? scalar.kernelX : scalar.kernelY;
                TileKernelFunction kernel = columnForm ? vector.kernelX : vector.kernelY;
                reference(source.data(), c.stride, expected.data(), kStride, c.tileIndex, lines.data());
                kernel(source.data(), c.stride, actual.data(), kStride, c.tileIndex, lines.data());
                ASSERT_EQ(actual, expected) << c.name << " content " << int(content) << (columnForm ? " X" : " Y");
            }
        }
    }
}

TEST_P(WarpKernelsMatch, BlocksOnExactSources)
{
    const BlockWarpKernelSet& scalar = BlockWarpKernelSet::forPath(KernelPath::Scalar);
    const BlockWarpKernelSet& vector = BlockWarpKernelSet::forPath(GetParam());
    struct BlockCase {
        const char* name;
        double degrees;
        double scale;
        int32_t stride;
    };
    const BlockCase cases[] = {
        { "unit", 0, 1, 64 },
        { "turned", 20, 0.95, 480 },
        { "turned back", -110, 1.3, 480 },
        { "small", 45, 0.3, 20 },
        { "large steps", 63, 9, 2000 },
        { "stride 65535", 20, 0.95, 65535 },
    };
    uint32_t seed = 500;
    for (const BlockCase& c : cases) {
        for (int32_t step : { 1, 2 }) {
            double angle = c.degrees * M_PI / 180;
            int32_t m[4] = { int32_t(std::lround(c.scale * std::cos(angle) * kOne)),
                int32_t(std::lround(-c.scale * std::sin(angle) * kOne)),
                int32_t(std::lround(c.scale * std::sin(angle) * kOne)),
                int32_t(std::lround(c.scale * std::cos(angle) * kOne)) };
            int32_t stride = std::min(step * c.stride, 65535);
            int32_t uStart = int32_t(std::lround(600.3 * kOne));
            int32_t vStart = int32_t(std::lround(500.7 * kOne));
            // Whole rows and columns move the reads by strides and `step` bytes; start the lowest at byte 0 or 1.
            Reads reads = blockReads(m, uStart, vStart, stride, step);
            vStart -= int32_t(reads.topRow) << 20;
            reads = blockReads(m, uStart, vStart, stride, step);
            uStart -= int32_t(reads.lowest / step) << 20;
            reads = blockReads(m, uStart, vStart, stride, step);
            ASSERT_LT(reads.lowest, step) << c.name;
            ASSERT_GE(reads.lowest, 0) << c.name;
            for (Content content : kContents) {
                std::vector<uint8_t> source = sourceBytes(size_t(reads.highest + 1), content, seed++);
                std::vector<uint8_t> expected = randomBytes(36 * 48, seed++);
                std::vector<uint8_t> actual = expected;
                BlockWarpFunction reference = step == 2 ? scalar.blockYUV422 : scalar.block;
                BlockWarpFunction kernel = step == 2 ? vector.blockYUV422 : vector.block;
                reference(source.data(), stride, expected.data(), m, uStart, vStart);
                kernel(source.data(), stride, actual.data(), m, uStart, vStart);
                ASSERT_EQ(actual, expected) << c.name << " step " << step << " content " << int(content);
            }
        }
    }
}

// Many random tiles: every direction and scale, a little jitter, strides either side of a window's reach.
TEST_P(WarpKernelsMatch, RandomTiles)
{
    const WarpOps& scalar = WarpOps::forPath(KernelPath::Scalar);
    const WarpOps& vector = WarpOps::forPath(GetParam());
    std::mt19937 random(4242);
    auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    const double rightAngles[] = { 0, 90, 180, 270 };
    for (int32_t n = 0; n < 400; ++n) {
        bool axis = n % 3 != 0;
        TileCase c { "random", axis ? rightAngles[n % 4] + uniform(-0.5, 0.5) : uniform(-180, 180), uniform(0.3, 2.2),
            uniform(0.3, 2.2), uniform(-2, 2), uniform(-0.004, 0.004), n % 5 ? 0 : uniform(0, 1),
            int32_t(n % 7 ? std::uniform_int_distribution<int32_t>(16, 700)(random)
                          : std::uniform_int_distribution<int32_t>(1, 40)(random)),
            int32_t(random() % 8) };
        int32_t size = 0;
        std::vector<WarpLine> lines = caseLines(c, &size);
        std::vector<uint8_t> source = sourceBytes(size_t(size), kContents[n % 4], uint32_t(n));
        for (bool columnForm : { false, true }) {
            std::vector<uint8_t> expected(16 * 16, 0xA5);
            std::vector<uint8_t> actual = expected;
            (columnForm ? scalar.kernelX : scalar.kernelY)(
                source.data(), c.stride, expected.data(), 16, c.tileIndex, lines.data());
            (columnForm ? vector.kernelX : vector.kernelY)(
                source.data(), c.stride, actual.data(), 16, c.tileIndex, lines.data());
            ASSERT_EQ(actual, expected) << "tile " << n << " degrees " << c.degrees << " stride " << c.stride;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, WarpKernelsMatch, ::testing::ValuesIn(vectorPaths()), pathName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(WarpKernelsMatch);

}
