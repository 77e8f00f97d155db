// The signal kernels' vector forms (conversions to the signal space, downsampling) against the scalar ones on
// rendered, random and extreme planes: the same bytes on each vector path this machine runs.
#include "companion/reader/SignalKernels.h"
#include "companion/reader/tests/VectorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vyra::testing::pathName;
using vyra::testing::randomBytes;
using vyra::testing::renderedPlane;
using vyra::testing::ScopedKernelPath;
using vyra::testing::vectorPaths;

// The parameter is the vector path under test; each test fetches the scalar set itself as the
// reference.
class SignalKernelsMatch : public ::testing::TestWithParam<KernelPath> { };

// An input image in rows of 2 * width bytes. The name is a bare pointer shown in failure messages,
// so it has to be a literal or outlive the plane.
struct Plane {
    const char* name;
    std::vector<uint8_t> bytes; // 2 * width * height
};

// Inputs that stress different things: random bytes for the general case, a rendered picture for
// realistic values, and flat or alternating extremes for sums at the ends of their range.
std::vector<Plane> planes(int width, int height)
{
    std::vector<Plane> list;
    list.push_back({ "random", randomBytes(size_t(2 * width * height), 11) });
    list.push_back({ "rendered", renderedPlane(width, height, 20, 2) });
    list.push_back({ "white", std::vector<uint8_t>(size_t(2 * width * height), 255) });
    list.push_back({ "black", std::vector<uint8_t>(size_t(2 * width * height), 0) });
    // Alternating extremes: every box mixes 0 and 255.
    std::vector<uint8_t> checker(size_t(2 * width * height));
    // The parity of pair index plus row index, so both bytes of a pair are equal and neighbours
    // differ across and down. At width 208, byte 2 is pair 1 in row 0 and gives 255; byte 416 is
    // pair 208 in row 1, sum 209, and gives 255 below the 0 of byte 0.
    for (size_t i = 0; i < checker.size(); ++i)
        checker[i] = ((i / 2 + i / size_t(2 * width)) & 1) ? 255 : 0;
    list.push_back({ "checker", checker });
    return list;
}

TEST_P(SignalKernelsMatch, Conversions)
{
    constexpr int kWidth = 208; // pairs: 13 steps of 16, not a multiple of 32
    // Divisible by each box size from 1 to 4, so the rows come out as 48, 24, 16 and 12 with none
    // left over.
    constexpr int kHeight = 48;
    const SignalKernelSet& scalar = SignalKernelSet::forPath(KernelPath::Scalar);
    const SignalKernelSet& vector = SignalKernelSet::forPath(GetParam());
    struct Coefficients {
        int16_t u;
        int16_t v;
        int16_t offset;
    };
    // The reader's own, then the saturating corners of the 16-bit lanes.
    const Coefficients coefficients[] = { { 19631, 29009, -62 }, { 19631 / 4, 29009 / 4, -62 },
        { 19631 / 9, 29009 / 9, -62 }, { -32768, -32768, -32768 }, { 32767, 32767, 32767 }, { -32768, 32767, 0 },
        { 32767, -32768, 511 }, { 0, 0, -1 } };
    // One conversion, named through a pointer to member so that the same entry picks the function
    // from the scalar and from the vector set.
    struct Kernel {
        const char* name;
        SignalConvertFunction SignalKernelSet::*member;
        int box;
        int outputsPerStep;
    };
    const Kernel kernels[]
        = { { "1x1", &SignalKernelSet::convert1x1, 1, 16 }, { "2x2", &SignalKernelSet::convert2x2, 2, 8 },
              { "3x3", &SignalKernelSet::convert3x3, 3, 8 }, { "4x4", &SignalKernelSet::convert4x4, 4, 8 } };
    for (const Plane& plane : planes(kWidth, kHeight)) {
        for (const Kernel& k : kernels) {
            // Whole steps only, by integer division: 208 pairs give 13 steps for 1x1 and 2x2, 8
            // for 3x3 (69 boxes, 64 used) and 6 for 4x4 (52 boxes, 48 used).
            int32_t steps = kWidth / k.box / k.outputsPerStep;
            int32_t rows = kHeight / k.box;
            for (const Coefficients& c : coefficients) {
                // The rows are 8 bytes longer than the widest output and filled with a marker.
                // Both buffers start equal and are compared whole, so a vector store that runs
                // past the bytes the scalar form writes shows as a difference.
                std::vector<uint8_t> expected(size_t(kWidth + 8) * rows, 0xA5);
                std::vector<uint8_t> actual = expected;
                (scalar.*k.member)(
                    plane.bytes.data(), 2 * kWidth, expected.data(), kWidth + 8, rows, steps, c.u, c.v, c.offset);
                (vector.*k.member)(
                    plane.bytes.data(), 2 * kWidth, actual.data(), kWidth + 8, rows, steps, c.u, c.v, c.offset);
                ASSERT_EQ(actual, expected)
                    << plane.name << " " << k.name << " cU=" << c.u << " cV=" << c.v << " offset=" << c.offset;
            }
        }
    }
}

TEST_P(SignalKernelsMatch, Downsampling)
{
    constexpr int kWidth = 416; // bytes per row: 13 steps of 32
    constexpr int kHeight = 48;
    const SignalKernelSet& scalar = SignalKernelSet::forPath(KernelPath::Scalar);
    const SignalKernelSet& vector = SignalKernelSet::forPath(GetParam());
    // The step count is stored per kernel because the kernels consume different widths per step,
    // unlike the conversions, where it follows from the box.
    struct Kernel {
        const char* name;
        DownsampleFunction SignalKernelSet::*member;
        int rowsPerOutput;
        int steps;
        int outputBytes;
    };
    // For 416 bytes a row the steps are 13, 6 and 17. The 3x3 form thus writes 17 * 8 = 136 of its
    // 138 output bytes, and the rest must keep the marker.
    const Kernel kernels[] = { { "2x2", &SignalKernelSet::downsample2x2, 2, kWidth / 32, kWidth / 2 },
        { "2x2 YUV", &SignalKernelSet::downsample2x2YUV, 2, kWidth / 64, kWidth / 2 },
        { "3x3", &SignalKernelSet::downsample3x3, 3, kWidth / 3 / 8, kWidth / 3 } };
    // A plane has two bytes per unit of width, so half of kWidth gives rows of exactly kWidth
    // bytes.
    for (const Plane& plane : planes(kWidth / 2, kHeight)) {
        for (const Kernel& k : kernels) {
            int32_t rows = kHeight / k.rowsPerOutput;
            std::vector<uint8_t> expected(size_t(k.outputBytes + 8) * rows, 0x5A);
            std::vector<uint8_t> actual = expected;
            (scalar.*k.member)(plane.bytes.data(), kWidth, expected.data(), k.outputBytes + 8, rows, k.steps);
            (vector.*k.member)(plane.bytes.data(), kWidth, actual.data(), k.outputBytes + 8, rows, k.steps);
            ASSERT_EQ(actual, expected) << plane.name << " " << k.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SignalKernelsMatch, ::testing::ValuesIn(vectorPaths()), pathName);
// On a machine without a vector path the list of parameters is empty, and GoogleTest would report
// the suite as a failure for having no instance.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SignalKernelsMatch);

}
