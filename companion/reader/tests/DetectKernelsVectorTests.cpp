// The detect kernels' vector forms against the scalar ones: on rendered windows, noise and the saturating extremes;
// on the inputs that reach their shortcuts (the lanes of the transforms whose twiddle is 1 or (0, -1), every shift
// and threshold of the contrast ratio, the correlation's wide matrices and map edges, the matched filter's odd and
// even bytes, every column of the block maximum); and the whole detect stage's state, on each vector path.
#include "companion/reader/CodeTemplate.h"
#include "companion/reader/DetectKernels.h"
#include "companion/reader/DetectStage.h"
#include "companion/reader/DetectTables.h"
#include "companion/reader/UVPredistortBlockConfig.h"
#include "companion/reader/tests/VectorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using vyra::testing::pathName;
using vyra::testing::randomBytes;
using vyra::testing::randomValues;
using vyra::testing::renderedPlane;
using vyra::testing::ScopedKernelPath;
using vyra::testing::vectorPaths;

// 128x128 detect windows: rendered codes (plain and tilted hypothesis), noise, flat, and the 0/255 extremes whose
// spectra saturate.
std::vector<std::pair<std::string, std::vector<uint8_t>>> windows()
{
    // The list covers three kinds of input: real camera-like content, flat or random content, and
    // patterns whose energy gathers in few bins. Every window is stored as 128 rows of 128 bytes
    // without padding, so callers can pass a stride of 128.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> list;
    for (float tilt : { 0.0f, 18.0f }) {
        auto plane = renderedPlane(320, 240, 20, 2);
        UVPredistortBlockConfig config(320, 240, 0);
        config.Initialize();
        // The same frame serves both turns of the loop and only the hypothesis differs. At tilt 0
        // the focal argument is 0 too; at tilt 18 it is 320 / 1296 * 1800, about 444.4, the same
        // scaling by frame width that detectAll uses.
        config.AddPredistortion(1, 160, 120, tilt ? 320 / 1296.0f * 1800 : 0, tilt, 0);
        config.SetInput(plane.data());
        const uint8_t* w = nullptr;
        int16_t stride = 0;
        int32_t bpp = 0;
        config.GetDetectWindow(0, &w, &stride, &bpp);
        std::vector<uint8_t> window(128 * 128);
        // Copies row by row because the configuration reports its own stride, while the tests read
        // the window with a stride of 128.
        for (int y = 0; y < 128; ++y)
            std::copy(w + y * stride, w + y * stride + 128, window.begin() + y * 128);
        list.emplace_back(tilt ? "rendered tilted" : "rendered", window);
    }
    list.emplace_back("random", randomBytes(128 * 128, 21));
    list.emplace_back("flat", std::vector<uint8_t>(128 * 128, 77));
    std::vector<uint8_t> checker(128 * 128);
    // For i = 128 * y + x the expression is the parity of x xor y. Example: i = 129 is x = 1, y =
    // 1, and 129 ^ 1 = 128 has a clear low bit, so the pixel is 0; its right neighbour, i = 130,
    // gives 131 and so 255.
    for (int i = 0; i < 128 * 128; ++i)
        checker[size_t(i)] = ((i ^ (i >> 7)) & 1) ? 255 : 0;
    list.emplace_back("checker", checker);
    std::vector<uint8_t> stripes(128 * 128);
    // Bit 1 of i depends only on the column, as 128 is a multiple of 4. Columns 0 and 1 of each
    // group of four are 0, columns 2 and 3 are 255, giving vertical stripes with a period of 4
    // pixels.
    for (int i = 0; i < 128 * 128; ++i)
        stripes[size_t(i)] = (i & 2) ? 255 : 0;
    list.emplace_back("stripes", stripes);
    return list;
}

// Runs once for each vector path. Every test gives the same input to the scalar set and to the set
// under test, and demands identical output, with no tolerance; the scalar result is the definition
// of correct here, so an error shared by both forms would not show.
class DetectKernelsMatch : public ::testing::TestWithParam<KernelPath> {
protected:
    const DetectKernelSet& scalar = DetectKernelSet::forPath(KernelPath::Scalar);
    const DetectKernelSet& vector = DetectKernelSet::forPath(GetParam());
};

// The maps hold 65 rows of 128 bins, 8320 in all. A spectrum keeps two int16 values for each bin,
// which is why its buffers are sized 65 * 256.
constexpr int32_t kBins = 65 * 128;

// Values from `pool` with probability `density`, else uniform over [low, high].
std::vector<int16_t> mixedValues(size_t count, uint32_t seed, const std::vector<int16_t>& pool, double density,
    int32_t low = -32768, int32_t high = 32767)
{
    // The seed alone fixes the sequence, so a failure that reports its seed can be repeated. Each
    // value draws the coin first and then exactly one of the two sources, so changing the density
    // changes all later values as well.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coin(0, 1);
    std::uniform_int_distribution<int32_t> value(low, high);
    // The pool must not be empty, since size() - 1 would wrap to the largest size_t. The coin
    // draws from [0, 1), so a density of 0 never uses the pool and a density of 1 uses nothing
    // else.
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    std::vector<int16_t> values(count);
    for (auto& v : values)
        v = static_cast<int16_t>(coin(random) < density ? pool[pick(random)] : value(random));
    return values;
}

// Both ends of the int16 range, their neighbours and the halves. Doubling shows why the halves
// matter: -16384 gives -32768, which still fits, while 16384 gives 32768, one too many. Negating
// -32768 overflows as well, but -32767 does not.
const std::vector<int16_t> kExtremes = { -32768, -32767, -16384, -1, 0, 1, 16384, 32766, 32767 };

TEST_P(DetectKernelsMatch, TransformPassesOnSaturatingLanes)
{
    // Scratch and rows mixing the 16-bit extremes into random values at several densities, so that the lanes
    // skipped by the reference's products and the (0, -1) rotations meet -32768 as well as ordinary values.
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        // The density cycles through 0, 1/3, 2/3 and 1 while the range below changes with a period
        // of 3. As 4 and 3 share no factor, the 24 seeds meet each of the 12 pairings twice. Seed
        // 3, for example, has density 1 and range 700, so only extremes appear.
        double density = (seed % 4) / 3.0;
        int32_t range = seed % 3 ? 32767 : 700;
        auto scratch = mixedValues(2048, seed, kExtremes, density, -range - 1, range);
        // The scratch holds 16 columns per strip and this pass takes 8 at a time, so the second
        // call starts 8 values further on.
        for (int half : { 0, 8 }) {
            std::vector<int16_t> expected(65 * 256, 17);
            // Both outputs start from the same fill and are compared whole, including the 16
            // values before the start pointer. A vector store that lands outside the values the
            // scalar form writes therefore shows up as a difference.
            std::vector<int16_t> actual = expected;
            scalar.fftColumns16(scratch.data() + half, expected.data() + 16);
            vector.fftColumns16(scratch.data() + half, actual.data() + 16);
            ASSERT_EQ(actual, expected) << "column pass, seed " << seed << " half " << half;
        }
        // 256 values are 128 complex bins, one full row. The seed is moved by 100 so that the row
        // does not repeat the start of the scratch sequence.
        auto row = mixedValues(256, seed + 100, kExtremes, density, -range - 1, range);
        std::vector<int16_t> expectedScratch(256, 3);
        std::vector<int16_t> actualScratch = expectedScratch;
        scalar.fftRow8(row.data(), expectedScratch.data());
        vector.fftRow8(row.data(), actualScratch.data());
        ASSERT_EQ(actualScratch, expectedScratch) << "first row pass, seed " << seed;
        std::vector<int16_t> expectedRow(256, 4);
        std::vector<int16_t> actualRow = expectedRow;
        std::vector<uint16_t> expectedMagnitude(128, 5);
        std::vector<uint16_t> actualMagnitude = expectedMagnitude;
        // Takes the raw row and not the output of the first pass. The extremes then reach this
        // pass directly, and a fault in the first pass cannot disguise itself as one here.
        scalar.fftRow16(row.data(), expectedRow.data(), expectedMagnitude.data());
        vector.fftRow16(row.data(), actualRow.data(), actualMagnitude.data());
        ASSERT_EQ(actualRow, expectedRow) << "second row pass, seed " << seed;
        ASSERT_EQ(actualMagnitude, expectedMagnitude) << "magnitudes, seed " << seed;
    }
    // Sign images of the int8 extremes only.
    const std::vector<int16_t> signs = { -128, -127, -1, 0, 1, 126, 127 };
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        // Density 1 makes the default low and high irrelevant: every value comes from the pool,
        // and so fits int8 when it is narrowed on the next line.
        auto values = mixedValues(128 * 128, seed, signs, 1.0);
        std::vector<int8_t> sign(values.begin(), values.end());
        // Eight strips of 16 columns cover the 128 columns of the image. Each strip yields 128 *
        // 16 = 2048 scratch values.
        for (int strip = 0; strip < 8; ++strip) {
            std::vector<int16_t> expected(2048, 6);
            std::vector<int16_t> actual = expected;
            scalar.fftColumns8(sign.data() + 16 * strip, expected.data());
            vector.fftColumns8(sign.data() + 16 * strip, actual.data());
            ASSERT_EQ(actual, expected) << "first column pass, seed " << seed << " strip " << strip;
        }
    }
}

// Centres v and neighbour sums s around every power of two and the ratio's halving threshold.
std::vector<std::pair<uint16_t, uint16_t>> contrastCorners()
{
    std::vector<uint16_t> sums = { 0, 65535 };
    // Each n stands for sums with n leading zero bits in 16, that is from 2^(15-n) up to 2^(16-n)
    // - 1. n = 0 covers 32768 to 65535 and n = 15 only the value 1; the sum 0 has no leading bit
    // and is listed separately.
    for (int n = 0; n <= 15; ++n) {
        int32_t top = 1 << (15 - n);
        // 43872 divided by 2^n, rounded up, so that `threshold` is the first sum that reaches the
        // limit once scaled by 2^n. Example for n = 6: 43872 / 64 = 685.5, so the threshold is
        // 686; 686 * 64 = 43904 reaches 43872 and 685 * 64 = 43840 does not.
        int32_t threshold = (43872 + (1 << n) - 1) >> n;
        // For n = 0 this gives 32768, 32769, 65535, 43871, 43872 and 43873. At the small end
        // values repeat: n = 15 gives 1, 2, 1, 1, 2, 3. Repeats only cost time, so they are not
        // removed.
        for (int32_t s : { top, top + 1, 2 * top - 1, threshold - 1, threshold, threshold + 1 })
            if (s >= 0 && s <= 65535)
                sums.push_back(static_cast<uint16_t>(s));
    }
    std::vector<std::pair<uint16_t, uint16_t>> pairs;
    for (uint16_t s : sums) {
        std::vector<int32_t> centres = { 0, 1, 2, 3, 255, 32767, 32768, 65534, 65535 };
        // Adds both sides of each step where a halved limit changes. The upper values need the
        // clamp: 65535 >> 0 plus 1 is 65536, which would turn into 0 when narrowed to 16 bits.
        for (int n = 0; n <= 16; ++n)
            for (int32_t v : { (32767 >> n), (32767 >> n) + 1, (65535 >> n), (65535 >> n) + 1, (12372 >> n) + 1 })
                centres.push_back(std::min(v, 65535));
        // The full product of sums and centres: 98 sums with 94 centres each make 9212 pairs,
        // repeats included.
        for (int32_t v : centres)
            pairs.emplace_back(static_cast<uint16_t>(v), s);
    }
    return pairs;
}

TEST_P(DetectKernelsMatch, ContrastFilterAtEveryShift)
{
    // Each pair in its own 3x3 block: the centre, and the whole neighbour sum in the bin above it.
    auto pairs = contrastCorners();
    // 21 rows of 42 blocks, 882 pairs to a map, so the 9212 pairs take 11 maps. The last one is
    // only partly filled and its other blocks stay zero.
    constexpr int32_t blocksPerMap = (65 / 3) * (128 / 3);
    for (size_t first = 0; first < pairs.size(); first += blocksPerMap) {
        std::vector<uint16_t> magnitude(kBins, 0);
        for (size_t p = first; p < std::min(pairs.size(), first + blocksPerMap); ++p) {
            int32_t block = static_cast<int32_t>(p - first);
            // Places the centre in the middle of its block. Block 0 is at row 1, column 1; block
            // 42 starts the second row of blocks at row 4, column 1; block 881, the last, is at
            // row 61, column 124. With a spacing of 3, the eight bins around a centre belong to
            // its own block alone.
            int32_t r = 3 * (block / (128 / 3)) + 1;
            int32_t c = 3 * (block % (128 / 3)) + 1;
            magnitude[size_t(r * 128 + c)] = pairs[p].first;
            // Putting the whole sum in a single bin allows any 16-bit sum to be set exactly, with
            // no need to split it among eight neighbours.
            magnitude[size_t((r - 1) * 128 + c)] = pairs[p].second;
        }
        std::vector<uint8_t> expected(kBins, 1);
        // The two fills differ on purpose: a bin that neither form writes stays 1 in one buffer
        // and 2 in the other and fails the comparison. Equal fills would let such a bin pass.
        std::vector<uint8_t> actual(kBins, 2);
        scalar.filterFMag(magnitude.data(), expected.data());
        vector.filterFMag(magnitude.data(), actual.data());
        ASSERT_EQ(actual, expected) << "pairs from " << first;
    }
    // Bins spread over every scale at once.
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        std::mt19937 random(seed);
        // A uniform exponent gives every power of two an equal share of the bins. Uniform values
        // would put half of them above 32767 and leave the small scales nearly empty. Example:
        // exponent 8.5 gives floor(362.04) - 1 = 361, and exponents below 1 give 0.
        std::uniform_real_distribution<double> exponent(0, 16);
        std::vector<uint16_t> magnitude(kBins);
        for (auto& m : magnitude)
            m = static_cast<uint16_t>(std::min(65535.0, std::floor(std::exp2(exponent(random))) - 1));
        std::vector<uint8_t> expected(kBins, 1);
        std::vector<uint8_t> actual(kBins, 2);
        scalar.filterFMag(magnitude.data(), expected.data());
        vector.filterFMag(magnitude.data(), actual.data());
        ASSERT_EQ(actual, expected) << "log-uniform, seed " << seed;
    }
}

// A matrix (k, -c, c, k) that puts component `i` of the template near the spectrum position (v, u) (Q15, u from
// -64 bins), so that the candidates reach the edges of the sampled area.
void aimAt(int32_t i, double v, double u, std::vector<int32_t>& candidates)
{
    // Solves u = (k * fx - c * fy) / 32 and v = (c * fx + k * fy) / 32 for k and c. Inserting the
    // two formulas gives back 32 * u * norm / norm and the same for v. The component must not be
    // (0, 0), as norm is the divisor.
    double fx = TemplateFx[size_t(i)];
    double fy = TemplateFy[size_t(i)];
    double norm = fx * fx + fy * fy;
    // Rounding to whole numbers moves 32 * u and 32 * v by up to (|fx| + |fy|) / 2. The target is
    // therefore only approached, and the callers use several targets close to each limit.
    auto k = static_cast<int32_t>(std::lround(32 * (v * fy + u * fx) / norm));
    auto c = static_cast<int32_t>(std::lround(32 * (v * fx - u * fy) / norm));
    candidates.insert(candidates.end(), { k, -c, c, k });
}

TEST_P(DetectKernelsMatch, CandidateCorrelationOnWideMatricesAndEdges)
{
    std::vector<int32_t> candidates;
    std::mt19937 random(31);
    // Matrices past 2^23, whose positions need more than 32 bits (kept below 2^25, where the reference's own int32
    // arithmetic cannot overflow).
    for (int i = 0; i < 120; ++i) {
        // `wide` covers [-2^25, 2^25) and `narrow` covers [-2^21, 2^21). By i % 3 the matrices
        // have both terms wide, only c wide, or only k wide, 40 of each, so that large products
        // occur in either term alone as well as in both.
        auto wide = [&] { return int32_t(random() % (1u << 26)) - (1 << 25); };
        auto narrow = [&] { return int32_t(random() % (1u << 22)) - (1 << 21); };
        int32_t k = i % 3 == 1 ? narrow() : wide();
        int32_t c = i % 3 == 2 ? narrow() : wide();
        candidates.insert(candidates.end(), { k, -c, c, k });
    }
    // Components aimed at the first and last sampled rows and columns, where the cells reach the map's edges.
    for (int32_t i = 0; i < kTemplateComponents; i += 5) {
        // In Q15, 32768 is one bin. The rows are 2, just past 2 (65600 is 2.002), 60, just under
        // 61 (0x1E7F00 is 60.992) and 61 exactly, so both sides of each limit are met.
        for (double v : { 65536.0, 65600.0, 0x1E0000 * 1.0, 0x1E7F00 * 1.0, 0x1E8000 * 1.0 }) {
            // The same for columns, where subtracting 2^21 (64 bins) turns a column into an offset
            // from the centre: column 2, just under 125 (0x3E7F00 is 124.992), 125 exactly, and
            // the centre column 64.
            for (double u : { 65536.0 - (1 << 21), 0x3E7F00 * 1.0 - (1 << 21), 0x3E8000 * 1.0 - (1 << 21), 0.0 })
                aimAt(i, v, u, candidates);
        }
    }
    auto count = static_cast<int32_t>(candidates.size() / 4);
    // Room past the map for the reference's reads of weight-0 bins at the very corner.
    auto map = [](uint32_t seed, uint16_t low, uint16_t high) {
        std::mt19937 r(seed);
        std::uniform_int_distribution<int32_t> value(low, high);
        std::vector<uint16_t> m(kBins + 64);
        for (auto& v : m)
            v = static_cast<uint16_t>(value(r));
        return m;
    };
    // Full-range, small and near-maximum magnitudes. The last map, with no value below 60000,
    // makes the accumulated sums as large as they get in this test.
    for (const auto& magnitude : { map(1, 0, 65535), map(2, 0, 50), map(3, 60000, 65535) }) {
        // Counts on both sides of multiples of 8 (7, 8, 9 and 16, 17), a long remainder (31), a
        // single component and the full 64. A vector loop that works on groups has to finish each
        // of these remainders as the scalar loop does.
        for (int32_t components : { 1, 7, 8, 9, 16, 17, 31, 64 }) {
            std::vector<int32_t> expected(size_t(count), 77);
            // A fill other than the scalar one's 77, so a candidate that gets no score is noticed
            // even if both forms skip it.
            std::vector<int32_t> actual(size_t(count), 78);
            scalar.fmagCorrelation(expected.data(), magnitude.data(), count, candidates.data(), TemplateFx.data(),
                TemplateFy.data(), components);
            vector.fmagCorrelation(actual.data(), magnitude.data(), count, candidates.data(), TemplateFx.data(),
                TemplateFy.data(), components);
            ASSERT_EQ(actual, expected) << "components " << components;
        }
    }
}

TEST_P(DetectKernelsMatch, LogPolarRemapOverAnyIndexSpread)
{
    // Indices spread over a few bins, around the span the vector forms tabulate (9216), and over the whole
    // 16-bit range; row lengths that leave tails; a single entry.
    struct Case {
        int32_t lowest;
        int32_t highest;
        int32_t rows;
        int32_t columns;
    };
    // Highest minus lowest is 9214, 9215 and 9216 in the second to fourth cases, one step apart
    // around the tabulated span, and two of them start above 0 so that the base index matters. 33
    // and 41 columns leave one entry after groups of 8. 65404 is the top index because the row
    // below it, 128 further on, and one byte to the right end at 65533.
    const Case cases[] = { { 500, 520, 7, 33 }, { 0, 9214, 10, 160 }, { 3, 9218, 10, 160 }, { 100, 9316, 3, 160 },
        { 0, 65535 - 131, 12, 41 }, { 40000, 40000, 1, 1 }, { 0, 8190, 104, 160 } };
    // 256 bytes more than a 16-bit index can address, so that reading the right-hand neighbour and
    // the row 128 bytes below stays inside the buffer for every index.
    std::vector<uint8_t> source = randomBytes(65536 + 256, 61);
    uint32_t seed = 62;
    for (const Case& c : cases) {
        // Each entry has one index but two bytes in each weight table and two output bytes, hence
        // the factor 2 in the buffers below.
        size_t entries = size_t(c.rows * c.columns);
        std::mt19937 random(seed++);
        std::uniform_int_distribution<int32_t> value(c.lowest, c.highest);
        std::vector<uint16_t> index(entries);
        for (auto& i : index)
            i = static_cast<uint16_t>(value(random));
        // Both ends of the range appear.
        index.front() = static_cast<uint16_t>(c.lowest);
        index.back() = static_cast<uint16_t>(c.highest);
        auto top = randomBytes(2 * entries, seed++);
        auto bottom = randomBytes(2 * entries, seed++);
        std::vector<uint8_t> expected(2 * entries, 1);
        std::vector<uint8_t> actual(2 * entries, 2);
        uint32_t expectedSum = 0;
        // Starts at 1 where the scalar sum starts at 0. A kernel that leaves the sum alone, or
        // adds to it instead of setting it, then gives a different result.
        uint32_t actualSum = 1;
        scalar.logPolarRemap(source.data(), index.data(), top.data(), bottom.data(), 128, expected.data(), c.rows,
            c.columns, &expectedSum);
        vector.logPolarRemap(
            source.data(), index.data(), top.data(), bottom.data(), 128, actual.data(), c.rows, c.columns, &actualSum);
        ASSERT_EQ(actual, expected) << "indices " << c.lowest << ".." << c.highest;
        ASSERT_EQ(actualSum, expectedSum) << "indices " << c.lowest << ".." << c.highest;
    }
}

TEST_P(DetectKernelsMatch, MatchedFilterOnOddAndEvenBytes)
{
    const DetectTables& t = DetectTables::get();
    constexpr int32_t kMargin = 13 * 320;
    // 13 rows of margin before and after the 105 rows of the map, plus one spare row: 132 rows of
    // 320 bytes. The kernel gets a pointer past the first margin, so taps that reach upwards still
    // read inside the buffer.
    constexpr size_t kSize = 105 * 320 + 2 * kMargin + 320;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> maps;
    // Fills one half of the byte pairs at a time, so that a form which handles odd and even bytes
    // separately cannot mix them up unnoticed. The margin, 4160 bytes, is even, so a byte's parity
    // is the same from the start of the buffer as from the pointer passed in.
    for (auto [name, even, odd] : { std::tuple { "odd 255", 0, 255 }, std::tuple { "even 255", 255, 0 },
             std::tuple { "odd 1", 0, 1 }, std::tuple { "even 255, odd 1", 255, 1 } }) {
        std::vector<uint8_t> m(kSize);
        for (size_t i = 0; i < kSize; ++i)
            m[i] = static_cast<uint8_t>(i % 2 ? odd : even);
        maps.emplace_back(name, m);
    }
    std::vector<uint8_t> ramp(kSize);
    // The row term makes the step from row to row differ from a plain ramp. Byte 320, the first of
    // the second row, is 2240 + 1 = 2241, which is 193 modulo 256, while byte 0 is 0.
    for (size_t i = 0; i < kSize; ++i)
        ramp[i] = static_cast<uint8_t>(i * 7 + i / 320);
    maps.emplace_back("ramp", ramp);
    for (const auto& [name, map] : maps) {
        // The usual height, a partial one and a single row.
        for (int32_t rows : { 104, 60, 1 }) {
            for (uint16_t norm : { uint16_t(0), uint16_t(700), uint16_t(65535) }) {
                // Rows from `rows` on are left as they are.
                std::vector<uint16_t> expected(105 * 160, 7);
                std::vector<uint16_t> actual = expected;
                scalar.impulseMatchedFilter(map.data() + kMargin, rows, t.impulseTaps.data(), t.impulseRowRanges.data(),
                    expected.data(), t.impulseRowGains.data(), norm);
                vector.impulseMatchedFilter(map.data() + kMargin, rows, t.impulseTaps.data(), t.impulseRowRanges.data(),
                    actual.data(), t.impulseRowGains.data(), norm);
                ASSERT_EQ(actual, expected) << name << " rows " << rows << " norm " << norm;
            }
        }
    }
}

TEST_P(DetectKernelsMatch, BlockMaximumAtEveryColumn)
{
    std::mt19937 random(41);
    std::vector<uint16_t> map(106 * 160);
    // About a quarter of the values lie in 65236 to 65535 and the rest in 0 to 299. Having just
    // 300 values in each group produces many ties, and the high group has the top bit set, which a
    // signed 16-bit comparison would take for negative.
    for (auto& v : map)
        v = static_cast<uint16_t>(random() % 4 ? random() % 300 : 65535 - random() % 300);
    for (int32_t row = 0; row <= 97; row += 8)
        for (int32_t column = 0; column < 160; ++column)
            ASSERT_EQ(
                vector.findMaxBlock(map.data(), row, column, 160), scalar.findMaxBlock(map.data(), row, column, 160))
                << "row " << row << " column " << column;
}

TEST_P(DetectKernelsMatch, SignFilters)
{
    // Both outputs begin as 99, so a pixel that the vector form alone fails to write is left with
    // the wrong value, unless the right one happens to be 99.
    for (const auto& [name, window] : windows()) {
        std::vector<int8_t> expected(128 * 128, 99);
        std::vector<int8_t> actual(128 * 128, 99);
        scalar.octaxis(window.data(), 128, expected.data());
        vector.octaxis(window.data(), 128, actual.data());
        ASSERT_EQ(actual, expected) << name;

        // The 4:2:2 form at a stride wider than the row.
        std::vector<uint8_t> packed = randomBytes(128 * 272, 5);
        // The luma goes to the odd bytes. The even bytes keep their random values, as do the 16
        // bytes after the 256 of each row, so reading chroma or padding by mistake would change
        // the result.
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                packed[size_t(y * 272 + 2 * x + 1)] = window[size_t(y * 128 + x)];
        // The fill has to be renewed. The buffers still hold the signs of the same window from the
        // plain form, and these could pass for the output of a 4:2:2 form that wrote too little.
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
        octaxis_128x128_N(window.data(), 128, sign.data());
        list.emplace_back(name, sign);
    }
    // These three go beyond what a window need produce. Adding two samples of -128 gives -256 and
    // two of 127 give 254; neither fits 8 bits, so the forms must agree on how they saturate.
    list.emplace_back("full range", randomValues<int8_t>(128 * 128, 3, -128, 127));
    list.emplace_back("all -128", std::vector<int8_t>(128 * 128, -128));
    list.emplace_back("all 127", std::vector<int8_t>(128 * 128, 127));
    return list;
}

TEST_P(DetectKernelsMatch, ColumnPasses)
{
    for (const auto& [name, sign] : signImages()) {
        // Each strip is checked alone, so the failure message names the 16 columns that differ.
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
    // Draws 0 or 1 and maps it to the two ends of the range. Neighbouring values then often differ
    // by 65535, which overflows subtraction, while the constant scratches above overflow mostly in
    // addition.
    std::vector<int16_t> corners = randomValues<int16_t>(2048, 6, 0, 1);
    for (auto& v : corners)
        v = v ? -32768 : 32767;
    scratches.emplace_back("corners", corners);
    for (const auto& [name, scratch] : scratches) {
        // The output pointer is 8 values into the buffer, another offset than in the saturating
        // test, so the stores are tried at a different position within the row.
        for (int half : { 0, 8 }) {
            std::vector<int16_t> expected(65 * 256, 2222);
            std::vector<int16_t> actual(65 * 256, 2222);
            scalar.fftColumns16(scratch.data() + half, expected.data() + 8);
            vector.fftColumns16(scratch.data() + half, actual.data() + 8);
            ASSERT_EQ(actual, expected) << name << " half " << half;
        }
    }
}

TEST_P(DetectKernelsMatch, RowPasses)
{
    std::vector<std::pair<std::string, std::vector<int16_t>>> rows;
    rows.emplace_back("full range", randomValues<int16_t>(256, 7, -32768, 32767));
    rows.emplace_back("small", randomValues<int16_t>(256, 8, -2000, 2000));
    rows.emplace_back("all -32768", std::vector<int16_t>(256, -32768));
    rows.emplace_back("all 32767", std::vector<int16_t>(256, 32767));
    // Three outcomes here: -32768, 32767 and 0. The zeros let an extreme meet nothing, so it can
    // pass through a sum unchanged beside others that saturate.
    std::vector<int16_t> corners = randomValues<int16_t>(256, 9, 0, 2);
    for (auto& v : corners)
        v = v == 0 ? -32768 : (v == 1 ? 32767 : 0);
    rows.emplace_back("corners", corners);
    // And the rows of real column transforms.
    for (const auto& [name, sign] : signImages()) {
        std::vector<int16_t> scratch(2048);
        std::vector<int16_t> spectrum(65 * 256);
        // Rebuilds the column transform strip by strip. The 8-point pass must come first, as it
        // fills the scratch that both 16-point calls read. A strip adds 16 complex columns, 32
        // values, to each spectrum row, so eight strips fill the 256; the second half of a strip
        // goes 16 values further on.
        for (int strip = 0; strip < 8; ++strip) {
            fft8_i16_col16_N(sign.data() + 16 * strip, scratch.data());
            fft16_i16_col8_N(scratch.data(), spectrum.data() + 32 * strip);
            fft16_i16_col8_N(scratch.data() + 8, spectrum.data() + 32 * strip + 16);
        }
        // The first row, its neighbour, one near the middle and the last of the 65. A few rows for
        // each image keep the test short.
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
        // The magnitudes are a second output of the same call, one for each of the row's 128
        // complex values, and have their own buffer and comparison.
        std::vector<uint16_t> expectedMagnitude(128, 5555);
        std::vector<uint16_t> actualMagnitude(128, 5555);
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
        // A new stage for each window. No kernel path is set here, which does no harm: the map is
        // used purely as input, and both forms under test get the same one. It is copied out
        // because the stage ends with the loop turn.
        DetectStage stage;
        BlockPose pose;
        int32_t bpp = 1;
        stage.Detect(window.data(), 128, &bpp, &pose, nullptr);
        list.emplace_back(name, std::vector<uint16_t>(stage.magnitude(), stage.magnitude() + 65 * 128));
    }
    list.emplace_back("full range", randomValues<uint16_t>(65 * 128, 10, 0, 65535));
    list.emplace_back("small", randomValues<uint16_t>(65 * 128, 11, 0, 40));
    list.emplace_back("all 65535", std::vector<uint16_t>(65 * 128, 65535));
    list.emplace_back("zeros", std::vector<uint16_t>(65 * 128, 0));
    std::vector<uint16_t> sparse = randomValues<uint16_t>(65 * 128, 12, 0, 30);
    // Of the values 0 to 30 only 1 and 2 survive, as 30000 and 60000, so about one bin in 15 is
    // non-zero. Isolated peaks of this size give centres without neighbours and neighbours around
    // an empty centre.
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
    // 21 angles and 16 radii give 336 matrices. Both steps are odd, so the positions run through
    // every remainder modulo 8 instead of falling always on the same one.
    for (int32_t angle = 0; angle < 160 * 8; angle += 61) {
        for (int32_t radius = 0; radius < 104 * 8; radius += 53) {
            int32_t m[4];
            DetectStage::CandidateMatrix(angle, radius, m);
            candidates.insert(candidates.end(), m, m + 4);
        }
    }
    std::mt19937 random(13);
    for (int i = 0; i < 200; ++i) {
        auto k = int32_t(random() % (1 << 22)) - (1 << 21);
        auto c = int32_t(random() % (1 << 22)) - (1 << 21);
        candidates.insert(candidates.end(), { k, -c, c, k });
    }
    int32_t count = int32_t(candidates.size() / 4);
    for (const auto& [name, magnitude] : magnitudeMaps()) {
        // 64 divides evenly into groups of 8; 13 leaves five components over.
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
        // One row more than the map's 65, left at zero, so that an interpolation which touches the
        // row below the last finds zeros inside the buffer.
        std::vector<uint8_t> filtered(66 * 128, 0);
        FilterFMag_65x128_N(magnitude.data(), filtered.data());
        for (int32_t first : { 0, 3 }) {
            // Starting at row 3 moves the index by 480 entries and the weights by 960 bytes, since
            // each entry has two weights in each table. The row count drops by 3 to match, so the
            // tables are not read past their 104 rows.
            size_t at = size_t(first) * 160;
            std::vector<uint8_t> expected(105 * 320, 1);
            std::vector<uint8_t> actual(105 * 320, 1);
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
    // The largest index is 8190. Its right neighbour in the row below is 8190 + 129 = 8319, the
    // last byte of the 65th row, which is still inside the 66 rows of the source. Four products of
    // 255 * 255 add up to 260100, far more than 16 bits hold.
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
    // The sum is optional, and this call passes null for it. Nothing is compared afterwards: the
    // call has done its part if it returns without writing through the pointer.
    vector.logPolarRemap(source.data(), index.data(), top.data(), bottom.data(), 128, actual.data(), 10, 37, nullptr);
}

TEST_P(DetectKernelsMatch, MatchedFilter)
{
    const DetectTables& t = DetectTables::get();
    // Rows of 320 bytes with room above and below for the taps' reach.
    constexpr int32_t kMargin = 13 * 320;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> maps;
    maps.emplace_back("random", randomBytes(105 * 320 + 2 * kMargin + 320, 18));
    maps.emplace_back("all 255", std::vector<uint8_t>(105 * 320 + 2 * kMargin + 320, 255));
    // Gains beyond the tables' range take the exact path too.
    std::vector<uint16_t> bigGains(2 * 105);
    // Gains come in pairs, one pair for each of the 105 rows. The first of a pair alternates
    // between 9000 (i = 0, 4, ...) and 65535 (i = 2, 6, ...); the second falls slowly from 65535
    // to 65327, so neighbouring rows do not share a gain.
    for (size_t i = 0; i < bigGains.size(); i += 2) {
        bigGains[i] = uint16_t(i % 4 ? 65535 : 9000);
        bigGains[i + 1] = uint16_t(65535 - i);
    }
    for (const auto& [name, map] : maps) {
        for (int32_t rows : { 104, 97 }) {
            // The cast gives both list elements one type. bigGains is not const, so its data() is
            // a plain uint16_t*, and the list of a range-based for needs a single element type.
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
    // Columns run from -176 to 334, more than a full width of 160 beyond either side of the map,
    // so the treatment of columns outside it is compared too. The step of 3 passes through every
    // remainder modulo 8 and 16.
    for (const auto& [name, map] : maps)
        for (int32_t row = 0; row < 98; row += 7)
            for (int32_t column = -176; column < 336; column += 3)
                ASSERT_EQ(vector.findMaxBlock(map.data(), row, column, 160),
                    scalar.findMaxBlock(map.data(), row, column, 160))
                    << name << " row " << row << " column " << column;
}

// A copy of everything one detection leaves behind, held in plain vectors so that two runs can be
// compared after their stages are gone.
struct StageState {
    int result;
    std::vector<int16_t> spectrum;
    std::vector<uint16_t> magnitude;
    std::vector<uint8_t> logPolar;
    std::vector<int32_t> peaks;
    std::vector<int32_t> candidateScores;
    BlockPose pose;
};

StageState detect(const std::vector<uint8_t>& window, int32_t stride, int32_t bytesPerPixel)
{
    // A new stage for each call, created while the caller's kernel path is in force, so nothing
    // from a run on one path can reach the run on the other.
    DetectStage stage;
    StageState s {};
    s.result = stage.Detect(window.data(), uint16_t(stride), &bytesPerPixel, &s.pose, nullptr);
    s.spectrum.assign(stage.spectrum(), stage.spectrum() + 65 * 256);
    s.magnitude.assign(stage.magnitude(), stage.magnitude() + kBins);
    s.logPolar.assign(stage.logPolar(), stage.logPolar() + 105 * 320);
    // Flattens each peak into three integers, which lets the vectors be compared with ==, and
    // printed by the test when they differ, with no operators needed on the peak type.
    for (int i = 0; i < DetectStage::kCandidates; ++i)
        s.peaks.insert(
            s.peaks.end(), { stage.peaks()[i].peakValue, stage.peaks()[i].anglePos, stage.peaks()[i].radiusPos });
    s.candidateScores.assign(stage.candidateScores(), stage.candidateScores() + DetectStage::kCandidates);
    return s;
}

TEST_P(DetectKernelsMatch, DetectStageOnSyntheticWindows)
{
    // Noise, a sharp grating, smooth gradients and blocks, in both pixel layouts.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> windows;
    windows.emplace_back("noise", randomBytes(128 * 128, 51));
    std::vector<uint8_t> grating(128 * 128);
    std::vector<uint8_t> gradient(128 * 128);
    std::vector<uint8_t> blocks(128 * 128);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            // The stripes are slanted and 4 / 3 of a pixel wide across a row. In row 0, x = 0 and
            // 1 give 0 (value 5), x = 2 gives 6 / 4 = 1 (250) and x = 3 gives 9 / 4 = 2 (5 again).
            grating[size_t(y * 128 + x)] = ((3 * x + 5 * y) / 4) % 2 ? 250 : 5;
            // At most 127 + 127 = 254, so the gradient does not wrap.
            gradient[size_t(y * 128 + x)] = static_cast<uint8_t>(x + y);
            // Blocks of 9 by 7 pixels do not line up with the strips of 8 and 16 columns, so the
            // edges fall on changing lanes.
            blocks[size_t(y * 128 + x)] = ((x / 9) ^ (y / 7)) & 1 ? 200 : 40;
        }
    }
    windows.emplace_back("grating", grating);
    windows.emplace_back("gradient", gradient);
    windows.emplace_back("blocks", blocks);
    for (const auto& [name, window] : windows) {
        // Rows of 256 bytes followed by 32 of padding. Bytes that are not luma stay random, but
        // both paths read the same buffer, so they cannot cause a difference by themselves.
        std::vector<uint8_t> packed = randomBytes(128 * 288, 52);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                packed[size_t(y * 288 + 2 * x + 1)] = window[size_t(y * 128 + x)];
        for (bool yuv : { false, true }) {
            // Declared outside the two blocks so that the results outlive them. Each block limits
            // its kernel path to one run, and the scalar one has ended before the other is set.
            StageState expected;
            StageState actual;
            {
                ScopedKernelPath path(KernelPath::Scalar);
                expected = yuv ? detect(packed, 288, 2) : detect(window, 128, 1);
            }
            {
                ScopedKernelPath path(GetParam());
                actual = yuv ? detect(packed, 288, 2) : detect(window, 128, 1);
            }
            SCOPED_TRACE(name + (yuv ? " 4:2:2" : ""));
            // EXPECT and not ASSERT, so one failure does not hide the others. The checks go from
            // spectrum to magnitude, log-polar map and peaks, so the first that fails points to
            // the stage where the paths part.
            EXPECT_EQ(actual.result, expected.result);
            EXPECT_EQ(actual.spectrum, expected.spectrum);
            EXPECT_EQ(actual.magnitude, expected.magnitude);
            EXPECT_EQ(actual.logPolar, expected.logPolar);
            EXPECT_EQ(actual.peaks, expected.peaks);
            EXPECT_EQ(actual.candidateScores, expected.candidateScores);
            EXPECT_EQ(0, std::memcmp(&actual.pose, &expected.pose, sizeof(BlockPose)));
        }
    }
}

// Unlike StageState it also keeps the score and the warped window, because here the image
// preparation runs on the chosen path too.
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
    // The order matters: the configuration is initialised, then given its hypotheses, then its
    // input, and only after that asked for windows. One flat hypothesis and 2 tilts with 4
    // rotations each make nine.
    UVPredistortBlockConfig config(uint16_t(width), uint16_t(height), 0);
    config.Initialize();
    float focal = float(width) / 1296.0f * 1800;
    config.AddPredistortion(1, uint16_t(width / 2), uint16_t(height / 2), 0, 0, 0);
    for (float tilt : { 18.0f, 24.0f })
        for (float rotation : { 0.0f, 90.0f, 180.0f, 270.0f })
            config.AddPredistortion(1, uint16_t(width / 2), uint16_t(height / 2), focal, tilt, rotation);
    config.SetInput(plane.data());
    std::vector<DetectState> states;
    // One stage serves all windows in turn, in contrast to detect(). Anything it carries over from
    // one window to the next therefore becomes part of the comparison.
    DetectStage stage;
    for (uint32_t g = 0; g < config.GetGeometryCount(); ++g) {
        const uint8_t* w = nullptr;
        int16_t stride = 0;
        int32_t bpp = 0;
        // EXPECT is required here, as ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(config.GetDetectWindow(g, &w, &stride, &bpp), kReaderSuccess);
        DetectState s {};
        // This packed copy is kept only for the comparison. The stage reads the original window
        // with the stride and pixel size the configuration reported.
        for (int y = 0; y < 128; ++y)
            s.window.insert(s.window.end(), w + y * stride, w + y * stride + 128);
        s.result = stage.Detect(w, uint16_t(stride), &bpp, &s.pose, nullptr);
        s.score = stage.score();
        s.spectrum.assign(stage.spectrum(), stage.spectrum() + 65 * 256);
        s.magnitude.assign(stage.magnitude(), stage.magnitude() + 65 * 128);
        s.logPolar.assign(stage.logPolar(), stage.logPolar() + 105 * 320);
        for (int i = 0; i < DetectStage::kCandidates; ++i)
            s.peaks.insert(
                s.peaks.end(), { stage.peaks()[i].peakValue, stage.peaks()[i].anglePos, stage.peaks()[i].radiusPos });
        s.candidateScores.assign(stage.candidateScores(), stage.candidateScores() + DetectStage::kCandidates);
        states.push_back(s);
    }
    return states;
}

// The whole image side of the reader on rendered frames: every window, intermediate map, peak and pose the
// detect stage leaves is the same on the vector path as on the scalar one.
TEST_P(DetectKernelsMatch, DetectStageStateOnRenderedFrames)
{
    struct Frame {
        double rotation;
        double noise;
    };
    // Three rotations, each with a different noise level; the last is a right angle without any
    // noise.
    for (const Frame& f : { Frame { 20, 2 }, Frame { -35, 6 }, Frame { 90, 0 } }) {
        auto plane = renderedPlane(320, 240, f.rotation, f.noise);
        std::vector<DetectState> expected;
        std::vector<DetectState> actual;
        {
            // The path is set before detectAll builds its configuration, so the pyramid and the
            // warping run under it as well as the detect stage.
            ScopedKernelPath path(KernelPath::Scalar);
            expected = detectAll(plane, 320, 240);
        }
        {
            ScopedKernelPath path(GetParam());
            actual = detectAll(plane, 320, 240);
        }
        // Must stop the test on failure, since the loop below indexes `actual` with the size of
        // `expected`.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t g = 0; g < expected.size(); ++g) {
            SCOPED_TRACE(::testing::Message() << "rotation " << f.rotation << " geometry " << g);
            // Checked first: if the windows already differ, the fault lies in the image
            // preparation, and the differences after it are consequences.
            EXPECT_EQ(actual[g].window, expected[g].window);
            EXPECT_EQ(actual[g].result, expected[g].result);
            EXPECT_EQ(actual[g].score, expected[g].score);
            EXPECT_EQ(actual[g].spectrum, expected[g].spectrum);
            EXPECT_EQ(actual[g].magnitude, expected[g].magnitude);
            EXPECT_EQ(actual[g].logPolar, expected[g].logPolar);
            EXPECT_EQ(actual[g].peaks, expected[g].peaks);
            EXPECT_EQ(actual[g].candidateScores, expected[g].candidateScores);
            EXPECT_EQ(0, std::memcmp(&actual[g].pose, &expected[g].pose, sizeof(BlockPose)));
        }
    }
}

// The list holds the vector paths to be tried, and `pathName` puts the path into each test's name.
INSTANTIATE_TEST_SUITE_P(Paths, DetectKernelsMatch, ::testing::ValuesIn(vectorPaths()), pathName);
// If vectorPaths() returns nothing, the suite has no instances, which GoogleTest would otherwise
// report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DetectKernelsMatch);

}
