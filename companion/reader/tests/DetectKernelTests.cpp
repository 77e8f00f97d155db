#include "companion/reader/CodeTemplate.h"
#include "companion/reader/DetectKernels.h"
#include "companion/reader/DetectTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

namespace {

std::vector<int8_t> signOf(const std::vector<uint8_t>& image)
{
    std::vector<int8_t> sign(128 * 128);
    octaxis_128x128_N(image.data(), 128, sign.data());
    return sign;
}

TEST(DetectKernels, SignFilterFixtures)
{
    std::vector<uint8_t> flat(128 * 128, 77);
    auto sign = signOf(flat);
    EXPECT_TRUE(std::all_of(sign.begin(), sign.end(), [](int8_t v) { return v == 0; }));

    std::vector<uint8_t> dot(128 * 128, 10);
    dot[40 * 128 + 50] = 200;
    dot[0] = 200; // a corner pixel has only three neighbours
    sign = signOf(dot);
    EXPECT_EQ(sign[40 * 128 + 50], 8);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx || dy) {
                EXPECT_EQ(sign[(40 + dy) * 128 + 50 + dx], -1);
            }
        }
    }
    EXPECT_EQ(sign[0], 3);
    EXPECT_EQ(sign[40 * 128 + 52], 0);

    // The 4:2:2 form reads the second byte of each pair, at any stride.
    std::vector<uint8_t> packed(130 * 2 * 128, 99);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            packed[y * 260 + 2 * x + 1] = dot[y * 128 + x];
    std::vector<int8_t> packedSign(128 * 128);
    octaxis_128x128_YUV422_N(packed.data(), 260, packedSign.data());
    EXPECT_EQ(packedSign, sign);
}

// The four passes as the detect stage runs them.
void transform(const std::vector<int8_t>& sign, std::vector<int16_t>& spectrum, std::vector<uint16_t>& magnitude)
{
    std::vector<int16_t> scratch(2048);
    spectrum.assign(65 * 256, 0);
    magnitude.assign(65 * 128, 0);
    for (int strip = 0; strip < 8; ++strip) {
        fft8_i16_col16_N(sign.data() + 16 * strip, scratch.data());
        fft16_i16_col8_N(scratch.data(), spectrum.data() + 32 * strip);
        fft16_i16_col8_N(scratch.data() + 8, spectrum.data() + 32 * strip + 16);
    }
    for (int row = 0; row < 65; ++row) {
        fft8_i16_row_N(spectrum.data() + 256 * row, scratch.data());
        fft16_i16_row_N(scratch.data(), spectrum.data() + 256 * row, magnitude.data() + 128 * row);
    }
}

TEST(DetectKernels, TransformMatchesDoublePrecisionWithinRounding)
{
    // A sign image of a smooth random texture: the spectrum is strong at low frequencies and never saturates.
    std::mt19937 random(7);
    std::vector<uint8_t> image(128 * 128);
    std::uniform_int_distribution<int> level(0, 255);
    std::vector<double> coarse(17 * 17);
    for (auto& v : coarse)
        v = level(random);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            image[y * 128 + x] = static_cast<uint8_t>(coarse[(y / 8) * 17 + x / 8] * 0.7 + level(random) * 0.3);
    auto sign = signOf(image);

    std::vector<int16_t> spectrum;
    std::vector<uint16_t> magnitude;
    transform(sign, spectrum, magnitude);

    // 4 X(u, v) by direct summation, separably.
    std::vector<std::complex<double>> columns(65 * 128);
    for (int v = 0; v <= 64; ++v)
        for (int m = 0; m < 128; ++m) {
            std::complex<double> acc;
            for (int n = 0; n < 128; ++n)
                acc += static_cast<double>(sign[n * 128 + m]) * std::polar(1.0, -2 * std::numbers::pi * v * n / 128);
            columns[v * 128 + m] = acc;
        }
    double worst = 0;
    double sumSquares = 0;
    double worstMagnitude = 0;
    for (int v = 0; v <= 64; ++v) {
        for (int u = -64; u < 64; ++u) {
            std::complex<double> acc;
            for (int m = 0; m < 128; ++m)
                acc += columns[v * 128 + m] * std::polar(1.0, -2 * std::numbers::pi * u * m / 128);
            acc *= 4;
            int col = u + 64;
            std::complex<double> got(spectrum[(v * 128 + col) * 2], spectrum[(v * 128 + col) * 2 + 1]);
            double error = std::abs(got - acc);
            worst = std::max(worst, error);
            sumSquares += error * error;
            // Alpha-max plus beta-min stays within 4 % of the true magnitude of the computed value.
            double expected = std::abs(got);
            worstMagnitude
                = std::max(worstMagnitude, std::abs(magnitude[v * 128 + col] - expected) / std::max(expected, 64.0));
        }
    }
    double rms = std::sqrt(sumSquares / (65 * 128));
    // Nothing is scaled between the passes: the rounding of the column passes (about one unit per value, from the
    // rounded twiddle products and the truncating halvings of the split) passes through the 128-point row transform,
    // which grows it by about sqrt(128); the row passes add their own few units.
    EXPECT_LT(worst, 160.0);
    EXPECT_LT(rms, 40.0);
    // Alpha-max plus beta-min with these two constants is within 5.2 % of the true magnitude.
    EXPECT_LT(worstMagnitude, 0.055);
    RecordProperty("worst", std::to_string(worst));
    RecordProperty("rms", std::to_string(rms));
}

TEST(DetectKernels, SingleFrequencyLandsInItsBin)
{
    // A pure horizontal cosine of frequency 10: peaks at u = +-10 on row 0 only.
    std::vector<uint8_t> image(128 * 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            image[y * 128 + x]
                = static_cast<uint8_t>(128 + 100 * std::cos(2 * std::numbers::pi * (10 * x + 0.3 * y) / 128));
    auto sign = signOf(image);
    std::vector<int16_t> spectrum;
    std::vector<uint16_t> magnitude;
    transform(sign, spectrum, magnitude);
    auto peak = std::max_element(magnitude.begin(), magnitude.end()) - magnitude.begin();
    EXPECT_EQ(peak / 128, 0);
    EXPECT_EQ(std::abs(static_cast<int>(peak % 128) - 64), 10);
}

TEST(DetectKernels, ContrastRatioCases)
{
    struct Case {
        uint16_t v;
        uint16_t s;
        int low;
        int high;
    };
    const Case cases[] = {
        // The reciprocal is first order, so ratios are within about 6 % of 1024 v / s.
        { 100, 800, 120, 130 }, // the centre equals the neighbours' mean
        { 50, 800, 59, 66 }, { 0, 800, 0, 0 }, { 0, 0, 0, 0 }, { 300, 800, 255, 255 }, // 3x the mean
        { 700, 800, 255, 255 }, // 7x: the shifted centre reaches the signed top
        { 1000, 800, 255, 255 }, // 10x: saturates to the top instead of wrapping to 0
        { 5000, 4000, 255, 255 }, { 65535, 100, 255, 255 }, { 9, 0, 255, 255 }, // no neighbours at all
        { 4000, 40000, 95, 104 }, // a large neighbour sum takes the halved branch
    };
    for (const auto& c : cases) {
        int ratio = ContrastRatio(c.v, c.s);
        EXPECT_GE(ratio, c.low) << c.v << "/" << c.s;
        EXPECT_LE(ratio, c.high) << c.v << "/" << c.s;
    }
    // Monotone in the centre value up to saturation.
    int last = 0;
    for (int v = 0; v < 3000; v += 7) {
        int ratio = ContrastRatio(static_cast<uint16_t>(v), 1000);
        EXPECT_GE(ratio, last) << v;
        last = ratio;
    }
}

TEST(DetectKernels, FilterFMagFlatAndPeak)
{
    std::vector<uint16_t> map(65 * 128, 1000);
    map[30 * 128 + 70] = 12000; // 12x its neighbours' mean
    std::vector<uint8_t> out(65 * 128);
    FilterFMag_65x128_N(map.data(), out.data());
    EXPECT_EQ(out[30 * 128 + 70], 255);
    EXPECT_NEAR(out[10 * 128 + 10], 128, 2);
    EXPECT_NEAR(out[0], 128, 2); // mirrored row above and clamped columns keep a flat map flat
    EXPECT_NEAR(out[64 * 128 + 127], 128, 2);
    EXPECT_LT(out[30 * 128 + 71], 128);

    // Row 0 takes its upper neighbours from row 1 mirrored: a peak at row 1, column 128 - c lifts the sum of row 0,
    // column c.
    std::vector<uint16_t> mirrored(65 * 128, 1000);
    mirrored[128 + 90] = 9000;
    FilterFMag_65x128_N(mirrored.data(), out.data());
    EXPECT_LT(out[38], 100);
    EXPECT_NEAR(out[20], 128, 2);
}

TEST(DetectKernels, FindMaxBlockWrapsColumns)
{
    std::vector<uint16_t> map(105 * 160, 0);
    map[3 * 160 + 150] = 100;
    map[3 * 160 + 151] = 30;
    map[5 * 160 + 159] = 80;
    map[5 * 160 + 0] = 70; // right neighbour of column 159
    map[2 * 160 + 5] = 60;
    EXPECT_EQ(findMaxBlock8x16_N(map.data(), 0, 144, 160), 150);
    EXPECT_EQ(findMaxBlock8x16_N(map.data(), 0, -16, 160), 150);
    EXPECT_EQ(findMaxBlock8x16_N(map.data(), 0, 160, 160), 70 + 0);
    EXPECT_EQ(findMaxBlock8x16_N(map.data(), 0, 0, 160), 70);
    // The row below the block is read.
    map[8 * 160 + 20] = 40;
    map[7 * 160 + 20] = 5;
    EXPECT_EQ(findMaxBlock8x16_N(map.data(), 0, 16, 160), 45);
}

TEST(DetectKernels, LogPolarRemapWeightsAndDuplicates)
{
    std::vector<uint8_t> source(65 * 128);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint16_t> index = { 0, 200, 300, 1000 };
    std::vector<uint8_t> top = { 0, 0, 255, 0, 128, 128, 64, 64 };
    std::vector<uint8_t> bottom = { 0, 0, 0, 0, 0, 0, 64, 64 };
    std::vector<uint8_t> out(8, 0xAA);
    uint32_t sum = 0;
    LogPolarRemap_N(source.data(), index.data(), top.data(), bottom.data(), 128, out.data(), 1, 4, &sum);
    EXPECT_EQ(out[0], 0); // all weights 0
    EXPECT_EQ(out[1], (source[200] * 255) >> 8);
    EXPECT_EQ(out[2], (source[300] * 128 + source[301] * 128) >> 8);
    EXPECT_EQ(out[3], ((source[1000] + source[1001] + source[1128] + source[1129]) * 64) >> 8);
    for (int e = 0; e < 4; ++e)
        EXPECT_EQ(out[e + 4], out[e]);
    EXPECT_EQ(sum, static_cast<uint32_t>(out[0] + out[1] + out[2] + out[3]));
}

TEST(DetectKernels, MatchedFilterRawSumsAndGains)
{
    const DetectTables& t = DetectTables::get();
    std::vector<uint8_t> map(105 * 320, 0);
    std::mt19937 random(3);
    for (int r = 0; r < 104; ++r)
        for (int a = 0; a < 160; ++a)
            map[r * 320 + a] = map[r * 320 + a + 160] = static_cast<uint8_t>(random() & 0xFF);
    std::vector<uint16_t> out(105 * 160, 0xFFFF);
    ImpulseMatchedFilter_160_N(
        map.data(), 104, t.impulseTaps.data(), t.impulseRowRanges.data(), out.data(), t.impulseRowGains.data(), 512);
    for (int row : { 0, 20, 52, 90, 103 }) {
        int first = t.impulseRowRanges[2 * row];
        int last = t.impulseRowRanges[2 * row + 1];
        for (int a : { 0, 77, 159 }) {
            int raw = 0;
            for (int i = first; i <= last; ++i) {
                int tap = t.impulseTaps[i];
                int dr = static_cast<int>(std::floor(tap / 320.0));
                int dc = tap - dr * 320;
                raw += map[(row + dr) * 320 + (a + dc) % 160];
            }
            if (t.impulseRowGains[2 * row] == 512) {
                EXPECT_EQ(out[row * 160 + a], raw) << row;
            } else {
                int g0 = t.impulseRowGains[2 * row];
                int g1 = t.impulseRowGains[2 * row + 1];
                EXPECT_EQ(out[row * 160 + a], static_cast<uint16_t>((2 * raw * g0 + ((512 * g1 + 2) >> 2)) >> 10))
                    << row;
            }
        }
    }
}

TEST(DetectKernels, CorrelationIgnoresComponentsNearTheEdge)
{
    std::vector<uint16_t> map(65 * 128, 100);
    // K = 1.0 in Q20 maps frequency f to f bins: fy = 1 lands on row 1, fx = 62 on column 126.
    const int32_t identity[4] = { 1 << 20, 0, 0, 1 << 20 };
    const int8_t fxs[3] = { 10, 62, 10 };
    const int8_t fys[3] = { 1, 10, 20 };
    int32_t score = -1;
    FMagCorrelation_N(&score, map.data(), 1, identity, fxs, fys, 2);
    EXPECT_EQ(score, 0);
    // One counted component far above its ring: (255 - 127) >> 4.
    map[20 * 128 + 74] = 60000;
    FMagCorrelation_N(&score, map.data(), 1, identity, fxs + 2, fys + 2, 1);
    EXPECT_EQ(score, 128 >> 4);
    // A flat map gives the ring's own contrast, about 0.
    FMagCorrelation_N(&score, map.data(), 1, identity, fxs, fys, 1);
    EXPECT_EQ(score, 0);
}

TEST(DetectKernels, TablesFollowTheirRules)
{
    const DetectTables& t = DetectTables::get();
    EXPECT_EQ(ScaleTableAt(52), 8192);
    EXPECT_EQ(ScaleTableAt(0), 3575);
    EXPECT_EQ(ScaleTableAt(104), 18770);
    EXPECT_EQ(std::vector<uint16_t>(t.scaleFraction.begin(), t.scaleFraction.end()),
        (std::vector<uint16_t> { 0, 131, 262, 393, 525, 656, 788, 921 }));
    EXPECT_EQ(std::vector<uint16_t>(t.fineSin.begin(), t.fineSin.end()),
        (std::vector<uint16_t> { 0, 161, 322, 483, 643, 804, 965, 1126 }));
    EXPECT_EQ(std::vector<uint16_t>(t.fineCosDrop.begin(), t.fineCosDrop.end()),
        (std::vector<uint16_t> { 0, 0, 1, 2, 3, 5, 7, 10 }));
    EXPECT_EQ(t.angleSin[80], 16384);
    EXPECT_EQ(t.angleCos[0], 16384);
    EXPECT_EQ(t.twiddleCol[2 * 16], 11585);
    EXPECT_EQ(t.twiddleCol[2 * 16 + 1], -11585);

    int lowest = 1000;
    int highest = -1000;
    for (int16_t tap : t.impulseTaps) {
        int row = static_cast<int>(std::floor((tap + 160) / 320.0));
        lowest = std::min(lowest, row);
        highest = std::max(highest, row);
    }
    EXPECT_EQ(lowest, -12);
    EXPECT_EQ(highest, 45);
    std::vector<int> rows;
    for (int16_t tap : t.impulseTaps)
        rows.push_back(static_cast<int>(std::floor((tap + 160) / 320.0)));
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    // Rows with all 64 taps keep raw sums.
    EXPECT_EQ(t.impulseRowRanges[2 * 52], 0);
    EXPECT_EQ(t.impulseRowRanges[2 * 52 + 1], 63);
    EXPECT_EQ(t.impulseRowGains[2 * 52], 512);
    EXPECT_EQ(t.impulseRowGains[2 * 52 + 1], 0);
    EXPECT_GT(t.impulseRowGains[0], 512);

    // Every log-polar sample reads inside the 65 x 128 map, with its right and lower neighbours.
    for (int e = 0; e < kLogPolarEntries; ++e)
        EXPECT_LE(t.logPolarIndex[e] + 128 + 1, 65 * 128 - 1 + 1);
}

}
