// The watch draws the code with its own copy of every constant; both copies must agree.
#include "companion/reader/BitCrc.h"
#include "companion/reader/ConvCodeConfig.h"
#include "companion/reader/FountainState.h"
#include "companion/reader/GaloisField256.h"
#include "companion/reader/KeyRecord.h"
#include "companion/reader/SymbolDecoder.h"
#include "companion/reader/SymbolLayout.h"
#include "companion/reader/ViterbiDecodeRate3.h"
#include "platform/watch/PairingCodeConstants.h"
#include "platform/watch/PairingCodeEncoder.h"

#include <gtest/gtest.h>

#include <bit>
#include <span>
#include <vector>

namespace {

using vyra::PairingCodeConstants;

// The sizes are compared first, and both records are copied into vectors so that their container
// types need not match.
TEST(PairingCodeConstants, KeyRecordsAgree)
{
    const auto& watch = PairingCodeConstants::keyRecord();
    ASSERT_EQ(watch.size(), KeyRecord.size());
    EXPECT_EQ(
        std::vector<uint8_t>(watch.begin(), watch.end()), std::vector<uint8_t>(KeyRecord.begin(), KeyRecord.end()));
}

// The record is an 8-byte tag followed by 16 * 8 = 128 generated bytes. Rebuilding them here means
// that an edit to any byte of the table fails, even if the watch's copy was edited the same way.
TEST(PairingCodeConstants, KeyRecordIsWhatItsCommentSays)
{
    EXPECT_EQ(std::string(KeyRecord.begin(), KeyRecord.begin() + 8), "QDXKEY01");
    // splitmix64 from 0x5EED0000C0DEF00D, 16 outputs, most significant byte first.
    uint64_t state = 0x5EED0000C0DEF00DULL;
    std::vector<uint8_t> mask;
    for (int i = 0; i < 16; ++i) {
        state += 0x9E3779B97F4A7C15ULL;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        for (int b = 7; b >= 0; --b)
            mask.push_back(uint8_t(z >> (8 * b)));
    }
    EXPECT_EQ(std::vector<uint8_t>(KeyRecord.begin() + 8, KeyRecord.end()), mask);
    int ones = 0;
    for (uint8_t byte : mask)
        ones += std::popcount(byte);
    // Of 1024 mask bits about half should be set; 32 is two standard deviations of a fair coin,
    // sqrt(1024) / 2 = 16.
    EXPECT_NEAR(ones, 512, 32);
}

TEST(PairingCodeConstants, CrcsAgree)
{
    for (uint32_t index = 0; index < kBitCrcCount; ++index) {
        EXPECT_EQ(PairingCodeConstants::crc(index).width, BitCrcWidth(index));
        EXPECT_EQ(PairingCodeConstants::crc(index).polynomial, BitCrcPolynomial(index));
    }
}

// The whole grid is walked, including pairs without a code, because both sides must have the same
// gaps: an empty span on the watch stands for a null pointer in the reader. The ASSERT stops
// before unequal gaps are compared further, and a watch entry that does not hold exactly n
// generators fails the vector comparison.
TEST(PairingCodeConstants, GeneratorsAgree)
{
    for (int n = 0; n <= 14; ++n) {
        for (int K = 0; K <= 13; ++K) {
            auto watch = PairingCodeConstants::generators(n, K);
            const int16_t* reader = ConvCodeGenerators(uint32_t(n), uint32_t(K));
            ASSERT_EQ(watch.empty(), reader == nullptr) << n << " " << K;
            if (reader) {
                EXPECT_EQ(std::vector<int16_t>(watch.begin(), watch.end()), std::vector<int16_t>(reader, reader + n))
                    << n << " " << K;
            }
        }
    }
    // The rate-1/3 zero-start code.
    for (uint32_t reg = 0; reg < 256; ++reg) {
        // Code bit k is the parity of the register bits picked by generator k, stored at bit
        // position k. Three picked ones give 1, two give 0. All 256 values of the 8-bit register
        // are tried, so the reader's result is checked completely.
        uint32_t watch = 0;
        for (uint32_t k = 0; k < 3; ++k)
            watch |= uint32_t(std::popcount(reg & PairingCodeConstants::kRate3Generators[k]) & 1) << k;
        EXPECT_EQ(watch, Rate3CodeBits(reg)) << reg;
    }
}

// The size checks are ASSERTs because the loop indexes the watch's lists by the reader's segment
// count. A failed one leaves just this helper; the calling test goes on with its next layout.
void expectLayoutsAgree(const PairingCodeConstants::Layout& watch, const SymbolLayout& reader)
{
    EXPECT_EQ(watch.firstSymbol, size_t(reader.firstSymbol));
    ASSERT_EQ(watch.bitsPerSegment.size(), size_t(reader.segmentCount));
    ASSERT_EQ(watch.repeatsPerBit.size(), size_t(reader.segmentCount));
    for (int16_t g = 0; g < reader.segmentCount; ++g) {
        EXPECT_EQ(watch.bitsPerSegment[size_t(g)], reader.bitsPerSegment[g]);
        EXPECT_EQ(watch.repeatsPerBit[size_t(g)], reader.repeatsPerBit[g]);
    }
}

// Types 5 and 6 have a segment layout of their own. Types 7 to 10 must return null, as they are
// described by a block type and a repeat pattern instead, which the next test compares.
TEST(PairingCodeConstants, LayoutsAgree)
{
    expectLayoutsAgree(PairingCodeConstants::headerLayout(), SymbolLayout::Header());
    expectLayoutsAgree(*PairingCodeConstants::payloadLayout(5), SymbolLayout::Type5());
    expectLayoutsAgree(*PairingCodeConstants::payloadLayout(6), SymbolLayout::Type6());
    for (int type = 7; type <= 10; ++type)
        EXPECT_EQ(PairingCodeConstants::payloadLayout(type), nullptr);
}

// An empty key chain is enough for Setup here, since just the code tables are read. The decoder
// numbers its codes 0 to 3 for types 7 to 10, so the order of codeTypes matters.
TEST(PairingCodeConstants, BlockTypesAndRepeatPatternsAgree)
{
    SymbolDecoder decoder;
    QDXKeyChain keys;
    ASSERT_EQ(decoder.Setup(&keys), kReaderSuccess);
    const int codeTypes[4] = { 7, 8, 9, 10 };
    for (size_t i = 0; i < 4; ++i) {
        const auto* type = PairingCodeConstants::blockType(codeTypes[i]);
        ASSERT_NE(type, nullptr);
        const ConvCodeConfig& code = decoder.code(i);
        EXPECT_EQ(code.infoBits, type->codeInfoBits);
        EXPECT_EQ(code.K, type->constraintLength);
        // The convolutional code carries the payload and its CRC together, so a change to either
        // width has to be matched in codeInfoBits.
        EXPECT_EQ(type->payloadBits + PairingCodeConstants::crc(type->crcIndex).width, type->codeInfoBits);
        EXPECT_EQ(vyra::PairingCodeEncoder::repeatPattern(code.codedBits), code.repeatPattern);
    }
    // Every length from 0 up is compared, not just the four in use, so the two pattern builders
    // must agree in their rounding and on empty input as well.
    for (uint32_t coded = 0; coded <= 930; ++coded)
        EXPECT_EQ(vyra::PairingCodeEncoder::repeatPattern(coded), BuildRepeatPattern(coded)) << coded;
    EXPECT_EQ(PairingCodeConstants::blockType(4), nullptr);
    EXPECT_EQ(PairingCodeConstants::blockType(11), nullptr);
}

// The multiplier and increment drive the coefficient generator on both sides. If one differed, the
// reader would solve for equations the watch never sent, so these values can only change together.
TEST(PairingCodeConstants, FountainConstantsAgree)
{
    EXPECT_EQ(PairingCodeConstants::kGaloisPolynomial, GaloisField256::kPolynomial);
    EXPECT_EQ(PairingCodeConstants::kCoefficientMultiplier, FountainCoefficientGenerator::kMultiplier);
    EXPECT_EQ(PairingCodeConstants::kCoefficientIncrement, FountainCoefficientGenerator::kIncrement);
    EXPECT_EQ(PairingCodeConstants::kFountainUnknowns, FountainState::kUnknowns);
    EXPECT_EQ(PairingCodeConstants::kFountainRowsPerBlock, FountainState::kRowsPerBlock);
    EXPECT_EQ(PairingCodeConstants::kPayloadBytes, FountainState::kPayloadBytes);
    EXPECT_EQ(PairingCodeConstants::kCodeFrameSymbols, size_t(kCodeFrameSymbols));
    EXPECT_EQ(PairingCodeConstants::kHeaderSymbols, size_t(kHeaderSymbols));
}

}
