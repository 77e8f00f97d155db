// The read stage's kernels' vector forms against the scalar ones: the sign filter and cross-correlation on warped
// and made-up blocks and at their corners, the chip weighting, alignment sums and chip spreading on what the read
// stage hands them, and the whole read stage's state, on each vector path.
#include "companion/reader/Demodulator.h"
#include "companion/reader/KernelPath.h"
#include "companion/reader/ReadKernels.h"
#include "companion/reader/ReadStage.h"
#include "companion/reader/ReferencePattern.h"
#include "companion/reader/WarpKernels.h"
#include "companion/reader/tests/SyntheticCode.h"
#include "companion/reader/tests/VectorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using vyra::testing::KeyedReadStage;
using vyra::testing::pathName;
using vyra::testing::randomBytes;
using vyra::testing::RenderedCode;
using vyra::testing::renderedPayloadCode;
using vyra::testing::renderedSignal;
using vyra::testing::ScopedKernelPath;
using vyra::testing::vectorPaths;

// One input for the sign filter. The name appears in the failure message, since the bytes
// themselves would not tell which input broke.
struct Image {
    const char* name;
    std::vector<uint8_t> bytes;
};

// A 36 x 48 block of the read stage: the warp of a rendered frame, or made-up contents.
std::vector<Image> blocks()
{
    std::vector<Image> list;
    auto signal = renderedSignal(160, 120);
    // Filled with zeros first, so that any byte the warp does not write still has a defined value
    // for both kernel forms to read.
    std::vector<uint8_t> warped(36 * 48, 0);
    const int32_t m[4] = { 0, 1 << 20, 1 << 20, 0 };
    InvertLTBilinear36x36Stride48_N(signal.data(), 160, warped.data(), m, 50 << 20, 40 << 20);
    list.push_back({ "rendered", warped });
    list.push_back({ "random", randomBytes(36 * 48, 5) });
    list.push_back({ "flat", std::vector<uint8_t>(36 * 48, 128) });
    std::vector<uint8_t> checker(36 * 48);
    // i / 48 is the row. Rows are 48 bytes long, an even number, so without adding the row each
    // column would be constant and the result would be stripes. With it, byte 0 gives 0 and byte
    // 48, directly below, gives 49 & 1 and so 255.
    for (size_t i = 0; i < checker.size(); ++i)
        checker[i] = ((i + i / 48) & 1) ? 255 : 0;
    list.push_back({ "checker", checker });
    std::vector<uint8_t> ramp(36 * 48);
    // Columns 0 to 23 are 0 and columns 24 to 47 are 255 in every row, which puts a single
    // vertical edge in the middle of the block.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint8_t>(i % 48 < 24 ? 0 : 255);
    list.push_back({ "step", ramp });
    return list;
}

// The block includes the border around the core and the padding of its stride: 36 * 48 = 1728
// bytes against 32 * 32 = 1024 for the core. Filtered blocks have the first size; references and
// weighted chips have the second.
constexpr int32_t kBlockBytes = kReadBlockRows * kReadBlockStride;
constexpr int32_t kCoreBytes = kReadCore * kReadCore;

// What the read stage hands its kernels: the filtered block, the reference cut and the gain of each block of a
// rendered code it reads.
struct BlockInputs {
    std::vector<int8_t> filtered;
    std::vector<int8_t> reference;
    int32_t gain { 0 };
};

// Runs the read stage over one rendered code, then reads every grid position again by itself and
// keeps a copy of what each successful read left in the stage.
std::vector<BlockInputs> renderedBlocks()
{
    RenderedCode r = renderedPayloadCode(20, 37.25, 101.5, 3);
    KeyedReadStage s;
    BlockPose pose = r.code.pose();
    // The full read must come first: it hands the image to the stage, while ReadBlock() below gets
    // only a pose and a grid position.
    EXPECT_EQ(s.read(r.image, r.code.width, r.code.height, pose), 0);
    std::vector<BlockInputs> blocks;
    for (int32_t row = -ReadStage::kGridRadius; row <= ReadStage::kGridRadius; ++row) {
        for (int32_t column = -ReadStage::kGridRadius; column <= ReadStage::kGridRadius; ++column) {
            if (!s.stage.ReadBlock(&pose, row, column, 1))
                continue;
            BlockInputs in;
            // Copied before the next ReadBlock(), because these accessors show the block read last
            // and the loop reuses one stage for the whole grid.
            in.filtered.assign(s.stage.filteredBlock(), s.stage.filteredBlock() + kBlockBytes);
            in.reference.assign(s.stage.referenceBlock(), s.stage.referenceBlock() + kCoreBytes);
            in.gain = s.stage.lastGain();
            blocks.push_back(std::move(in));
        }
    }
    // The callers loop over this list, and an empty one would let their comparisons pass without
    // running. This count makes that case fail.
    EXPECT_GT(blocks.size(), 20u);
    return blocks;
}

// Reinterprets unsigned random bytes as signed ones, so 128 to 255 become -128 to -1 and the full
// int8_t range occurs.
std::vector<int8_t> randomSigned(size_t count, uint32_t seed)
{
    auto bytes = randomBytes(count, seed);
    return std::vector<int8_t>(bytes.begin(), bytes.end());
}

// Bytes drawn from a few values only, so that the corners meet often.
template <typename T> std::vector<T> drawnFrom(const std::vector<T>& values, size_t count, uint32_t seed)
{
    // The fixed seed makes a failure repeatable. The value list must not be empty, since its size
    // is the divisor below, and callers that pass a braced list have to name T because it cannot
    // be deduced from one.
    std::mt19937 random(seed);
    std::vector<T> out(count);
    for (auto& v : out)
        v = values[random() % values.size()];
    return out;
}

// A reference cut and a filtered block, as the correlation kernels take them.
struct CutAndBlock {
    std::string name;
    std::vector<int8_t> reference;
    std::vector<int8_t> filtered;
};

// Those of every block of a rendered code the read stage reads.
std::vector<CutAndBlock> renderedCuts()
{
    std::vector<CutAndBlock> cuts;
    for (const BlockInputs& in : renderedBlocks())
        cuts.push_back({ "rendered", in.reference, in.filtered });
    return cuts;
}

// The nine correlations and both energies of each input, the vector form against the scalar one.
void expectCrossCorrelationsMatch(KernelPath path, const std::vector<CutAndBlock>& inputs)
{
    const ReadKernelSet& scalar = ReadKernelSet::forPath(KernelPath::Scalar);
    const ReadKernelSet& vector = ReadKernelSet::forPath(path);
    for (const CutAndBlock& in : inputs) {
        // Slots 0 to 8 hold the nine alignments, slot 9 the reference energy and slot 10 the block
        // energy, so one loop compares them all. A failure at "output 10" therefore points at the
        // block energy.
        int32_t expected[11] = {};
        int32_t actual[11] = {};
        scalar.crossCorrelation(in.reference.data(), in.filtered.data(), expected, expected + 9, expected + 10);
        vector.crossCorrelation(in.reference.data(), in.filtered.data(), actual, actual + 9, actual + 10);
        for (int i = 0; i < 11; ++i)
            ASSERT_EQ(actual[i], expected[i]) << in.name << " output " << i;
    }
}

class ReadKernelsMatch : public ::testing::TestWithParam<KernelPath> { };

TEST_P(ReadKernelsMatch, SignFilter)
{
    const ReadKernelSet& scalar = ReadKernelSet::forPath(KernelPath::Scalar);
    const ReadKernelSet& vector = ReadKernelSet::forPath(GetParam());
    for (const Image& block : blocks()) {
        // The two buffers start with different fills, so a byte that only the vector form leaves
        // unwritten shows up as a mismatch. Neither fill can pass for a result, because a count
        // over eight neighbours stays within -8 to 8.
        std::vector<int8_t> expected(36 * 48, 99);
        std::vector<int8_t> actual(36 * 48, -99);
        scalar.octaxis(block.bytes.data(), expected.data());
        vector.octaxis(block.bytes.data(), actual.data());
        ASSERT_EQ(actual, expected) << block.name;
    }
}

TEST_P(ReadKernelsMatch, CrossCorrelation)
{
    std::mt19937 random(23);
    std::vector<CutAndBlock> inputs;
    // What the read stage passes: a -16/0/16 cut and a sign-filtered block.
    for (const Image& block : blocks()) {
        // The random remainder 0, 1 or 2 becomes -16, 0 or 16 in the loop below. The block is
        // filtered by the scalar form whatever path is tested, so an error in the vector sign
        // filter cannot alter the input of this test.
        CutAndBlock in { block.name, std::vector<int8_t>(32 * 32), std::vector<int8_t>(36 * 48) };
        for (auto& r : in.reference)
            r = static_cast<int8_t>(16 * (int(random() % 3) - 1));
        ReadKernelSet::forPath(KernelPath::Scalar).octaxis(block.bytes.data(), in.filtered.data());
        inputs.push_back(std::move(in));
    }
    // Any bytes: truncated divisions of negative references, and a block energy that wraps its 16 bits.
    CutAndBlock any { "random", std::vector<int8_t>(32 * 32), std::vector<int8_t>(36 * 48) };
    for (auto& r : any.reference)
        r = static_cast<int8_t>(random());
    for (auto& f : any.filtered)
        f = static_cast<int8_t>(random());
    inputs.push_back(std::move(any));
    // -128 / 16 is -8, and times -128 that is 1024 per chip. Over 1024 chips the sum reaches 2^20,
    // far past what 16-bit lanes can hold.
    inputs.push_back({ "extremes", std::vector<int8_t>(32 * 32, -128), std::vector<int8_t>(36 * 48, -128) });
    // -15 / 16 truncates to 0, but an arithmetic shift by 4 gives -1. A vector form that shifted
    // without correcting the sign would add -127 for each of the 1024 chips, -130048 in all, where
    // the scalar form gets 0.
    inputs.push_back({ "just below a quotient", std::vector<int8_t>(32 * 32, -15), std::vector<int8_t>(36 * 48, 127) });
    expectCrossCorrelationsMatch(GetParam(), inputs);
}

TEST_P(ReadKernelsMatch, WeightedChips)
{
    const ReadKernelSet& scalar = ReadKernelSet::forPath(KernelPath::Scalar);
    const ReadKernelSet& vector = ReadKernelSet::forPath(GetParam());
    // Runs both forms on one input and compares the chips. The assertion returns from the lambda
    // only, so after a mismatch the remaining inputs are still tried and reported.
    auto check = [&](const std::vector<int8_t>& filtered, int32_t windowOffset, const std::vector<int8_t>& reference,
                     int32_t weight, int32_t gain, const char* what) {
        // Different fills again, so that a chip one form does not write cannot compare equal by
        // accident.
        std::vector<int16_t> expected(kCoreBytes, 1);
        std::vector<int16_t> actual(kCoreBytes, 2);
        scalar.weightChips(filtered.data() + windowOffset, reference.data(), weight, gain, expected.data());
        vector.weightChips(filtered.data() + windowOffset, reference.data(), weight, gain, actual.data());
        ASSERT_EQ(actual, expected) << what << " weight " << weight << " gain " << gain << " window " << windowOffset;
    };
    // The two windows the read stage weighs: the centred alignment and the single one after a second warp.
    const int32_t windows[] = { 2 * kReadBlockStride + 2, kReadBlockStride + 1 };
    // The centred window starts 2 rows and 2 columns in, at byte 98, which leaves two rows on
    // either side of the core: 2 + 32 + 2 = 36. The other starts one row and one column in, at
    // byte 49.
    for (const BlockInputs& in : renderedBlocks())
        for (int32_t window : windows)
            for (int32_t weight : { 1, 5, 17, 40 })
                check(in.filtered, window, in.reference, weight, in.gain, "rendered");

    // Any bytes, and weights and gains around the bits the vector forms split g w into (2^10, 2^26), their
    // signs, and the largest products the reference forms without overflow.
    auto filtered = randomSigned(kBlockBytes, 41);
    auto reference = randomSigned(kCoreBytes, 43);
    auto extremes = drawnFrom<int8_t>({ -128, 127 }, kBlockBytes, 47);
    auto extremeReference = drawnFrom<int8_t>({ -128, 127 }, kCoreBytes, 53);
    struct Pair {
        int32_t weight;
        int32_t gain;
    };
    // 1023, 1024 and 1025 straddle the split at 2^10, and 65535 * 1023 = 67042305 lies just below
    // 2^26. 32768 * -65536 is -2^31, the lowest 32-bit value, and -(2^24) * 2^24 is -2^48, which
    // needs a product wider than 32 bits.
    const Pair pairs[] = { { 0, 0 }, { 1, 0 }, { 0, 123 }, { 1, 1 }, { -1, 1 }, { 1, 1023 }, { 1, 1024 }, { 1, 1025 },
        { 1, (1 << 26) - 1 }, { 1, 1 << 26 }, { -1, (1 << 26) + 1 }, { 3, 349525 }, { 32767, 32767 }, { -32768, 32767 },
        { 32768, -65536 }, { 65535, 1023 }, { 1 << 20, -(1 << 20) }, { -(1 << 24), 1 << 24 },
        { (1 << 24) - 1, -((1 << 24) - 3) }, { 12345, -678 } };
    for (const Pair& p : pairs) {
        check(filtered, 0, reference, p.weight, p.gain, "random");
        check(extremes, kReadBlockStride + 1, extremeReference, p.weight, p.gain, "extremes");
    }
    std::mt19937 random(59);
    for (int round = 0; round < 50; ++round) {
        // The remainder is made signed before the subtraction, which gives -2^24 to 2^24 - 1. That
        // is the span the fixed pairs above reach, so the random rounds ask for no larger product.
        int32_t weight = static_cast<int32_t>(random() % (1u << 25)) - (1 << 24);
        int32_t gain = static_cast<int32_t>(random() % (1u << 25)) - (1 << 24);
        check(filtered, 2 * kReadBlockStride + 2, reference, weight, gain, "random");
    }
}

TEST_P(ReadKernelsMatch, AlignmentSums)
{
    const ReadKernelSet& scalar = ReadKernelSet::forPath(KernelPath::Scalar);
    const ReadKernelSet& vector = ReadKernelSet::forPath(GetParam());
    std::vector<CutAndBlock> inputs = renderedCuts();
    inputs.push_back({ "random", randomSigned(kCoreBytes, 107), randomSigned(kBlockBytes, 109) });
    // The largest sums: every product 2^14.
    inputs.push_back({ "lowest", std::vector<int8_t>(kCoreBytes, -128), std::vector<int8_t>(kBlockBytes, -128) });
    // Products of -128 * 127 = -16256, which drive the sums towards the negative end where the
    // entry above drives them towards the positive one.
    inputs.push_back({ "opposite", std::vector<int8_t>(kCoreBytes, -128), std::vector<int8_t>(kBlockBytes, 127) });
    inputs.push_back({ "drawn", drawnFrom<int8_t>({ -128, -1, 0, 1, 127 }, kCoreBytes, 113),
        drawnFrom<int8_t>({ -128, -1, 0, 1, 127 }, kBlockBytes, 127) });
    for (const CutAndBlock& in : inputs) {
        // The last window is the furthest that still fits. It starts at 4 * 48 + 16 = 208, and its
        // last chip lies 31 rows and 31 columns on, at 208 + 1488 + 31 = 1727, the final byte of
        // the block.
        for (int32_t window : { 0, kReadBlockStride + 1, 4 * kReadBlockStride + 16 }) {
            int32_t expected[3] = { 1, 1, 1 };
            int32_t actual[3] = { 2, 2, 2 };
            scalar.alignmentSums(in.reference.data(), in.filtered.data() + window, expected);
            vector.alignmentSums(in.reference.data(), in.filtered.data() + window, actual);
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(actual[i], expected[i]) << in.name << " window " << window << " sum " << i;
        }
    }
}

TEST_P(ReadKernelsMatch, SpreadChips)
{
    const ReadKernelSet& scalar = ReadKernelSet::forPath(KernelPath::Scalar);
    const ReadKernelSet& vector = ReadKernelSet::forPath(GetParam());
    Demodulator demodulator;
    // The real map, as the demodulator builds it when it is asked for, copied so that it has the
    // same type as the made-up map below.
    std::vector<uint16_t> chipMap(demodulator.chipMap(), demodulator.chipMap() + kChipMapEntries);
    // Any 16-bit entries: only entry & 1023 and entry < 1024 may count.
    std::vector<uint16_t> anyMap(kChipMapEntries);
    std::mt19937 random(61);
    for (auto& e : anyMap)
        e = static_cast<uint16_t>(random());

    std::vector<std::vector<int16_t>> chipSets;
    std::vector<int16_t> randomChips(kCoreBytes);
    for (auto& c : randomChips)
        c = static_cast<int16_t>(random());
    chipSets.push_back(randomChips);
    chipSets.push_back(drawnFrom<int16_t>({ -32768, -32767, -1, 0, 1, 32767 }, kCoreBytes, 67));
    // Adds chips of real blocks, weighted by the scalar form, until there are six sets. The limit
    // keeps the run short: each set costs 6 * 128 + 128 = 896 comparisons with each map.
    for (const BlockInputs& in : renderedBlocks()) {
        std::vector<int16_t> chips(kCoreBytes);
        ReadKernelSet::forPath(KernelPath::Scalar)
            .weightChips(in.filtered.data() + 2 * kReadBlockStride + 2, in.reference.data(), 9, in.gain, chips.data());
        chipSets.push_back(chips);
        if (chipSets.size() == 6)
            break;
    }

    // Both forms start from the same nonzero sums, so one that overwrites where the other adds is
    // found out. Staying within 2^29 leaves headroom: 1024 chips of magnitude 2^15 add at most
    // 2^25, well inside 32 bits.
    std::vector<int32_t> start(1024);
    for (auto& s : start)
        s = static_cast<int32_t>(random() % (1u << 30)) - (1 << 29);
    auto check
        = [&](const std::vector<uint16_t>& map, const std::vector<int16_t>& chips, int32_t phaseX, int32_t phaseY) {
              // Returns the verdict instead of asserting, so that the loops below can stop the
              // whole test at the first failure and name its map, set and phases.
              std::vector<int32_t> expected = start;
              std::vector<int32_t> actual = start;
              scalar.spreadChips(chips.data(), map.data(), phaseX, phaseY, expected.data());
              vector.spreadChips(chips.data(), map.data(), phaseX, phaseY, actual.data());
              return actual == expected;
          };
    // A run of 32 chips fits the 128-wide map up to phase 96, as 96 + 31 = 127. At phase 97 the
    // last chip wraps to 0, and at 127 only the first one does not wrap, so the row phases listed
    // below cover both sides of that limit.
    for (const auto* map : { &chipMap, &anyMap }) {
        for (size_t set = 0; set < chipSets.size(); ++set) {
            // Every column phase (those past 96 wrap within a row) on rows that wrap and rows that do not.
            for (int32_t phaseY : { 0, 1, 95, 96, 97, 127 })
                for (int32_t phaseX = 0; phaseX < 128; ++phaseX)
                    ASSERT_TRUE(check(*map, chipSets[set], phaseX, phaseY))
                        << "map " << (map == &chipMap ? "chip" : "any") << " set " << set << " phase " << phaseX << ", "
                        << phaseY;
            // Column phase 101 leaves 27 chips before the wrap and 5 after it, so every row is
            // split unevenly while the row phase runs through all its values.
            for (int32_t phaseY = 0; phaseY < 128; ++phaseY)
                ASSERT_TRUE(check(*map, chipSets[set], 101, phaseY)) << "set " << set << " row phase " << phaseY;
        }
    }
}

TEST_P(ReadKernelsMatch, SignFilterCorners)
{
    const ReadKernelSet& scalar = ReadKernelSet::forPath(KernelPath::Scalar);
    const ReadKernelSet& vector = ReadKernelSet::forPath(GetParam());
    // The name is a std::string here because most names are put together at run time from a seed
    // or a position.
    struct Block {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Block> blocks;
    for (uint32_t seed : { 71u, 73u, 79u })
        blocks.push_back({ "random " + std::to_string(seed), randomBytes(kBlockBytes, seed) });
    // Values on both sides of the signed middle, and the ends.
    blocks.push_back({ "middle and ends", drawnFrom<uint8_t>({ 0, 1, 127, 128, 129, 254, 255 }, kBlockBytes, 83) });
    blocks.push_back({ "two levels", drawnFrom<uint8_t>({ 0, 255 }, kBlockBytes, 89) });
    // One pixel off its flat surroundings at each edge and corner, and where a row's vectors meet.
    for (int32_t r : { 0, 1, 17, 34, 35 }) {
        for (int32_t c : { 0, 1, 15, 16, 17, 31, 32, 33, 46, 47 }) {
            // The surroundings are 128, so 0 is below and 255 above all neighbours. Each position
            // is thus tested with comparisons of both signs.
            for (uint8_t level : { uint8_t(0), uint8_t(255) }) {
                std::vector<uint8_t> bytes(kBlockBytes, 128);
                bytes[r * kReadBlockStride + c] = level;
                blocks.push_back({ "pixel " + std::to_string(r) + "," + std::to_string(c), bytes });
            }
        }
    }
    std::vector<uint8_t> ramp(kBlockBytes);
    // The cast wraps every 256 bytes, so neighbours mostly rise by one but sometimes fall from 255
    // to 0, first between columns 15 and 16 of row 5.
    for (int32_t k = 0; k < kBlockBytes; ++k)
        ramp[k] = static_cast<uint8_t>(k);
    blocks.push_back({ "ramp", ramp });
    for (const Block& block : blocks) {
        std::vector<int8_t> expected(kBlockBytes, 99);
        std::vector<int8_t> actual(kBlockBytes, -99);
        scalar.octaxis(block.bytes.data(), expected.data());
        vector.octaxis(block.bytes.data(), actual.data());
        ASSERT_EQ(actual, expected) << block.name;
    }
}

TEST_P(ReadKernelsMatch, CrossCorrelationCorners)
{
    std::vector<CutAndBlock> inputs = renderedCuts();
    // Quotients of -8 and 7 against filtered bytes of -128 and 127: the largest products and pair sums.
    const std::vector<int8_t> references = { -128, -127, -17, -16, -15, -1, 0, 1, 15, 16, 17, 127 };
    // Paired with references on both sides of a multiple of 16: -17 and -16 give a quotient of -1,
    // -15 and 15 give 0, 16 and 17 give 1.
    const std::vector<int8_t> filtered = { -128, -127, -1, 0, 1, 127 };
    for (uint32_t seed = 0; seed < 6; ++seed)
        inputs.push_back({ "drawn " + std::to_string(seed), drawnFrom(references, kCoreBytes, 97 + seed),
            drawnFrom(filtered, kBlockBytes, 101 + seed) });
    for (int8_t r : { int8_t(-128), int8_t(127) })
        for (int8_t f : { int8_t(-128), int8_t(127) })
            inputs.push_back({ "constant " + std::to_string(r) + " " + std::to_string(f),
                std::vector<int8_t>(kCoreBytes, r), std::vector<int8_t>(kBlockBytes, f) });
    std::vector<int8_t> alternating(kBlockBytes);
    // The reference quotient is -8, so neighbouring products are 1024 and -1016 and a pair leaves
    // only 8. Large terms that nearly cancel expose a lane that saturates or drops a carry.
    for (int32_t k = 0; k < kBlockBytes; ++k)
        alternating[k] = static_cast<int8_t>(k & 1 ? 127 : -128);
    inputs.push_back({ "alternating", std::vector<int8_t>(kCoreBytes, -128), alternating });
    expectCrossCorrelationsMatch(GetParam(), inputs);
}

// Everything the read stage leaves behind after a frame.
struct ReadState {
    int code { 0 };
    PayloadInfo result;
    std::vector<int32_t> symbolSums;
    std::vector<int16_t> softSymbols;
    // Five numbers per block, in the order score, column, row and the two offsets. Flattening them
    // lets a plain vector comparison cover the records, and index / 5 gives the block.
    std::vector<int32_t> records;
    std::vector<int32_t> scalars;
    std::vector<uint8_t> warp;
    std::vector<int8_t> filtered;
};

// Reads one rendered code on the given path and copies out the state. It leaves that path
// selected, so the caller has to hold a ScopedKernelPath to get the old one back.
ReadState readOn(KernelPath path, const RenderedCode& r)
{
    EXPECT_TRUE(SetKernelPath(path));
    // The stage is built after the path is set and is new for every call, so nothing from a read
    // on another path can carry over into this state.
    KeyedReadStage s;
    ReadState state;
    state.code = s.read(r.image, r.code.width, r.code.height, r.code.pose());
    state.result = s.result;
    state.symbolSums.assign(s.stage.symbolSums(), s.stage.symbolSums() + 1024);
    state.softSymbols.assign(s.stage.softSymbols(), s.stage.softSymbols() + 1024);
    for (int32_t i = 0; i < s.stage.blockRecordCount(); ++i) {
        const ReadStage::BlockRecord& b = s.stage.blockRecords()[i];
        state.records.insert(state.records.end(), { b.score, b.column, b.row, b.offset[0], b.offset[1] });
    }
    // When this vector differs, the index tells the value: 0 gain, 1 score sum, 2 contributing
    // blocks, 3 and 4 centre offset, 5 and 6 last offset.
    state.scalars = { s.stage.lastGain(), s.stage.scoreSum(), s.stage.contributingBlocks(), s.stage.centreOffset()[0],
        s.stage.centreOffset()[1], s.stage.lastOffset()[0], s.stage.lastOffset()[1] };
    // The warp buffer's storage holds the chips of the last contributing block past the warped bytes.
    state.warp.assign(s.stage.warpBuffer(), s.stage.warpBuffer() + 2 * kCoreBytes);
    state.filtered.assign(s.stage.filteredBlock(), s.stage.filteredBlock() + kBlockBytes);
    return state;
}

TEST_P(ReadKernelsMatch, ReadStageLeavesTheScalarState)
{
    // Lives for the whole test because each readOn() call below switches the path. Without it,
    // later tests would run on whichever path was read last.
    ScopedKernelPath restore;
    struct Case {
        double rotationDegrees;
        double offsetX;
        double offsetY;
        double noiseSigma;
    };
    // Clean and noisy codes; the noisiest fail the first decode and are read again half a block off.
    const Case cases[] = { { 0, 0, 0, 0 }, { 20, 37.25, 101.5, 2 }, { -65, 5.625, 77.875, 12 }, { 180, 120, 3, 40 },
        { 33, 90, 17, 90 } };
    for (const Case& c : cases) {
        // Rendered once and read twice, so both paths see the same pixels, noise included.
        RenderedCode r = renderedPayloadCode(c.rotationDegrees, c.offsetX, c.offsetY, c.noiseSigma);
        ReadState expected = readOn(KernelPath::Scalar, r);
        ReadState actual = readOn(GetParam(), r);
        // The noise level differs between all five cases, so it is enough to identify the failing
        // one.
        SCOPED_TRACE("noise " + std::to_string(c.noiseSigma));
        EXPECT_EQ(actual.code, expected.code);
        EXPECT_EQ(actual.result.attempts, expected.result.attempts);
        EXPECT_EQ(actual.result.success, expected.result.success);
        EXPECT_EQ(0, std::memcmp(actual.result.words, expected.result.words, sizeof actual.result.words));
        EXPECT_EQ(actual.symbolSums, expected.symbolSums);
        EXPECT_EQ(actual.softSymbols, expected.softSymbols);
        EXPECT_EQ(actual.records, expected.records);
        EXPECT_EQ(actual.scalars, expected.scalars);
        EXPECT_EQ(actual.warp, expected.warp);
        EXPECT_EQ(actual.filtered, expected.filtered);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ReadKernelsMatch, ::testing::ValuesIn(vectorPaths()), pathName);
// vectorPaths() may be empty on a machine without vector forms. GoogleTest reports a parameterized
// suite without instances as a failure, and this line permits it.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ReadKernelsMatch);

}
