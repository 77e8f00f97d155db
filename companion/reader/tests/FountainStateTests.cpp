/*
 * Exercises the equation system that collects fountain blocks, and checks the GF(256) tables
 * against a slow product. After a Reset, a block of 15 bytes under a seed becomes up to 15 rows of
 * a 114-column matrix, with one right-hand byte for each row. A block that repeats a held one
 * succeeds without adding rows, while a contradicting one is refused and must leave matrix and
 * right-hand side byte for byte as they were. Before the first Reset no block is taken.
 */
#include "companion/reader/FountainState.h"
#include "companion/reader/GaloisField256.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

TEST(GaloisField256, TablesMatchTheFieldProduct)
{
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            ASSERT_EQ(
                GaloisField256::Multiply(uint8_t(a), uint8_t(b)), GaloisField256::MultiplySlow(uint8_t(a), uint8_t(b)));
        }
        if (a) {
            EXPECT_EQ(GaloisField256::Multiply(uint8_t(a), GaloisField256::Inverse(uint8_t(a))), 1) << a;
        }
    }
    // Zero has no inverse; the function answers 0 for it.
    EXPECT_EQ(GaloisField256::Inverse(0), 0);
    // x^8 reduces to x^4 + x^3 + x^2 + 1.
    EXPECT_EQ(GaloisField256::Multiply(0x80, 0x02), 0x1D);
}

TEST(FountainState, NothingIsTakenBeforeReset)
{
    FountainState state;
    uint8_t data[15] = {};
    EXPECT_EQ(state.AddBlock(0, data), kReaderFrameFailed);
    EXPECT_EQ(state.rows(), 0u);
    EXPECT_EQ(state.matrix(), nullptr);
}

TEST(FountainState, ResetClearsTheSystem)
{
    FountainState state;
    ASSERT_EQ(state.Reset(), kReaderSuccess);
    EXPECT_EQ(state.k(), 114u);
    EXPECT_EQ(state.capacity(), 136u);
    EXPECT_EQ(state.rows(), 0u);
    EXPECT_EQ(state.Progress(), 0.0f);
    EXPECT_EQ(state.payload(), nullptr);
    uint8_t data[15] = { 1, 2, 3 };
    ASSERT_EQ(state.AddBlock(4, data), kReaderSuccess);
    ASSERT_EQ(state.Reset(), kReaderSuccess);
    EXPECT_EQ(state.rows(), 0u);
    // The full capacity of 136 rows is compared, not just the used ones, so anything left of block
    // 4 would show.
    EXPECT_EQ(std::vector<uint8_t>(state.matrix(), state.matrix() + 136 * 114), std::vector<uint8_t>(136 * 114, 0));
}

TEST(FountainState, ABlockAddsFifteenRowsAndItsRepeatNone)
{
    FountainState state;
    ASSERT_EQ(state.Reset(), kReaderSuccess);
    uint8_t data[15] = { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5 };
    ASSERT_EQ(state.AddBlock(3, data), kReaderSuccess);
    EXPECT_EQ(state.rows(), 15u);
    EXPECT_FLOAT_EQ(state.Progress(), 15.0f / 114.0f);
    // Copies are needed because matrix() and rhs() point into the state, which the next block may
    // rewrite.
    std::vector<uint8_t> matrix(state.matrix(), state.matrix() + 15 * 114);
    std::vector<uint8_t> rhs(state.rhs(), state.rhs() + 15);
    ASSERT_EQ(state.AddBlock(3, data), kReaderSuccess);
    EXPECT_EQ(state.rows(), 15u);
    EXPECT_EQ(std::vector<uint8_t>(state.matrix(), state.matrix() + 15 * 114), matrix);
    EXPECT_EQ(std::vector<uint8_t>(state.rhs(), state.rhs() + 15), rhs);
}

// Seeds 5 then 27 leave a column without a pivot in the middle of the system. Stopping the elimination there would
// keep every repeat of 27 as fifteen more (dependent) rows until the matrix is full.
TEST(FountainState, APivotlessColumnDoesNotLetRepeatsPileUp)
{
    FountainState state;
    ASSERT_EQ(state.Reset(), kReaderSuccess);
    uint8_t first[15] = { 1 };
    uint8_t second[15] = { 2 };
    ASSERT_EQ(state.AddBlock(5, first), kReaderSuccess);
    ASSERT_EQ(state.AddBlock(27, second), kReaderSuccess);
    ASSERT_EQ(state.rows(), 30u);
    // There is room for 106 rows beyond these 30, so repeats kept at 15 rows each would fill the
    // matrix within eight blocks; ten rounds of both seeds go well past that point.
    for (int repeat = 0; repeat < 10; ++repeat) {
        ASSERT_EQ(state.AddBlock(27, second), kReaderSuccess) << repeat;
        ASSERT_EQ(state.AddBlock(5, first), kReaderSuccess) << repeat;
        EXPECT_EQ(state.rows(), 30u) << repeat;
    }
}

TEST(FountainState, AContradictionLeavesTheHeldEquationsAsTheyWere)
{
    FountainState state;
    ASSERT_EQ(state.Reset(), kReaderSuccess);
    uint8_t data[15] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    ASSERT_EQ(state.AddBlock(5, data), kReaderSuccess);
    ASSERT_EQ(state.AddBlock(27, data), kReaderSuccess);
    ASSERT_EQ(state.AddBlock(30, data), kReaderSuccess);
    std::vector<uint8_t> matrix(state.matrix(), state.matrix() + 45 * 114);
    std::vector<uint8_t> rhs(state.rhs(), state.rhs() + 45);

    // Seed 27 again with different data.
    uint8_t wrong[15] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 99 };
    // Only the last byte differs, so fourteen of the fifteen equations agree with the held ones. A
    // single contradiction has to refuse the whole block.
    EXPECT_EQ(state.AddBlock(27, wrong), kReaderFrameFailed);
    EXPECT_EQ(state.rows(), 45u);
    EXPECT_EQ(std::vector<uint8_t>(state.matrix(), state.matrix() + 45 * 114), matrix);
    EXPECT_EQ(std::vector<uint8_t>(state.rhs(), state.rhs() + 45), rhs);

    // The system still takes consistent blocks.
    EXPECT_EQ(state.AddBlock(27, data), kReaderSuccess);
    EXPECT_EQ(state.rows(), 45u);
    EXPECT_EQ(state.AddBlock(1, data), kReaderSuccess);
    EXPECT_EQ(state.rows(), 60u);
}

TEST(FountainState, PayloadBlockBitsAreSeedFirstThenBytes)
{
    // Seed 22 (bits 0 1 1 0 1), data bytes 0xA5, 0x01, then zeros.
    std::vector<uint8_t> bits = { 0, 1, 1, 0, 1 };
    // The seed goes in lowest bit first (22 is 10110, read from the right), but each data byte
    // goes in highest bit first.
    for (uint8_t byte : { 0xA5, 0x01 }) {
        for (int b = 7; b >= 0; --b)
            bits.push_back((byte >> b) & 1);
    }
    bits.resize(125, 0);
    std::array<uint32_t, 4> words {};
    // Stream bit i lands in word i / 32 at bit i % 32, counted from the lowest. The seed takes
    // bits 0 to 4, 0xA5 takes bits 5 to 12, and the single one of 0x01 ends up at bit 20. The last
    // three of the 128 bits stay zero.
    for (size_t i = 0; i < bits.size(); ++i)
        words[i / 32] |= uint32_t(bits[i]) << (i % 32);

    FountainState fromWords;
    FountainState fromBlock;
    ASSERT_EQ(fromWords.Reset(), kReaderSuccess);
    ASSERT_EQ(fromBlock.Reset(), kReaderSuccess);
    uint8_t data[15] = { 0xA5, 0x01 };
    ASSERT_EQ(fromWords.AddPayloadBlock(words.data()), kReaderSuccess);
    ASSERT_EQ(fromBlock.AddBlock(22, data), kReaderSuccess);
    EXPECT_EQ(std::vector<uint8_t>(fromWords.matrix(), fromWords.matrix() + 15 * 114),
        std::vector<uint8_t>(fromBlock.matrix(), fromBlock.matrix() + 15 * 114));
    EXPECT_EQ(std::vector<uint8_t>(fromWords.rhs(), fromWords.rhs() + 15),
        std::vector<uint8_t>(fromBlock.rhs(), fromBlock.rhs() + 15));
    EXPECT_EQ(fromWords.AddPayloadBlock(nullptr), kReaderFrameFailed);
}

}
