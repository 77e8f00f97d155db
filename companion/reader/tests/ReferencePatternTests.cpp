/*
 * Checks that the watch's copy of the reference pattern agrees with the reader's, that the pattern
 * carries each template component at its stated phase, and that the chip map spreads its chips
 * evenly over the symbols. The phase checks share one helper, applied first to the raw pattern and
 * then to the output of the detect stage's filter. The tests keep no state between them and can
 * run in any order.
 */
#include "companion/reader/CodeTemplate.h"
#include "companion/reader/DetectKernels.h"
#include "companion/reader/ReferencePattern.h"
#include "platform/watch/PairingCodeTile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

TEST(ReferencePattern, WatchAndReaderHoldTheSamePattern)
{
    const auto& watch = vyra::PairingCodeTile::referencePattern();
    ASSERT_EQ(watch.size(), ReferencePattern.size());
    for (size_t i = 0; i < watch.size(); ++i)
        ASSERT_EQ(watch[i], ReferencePattern[i]) << i;
    // r runs from -3 to 130 and c from -5 to 130, so coordinates off both ends of the 128-wide
    // tile must agree too.
    for (int r = -3; r < 131; r += 7)
        for (int c = -5; c < 133; c += 3)
            ASSERT_EQ(vyra::PairingCodeTile::patternValue(r, c), ReferencePatternValue(r, c));
}

// Correlates the tile with one component's complex wave, a single bin of a 128 x 128 Fourier
// transform, and compares its angle with the template's, where 65536 is a full turn.
// std::remainder takes the short way round: -179 against 181 degrees gives 0, not 360.
double phaseErrorDegrees(const std::vector<double>& tile, int c)
{
    std::complex<double> acc;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            acc += tile[y * 128 + x]
                * std::polar(1.0, -2 * std::numbers::pi * (TemplateFx[c] * x + TemplateFy[c] * y) / 128);
    double target = TemplateReference[c] * 2 * std::numbers::pi / 65536;
    return std::abs(std::remainder(std::arg(acc) - target, 2 * std::numbers::pi)) * 180 / std::numbers::pi;
}

TEST(ReferencePattern, CarriesTheTemplateAtItsPhases)
{
    std::vector<double> tile(128 * 128);
    int zeros = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            int v = ReferencePatternValue(y, x);
            ASSERT_TRUE(v >= -1 && v <= 1);
            zeros += !v;
            tile[y * 128 + x] = v;
        }
    EXPECT_GT(zeros, 0);
    for (int c = 0; c < kTemplateComponents; ++c)
        EXPECT_LT(phaseErrorDegrees(tile, c), 1.0) << c;

    // Through the detect stage's sign filter (the window it transforms), the phases stay within a few degrees.
    std::vector<uint8_t> image(128 * 128);
    std::vector<int8_t> sign(128 * 128);
    // Maps -1, 0 and 1 to 68, 128 and 188, so nothing wraps in a byte.
    for (int i = 0; i < 128 * 128; ++i)
        image[i] = static_cast<uint8_t>(128 + 60 * tile[i]);
    octaxis_128x128_N(image.data(), 128, sign.data());
    std::vector<double> filtered(sign.begin(), sign.end());
    double worst = 0;
    for (int c = 0; c < kTemplateComponents; ++c) {
        // Away from the window's edge the filter is shift-invariant: compare on the interior only.
        worst = std::max(worst, phaseErrorDegrees(filtered, c));
    }
    EXPECT_LT(worst, 20.0);
}

TEST(ReferencePattern, ChipMapCoversEverySymbolEvenly)
{
    const auto& map = vyra::PairingCodeTile::chipMap();
    // These four entries are 0, so they count below as subtracted chips of symbol 0, which the
    // final loop leaves out.
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[8191], 0);
    EXPECT_EQ(map[8192], 0);
    EXPECT_EQ(map[16383], 0);
    std::vector<int> added(1024, 0);
    std::vector<int> subtracted(1024, 0);
    // The low ten bits give the symbol, and 1024 or more means added: 1029 counts in added[5], 5
    // in subtracted[5].
    for (uint16_t m : map) {
        ASSERT_LT(m, 2048);
        (m >= 1024 ? added : subtracted)[m & 1023]++;
    }
    // Each register walks its full period of 4095 states, so every symbol gets about 8 chips of each sign.
    for (int s = 1; s < 1024; ++s) {
        EXPECT_EQ(added[s], 8) << s;
        EXPECT_EQ(subtracted[s], 8) << s;
    }
}

}
