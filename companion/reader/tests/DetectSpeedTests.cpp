// The detect kernels' vector forms against the scalar ones on the inputs that reach their shortcuts: the lanes of
// the transforms whose twiddle is 1 or (0, -1), every shift and threshold of the contrast ratio, the correlation's
// wide matrices and map edges, the matched filter's odd and even bytes, and every column of the block maximum.
#include "companion/reader/CodeTemplate.h"
#include "companion/reader/DetectKernels.h"
#include "companion/reader/DetectStage.h"
#include "companion/reader/DetectTables.h"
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
using vyra::testing::vectorPaths;

// Each kernel test builds deterministic inputs, hands the same data to the scalar kernel set and
// to the one under test, and demands exactly equal outputs, so the scalar code is the definition
// of correct and nothing is checked against absolute values. Output buffers carry filler values:
// equal fillers show writes outside the expected area, and different fillers show results that
// were not written. The last test drops the direct kernel calls and runs the whole DetectStage
// twice, with ScopedKernelPath switching the active path around each run, then compares the
// intermediate buffers as well as the pose. The suite is repeated for each path that vectorPaths()
// returns.
constexpr int32_t kBins = 65 * 128;

// Values from `pool` with probability `density`, else uniform over [low, high].
std::vector<int16_t> mixedValues(size_t count, uint32_t seed, const std::vector<int16_t>& pool, double density,
    int32_t low = -32768, int32_t high = 32767)
{
    // The seed fully determines the result, so a failing seed printed by an assertion reproduces
    // its input.
    std::mt19937 random(seed);
    // The coin lies in [0, 1), so density 0 never takes from the pool and density 1 always does,
    // in which case low and high have no effect.
    std::uniform_real_distribution<double> coin(0, 1);
    std::uniform_int_distribution<int32_t> value(low, high);
    // The pool must not be empty even at density 0, because size() - 1 would wrap around to the
    // largest size_t.
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    std::vector<int16_t> values(count);
    for (auto& v : values)
        v = static_cast<int16_t>(coin(random) < density ? pool[pick(random)] : value(random));
    return values;
}

// The edges of 16-bit arithmetic: -32768 has no positive counterpart, so negating it must either
// saturate or wrap, and 16384 doubled is 32768, one past the maximum.
const std::vector<int16_t> kExtremes = { -32768, -32767, -16384, -1, 0, 1, 16384, 32766, 32767 };

// Holds the two kernel sets that the tests compare; the test parameter chooses the second one.
class DetectFastPathsMatch : public ::testing::TestWithParam<KernelPath> {
protected:
    const DetectKernelSet& scalar = DetectKernelSet::forPath(KernelPath::Scalar);
    // GoogleTest sets the parameter before it constructs the fixture, so GetParam() is already
    // valid in a member initializer.
    const DetectKernelSet& vector = DetectKernelSet::forPath(GetParam());
};

TEST_P(DetectFastPathsMatch, TransformPassesOnSaturatingLanes)
{
    // Scratch and rows mixing the 16-bit extremes into random values at several densities, so that the lanes
    // skipped by the reference's products and the (0, -1) rotations meet -32768 as well as ordinary values.
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        // Cycles through 0, 1/3, 2/3 and 1. With the range below, which has a cycle of three, the
        // combinations repeat after 12 seeds, so 24 seeds visit each one twice with different
        // data.
        double density = (seed % 4) / 3.0;
        // Seeds divisible by 3 draw their ordinary values from -701..700, where sums stay far from
        // saturation; the others use the full -32768..32767.
        int32_t range = seed % 3 ? 32767 : 700;
        auto scratch = mixedValues(2048, seed, kExtremes, density, -range - 1, range);
        // The two offsets start the pass at different lanes of the same scratch data.
        for (int half : { 0, 8 }) {
            // Both outputs start with the same filler and are compared whole, so a vector store
            // that spills outside the strip starting at offset 16 fails the test even if the strip
            // itself is right.
            std::vector<int16_t> expected(65 * 256, 17);
            std::vector<int16_t> actual = expected;
            scalar.fftColumns16(scratch.data() + half, expected.data() + 16);
            vector.fftColumns16(scratch.data() + half, actual.data() + 16);
            ASSERT_EQ(actual, expected) << "column pass, seed " << seed << " half " << half;
        }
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
        // The second pass is fed the raw row and not the output of fftRow8, so the extremes reach
        // its arithmetic directly.
        scalar.fftRow16(row.data(), expectedRow.data(), expectedMagnitude.data());
        vector.fftRow16(row.data(), actualRow.data(), actualMagnitude.data());
        ASSERT_EQ(actualRow, expectedRow) << "second row pass, seed " << seed;
        ASSERT_EQ(actualMagnitude, expectedMagnitude) << "magnitudes, seed " << seed;
    }
    // Sign images of the int8 extremes only.
    const std::vector<int16_t> signs = { -128, -127, -1, 0, 1, 126, 127 };
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        // Density 1 keeps all values in the pool, which fits int8, so the narrowing copy into the
        // sign image loses nothing.
        auto values = mixedValues(128 * 128, seed, signs, 1.0);
        std::vector<int8_t> sign(values.begin(), values.end());
        // Eight strips, 16 columns apart, cover the 128-column image.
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
    // Both ends of the 16-bit range; the loop below adds six sums for each n.
    std::vector<uint16_t> sums = { 0, 65535 };
    for (int n = 0; n <= 15; ++n) {
        // The sums from top to 2 * top - 1 are those with exactly n leading zero bits in 16. For n
        // = 3, top is 4096 and the last such sum is 8191, so top, top + 1 and 2 * top - 1 test
        // both ends of one normalising shift.
        int32_t top = 1 << (15 - n);
        // Rounds 43872 / 2^n up, giving the smallest sum that reaches 43872 when shifted left by
        // n. For n = 6 it is 43935 >> 6 = 686: 686 * 64 = 43904 reaches it, while 685 * 64 = 43840
        // does not.
        int32_t threshold = (43872 + (1 << n) - 1) >> n;
        for (int32_t s : { top, top + 1, 2 * top - 1, threshold - 1, threshold, threshold + 1 })
            if (s >= 0 && s <= 65535)
                sums.push_back(static_cast<uint16_t>(s));
    }
    std::vector<std::pair<uint16_t, uint16_t>> pairs;
    for (uint16_t s : sums) {
        std::vector<int32_t> centres = { 0, 1, 2, 3, 255, 32767, 32768, 65534, 65535 };
        // For each shift, takes the last value that a limit allows and the one after it. At n = 0
        // the value 65535 + 1 does not fit 16 bits, hence the clamp to 65535.
        for (int n = 0; n <= 16; ++n)
            for (int32_t v : { (32767 >> n), (32767 >> n) + 1, (65535 >> n), (65535 >> n) + 1, (12372 >> n) + 1 })
                centres.push_back(std::min(v, 65535));
        for (int32_t v : centres)
            pairs.emplace_back(static_cast<uint16_t>(v), s);
    }
    return pairs;
}

TEST_P(DetectFastPathsMatch, ContrastFilterAtEveryShift)
{
    // Each pair in its own 3x3 block: the centre, and the whole neighbour sum in the bin above it.
    auto pairs = contrastCorners();
    // 21 * 42 = 882 whole blocks fit in a map. The 98 sums times 94 centres make 9212 pairs, so
    // they fill ten maps and part of an eleventh.
    constexpr int32_t blocksPerMap = (65 / 3) * (128 / 3);
    for (size_t first = 0; first < pairs.size(); first += blocksPerMap) {
        std::vector<uint16_t> magnitude(kBins, 0);
        for (size_t p = first; p < std::min(pairs.size(), first + blocksPerMap); ++p) {
            int32_t block = static_cast<int32_t>(p - first);
            // Centres are three bins apart, so the 3x3 neighbourhood of one never includes a bin
            // of another block. Block 43, for example, has its centre at row 4, column 4 and its
            // sum at row 3, column 4. The largest centre is row 61, column 124, which keeps all
            // the neighbourhoods inside the map.
            int32_t r = 3 * (block / (128 / 3)) + 1;
            int32_t c = 3 * (block % (128 / 3)) + 1;
            magnitude[size_t(r * 128 + c)] = pairs[p].first;
            magnitude[size_t((r - 1) * 128 + c)] = pairs[p].second;
        }
        // Different fillers, unlike in the transform tests: the filter has to write every bin, and
        // one that both kernels left alone would compare as 1 against 2.
        std::vector<uint8_t> expected(kBins, 1);
        std::vector<uint8_t> actual(kBins, 2);
        scalar.filterFMag(magnitude.data(), expected.data());
        vector.filterFMag(magnitude.data(), actual.data());
        ASSERT_EQ(actual, expected) << "pairs from " << first;
    }
    // Bins spread over every scale at once.
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> exponent(0, 16);
        std::vector<uint16_t> magnitude(kBins);
        // A uniform exponent gives each power-of-two range the same share of bins, where uniform
        // values would almost all be large. An exponent of 10.5 gives floor(1448.15) - 1 = 1447,
        // and an exponent below 1 gives 0.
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
    // Solves for the k and c with k * fx - c * fy = 32 * u and c * fx + k * fy = 32 * v. With fx =
    // 3, fy = 4, v = 100 and u = 50, norm is 25, k is 704 and c is 128; then 2112 - 512 = 32 * 50
    // and 384 + 2816 = 32 * 100. Rounding to integers makes the hit approximate for real
    // components. fx and fy must not both be 0, since norm is a divisor.
    double fx = TemplateFx[size_t(i)];
    double fy = TemplateFy[size_t(i)];
    double norm = fx * fx + fy * fy;
    auto k = static_cast<int32_t>(std::lround(32 * (v * fy + u * fx) / norm));
    auto c = static_cast<int32_t>(std::lround(32 * (v * fx - u * fy) / norm));
    candidates.insert(candidates.end(), { k, -c, c, k });
}

TEST_P(DetectFastPathsMatch, CandidateCorrelationOnWideMatricesAndEdges)
{
    std::vector<int32_t> candidates;
    std::mt19937 random(31);
    // Matrices past 2^23, whose positions need more than 32 bits (kept below 2^25, where the reference's own int32
    // arithmetic cannot overflow).
    for (int i = 0; i < 120; ++i) {
        // Wide entries span -2^25 to 2^25 - 1 and narrow ones -2^21 to 2^21 - 1. The index modulo
        // 3 makes both entries wide, k narrow or c narrow, so large and small products are also
        // mixed within one matrix.
        auto wide = [&] { return int32_t(random() % (1u << 26)) - (1 << 25); };
        auto narrow = [&] { return int32_t(random() % (1u << 22)) - (1 << 21); };
        int32_t k = i % 3 == 1 ? narrow() : wide();
        int32_t c = i % 3 == 2 ? narrow() : wide();
        candidates.insert(candidates.end(), { k, -c, c, k });
    }
    // Components aimed at the first and last sampled rows and columns, where the cells reach the map's edges.
    for (int32_t i = 0; i < kTemplateComponents; i += 5) {
        // In Q15 these are rows 2, just past 2, 60, 1/128 below 61, and 61 (0x1E8000 / 32768).
        for (double v : { 65536.0, 65600.0, 0x1E0000 * 1.0, 0x1E7F00 * 1.0, 0x1E8000 * 1.0 }) {
            // Subtracting 1 << 21, which is 64 bins in Q15, moves the origin to the centre column.
            // The targets are therefore columns 2, 1/128 below 125, 125, and 64 for the plain 0.0.
            for (double u : { 65536.0 - (1 << 21), 0x3E7F00 * 1.0 - (1 << 21), 0x3E8000 * 1.0 - (1 << 21), 0.0 })
                aimAt(i, v, u, candidates);
        }
    }
    // Four consecutive integers form one candidate matrix.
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
    // Full-range values, very small ones, and values near the 16-bit maximum, which make the
    // accumulated sums large.
    for (const auto& magnitude : { map(1, 0, 65535), map(2, 0, 50), map(3, 60000, 65535) }) {
        // Counts on and beside multiples of 8, so loops that take components in groups also have
        // to handle leftovers.
        for (int32_t components : { 1, 7, 8, 9, 16, 17, 31, 64 }) {
            std::vector<int32_t> expected(size_t(count), 77);
            std::vector<int32_t> actual(size_t(count), 78);
            scalar.fmagCorrelation(expected.data(), magnitude.data(), count, candidates.data(), TemplateFx.data(),
                TemplateFy.data(), components);
            vector.fmagCorrelation(actual.data(), magnitude.data(), count, candidates.data(), TemplateFx.data(),
                TemplateFy.data(), components);
            ASSERT_EQ(actual, expected) << "components " << components;
        }
    }
}

TEST_P(DetectFastPathsMatch, LogPolarRemapOverAnyIndexSpread)
{
    // Indices spread over a few bins, around the span the vector forms tabulate (9216), and over the whole
    // 16-bit range; row lengths that leave tails; a single entry.
    struct Case {
        int32_t lowest;
        int32_t highest;
        int32_t rows;
        int32_t columns;
    };
    // The second to fourth cases span 9215, 9216 and 9217 possible indices, one below, at and one
    // above the tabulated span. The limit 65535 - 131 = 65404 leaves more than the row step of 128
    // between the largest index and the 16-bit maximum.
    const Case cases[] = { { 500, 520, 7, 33 }, { 0, 9214, 10, 160 }, { 3, 9218, 10, 160 }, { 100, 9316, 3, 160 },
        { 0, 65535 - 131, 12, 41 }, { 40000, 40000, 1, 1 }, { 0, 8190, 104, 160 } };
    // Longer than the 16-bit index range, so reads a row beyond a large index stay inside the
    // buffer.
    std::vector<uint8_t> source = randomBytes(65536 + 256, 61);
    uint32_t seed = 62;
    for (const Case& c : cases) {
        size_t entries = size_t(c.rows * c.columns);
        std::mt19937 random(seed++);
        std::uniform_int_distribution<int32_t> value(c.lowest, c.highest);
        std::vector<uint16_t> index(entries);
        for (auto& i : index)
            i = static_cast<uint16_t>(value(random));
        // Both ends of the range appear.
        index.front() = static_cast<uint16_t>(c.lowest);
        // In the single-entry case both assignments hit the same element, which works because its
        // lowest and highest are equal.
        index.back() = static_cast<uint16_t>(c.highest);
        auto top = randomBytes(2 * entries, seed++);
        auto bottom = randomBytes(2 * entries, seed++);
        std::vector<uint8_t> expected(2 * entries, 1);
        std::vector<uint8_t> actual(2 * entries, 2);
        uint32_t expectedSum = 0;
        // Starts different from expectedSum, so the kernels must store the sum: one that merely
        // added to it would end up 1 apart.
        uint32_t actualSum = 1;
        scalar.logPolarRemap(source.data(), index.data(), top.data(), bottom.data(), 128, expected.data(), c.rows,
            c.columns, &expectedSum);
        vector.logPolarRemap(
            source.data(), index.data(), top.data(), bottom.data(), 128, actual.data(), c.rows, c.columns, &actualSum);
        ASSERT_EQ(actual, expected) << "indices " << c.lowest << ".." << c.highest;
        ASSERT_EQ(actualSum, expectedSum) << "indices " << c.lowest << ".." << c.highest;
    }
}

TEST_P(DetectFastPathsMatch, MatchedFilterOnOddAndEvenBytes)
{
    const DetectTables& t = DetectTables::get();
    // 13 rows of 320 bytes on each side of the 105-row map, so taps that reach above the first row
    // or below the last still read inside the buffer.
    constexpr int32_t kMargin = 13 * 320;
    constexpr size_t kSize = 105 * 320 + 2 * kMargin + 320;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> maps;
    for (auto [name, even, odd] : { std::tuple { "odd 255", 0, 255 }, std::tuple { "even 255", 255, 0 },
             std::tuple { "odd 1", 0, 1 }, std::tuple { "even 255, odd 1", 255, 1 } }) {
        std::vector<uint8_t> m(kSize);
        // kMargin is even, so a byte's parity in the buffer is also its parity within the map
        // passed to the kernel.
        for (size_t i = 0; i < kSize; ++i)
            m[i] = static_cast<uint8_t>(i % 2 ? odd : even);
        maps.emplace_back(name, m);
    }
    std::vector<uint8_t> ramp(kSize);
    // Wraps modulo 256. Neighbours in a row differ by 7 and a byte differs from the one above it
    // by 193 (320 * 7 + 1 = 2241), so reading a wrong column or row changes the data.
    for (size_t i = 0; i < kSize; ++i)
        ramp[i] = static_cast<uint8_t>(i * 7 + i / 320);
    maps.emplace_back("ramp", ramp);
    for (const auto& [name, map] : maps) {
        for (int32_t rows : { 104, 60, 1 }) {
            // Both ends of the 16-bit norm and a value between them.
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

TEST_P(DetectFastPathsMatch, BlockMaximumAtEveryColumn)
{
    std::mt19937 random(41);
    std::vector<uint16_t> map(106 * 160);
    // About a quarter of the cells lie within 300 of 65535 and the rest are below 300. A signed
    // 16-bit comparison would rank the large ones as negative, and the narrow ranges make repeated
    // values common.
    for (auto& v : map)
        v = static_cast<uint16_t>(random() % 4 ? random() % 300 : 65535 - random() % 300);
    // Rows 0, 8, up to 96. The columns advance by 1, so the block starts at each possible
    // alignment, including right at the end of a row.
    for (int32_t row = 0; row <= 97; row += 8)
        for (int32_t column = 0; column < 160; ++column)
            ASSERT_EQ(
                vector.findMaxBlock(map.data(), row, column, 160), scalar.findMaxBlock(map.data(), row, column, 160))
                << "row " << row << " column " << column;
}

// Switches the active kernel path for one scope and puts the previous one back in the destructor,
// so an early return cannot leave later tests on the wrong path. Nested scopes unwind correctly
// because each remembers the path it found.
class ScopedKernelPath {
public:
    explicit ScopedKernelPath(KernelPath path)
        : m_previous(ActiveKernelPath())
    {
        // Runs after the initializer has saved the old path; the reverse order would save the new
        // one and restore nothing.
        SetKernelPath(path);
    }
    ~ScopedKernelPath() { SetKernelPath(m_previous); }

private:
    KernelPath m_previous;
};

// Copies of what one run produced. They have to be owned here, since the stage holding the buffers
// is destroyed when detect() returns.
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
    // A new stage for each run, so nothing carries over from the scalar run to the vector one. It
    // is built and used entirely within the caller's path scope.
    DetectStage stage;
    // Value-initialising gives the pose the same starting content in both runs, so members that
    // Detect does not set cannot differ by chance in the final memcmp.
    StageState s {};
    s.result = stage.Detect(window.data(), uint16_t(stride), &bytesPerPixel, &s.pose, nullptr);
    s.spectrum.assign(stage.spectrum(), stage.spectrum() + 65 * 256);
    s.magnitude.assign(stage.magnitude(), stage.magnitude() + kBins);
    s.logPolar.assign(stage.logPolar(), stage.logPolar() + 105 * 320);
    // Flattens each peak to three integers so that vector equality can compare them; a differing
    // element i belongs to candidate i / 3.
    for (int i = 0; i < DetectStage::kCandidates; ++i)
        s.peaks.insert(
            s.peaks.end(), { stage.peaks()[i].peakValue, stage.peaks()[i].anglePos, stage.peaks()[i].radiusPos });
    s.candidateScores.assign(stage.candidateScores(), stage.candidateScores() + DetectStage::kCandidates);
    return s;
}

TEST_P(DetectFastPathsMatch, DetectStageOnSyntheticWindows)
{
    // Noise, a sharp grating, smooth gradients and blocks, in both pixel layouts.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> windows;
    windows.emplace_back("noise", randomBytes(128 * 128, 51));
    std::vector<uint8_t> grating(128 * 128);
    std::vector<uint8_t> gradient(128 * 128);
    std::vector<uint8_t> blocks(128 * 128);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            // The sum 3 * x + 5 * y flips the level every 4 units, so stripes are under two pixels
            // wide: in row 0, x = 0 gives 5, x = 2 gives 6 / 4 = 1 and so 250, and x = 3 gives 5
            // again.
            grating[size_t(y * 128 + x)] = ((3 * x + 5 * y) / 4) % 2 ? 250 : 5;
            // The largest sum is 254, so the gradient never wraps.
            gradient[size_t(y * 128 + x)] = static_cast<uint8_t>(x + y);
            // A checkerboard of 9 by 7 pixel cells. Neither size divides 128, so cell edges fall
            // at changing offsets within vector lanes.
            blocks[size_t(y * 128 + x)] = ((x / 9) ^ (y / 7)) & 1 ? 200 : 40;
        }
    }
    windows.emplace_back("grating", grating);
    windows.emplace_back("gradient", gradient);
    windows.emplace_back("blocks", blocks);
    for (const auto& [name, window] : windows) {
        // Each row has 256 bytes of pixels and 32 of padding. Random filler stays in the even
        // bytes and the padding, while the window goes into the odd bytes; both runs see the same
        // filler.
        std::vector<uint8_t> packed = randomBytes(128 * 288, 52);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                packed[size_t(y * 288 + 2 * x + 1)] = window[size_t(y * 128 + x)];
        for (bool yuv : { false, true }) {
            StageState expected;
            StageState actual;
            {
                // The inner braces end this scope before the next begins, so the previous path is
                // restored between the two runs.
                ScopedKernelPath path(KernelPath::Scalar);
                expected = yuv ? detect(packed, 288, 2) : detect(window, 128, 1);
            }
            {
                ScopedKernelPath path(GetParam());
                actual = yuv ? detect(packed, 288, 2) : detect(window, 128, 1);
            }
            SCOPED_TRACE(name + (yuv ? " 4:2:2" : ""));
            // EXPECT instead of ASSERT, so all the buffers are reported; the earliest one that
            // differs shows where the paths diverged.
            EXPECT_EQ(actual.result, expected.result);
            EXPECT_EQ(actual.spectrum, expected.spectrum);
            EXPECT_EQ(actual.magnitude, expected.magnitude);
            EXPECT_EQ(actual.logPolar, expected.logPolar);
            EXPECT_EQ(actual.peaks, expected.peaks);
            EXPECT_EQ(actual.candidateScores, expected.candidateScores);
            // Compares bytes, so the pose has to match bit for bit and not just within a
            // tolerance.
            EXPECT_EQ(0, std::memcmp(&actual.pose, &expected.pose, sizeof(BlockPose)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, DetectFastPathsMatch, ::testing::ValuesIn(vectorPaths()), pathName);
// Without this, GoogleTest reports a failure when vectorPaths() is empty, as on a machine with no
// vector path to test.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DetectFastPathsMatch);

}
