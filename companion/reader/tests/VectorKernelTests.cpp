// Every vector kernel against its scalar reference: the same inputs (random, rendered by the simulated watch and
// camera, and the saturating corners) must give the same output bytes, on each vector path this machine runs.
#include "companion/reader/CodeTemplate.h"
#include "companion/reader/ConvCodeConfig.h"
#include "companion/reader/DetectKernels.h"
#include "companion/reader/DetectStage.h"
#include "companion/reader/DetectTables.h"
#include "companion/reader/SignalKernels.h"
#include "companion/reader/UVPredistortBlockConfig.h"
#include "companion/reader/ViterbiAcs.h"
#include "companion/reader/tests/VectorTestSupport.h"
#include "platform/media/CameraModel.h"
#include "platform/watch/PairingCodeRenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using vyra::testing::pathName;
using vyra::testing::randomBytes;
using vyra::testing::vectorPaths;

// The interleaved Cb/Cr plane of a camera frame of the simulated watch's code.
std::vector<uint8_t> renderedPlane(int width, int height, double rotation, double noise)
{
    std::vector<uint8_t> payload(110, 'x');
    auto code = *vyra::PairingCodeRenderer::forPayload(payload);
    vyra::CameraSettings settings;
    settings.width = width;
    settings.height = height;
    // The scale follows the frame width, 0.8 at 320 and 0.52 at 208, so the code takes up a
    // similar share of a narrower frame.
    settings.chipScale = 0.8 * width / 320;
    settings.rotationDegrees = rotation;
    settings.blurSigma = 0.4;
    settings.noiseSigma = noise;
    return vyra::CameraModel(settings).capture(code, 0.01);
}

// The parameter is the vector path under test. The scalar set is fetched inside each test as the
// reference.
class SignalKernelsMatch : public ::testing::TestWithParam<KernelPath> { };

struct Plane {
    const char* name;
    std::vector<uint8_t> bytes; // 2 * width * height
};

// The name goes into the failure message, and width counts Cb/Cr pairs, so a row is 2 * width
// bytes. White and black push the box sums to their two ends.
std::vector<Plane> planes(int width, int height)
{
    std::vector<Plane> list;
    list.push_back({ "random", randomBytes(size_t(2 * width * height), 11) });
    list.push_back({ "rendered", renderedPlane(width, height, 20, 2) });
    list.push_back({ "white", std::vector<uint8_t>(size_t(2 * width * height), 255) });
    list.push_back({ "black", std::vector<uint8_t>(size_t(2 * width * height), 0) });
    // Alternating extremes: every box mixes 0 and 255.
    std::vector<uint8_t> checker(size_t(2 * width * height));
    // i / 2 is the pair and i / (2 * width) the row, so both bytes of a pair get the same value
    // and the value flips from pair to pair and from row to row. At width 208, bytes 0 and 1 are
    // 0, bytes 2 and 3 are 255, and byte 416, the first of row 1, is 255.
    for (size_t i = 0; i < checker.size(); ++i)
        checker[i] = ((i / 2 + i / size_t(2 * width)) & 1) ? 255 : 0;
    list.push_back({ "checker", checker });
    return list;
}

// Runs each box size over each plane with each coefficient set, once through the scalar kernel and
// once through the vector one, and compares whole output buffers. ASSERT ends the test at the
// first difference, so one wrong kernel does not flood the log.
TEST_P(SignalKernelsMatch, Conversions)
{
    constexpr int kWidth = 208; // pairs: 13 steps of 16, not a multiple of 32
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
    struct Kernel {
        const char* name;
        SignalConvertFunction SignalKernelSet::*member;
        int box;
        int outputsPerStep;
    };
    // Pointers to members let one loop call the same entry of both kernel sets. box is the side of
    // the averaged square in pairs, and outputsPerStep turns a row width into the step count the
    // kernels take.
    const Kernel kernels[]
        = { { "1x1", &SignalKernelSet::convert1x1, 1, 16 }, { "2x2", &SignalKernelSet::convert2x2, 2, 8 },
              { "3x3", &SignalKernelSet::convert3x3, 3, 8 }, { "4x4", &SignalKernelSet::convert4x4, 4, 8 } };
    for (const Plane& plane : planes(kWidth, kHeight)) {
        for (const Kernel& k : kernels) {
            // Both divisions round down, so a row may end before the plane does. 3x3 has 208 / 3 =
            // 69 outputs, which gives 8 steps or 64 outputs, and 4x4 has 52 outputs, which gives 6
            // steps or 48.
            int32_t steps = kWidth / k.box / k.outputsPerStep;
            int32_t rows = kHeight / k.box;
            for (const Coefficients& c : coefficients) {
                // Rows are 8 bytes longer than the widest output, and both buffers start with the
                // same filler. A vector store that runs past the end of a row therefore shows up
                // as a difference, which a comparison of the outputs alone would miss.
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

// The same scheme as for the conversions, but without coefficients, and with widths counted in
// bytes instead of pairs.
TEST_P(SignalKernelsMatch, Downsampling)
{
    constexpr int kWidth = 416; // bytes per row: 13 steps of 32
    constexpr int kHeight = 48;
    const SignalKernelSet& scalar = SignalKernelSet::forPath(KernelPath::Scalar);
    const SignalKernelSet& vector = SignalKernelSet::forPath(GetParam());
    struct Kernel {
        const char* name;
        DownsampleFunction SignalKernelSet::*member;
        int rowsPerOutput;
        int steps;
        int outputBytes;
    };
    // The step counts round down here as well. 416 / 64 gives 6 YUV steps, which stand for 384 of
    // the 416 input bytes, and 3x3 takes 138 / 8 = 17 steps, or 136 of its 138 output bytes. What
    // lies beyond must keep the filler on both sides.
    const Kernel kernels[] = { { "2x2", &SignalKernelSet::downsample2x2, 2, kWidth / 32, kWidth / 2 },
        { "2x2 YUV", &SignalKernelSet::downsample2x2YUV, 2, kWidth / 64, kWidth / 2 },
        { "3x3", &SignalKernelSet::downsample3x3, 3, kWidth / 3 / 8, kWidth / 3 } };
    // planes() takes pairs, so half the byte width gives rows of exactly kWidth bytes.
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
// vectorPaths() may be empty on a machine without a vector path. GoogleTest reports a
// parameterised suite with no instances as a failure unless it is allowed here.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SignalKernelsMatch);

// Draws in int64_t because the standard distribution does not accept 8-bit types, and because one
// type then holds both -32768 and 65535. Both bounds are inclusive and must fit T, or the cast
// would change the value. A seed gives the same list on each call, so scalar and vector runs see
// equal inputs.
template <typename T> std::vector<T> randomValues(size_t count, uint32_t seed, int64_t low, int64_t high)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> value(low, high);
    std::vector<T> values(count);
    for (auto& v : values)
        v = static_cast<T>(value(random));
    return values;
}

// 128x128 detect windows: rendered codes (plain and tilted hypothesis), noise, flat, and the 0/255 extremes whose
// spectra saturate.
std::vector<std::pair<std::string, std::vector<uint8_t>>> windows()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> list;
    for (float tilt : { 0.0f, 18.0f }) {
        auto plane = renderedPlane(320, 240, 20, 2);
        UVPredistortBlockConfig config(320, 240, 0);
        config.Initialize();
        // A tilt of 0 goes with a focal length of 0, the plain hypothesis. The tilted one uses 320
        // / 1296 * 1800, about 444, which scales the focal length to the 320 pixel frame. Both are
        // centred on the frame at 160, 120.
        config.AddPredistortion(1, 160, 120, tilt ? 320 / 1296.0f * 1800 : 0, tilt, 0);
        config.SetInput(plane.data());
        const uint8_t* w = nullptr;
        int16_t stride = 0;
        int32_t bpp = 0;
        config.GetDetectWindow(0, &w, &stride, &bpp);
        std::vector<uint8_t> window(128 * 128);
        // Window rows lie stride bytes apart, so they are packed one by one into 128-byte rows.
        // The copy also outlives plane and config, which end with this pass of the loop.
        for (int y = 0; y < 128; ++y)
            std::copy(w + y * stride, w + y * stride + 128, window.begin() + y * 128);
        list.emplace_back(tilt ? "rendered tilted" : "rendered", window);
    }
    list.emplace_back("random", randomBytes(128 * 128, 21));
    list.emplace_back("flat", std::vector<uint8_t>(128 * 128, 77));
    std::vector<uint8_t> checker(128 * 128);
    // Bit 0 of i is the column's parity and bit 0 of i >> 7 the row's, so the XOR gives a
    // one-pixel checkerboard: i = 1 and i = 128 are 255, i = 129 is 0.
    for (int i = 0; i < 128 * 128; ++i)
        checker[size_t(i)] = ((i ^ (i >> 7)) & 1) ? 255 : 0;
    list.emplace_back("checker", checker);
    std::vector<uint8_t> stripes(128 * 128);
    // Columns 2 and 3 of every four are white. A row is 128 long, a multiple of 4, so the stripes
    // line up from row to row.
    for (int i = 0; i < 128 * 128; ++i)
        stripes[size_t(i)] = (i & 2) ? 255 : 0;
    list.emplace_back("stripes", stripes);
    return list;
}

// GoogleTest sets the parameter before it builds the fixture, so GetParam() may be used in these
// member initialisers.
class DetectKernelsMatch : public ::testing::TestWithParam<KernelPath> {
protected:
    const DetectKernelSet& scalar = DetectKernelSet::forPath(KernelPath::Scalar);
    const DetectKernelSet& vector = DetectKernelSet::forPath(GetParam());
};

TEST_P(DetectKernelsMatch, SignFilters)
{
    for (const auto& [name, window] : windows()) {
        // The same filler goes into both outputs, so an element that one path writes and the other
        // leaves alone is a difference, even at the border.
        std::vector<int8_t> expected(128 * 128, 99);
        std::vector<int8_t> actual(128 * 128, 99);
        scalar.octaxis(window.data(), 128, expected.data());
        vector.octaxis(window.data(), 128, actual.data());
        ASSERT_EQ(actual, expected) << name;

        // The 4:2:2 form at a stride wider than the row.
        std::vector<uint8_t> packed = randomBytes(128 * 272, 5);
        // The window goes into the odd bytes and the random values stay in the even bytes and in
        // the 16 bytes after each row (272 = 2 * 128 + 16). A vector path that lets those bytes
        // into its result no longer agrees with the scalar one.
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                packed[size_t(y * 272 + 2 * x + 1)] = window[size_t(y * 128 + x)];
        std::fill(expected.begin(), expected.end(), 99);
        std::fill(actual.begin(), actual.end(), 99);
        scalar.octaxisYUV422(packed.data(), 272, expected.data());
        vector.octaxisYUV422(packed.data(), 272, actual.data());
        ASSERT_EQ(actual, expected) << name << " 4:2:2";
    }
}

// Sign images: those of the windows, and full-range bytes that saturate the first 8-bit stage.
std::vector<std::pair<std::string, std::vector<int8_t>>> signImages()
{
    std::vector<std::pair<std::string, std::vector<int8_t>>> list;
    for (const auto& [name, window] : windows()) {
        std::vector<int8_t> sign(128 * 128);
        // Called directly and not through a kernel set, so the inputs of the later passes do not
        // depend on the path under test.
        octaxis_128x128_N(window.data(), 128, sign.data());
        list.emplace_back(name, sign);
    }
    list.emplace_back("full range", randomValues<int8_t>(128 * 128, 3, -128, 127));
    list.emplace_back("all -128", std::vector<int8_t>(128 * 128, -128));
    list.emplace_back("all 127", std::vector<int8_t>(128 * 128, 127));
    return list;
}

TEST_P(DetectKernelsMatch, ColumnPasses)
{
    for (const auto& [name, sign] : signImages()) {
        // Eight strips of 16 columns cover the 128 columns. The sign pointer moves along the first
        // row only, and a strip of 128 rows by 16 columns fills the 2048 scratch values.
        for (int strip = 0; strip < 8; ++strip) {
            std::vector<int16_t> expected(2048, 1111);
            std::vector<int16_t> actual(2048, 1111);
            scalar.fftColumns8(sign.data() + 16 * strip, expected.data());
            vector.fftColumns8(sign.data() + 16 * strip, actual.data());
            ASSERT_EQ(actual, expected) << name << " strip " << strip;
        }
    }
    // The second pass on scratch values over the whole 16-bit range, -32768 and 32767 included.
    std::vector<std::pair<std::string, std::vector<int16_t>>> scratches;
    scratches.emplace_back("full range", randomValues<int16_t>(2048, 4, -32768, 32767));
    scratches.emplace_back("small", randomValues<int16_t>(2048, 5, -600, 600));
    scratches.emplace_back("all -32768", std::vector<int16_t>(2048, -32768));
    scratches.emplace_back("all 32767", std::vector<int16_t>(2048, 32767));
    // Draws 0 or 1 and maps them to the two 16-bit extremes, so neighbouring values often have
    // opposite signs and both their sums and their differences leave the 16-bit range.
    std::vector<int16_t> corners = randomValues<int16_t>(2048, 6, 0, 1);
    for (auto& v : corners)
        v = v ? -32768 : 32767;
    scratches.emplace_back("corners", corners);
    for (const auto& [name, scratch] : scratches) {
        // A call handles 8 of the strip's 16 columns, and the second half starts 8 values into the
        // scratch.
        for (int half : { 0, 8 }) {
            std::vector<int16_t> expected(65 * 256, 2222);
            std::vector<int16_t> actual(65 * 256, 2222);
            // The output starts 8 values into the buffer, so a store just before the start lands
            // on filler and shows in the comparison instead of leaving the buffer.
            scalar.fftColumns16(scratch.data() + half, expected.data() + 8);
            vector.fftColumns16(scratch.data() + half, actual.data() + 8);
            ASSERT_EQ(actual, expected) << name << " half " << half;
        }
    }
}

// Feeds both row passes with extreme values, small values and rows of real spectra. Each pass gets
// its input directly and not from the pass before it, so a fault in the first cannot hide or cause
// one in the second.
TEST_P(DetectKernelsMatch, RowPasses)
{
    std::vector<std::pair<std::string, std::vector<int16_t>>> rows;
    rows.emplace_back("full range", randomValues<int16_t>(256, 7, -32768, 32767));
    rows.emplace_back("small", randomValues<int16_t>(256, 8, -2000, 2000));
    rows.emplace_back("all -32768", std::vector<int16_t>(256, -32768));
    rows.emplace_back("all 32767", std::vector<int16_t>(256, 32767));
    // Three-way draw: 0 becomes -32768, 1 becomes 32767 and 2 becomes 0, so extremes also meet
    // zeros.
    std::vector<int16_t> corners = randomValues<int16_t>(256, 9, 0, 2);
    for (auto& v : corners)
        v = v == 0 ? -32768 : (v == 1 ? 32767 : 0);
    rows.emplace_back("corners", corners);
    // And the rows of real column transforms.
    for (const auto& [name, sign] : signImages()) {
        std::vector<int16_t> scratch(2048);
        std::vector<int16_t> spectrum(65 * 256);
        for (int strip = 0; strip < 8; ++strip) {
            // Builds the spectrum the way the two column passes chain. A column takes two values
            // per row, so strip s starts at 32 * s and its second half 16 further on: strip 7
            // fills values 224 to 255, the end of the 256-value row.
            fft8_i16_col16_N(sign.data() + 16 * strip, scratch.data());
            fft16_i16_col8_N(scratch.data(), spectrum.data() + 32 * strip);
            fft16_i16_col8_N(scratch.data() + 8, spectrum.data() + 32 * strip + 16);
        }
        // The first and last of the 65 rows, which a 128-point transform of real input yields (128
        // / 2 + 1), and two rows between them.
        for (int row : { 0, 1, 31, 64 })
            rows.emplace_back(name + " row " + std::to_string(row),
                std::vector<int16_t>(spectrum.begin() + 256 * row, spectrum.begin() + 256 * (row + 1)));
    }
    for (const auto& [name, row] : rows) {
        std::vector<int16_t> expected(256, 3333);
        std::vector<int16_t> actual(256, 3333);
        scalar.fftRow8(row.data(), expected.data());
        vector.fftRow8(row.data(), actual.data());
        ASSERT_EQ(actual, expected) << name << " first pass";

        // The second pass on the row itself taken as scratch (any 256 values will do).
        std::vector<int16_t> expectedRow(256, 4444);
        std::vector<int16_t> actualRow(256, 4444);
        std::vector<uint16_t> expectedMagnitude(128, 5555);
        std::vector<uint16_t> actualMagnitude(128, 5555);
        // One call gives the 256 transformed values and the 128 magnitudes. They are checked
        // apart, so a failure tells whether the transform or only the magnitude step differs.
        scalar.fftRow16(row.data(), expectedRow.data(), expectedMagnitude.data());
        vector.fftRow16(row.data(), actualRow.data(), actualMagnitude.data());
        ASSERT_EQ(actualRow, expectedRow) << name << " second pass";
        ASSERT_EQ(actualMagnitude, expectedMagnitude) << name << " magnitudes";
    }
}

// Magnitude maps: of the windows, and full-range, saturating and sparse ones.
std::vector<std::pair<std::string, std::vector<uint16_t>>> magnitudeMaps()
{
    std::vector<std::pair<std::string, std::vector<uint16_t>>> list;
    for (const auto& [name, window] : windows()) {
        DetectStage stage;
        BlockPose pose;
        int32_t bpp = 1;
        // Run for the magnitudes it leaves behind, so the result is not looked at: a window
        // without a code, such as "flat", is still a useful map. The stage is new for each window,
        // so nothing carries over. Whichever path is active here, both kernels later get the same
        // copy.
        stage.Detect(window.data(), 128, &bpp, &pose, nullptr);
        list.emplace_back(name, std::vector<uint16_t>(stage.magnitude(), stage.magnitude() + 65 * 128));
    }
    list.emplace_back("full range", randomValues<uint16_t>(65 * 128, 10, 0, 65535));
    list.emplace_back("small", randomValues<uint16_t>(65 * 128, 11, 0, 40));
    list.emplace_back("all 65535", std::vector<uint16_t>(65 * 128, 65535));
    list.emplace_back("zeros", std::vector<uint16_t>(65 * 128, 0));
    std::vector<uint16_t> sparse = randomValues<uint16_t>(65 * 128, 12, 0, 30);
    // About two values in 31 survive: 1 becomes 30000 and 2 becomes 60000, while 0 and 3 to 30
    // become 0. This leaves strong lone peaks on an empty ground, and 60000 is also too large for
    // a signed 16-bit lane.
    for (auto& v : sparse)
        v = v < 3 ? uint16_t(v * 30000) : 0;
    list.emplace_back("sparse", sparse);
    return list;
}

TEST_P(DetectKernelsMatch, ContrastFilter)
{
    for (const auto& [name, magnitude] : magnitudeMaps()) {
        std::vector<uint8_t> expected(65 * 128, 1);
        std::vector<uint8_t> actual(65 * 128, 1);
        scalar.filterFMag(magnitude.data(), expected.data());
        vector.filterFMag(magnitude.data(), actual.data());
        ASSERT_EQ(actual, expected) << name;
    }
}

TEST_P(DetectKernelsMatch, CandidateCorrelation)
{
    // The detector's own candidates over the whole range of angle and radius, then random matrices (some with no
    // counted component, some with components at the edges).
    std::vector<int32_t> candidates;
    // The strides 61 and 53 are odd, so the low three bits of angle and radius run through all
    // eight values instead of repeating one fraction. This gives 21 angles by 16 radii, 336
    // candidates.
    for (int32_t angle = 0; angle < 160 * 8; angle += 61) {
        for (int32_t radius = 0; radius < 104 * 8; radius += 53) {
            int32_t m[4];
            DetectStage::CandidateMatrix(angle, radius, m);
            candidates.insert(candidates.end(), m, m + 4);
        }
    }
    std::mt19937 random(13);
    for (int i = 0; i < 200; ++i) {
        // k and c each range from -2097152 to 2097151. The order k, -c, c, k is that of a rotation
        // with scale, which is also how the synthetic pose lays out its matrix.
        auto k = int32_t(random() % (1 << 22)) - (1 << 21);
        auto c = int32_t(random() % (1 << 22)) - (1 << 21);
        candidates.insert(candidates.end(), { k, -c, c, k });
    }
    // Four values make one candidate: 336 from the detector and 200 random ones give 536.
    int32_t count = int32_t(candidates.size() / 4);
    for (const auto& [name, magnitude] : magnitudeMaps()) {
        // 13 is not a multiple of 2, 4 or 8, so a kernel that works in groups must also get its
        // remainder right.
        for (int32_t components : { 64, 13 }) {
            std::vector<int32_t> expected(size_t(count), 77);
            std::vector<int32_t> actual(size_t(count), 77);
            scalar.fmagCorrelation(expected.data(), magnitude.data(), count, candidates.data(), TemplateFx.data(),
                TemplateFy.data(), components);
            vector.fmagCorrelation(actual.data(), magnitude.data(), count, candidates.data(), TemplateFx.data(),
                TemplateFy.data(), components);
            ASSERT_EQ(actual, expected) << name << " components " << components;
        }
    }
}

TEST_P(DetectKernelsMatch, LogPolarRemap)
{
    const DetectTables& t = DetectTables::get();
    // The detector's tables over real and random contrast maps, then random tables whose sums wrap 16 bits.
    for (const auto& [name, magnitude] : magnitudeMaps()) {
        // One row more than the filter's 65, and zero, so that a lookup that also takes the row
        // below the last one stays inside the buffer.
        std::vector<uint8_t> filtered(66 * 128, 0);
        FilterFMag_65x128_N(magnitude.data(), filtered.data());
        // Starting at row 3 shifts the tables, not the output. The index table has one entry per
        // cell and the weight tables two, hence at = 480 and 2 * at = 960, and three fewer rows
        // are asked for so the tables are not overrun.
        for (int32_t first : { 0, 3 }) {
            size_t at = size_t(first) * 160;
            std::vector<uint8_t> expected(105 * 320, 1);
            std::vector<uint8_t> actual(105 * 320, 1);
            // The two sums start from different values. A kernel that adds to the old value, or
            // does not write it, then ends up with a different sum instead of agreeing by
            // accident.
            uint32_t expectedSum = 0;
            uint32_t actualSum = 1;
            scalar.logPolarRemap(filtered.data(), t.logPolarIndex.data() + at, t.logPolarWeightTop.data() + 2 * at,
                t.logPolarWeightBottom.data() + 2 * at, 128, expected.data(), 104 - first, 160, &expectedSum);
            vector.logPolarRemap(filtered.data(), t.logPolarIndex.data() + at, t.logPolarWeightTop.data() + 2 * at,
                t.logPolarWeightBottom.data() + 2 * at, 128, actual.data(), 104 - first, 160, &actualSum);
            ASSERT_EQ(actual, expected) << name;
            ASSERT_EQ(actualSum, expectedSum) << name;
        }
    }
    auto source = randomBytes(66 * 128, 14);
    // The largest index is 8190. The pair one row further down is then 8318 and 8319, still within
    // the 66 * 128 = 8448 source bytes.
    auto index = randomValues<uint16_t>(10 * 37, 15, 0, 64 * 128 - 2);
    auto top = randomBytes(2 * 10 * 37, 16);
    auto bottom = randomBytes(2 * 10 * 37, 17);
    std::vector<uint8_t> expected(10 * 74, 1);
    std::vector<uint8_t> actual(10 * 74, 1);
    uint32_t expectedSum = 0;
    uint32_t actualSum = 1;
    // 37 columns: four groups of 8 and a tail.
    scalar.logPolarRemap(
        source.data(), index.data(), top.data(), bottom.data(), 128, expected.data(), 10, 37, &expectedSum);
    vector.logPolarRemap(
        source.data(), index.data(), top.data(), bottom.data(), 128, actual.data(), 10, 37, &actualSum);
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actualSum, expectedSum);
    // The sum pointer may be null. The output was compared above, so here it is enough that the
    // call returns.
    vector.logPolarRemap(source.data(), index.data(), top.data(), bottom.data(), 128, actual.data(), 10, 37, nullptr);
}

TEST_P(DetectKernelsMatch, MatchedFilter)
{
    const DetectTables& t = DetectTables::get();
    // Rows of 320 bytes with room above and below for the taps' reach.
    constexpr int32_t kMargin = 13 * 320;
    // The map has 132 rows: 13 above the part passed in, 105 for the map, 13 below and one spare.
    // The kernels get a pointer 13 rows in, so taps that reach upwards still read inside the
    // buffer.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> maps;
    maps.emplace_back("random", randomBytes(105 * 320 + 2 * kMargin + 320, 18));
    maps.emplace_back("all 255", std::vector<uint8_t>(105 * 320 + 2 * kMargin + 320, 255));
    // Gains beyond the tables' range take the exact path too.
    std::vector<uint16_t> bigGains(2 * 105);
    for (size_t i = 0; i < bigGains.size(); i += 2) {
        // Gains come in pairs. The first alternates between 9000 and 65535, and the second counts
        // down from 65535, so pair 0 is 9000, 65535 and pair 1 is 65535, 65533.
        bigGains[i] = uint16_t(i % 4 ? 65535 : 9000);
        bigGains[i + 1] = uint16_t(65535 - i);
    }
    for (const auto& [name, map] : maps) {
        // 104 is the row count the remap test uses for the detector's tables. 97 is odd, so rows
        // handled in groups leave a remainder.
        for (int32_t rows : { 104, 97 }) {
            // The cast only gives both list entries the same type. A braced list in a range-based
            // for cannot mix const and non-const pointers.
            for (const uint16_t* gains : { t.impulseRowGains.data(), const_cast<const uint16_t*>(bigGains.data()) }) {
                for (uint16_t norm : { uint16_t(500), uint16_t(65535), uint16_t(0) }) {
                    std::vector<uint16_t> expected(105 * 160, 7);
                    std::vector<uint16_t> actual(105 * 160, 7);
                    scalar.impulseMatchedFilter(map.data() + kMargin, rows, t.impulseTaps.data(),
                        t.impulseRowRanges.data(), expected.data(), gains, norm);
                    vector.impulseMatchedFilter(map.data() + kMargin, rows, t.impulseTaps.data(),
                        t.impulseRowRanges.data(), actual.data(), gains, norm);
                    ASSERT_EQ(actual, expected) << name << " rows " << rows << " norm " << norm;
                }
            }
        }
    }
}

TEST_P(DetectKernelsMatch, BlockMaximum)
{
    std::vector<std::pair<std::string, std::vector<uint16_t>>> maps;
    maps.emplace_back("random", randomValues<uint16_t>(106 * 160, 19, 0, 65535));
    maps.emplace_back("small", randomValues<uint16_t>(106 * 160, 20, 0, 300));
    maps.emplace_back("all 65535", std::vector<uint16_t>(106 * 160, 65535));
    maps.emplace_back("zeros", std::vector<uint16_t>(106 * 160, 0));
    for (const auto& [name, map] : maps)
        for (int32_t row = 0; row < 98; row += 7)
            for (int32_t column = -176; column < 336; column += 3)
                ASSERT_EQ(vector.findMaxBlock(map.data(), row, column, 160),
                    scalar.findMaxBlock(map.data(), row, column, 160))
                    << name << " row " << row << " column " << column;
}

INSTANTIATE_TEST_SUITE_P(Paths, DetectKernelsMatch, ::testing::ValuesIn(vectorPaths()), pathName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DetectKernelsMatch);

}

namespace {

// Here the scalar reference is called by name, ViterbiAcs_generic, and the parameter only selects
// the specialised kernel.
class ViterbiAcsMatch : public ::testing::TestWithParam<KernelPath> { };

// Metrics and decisions of every specialised shape against the generic reference, over ordinary inputs, inputs
// at the 32-bit limits (whose sums saturate) and start metrics near the bottom of the range.
TEST_P(ViterbiAcsMatch, EveryShape)
{
    constexpr int32_t kMax = 2147483647;
    constexpr int32_t kMin = -kMax - 1;
    std::mt19937 random(7);
    // Three values of K and eight of n give 24 shapes. The random engine is not reseeded between
    // them, so each shape gets inputs of its own.
    for (int32_t K = 7; K <= 9; ++K) {
        for (int32_t n = 6; n <= 13; ++n) {
            SCOPED_TRACE(::testing::Message() << "n=" << n << " K=" << K);
            ConvCodeConfig reference;
            ConvCodeConfig vector;
            // Build takes a length and not n. The division rounds down, 924 / 13 = 71, and 924 /
            // 71 gives 13 again. If the built trellis had another shape than the kernel, the
            // kernel would refuse it below and the test would fail. Two configs are built because
            // a run changes the trellis.
            ASSERT_EQ(ConvCodeConfig::Build(&reference, uint32_t(924 / n), uint32_t(K)), kReaderSuccess);
            ASSERT_EQ(ConvCodeConfig::Build(&vector, uint32_t(924 / n), uint32_t(K)), kReaderSuccess);
            // With false, a missing kernel gives null instead of the generic one. The two checks
            // that follow make sure that a specialised kernel is tested, and not the one the
            // scalar path would use.
            ViterbiAcsKernel kernel = SelectViterbiAcsKernel(n, K, false, GetParam());
            ASSERT_NE(kernel, nullptr);
            ASSERT_NE(kernel, SelectViterbiAcsKernel(n, K, false, KernelPath::Scalar));

            const uint16_t steps = 40;
            std::vector<int32_t> inputs(size_t(steps) * size_t(n));
            for (size_t i = 0; i < inputs.size(); ++i) {
                // The fixed 9 keeps the first half, which is the first call's 20 steps, in the
                // ordinary range of -200000 to 200000. In the second half about three inputs in
                // ten are extreme, so saturation meets metrics that a real run has already built
                // up.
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
                // Sets the start state by hand. metricStore holds two arrays of slots entries,
                // current in the first and previous in the second, and the decisions are written
                // from the beginning. The fill pattern makes the rows that no step reaches compare
                // equal, and a stray write visible.
                t.current = t.metricStore.data();
                t.previous = t.metricStore.data() + t.slots;
                t.decisionCursor = t.decisions.data();
                std::fill(t.decisions.begin(), t.decisions.end(), 0x5A5A5A5Au);
                // Seeded anew for each config, so both trellises start from the same metrics.
                std::mt19937 start(11);
                // The test for 5 comes first: slots 0, 5 and 35 get kMin + 1, slots 7 and 14 get
                // kMax - 3, and the others an ordinary value.
                for (uint32_t s = 0; s < t.slots; ++s)
                    t.current[s] = s % 5 == 0 ? kMin + 1 : (s % 7 == 0 ? kMax - 3 : int32_t(start() % 100000));
            }
            // Two calls, so the second starts from the swapped arrays.
            for (uint16_t part : { uint16_t(steps / 2), uint16_t(steps - steps / 2) }) {
                // Counts the steps already done from the reference's cursor, one row of decisions
                // per step: 0 in the first pass and 20 in the second, where the inputs start at 20
                // * n. It is worked out before either kernel runs, so both read the same inputs.
                size_t done = size_t(reference.trellis->decisionCursor - reference.trellis->decisions.data())
                    / size_t(reference.trellis->wordsPerRow);
                ASSERT_EQ(ViterbiAcs_generic(reference.trellis.get(), part, inputs.data() + done * size_t(n)),
                    kReaderSuccess);
                ASSERT_EQ(kernel(vector.trellis.get(), part, inputs.data() + done * size_t(n)), kReaderSuccess);
            }
            const TrellisState& a = *reference.trellis;
            const TrellisState& b = *vector.trellis;
            EXPECT_EQ(a.metricStore, b.metricStore);
            // Each config owns its storage, so the pointers themselves differ. The offsets tell
            // whether both ended with the same array as current and with the cursor at the same
            // row.
            EXPECT_EQ(a.current - a.metricStore.data(), b.current - b.metricStore.data());
            EXPECT_EQ(a.decisions, b.decisions);
            EXPECT_EQ(a.decisionCursor - a.decisions.data(), b.decisionCursor - b.decisions.data());
        }
    }
}

TEST_P(ViterbiAcsMatch, KernelErrors)
{
    ConvCodeConfig config;
    // Gives the shape n = 6, K = 9, which the kernel chosen next must match for the later checks
    // to reach the error they are meant for.
    ASSERT_EQ(ConvCodeConfig::Build(&config, 149, 9), kReaderSuccess);
    ViterbiAcsKernel kernel = SelectViterbiAcsKernel(6, 9, false, GetParam());
    TrellisState& t = *config.trellis;
    t.current = t.metricStore.data();
    t.previous = t.metricStore.data() + t.slots;
    t.decisionCursor = t.decisions.data();
    std::vector<int32_t> inputs(6, 1);
    EXPECT_EQ(kernel(&t, 1, nullptr), kReaderNullPointer);
    EXPECT_EQ(kernel(nullptr, 1, inputs.data()), kReaderNotReady);
    // One step more than the decision rows can take. inputs holds a single step, so the refusal
    // has to come before the inputs are read.
    EXPECT_EQ(kernel(&t, uint16_t(t.decisionRows + 1), inputs.data()), kReaderNotReady);
    // A kernel of another shape refuses the trellis.
    EXPECT_EQ(SelectViterbiAcsKernel(7, 9, false, GetParam())(&t, 1, inputs.data()), 4);
    // Done after the other trellis checks, because it makes the trellis unusable for them.
    t.current = nullptr;
    EXPECT_EQ(kernel(&t, 1, inputs.data()), kReaderNotReady);
    // Shapes without a specialised kernel fall back to the generic one only when allowed.
    EXPECT_EQ(SelectViterbiAcsKernel(2, 7, true, GetParam()), ViterbiAcs_generic);
    EXPECT_EQ(SelectViterbiAcsKernel(6, 10, false, GetParam()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Paths, ViterbiAcsMatch, ::testing::ValuesIn(vectorPaths()), pathName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ViterbiAcsMatch);

}

namespace {

// Makes the stages take one path for the scope of a test.
class ScopedKernelPath {
public:
    // The old path is saved in the initialiser list, before the body sets the new one. The
    // destructor puts it back however the scope is left, also after a failed ASSERT, so later
    // tests do not inherit the path.
    explicit ScopedKernelPath(KernelPath path)
        : m_previous(ActiveKernelPath())
    {
        EXPECT_TRUE(SetKernelPath(path));
    }
    ~ScopedKernelPath() { SetKernelPath(m_previous); }

private:
    KernelPath m_previous;
};

// What the detect stage leaves for one hypothesis, copied out so that it outlives the next Detect
// call and the stage itself.
struct DetectState {
    int result;
    int32_t score;
    BlockPose pose;
    std::vector<int16_t> spectrum;
    std::vector<uint16_t> magnitude;
    std::vector<uint8_t> logPolar;
    std::vector<int32_t> peaks;
    std::vector<int32_t> candidateScores;
    std::vector<uint8_t> window;
};

// A frame through the pyramid and the warped windows of every hypothesis, then the detect stage on each window.
std::vector<DetectState> detectAll(const std::vector<uint8_t>& plane, int width, int height)
{
    // Adds nine hypotheses: the plain one, then two tilts in four directions each. Their order is
    // fixed, so index g means the same hypothesis in the scalar and the vector run.
    UVPredistortBlockConfig config(uint16_t(width), uint16_t(height), 0);
    config.Initialize();
    float focal = float(width) / 1296.0f * 1800;
    config.AddPredistortion(1, uint16_t(width / 2), uint16_t(height / 2), 0, 0, 0);
    for (float tilt : { 18.0f, 24.0f })
        for (float rotation : { 0.0f, 90.0f, 180.0f, 270.0f })
            config.AddPredistortion(1, uint16_t(width / 2), uint16_t(height / 2), focal, tilt, rotation);
    config.SetInput(plane.data());
    std::vector<DetectState> states;
    DetectStage stage;
    for (uint32_t g = 0; g < config.GetGeometryCount(); ++g) {
        const uint8_t* w = nullptr;
        int16_t stride = 0;
        int32_t bpp = 0;
        EXPECT_EQ(config.GetDetectWindow(g, &w, &stride, &bpp), kReaderSuccess);
        DetectState s {};
        for (int y = 0; y < 128; ++y)
            s.window.insert(s.window.end(), w + y * stride, w + y * stride + 128);
        // One stage serves all hypotheses, as its buffers are overwritten by the next call. The
        // results are therefore copied at once, and anything left over from an earlier window
        // reaches both runs in the same way.
        s.result = stage.Detect(w, uint16_t(stride), &bpp, &s.pose, nullptr);
        s.score = stage.score();
        s.spectrum.assign(stage.spectrum(), stage.spectrum() + 65 * 256);
        s.magnitude.assign(stage.magnitude(), stage.magnitude() + 65 * 128);
        s.logPolar.assign(stage.logPolar(), stage.logPolar() + 105 * 320);
        // Flattened to three numbers per candidate, so the lists compare with the vector's own
        // operator and a failure prints the values.
        for (int i = 0; i < DetectStage::kCandidates; ++i)
            s.peaks.insert(
                s.peaks.end(), { stage.peaks()[i].peakValue, stage.peaks()[i].anglePos, stage.peaks()[i].radiusPos });
        s.candidateScores.assign(stage.candidateScores(), stage.candidateScores() + DetectStage::kCandidates);
        states.push_back(s);
    }
    return states;
}

class ReaderPathsMatch : public ::testing::TestWithParam<KernelPath> { };

// The whole image side of the reader on rendered frames: every window, intermediate map, peak and pose the
// detect stage leaves is the same on the vector path as on the scalar one.
TEST_P(ReaderPathsMatch, DetectStageStateOnRenderedFrames)
{
    struct Frame {
        double rotation;
        double noise;
    };
    for (const Frame& f : { Frame { 20, 2 }, Frame { -35, 6 }, Frame { 90, 0 } }) {
        auto plane = renderedPlane(320, 240, f.rotation, f.noise);
        std::vector<DetectState> expected;
        std::vector<DetectState> actual;
        {
            // The blocks end each path before the next begins. The frame is rendered once, outside
            // both, so the two runs start from the same bytes.
            ScopedKernelPath path(KernelPath::Scalar);
            expected = detectAll(plane, 320, 240);
        }
        {
            ScopedKernelPath path(GetParam());
            actual = detectAll(plane, 320, 240);
        }
        // ASSERT and not EXPECT, because the loop below indexes actual by the size of expected.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t g = 0; g < expected.size(); ++g) {
            SCOPED_TRACE(::testing::Message() << "rotation " << f.rotation << " geometry " << g);
            // The checks follow the order of the work. If the window already differs, the cause
            // lies in the pyramid or the warp, and the differences after it may only be
            // consequences.
            EXPECT_EQ(actual[g].window, expected[g].window);
            EXPECT_EQ(actual[g].result, expected[g].result);
            EXPECT_EQ(actual[g].score, expected[g].score);
            EXPECT_EQ(actual[g].spectrum, expected[g].spectrum);
            EXPECT_EQ(actual[g].magnitude, expected[g].magnitude);
            EXPECT_EQ(actual[g].logPolar, expected[g].logPolar);
            EXPECT_EQ(actual[g].peaks, expected[g].peaks);
            EXPECT_EQ(actual[g].candidateScores, expected[g].candidateScores);
            // Compares the pose byte by byte, so a field added to BlockPose later is covered
            // without a change here.
            EXPECT_EQ(0, std::memcmp(&actual[g].pose, &expected[g].pose, sizeof(BlockPose)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ReaderPathsMatch, ::testing::ValuesIn(vectorPaths()), pathName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ReaderPathsMatch);

}
