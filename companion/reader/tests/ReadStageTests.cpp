// The read stage on code images drawn straight into a block source, with the pose known.
#include "companion/reader/Demodulator.h"
#include "companion/reader/KeyRecord.h"
#include "companion/reader/ReadKernels.h"
#include "companion/reader/ReadStage.h"
#include "companion/reader/ReferencePattern.h"
#include "companion/reader/tests/SyntheticCode.h"
#include "platform/watch/PairingCodeTile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace {

using vyra::PairingCodeTile;
using vyra::testing::KeyedReadStage;
using vyra::testing::renderedPayloadCode;

// Bit i sits in word i / 32 at position i % 32, counted from the lowest bit, so bit 40 is bit 8 of
// word 1. The count must not exceed 32 times the number of words held.
std::vector<uint8_t> unpackWords(const PayloadInfo& info, size_t count)
{
    std::vector<uint8_t> bits(count);
    for (size_t i = 0; i < count; ++i)
        bits[i] = (info.words[i / 32] >> (i % 32)) & 1;
    return bits;
}

TEST(ChipMap, BothCopiesAgree)
{
    for (int32_t i = 0; i < kChipMapRegisters; ++i) {
        EXPECT_EQ(ChipMapStartState[i], PairingCodeTile::kChipMapStarts[size_t(i)]);
        EXPECT_EQ(ChipMapFeedback[i], PairingCodeTile::kChipMapFeedback[size_t(i)]);
    }
    Demodulator demodulator;
    // The map is built on the first call of chipMap(), so this check has to come before that call
    // and its counterpart after it.
    EXPECT_FALSE(demodulator.built());
    const uint16_t* map = demodulator.chipMap();
    EXPECT_TRUE(demodulator.built());
    const auto& watch = PairingCodeTile::chipMap();
    EXPECT_TRUE(std::equal(watch.begin(), watch.end(), map));
}

TEST(ChipMap, EverySymbolGetsEightChipsOfEachSign)
{
    Demodulator demodulator;
    const uint16_t* map = demodulator.chipMap();
    for (int32_t k : { 0, 8191, 8192, 16383 })
        EXPECT_EQ(map[k], 0) << k;
    // An entry counts as a symbol in its low ten bits plus a sign in the bit above, which makes
    // 1024 * 2 = 2048 values. Eight uses of each fill the map exactly: 2048 * 8 = 16384.
    std::array<int32_t, 2048> uses {};
    for (int32_t k = 0; k < kChipMapEntries; ++k) {
        // Checked before the entry is used as an index; a larger value would write outside the
        // table of counts.
        ASSERT_LT(map[k], 2048);
        ++uses[map[k]];
    }
    for (size_t m = 0; m < uses.size(); ++m)
        ASSERT_EQ(uses[m], 8) << m;
}

TEST(ChipMap, EachRegisterIsMaximalLength)
{
    for (int32_t r = 0; r < kChipMapRegisters; ++r) {
        uint16_t state = ChipMapStartState[r];
        int32_t period = 0;
        do {
            // One step of a 12-bit register. If the top bit 0x800 is set, the shift moves it to
            // 0x1000, and the XOR clears it there because the feedback has that bit too, as
            // checked below. The state therefore stays within 12 bits.
            state = (state & 0x800) ? uint16_t((state << 1) ^ ChipMapFeedback[r]) : uint16_t(state << 1);
            ++period;
        } while (state != ChipMapStartState[r] && period < 5000);
        // 4095 = 2^12 - 1 is the number of nonzero states, so the register visits each of them
        // before it repeats. The bound of 5000 in the loop ends it even if the start state does
        // not come round again.
        EXPECT_EQ(period, 4095) << r;
        EXPECT_TRUE(ChipMapFeedback[r] & 0x1000);
        EXPECT_LT(ChipMapFeedback[r], 0x2000);
    }
}

TEST(ReadKernels, SignFilterCountsNeighboursInsideTheBuffer)
{
    std::vector<uint8_t> block(kReadBlockRows * kReadBlockStride, 10);
    block[5 * kReadBlockStride + 7] = 20; // a peak: above all eight neighbours
    block[0] = 30; // a corner: three neighbours
    std::vector<int8_t> filtered(block.size());
    octaxis_36x48_N(block.data(), filtered.data());
    EXPECT_EQ(filtered[5 * kReadBlockStride + 7], 8);
    // A pixel gains one for each lower neighbour, loses one for each higher one and ignores equal
    // ones. This pixel lies directly above the peak, with seven equal neighbours, and so gets -1.
    EXPECT_EQ(filtered[4 * kReadBlockStride + 7], -1);
    EXPECT_EQ(filtered[0], 3);
    EXPECT_EQ(filtered[1], -1);
    EXPECT_EQ(filtered[20 * kReadBlockStride + 20], 0);
}

TEST(ReadKernels, CorrelationAlignmentsAndEnergies)
{
    std::vector<int8_t> reference(kReadCore * kReadCore, 0);
    std::vector<int8_t> filtered(kReadBlockRows * kReadBlockStride, 0);
    reference[0] = 16;
    reference[1] = -16;
    filtered[(1 + 2) * kReadBlockStride + 1 + 0] = 5; // F(3, 1): dy = 2, dx = 0 for R(0, 0)
    filtered[2 * kReadBlockStride + 2] = 3; // centre alignment of R(0, 0)
    filtered[2 * kReadBlockStride + 3] = 4; // centre alignment of R(0, 1)
    int32_t c[9];
    int32_t er = 0;
    int32_t eb = 0;
    CrossCorrInt8_32x32_N(reference.data(), filtered.data(), c, &er, &eb);
    // The index is 3 * dx + dy, so slot 2 is two rows down with no column shift. R(0, 0) then
    // meets the 5, which gives 16 * 5 = 80.
    EXPECT_EQ(c[3 * 0 + 2], 16 * 5);
    // The centre alignment pairs 16 with 3 and -16 with 4, so the result is 48 - 64 = -16.
    EXPECT_EQ(c[3 * 1 + 1], 16 * (3 - 4));
    EXPECT_EQ(er, 2 * 256);
    // The block energy covers only the centred window, which starts at row 2 and column 2. The 5
    // in column 1 lies outside it, so the sum is 25 and not 50.
    EXPECT_EQ(eb, 9 + 16);
}

struct ReadCase {
    double pixelsPerChip;
    double rotationDegrees;
    double offsetX;
    double offsetY;
    double noiseSigma;
};

class ReadStageDecodes : public ::testing::TestWithParam<ReadCase> { };

TEST_P(ReadStageDecodes, APayloadBlock)
{
    const ReadCase& c = GetParam();
    std::vector<uint8_t> sent;
    auto frame = vyra::testing::payloadCodeFrame(17, 5, &sent);
    vyra::testing::SyntheticCodeImage code;
    code.pixelsPerChip = c.pixelsPerChip;
    code.rotationDegrees = c.rotationDegrees;
    code.offsetX = c.offsetX;
    code.offsetY = c.offsetY;
    code.noiseSigma = c.noiseSigma;
    auto image = code.render(frame);

    KeyedReadStage s;
    ASSERT_EQ(s.read(image, code.width, code.height, code.pose()), 0);
    ASSERT_TRUE(s.result.success);
    EXPECT_EQ(s.result.blockType, 10);
    // 125 bits need four 32-bit words, the last of them only partly used.
    EXPECT_EQ(s.result.wordCount, 4);
    EXPECT_EQ(unpackWords(s.result, 125), sent);
    EXPECT_GT(s.stage.contributingBlocks(), 20);
}

INSTANTIATE_TEST_SUITE_P(Poses, ReadStageDecodes,
    ::testing::Values(ReadCase { 1.4, 0, 0, 0, 0 }, ReadCase { 1.4, 20, 37.25, 101.5, 0 },
        ReadCase { 1.1, -65, 5.625, 77.875, 4 }, ReadCase { 1.6, 180, 120, 3, 8 }, ReadCase { 1.0, 90, 64, 64, 2 }));

TEST(ReadStage, ASourceTooSmallForTheCentreBlockDecodesTwiceOnZeros)
{
    KeyedReadStage s;
    // At 1.4 pixels per chip a warped block of 36 units spans about 50 pixels, more than the 30
    // available, so not even the centre block can be read.
    std::vector<uint8_t> image(30 * 30, 128);
    vyra::testing::SyntheticCodeImage code;
    ASSERT_EQ(s.read(image, 30, 30, code.pose()), 0);
    EXPECT_FALSE(s.result.success);
    // The first decode fails on all-zero symbols, and the second attempt finds no readable block
    // either.
    EXPECT_EQ(s.result.attempts, 2);
    EXPECT_EQ(s.stage.blockRecordCount(), 0);
    EXPECT_EQ(s.stage.contributingBlocks(), 0);
    for (int32_t i = 0; i < 1024; ++i)
        ASSERT_EQ(s.stage.softSymbols()[i], 0);
}

TEST(ReadStage, AGridFullyInsideTheSourceReadsEightyOneBlocks)
{
    std::vector<uint8_t> sent;
    auto frame = vyra::testing::payloadCodeFrame(3, 9, &sent);
    vyra::testing::SyntheticCodeImage code;
    code.pixelsPerChip = 1.2; // 9 blocks of 32 chips: 346 pixels plus the margins
    auto image = code.render(frame);
    KeyedReadStage s;
    ASSERT_EQ(s.read(image, code.width, code.height, code.pose()), 0);
    ASSERT_TRUE(s.result.success);
    EXPECT_EQ(s.result.attempts, 1);
    EXPECT_EQ(s.stage.blockRecordCount(), 81);
    EXPECT_EQ(s.stage.contributingBlocks(), 81);
    int32_t columns = 0;
    int32_t rows = 0;
    for (int32_t i = 0; i < s.stage.blockRecordCount(); ++i) {
        columns = std::max(columns, std::abs(s.stage.blockRecords()[i].column));
        rows = std::max(rows, std::abs(s.stage.blockRecords()[i].row));
    }
    // The largest distances confirm where the 81 blocks lie: nine columns and nine rows, from -4
    // to 4 around the centre.
    EXPECT_EQ(columns, 4);
    EXPECT_EQ(rows, 4);
}

TEST(ReadStage, SumsThatFitSixteenBitsReachTheDecoderUnchanged)
{
    std::vector<int32_t> sums(1024);
    std::mt19937 random(8);
    // Gives -32767 to 32767. Values in this range already fit the output type, so the narrowing
    // must not scale them.
    for (auto& sum : sums)
        sum = int32_t(random() % 65535) - 32767;
    std::vector<int16_t> soft(1024);
    ReadStage::NarrowSymbolSums(sums.data(), soft.data());
    for (size_t i = 0; i < sums.size(); ++i)
        ASSERT_EQ(soft[i], sums[i]) << i;
}

TEST(ReadStage, SumsPastSixteenBitsAreScaledNotWrapped)
{
    // An ideal frame of a payload block whose symbols summed far past 16 bits, as the chips of many clean blocks do.
    std::vector<uint8_t> sent;
    auto frame = vyra::testing::payloadCodeFrame(29, 11, &sent);
    std::vector<int32_t> sums(1024);
    std::mt19937 random(2);
    // The frame bit sets the sign, 1 for positive and 0 for negative, and the magnitude runs from
    // 40000 to 99999. Every sum is therefore too large for 16 bits.
    for (size_t i = 0; i < sums.size(); ++i)
        sums[i] = (frame[i] ? 1 : -1) * int32_t(40000 + random() % 60000);

    std::vector<int16_t> soft(1024);
    ReadStage::NarrowSymbolSums(sums.data(), soft.data());
    int32_t wrappedFlips = 0;
    for (size_t i = 0; i < sums.size(); ++i) {
        // The largest sum lies between 2^16 and 2^17: two bits go, rounded.
        ASSERT_EQ(soft[i], (sums[i] + 2) >> 2) << i;
        // Counts the signs that plain truncation would turn round: 40000 becomes -25536 and flips,
        // while 70000 becomes 4464 and keeps its sign.
        if ((int16_t(uint16_t(sums[i])) < 0) != (sums[i] < 0))
            ++wrappedFlips;
    }
    // Checks the precondition of the shift by two: 99999 halved is still about 50000, too large
    // for 16 bits, while (99999 + 2) >> 2 = 25000 fits.
    ASSERT_GT(*std::max_element(sums.begin(), sums.end()), 65535);
    EXPECT_GT(wrappedFlips, 200);

    KeyedReadStage s;
    bool success = false;
    s.stage.decoder().Decode(soft.data(), &success);
    ASSERT_TRUE(success);
    EXPECT_EQ(std::vector<uint8_t>(s.stage.decoder().bits(), s.stage.decoder().bits() + 125), sent);

    // What a 16-bit accumulator would have handed over does not decode.
    std::vector<int16_t> wrapped(1024);
    for (size_t i = 0; i < sums.size(); ++i)
        wrapped[i] = int16_t(uint16_t(sums[i]));
    // success is still true from the decode above, so the check below also requires Decode() to
    // write false when it fails.
    s.stage.decoder().Decode(wrapped.data(), &success);
    EXPECT_FALSE(success);
}

TEST(ReadStage, NoiseNeverDecodes)
{
    std::mt19937 random(4);
    KeyedReadStage s;
    vyra::testing::SyntheticCodeImage code;
    for (int round = 0; round < 6; ++round) {
        std::vector<uint8_t> image(480 * 480);
        for (auto& pixel : image)
            pixel = static_cast<uint8_t>(random());
        // The stage and its result are reused for all six rounds, so the result is cleared to keep
        // one round's outcome out of the next.
        s.result.Clear();
        ASSERT_EQ(s.read(image, 480, 480, code.pose()), 0);
        EXPECT_FALSE(s.result.success);
        EXPECT_EQ(s.result.attempts, 2);
    }
}

TEST(ReadStage, TheWarpRefusesBlocksLeavingTheSource)
{
    KeyedReadStage s;
    std::vector<uint8_t> image(100 * 100, 128);
    BlockPose pose = vyra::testing::SyntheticCodeImage {}.pose();
    // Called only to give the stage its source image; WarpBlock() takes a pose and a position but
    // no pixels.
    s.read(image, 100, 100, pose);
    // Centre 50 with 1.4 pixels per chip: 36 units span 50.4 pixels from 18 units left of the centre.
    EXPECT_EQ(s.stage.WarpBlock(0, 0, &pose, 0, 0, true), 1);
    // 32 units move the centre by 44.8 pixels to 94.8, and half the block adds 25.2 more, which
    // ends at 120 in a source 100 wide. The mirrored case below starts at 50 - 44.8 - 25.2 = -20.
    EXPECT_EQ(s.stage.WarpBlock(32, 0, &pose, 0, 0, true), 0);
    EXPECT_EQ(s.stage.WarpBlock(0, -32, &pose, 0, 0, true), 0);
}

// The reference cut of a block is the pattern at the block's phase, wrapping in both directions.
TEST(ReadStageCut, IsThePatternAtTheBlockPhase)
{
    auto r = renderedPayloadCode(0, 0, 0, 0);
    KeyedReadStage s;
    BlockPose pose = r.code.pose();
    ASSERT_EQ(s.read(r.image, r.code.width, r.code.height, pose), 0);
    // The offset has offsetFracBits fraction bits, so this is one whole unit and each shift moves
    // the phase by whole chips.
    int32_t one = 1 << pose.offsetFracBits;
    for (int32_t shift = 0; shift < 128; shift += 7) {
        BlockPose moved = pose;
        moved.offsetX = pose.offsetX + shift * one;
        // The vertical shift runs three times as fast and starts 5 further on, so the row and
        // column phases differ and a cut that swapped them would be noticed.
        moved.offsetY = pose.offsetY + (3 * shift + 5) * one;
        for (int32_t column : { -1, 0, 2 }) {
            ASSERT_EQ(s.stage.ReadBlock(&moved, 1, column, 1), 1);
            // Subtracting 16, half the core, goes from the block's centre to its first chip. The
            // mask wraps the phase at 128 for negative values too: a centre at phase 0 starts at
            // -16 & 127 = 112.
            int32_t phaseX = ((moved.offsetX >> moved.offsetFracBits) + ReadStage::kBlockSpacing * column - 16) & 127;
            // The spacing enters once because ReadBlock() above was called for row 1.
            int32_t phaseY = ((moved.offsetY >> moved.offsetFracBits) + ReadStage::kBlockSpacing - 16) & 127;
            for (int32_t i = 0; i < kReadCore; ++i)
                for (int32_t j = 0; j < kReadCore; ++j)
                    ASSERT_EQ(
                        s.stage.referenceBlock()[i * kReadCore + j], 16 * ReferencePatternValue(phaseY + i, phaseX + j))
                        << "phase " << phaseX << ", " << phaseY << " at " << i << ", " << j;
        }
    }
}

}
