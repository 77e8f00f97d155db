/*
 * Checks the encoders through properties the codes must have, such as a zero CRC remainder, cyclic
 * shifts and linearity, beside a few values worked out by hand. Bit vectors hold one bit to a
 * byte, and random inputs have fixed seeds, so a failing case comes back on each run. The header
 * test builds its expected symbols with encodeRate3, so a fault there shows in the rate 3 test
 * first.
 */
#include "platform/watch/PairingCodeEncoder.h"
#include "platform/watch/PairingCodeFountainEncoder.h"
#include "platform/watch/SoftSymbolChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

using namespace vyra;

namespace {

std::vector<uint8_t> randomBits(std::mt19937& random, size_t count)
{
    std::vector<uint8_t> bits(count);
    for (auto& bit : bits)
        bit = uint8_t(random() & 1);
    return bits;
}

// The second argument picks the CRC: 0 gives 12 bits, 1 gives 24 and 2 gives 32, highest power
// first.
TEST(PairingCodeEncoder, CrcBits)
{
    // x^13 mod (x^12 + x^11 + x^3 + x^2 + x + 1) = x^11 + x^4 + 1.
    EXPECT_EQ(PairingCodeEncoder::crcBits(std::vector<uint8_t> { 1, 0 }, 0),
        (std::vector<uint8_t> { 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1 }));
    EXPECT_EQ(PairingCodeEncoder::crcBits(std::vector<uint8_t>(32, 0), 1), std::vector<uint8_t>(24, 0));
    // A message followed by its CRC leaves no remainder.
    std::mt19937 random(1);
    auto bits = randomBits(random, 100);
    auto crc = PairingCodeEncoder::crcBits(bits, 2);
    bits.insert(bits.end(), crc.begin(), crc.end());
    auto remainder = PairingCodeEncoder::crcBits(bits, 2);
    EXPECT_EQ(remainder, std::vector<uint8_t>(32, 0));
}

TEST(PairingCodeEncoder, Rate3ImpulseResponseIsTheGenerators)
{
    std::vector<uint8_t> impulse(8, 0);
    impulse[0] = 1;
    auto coded = PairingCodeEncoder::encodeRate3(impulse);
    ASSERT_EQ(coded.size(), 24u);
    for (size_t t = 0; t < 8; ++t) {
        // Triple t holds bit t of the three generators, lowest first: coded[7] is t = 2, k = 1, so
        // bit 2 of the second generator.
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(coded[3 * t + k], (PairingCodeConstants::kRate3Generators[k] >> t) & 1) << t << " " << k;
    }
}

TEST(PairingCodeEncoder, TailBitingCodeIsCyclic)
{
    std::mt19937 random(2);
    const std::pair<size_t, int> codes[] = { { 71, 9 }, { 96, 8 }, { 130, 8 }, { 149, 9 } };
    for (auto [length, K] : codes) {
        auto bits = randomBits(random, length);
        auto coded = PairingCodeEncoder::encodeTailBiting(bits, K);
        // Coded bits per input bit, rounded down to fit 924: 71 gives 13, 96 gives 9, 130 gives 7
        // and 149 gives 6.
        size_t n = 924 / length;
        ASSERT_EQ(coded.size(), n * length);
        // Without a start or an end, rotating the input rotates the code.
        std::rotate(bits.begin(), bits.begin() + 1, bits.end());
        auto rotated = PairingCodeEncoder::encodeTailBiting(bits, K);
        // One input bit owns n coded bits, so a shift by one there is a shift by n here.
        std::rotate(coded.begin(), coded.begin() + long(n), coded.end());
        EXPECT_EQ(rotated, coded) << length;
    }
    EXPECT_TRUE(PairingCodeEncoder::encodeTailBiting(std::vector<uint8_t>(50, 0), 11).empty());
    EXPECT_TRUE(PairingCodeEncoder::encodeTailBiting({}, 9).empty());
}

TEST(PairingCodeEncoder, RepeatPatternsCoverTheFrame)
{
    for (size_t coded = 1; coded <= 924; ++coded) {
        auto pattern = PairingCodeEncoder::repeatPattern(coded);
        ASSERT_EQ(pattern.size(), coded);
        // Each entry says how often one coded bit is sent, so the pattern for 1 bit is the single
        // entry 924. The size_t start value makes the sum run in size_t and not in the entry's own
        // type.
        ASSERT_EQ(std::accumulate(pattern.begin(), pattern.end(), size_t(0)), 924u) << coded;
    }
    EXPECT_TRUE(PairingCodeEncoder::repeatPattern(0).empty());
    EXPECT_TRUE(PairingCodeEncoder::repeatPattern(925).empty());
}

TEST(PairingCodeEncoder, CodeFrameRefusesWhatItCannotSend)
{
    // The last check accepts these same 125 bits for type 10, so the refusals before it come from
    // the type, the length it needs or the 20-entry mask.
    std::vector<uint8_t> bits(125, 0);
    EXPECT_FALSE(PairingCodeEncoder::codeFrame(4, bits).ok());
    EXPECT_FALSE(PairingCodeEncoder::codeFrame(11, bits).ok());
    EXPECT_FALSE(PairingCodeEncoder::codeFrame(9, bits).ok());
    EXPECT_FALSE(PairingCodeEncoder::codeFrame(10, bits, std::vector<uint8_t>(20, 0)).ok());
    EXPECT_EQ(PairingCodeEncoder::codeFrame(4, bits).error().domain, PairingCodeEncoder::kErrorDomain);
    EXPECT_TRUE(PairingCodeEncoder::codeFrame(10, bits).ok());
}

TEST(PairingCodeEncoder, HeaderSymbolsRepeatTheTypeCode)
{
    std::vector<uint8_t> noMask(PairingCodeConstants::kKeyRecordLength, 0);
    std::vector<uint8_t> bits(32, 1);
    auto frame = PairingCodeEncoder::codeFrame(5, bits, noMask);
    ASSERT_TRUE(frame.ok());
    // Type 5 with its lowest bit first; the four bits become 12 coded bits.
    uint8_t type[4] = { 1, 0, 1, 0 };
    auto coded = PairingCodeEncoder::encodeRate3(type);
    const auto& layout = PairingCodeConstants::headerLayout();
    size_t symbol = 0;
    // Runs on across the segments, so that each one takes up the coded bits where the one before
    // stopped.
    size_t bit = 0;
    for (size_t g = 0; g < layout.bitsPerSegment.size(); ++g) {
        for (int j = 0; j < layout.bitsPerSegment[g]; ++j, ++bit) {
            for (int r = 0; r < layout.repeatsPerBit[g]; ++r)
                EXPECT_EQ((*frame)[symbol++], coded[bit]);
        }
    }
    EXPECT_EQ(symbol, 100u);

    // The key's mask bits flip exactly the symbols they name.
    auto scrambled = PairingCodeEncoder::codeFrame(5, bits);
    ASSERT_TRUE(scrambled.ok());
    const auto& key = PairingCodeConstants::keyRecord();
    // The mask starts after the first 8 bytes of the record and is read highest bit first: symbol
    // 10 takes byte 9, shifted right by 5.
    for (size_t i = 0; i < 1024; ++i)
        EXPECT_EQ((*scrambled)[i] ^ (*frame)[i], (key[8 + i / 8] >> (7 - i % 8)) & 1) << i;
}

TEST(PairingCodeFountainEncoder, MessageEndsWithItsCrc)
{
    std::string text = "pairing code";
    auto message = PairingCodeFountainEncoder::message(std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(std::string(message.begin(), message.begin() + long(text.size())), text);
    EXPECT_EQ(message[text.size()], 0);
    std::vector<uint8_t> bits;
    for (uint8_t byte : message) {
        for (int b = 7; b >= 0; --b)
            bits.push_back((byte >> b) & 1);
    }
    EXPECT_EQ(PairingCodeEncoder::crcBits(bits, 2), std::vector<uint8_t>(32, 0));
    // A longer payload is cut at 110 bytes.
    auto longMessage = PairingCodeFountainEncoder::message(std::vector<uint8_t>(200, 'x'));
    EXPECT_EQ(longMessage[109], 'x');
}

TEST(PairingCodeFountainEncoder, BlocksAreLinearInTheMessage)
{
    std::mt19937 random(3);
    PairingCodeFountainEncoder::Message a {};
    PairingCodeFountainEncoder::Message b {};
    PairingCodeFountainEncoder::Message sum {};
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = uint8_t(random());
        b[i] = uint8_t(random());
        // XOR is the addition here, so encoding a ^ b must equal the XOR of the two encodings.
        sum[i] = a[i] ^ b[i];
    }
    for (uint32_t seed : { 0u, 17u, 31u }) {
        auto da = PairingCodeFountainEncoder::blockData(a, seed);
        auto db = PairingCodeFountainEncoder::blockData(b, seed);
        auto ds = PairingCodeFountainEncoder::blockData(sum, seed);
        for (size_t j = 0; j < ds.size(); ++j)
            EXPECT_EQ(ds[j], da[j] ^ db[j]);
    }
    // Unit message x_0 = 1: each row's value is that row's first coefficient; seed 0 starts with 38.
    PairingCodeFountainEncoder::Message unit {};
    unit[0] = 1;
    EXPECT_EQ(PairingCodeFountainEncoder::blockData(unit, 0)[0], 38);
    // 22 is 10110 and fills five bits lowest first; 38 is 00100110 and follows highest first.
    // After the five, 120 bits are left, room for 15 bytes.
    auto bits = PairingCodeFountainEncoder::blockBits(22, PairingCodeFountainEncoder::blockData(unit, 0));
    ASSERT_EQ(bits.size(), 125u);
    EXPECT_EQ(std::vector<uint8_t>(bits.begin(), bits.begin() + 5), (std::vector<uint8_t> { 0, 1, 1, 0, 1 }));
    EXPECT_EQ(
        std::vector<uint8_t>(bits.begin() + 5, bits.begin() + 13), (std::vector<uint8_t> { 0, 0, 1, 0, 0, 1, 1, 0 }));
}

TEST(SoftSymbolChannel, GainNoiseAndErasures)
{
    PairingCodeEncoder::CodeFrame frame {};
    for (size_t i = 0; i < frame.size(); i += 2)
        frame[i] = 1;

    SoftSymbolChannel clean(250, 0, 0, 1);
    auto symbols = clean.transmit(frame);
    for (size_t i = 0; i < symbols.size(); ++i)
        EXPECT_EQ(symbols[i], frame[i] ? 250 : -250);

    // With no gain only noise is left. Over 20480 symbols the mean strays by about 100 /
    // sqrt(20480) = 0.7, so the limit of 3 leaves ample room.
    SoftSymbolChannel noisy(0, 100, 0, 2);
    double sum = 0;
    double squares = 0;
    const int frames = 20;
    for (int f = 0; f < frames; ++f) {
        for (int16_t s : noisy.transmit(frame)) {
            sum += s;
            squares += double(s) * s;
        }
    }
    double count = frames * 1024.0;
    EXPECT_NEAR(sum / count, 0, 3);
    EXPECT_NEAR(std::sqrt(squares / count), 100, 3);

    // Without noise a kept symbol is 100 or -100, so a zero can only be an erasure.
    SoftSymbolChannel erasing(100, 0, 0.25, 3);
    int erased = 0;
    for (int f = 0; f < frames; ++f) {
        for (int16_t s : erasing.transmit(frame))
            erased += s == 0;
    }
    EXPECT_NEAR(erased / count, 0.25, 0.02);

    // Large gains clamp to 16 bits; the same seed gives the same symbols.
    SoftSymbolChannel loud(1e6, 0, 0, 4);
    EXPECT_EQ(loud.transmit(frame)[0], 32767);
    EXPECT_EQ(loud.transmit(frame)[1], -32768);
    // Two new channels with equal seeds, as noisy has already sent 20 frames.
    SoftSymbolChannel again(0, 100, 0, 2);
    SoftSymbolChannel same(0, 100, 0, 2);
    EXPECT_EQ(again.transmit(frame), same.transmit(frame));
}

}
