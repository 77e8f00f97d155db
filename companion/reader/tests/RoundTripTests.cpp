// Blocks drawn by the watch's encoders, sent through a noisy soft-symbol channel and read back by the decoders.
#include "companion/reader/FountainState.h"
#include "companion/reader/KeyRecord.h"
#include "companion/reader/SymbolDecoder.h"
#include "platform/watch/PairingCodeEncoder.h"
#include "platform/watch/PairingCodeFountainEncoder.h"
#include "platform/watch/SoftSymbolChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using vyra::PairingCodeConstants;
using vyra::PairingCodeEncoder;
using vyra::PairingCodeFountainEncoder;
using vyra::SoftSymbolChannel;

// Size of a clean symbol on the channel. The tests give noise as a multiple of it, so 0.5 * kGain
// is a deviation of 50 around symbols of size 100.
constexpr double kGain = 100.0;

// One bit per byte, each from one draw of the caller's generator. The generators have fixed seeds,
// so adding or moving a call changes all the bits drawn after it in that test.
std::vector<uint8_t> randomBits(std::mt19937& random, size_t count)
{
    std::vector<uint8_t> bits(count);
    for (auto& bit : bits)
        bit = uint8_t(random() & 1);
    return bits;
}

// A decoder with the one key the encoder uses by default. The chain is declared before the decoder
// and so is destroyed after it, which keeps the pointer handed to Setup valid for the decoder's
// whole life.
struct Reader {
    Reader()
    {
        // EXPECT and not ASSERT: a fatal assertion returns from the function it stands in, which
        // GoogleTest does not allow in a constructor.
        EXPECT_TRUE(keys.Append(std::make_unique<QDXKey>(KeyRecord.data(), kKeyRecordLength)));
        EXPECT_EQ(decoder.Setup(&keys), kReaderSuccess);
    }
    QDXKeyChain keys;
    SymbolDecoder decoder;
};

// A copy, one byte per bit and without the CRC bits, so it stays comparable after the decoder
// takes its next frame.
std::vector<uint8_t> decodedPayload(const SymbolDecoder& decoder)
{
    return std::vector<uint8_t>(decoder.bits(), decoder.bits() + decoder.payloadBits());
}

// Packs the payload with the lowest bit first: bit 40 lands in word 1 at position 8. The 125 bits
// of a type-10 block end at word 3, position 28, and the three bits above stay zero. The four
// words have room for 128 bits at most.
std::array<uint32_t, 4> packWords(const SymbolDecoder& decoder)
{
    std::array<uint32_t, 4> words {};
    for (int32_t i = 0; i < decoder.payloadBits(); ++i)
        words[size_t(i / 32)] |= uint32_t(decoder.bits()[i] & 1) << (i % 32);
    return words;
}

// The baseline for the other tests: with no noise and no erasures, any failure lies in the coding,
// the scrambling or the CRC and not in error correction.
TEST(RoundTrip, EveryBlockTypeDecodesWithoutNoise)
{
    Reader reader;
    std::mt19937 random(1);
    for (int type = PairingCodeConstants::kFirstBlockType; type <= PairingCodeConstants::kLastBlockType; ++type) {
        SCOPED_TRACE(type);
        auto bits = randomBits(random, size_t(PairingCodeConstants::blockType(type)->payloadBits));
        auto frame = PairingCodeEncoder::codeFrame(type, bits);
        ASSERT_TRUE(frame.ok());
        SoftSymbolChannel channel(kGain, 0, 0, 1);
        auto symbols = channel.transmit(*frame);
        // Starts as the opposite of what is expected, here and in the tests below, so a Decode
        // that never writes the flag fails the test.
        bool success = false;
        reader.decoder.Decode(symbols.data(), &success);
        ASSERT_TRUE(success);
        EXPECT_EQ(reader.decoder.blockType(), type);
        EXPECT_EQ(decodedPayload(reader.decoder), bits);
        // The symbols stay descrambled: the coded bits themselves.
        for (size_t i = 0; i < symbols.size(); ++i) {
            // The scrambling mask follows the key record's eight header bytes, highest bit first:
            // symbol 0 is masked by bit 7 of byte 8, symbol 9 by bit 6 of byte 9.
            bool masked = (KeyRecord[8 + i / 8] >> (7 - i % 8)) & 1;
            // The frame holds scrambled bits, and "!=" on two bools is an exclusive or that takes
            // the mask off again. A transmitted 1 under a set mask bit is a coded 0, so its symbol
            // must be negative after Decode.
            ASSERT_EQ(symbols[i] > 0, bool((*frame)[i]) != masked) << i;
        }
    }
}

// Frames per noise level and type; the noise is in units of the gain.
TEST(RoundTrip, BitErrorCurve)
{
    // One point of the curve. The last two levels require no decoded frame at all; they are there
    // to show that a frame accepted under heavy noise is still the right one.
    struct Level {
        double sigma;
        int minimumDecoded; // of framesPerLevel, for each block type 5..10
    };
    // Six frames for each of six types make 36 frames, or 36,864 symbols, behind each raw error
    // rate.
    const int framesPerLevel = 6;
    const Level levels[] = {
        { 0.5, 6 },
        { 0.8, 6 },
        { 1.2, 5 },
        { 2.0, 0 },
        { 4.0, 0 },
    };
    Reader reader;
    std::mt19937 random(2);
    std::string curve = "sigma/gain  raw symbol errors  decoded frames per type 5..10\n";
    for (const auto& level : levels) {
        long rawErrors = 0;
        long rawSymbols = 0;
        curve += "  " + std::to_string(level.sigma) + "  ";
        std::string perType;
        for (int type = PairingCodeConstants::kFirstBlockType; type <= PairingCodeConstants::kLastBlockType; ++type) {
            int decoded = 0;
            // The seed differs for each pair of type and level: type 7 at 1.2 gives 7000 + 120 =
            // 7120. The level adds at most 400, so it never runs into the next type's thousand.
            SoftSymbolChannel channel(kGain, level.sigma * kGain, 0, uint64_t(type * 1000 + level.sigma * 100));
            for (int f = 0; f < framesPerLevel; ++f) {
                auto bits = randomBits(random, size_t(PairingCodeConstants::blockType(type)->payloadBits));
                auto frame = PairingCodeEncoder::codeFrame(type, bits);
                ASSERT_TRUE(frame.ok());
                auto symbols = channel.transmit(*frame);
                // Counted before Decode, which descrambles the buffer in place; afterwards the
                // signs would no longer match the scrambled frame. A symbol of exactly zero counts
                // as a 0 bit.
                for (size_t i = 0; i < symbols.size(); ++i)
                    rawErrors += (symbols[i] > 0) != bool((*frame)[i]);
                rawSymbols += long(symbols.size());
                bool success = false;
                reader.decoder.Decode(symbols.data(), &success);
                // A lost frame is no error here. It is left out of the count, which is held
                // against the level's minimum after the loop.
                if (!success)
                    continue;
                // Whatever is accepted is right.
                EXPECT_EQ(reader.decoder.blockType(), type) << level.sigma;
                EXPECT_EQ(decodedPayload(reader.decoder), bits) << level.sigma;
                ++decoded;
            }
            // At 1.2 each type may lose one frame of its six; at 0.5 and 0.8 it may lose none.
            EXPECT_GE(decoded, level.minimumDecoded) << "type " << type << " sigma " << level.sigma;
            perType += std::to_string(decoded) + " ";
        }
        double rawRate = double(rawErrors) / double(rawSymbols);
        // From 0.8 on, a tenth of the symbols arrive with the wrong sign and are still corrected.
        if (level.sigma >= 0.8) {
            // Guards the test itself: if the channel hardly disturbed the symbols, the decoded
            // counts would say nothing about error correction.
            EXPECT_GT(rawRate, 0.05) << level.sigma;
        }
        curve += std::to_string(rawRate) + "  " + perType + "\n";
    }
    std::printf("%s", curve.c_str());
    // Puts the table into GoogleTest's report as well, so the curve can be read when the console
    // output is not kept.
    RecordProperty("curve", curve);
}

// Adds erasures to mild noise, to show that the repeats and the convolutional code make up for
// symbols that carry no information.
TEST(RoundTrip, ErasedSymbolsAreCorrected)
{
    Reader reader;
    std::mt19937 random(3);
    for (int type = PairingCodeConstants::kFirstBlockType; type <= PairingCodeConstants::kLastBlockType; ++type) {
        auto bits = randomBits(random, size_t(PairingCodeConstants::blockType(type)->payloadBits));
        auto frame = PairingCodeEncoder::codeFrame(type, bits);
        ASSERT_TRUE(frame.ok());
        // The third argument sets the erasures, 0.2 here and 0 in the tests of noise alone. The
        // type serves as seed, so each type meets its own disturbance and a failure can be
        // repeated.
        SoftSymbolChannel channel(kGain, 0.3 * kGain, 0.2, uint64_t(type));
        auto symbols = channel.transmit(*frame);
        bool success = false;
        reader.decoder.Decode(symbols.data(), &success);
        EXPECT_TRUE(success) << type;
        EXPECT_EQ(decodedPayload(reader.decoder), bits) << type;
    }
}

// A key that is well formed but not the reader's. Its header is eight printable letters because an
// unprintable header makes the decoder give up on the whole chain, and this key has to be tried
// and then fail on its mask. The fixed seed gives both tests that use it the same key.
std::array<uint8_t, kKeyRecordLength> otherKey()
{
    std::array<uint8_t, kKeyRecordLength> key {};
    std::memcpy(key.data(), "OTHERKEY", 8);
    std::mt19937 random(99);
    for (size_t i = 8; i < key.size(); ++i)
        key[i] = uint8_t(random());
    return key;
}

// The frame is valid and nearly clean, but scrambled with a key the reader does not hold, so the
// rejection comes from the key and not from the noise.
TEST(RoundTrip, AWrongKeyIsRejectedAndTheSymbolsRestored)
{
    Reader reader;
    auto wrongKey = otherKey();
    std::mt19937 random(4);
    for (int type = PairingCodeConstants::kFirstBlockType; type <= PairingCodeConstants::kLastBlockType; ++type) {
        auto bits = randomBits(random, size_t(PairingCodeConstants::blockType(type)->payloadBits));
        auto frame = PairingCodeEncoder::codeFrame(type, bits, wrongKey);
        ASSERT_TRUE(frame.ok());
        SoftSymbolChannel channel(kGain, 0.1 * kGain, 0, uint64_t(type));
        auto symbols = channel.transmit(*frame);
        // Decode works on the caller's buffer, so the comparison needs a copy taken before the
        // call.
        auto original = symbols;
        bool success = true;
        reader.decoder.Decode(symbols.data(), &success);
        EXPECT_FALSE(success) << type;
        // The symbols must come back exactly as they went in, since on failure the caller still
        // holds the received frame and not a version descrambled with some key.
        EXPECT_EQ(symbols, original) << type;
    }
}

TEST(RoundTrip, TheChainTriesKeysInOrder)
{
    auto wrongKey = otherKey();
    QDXKeyChain keys;
    // The wrong key goes in first, at index 0, so the decoder has to fail with it before it
    // reaches the right one at index 1.
    ASSERT_TRUE(keys.Append(std::make_unique<QDXKey>(wrongKey.data(), kKeyRecordLength)));
    ASSERT_TRUE(keys.Append(std::make_unique<QDXKey>(KeyRecord.data(), kKeyRecordLength)));
    SymbolDecoder decoder;
    ASSERT_EQ(decoder.Setup(&keys), kReaderSuccess);
    std::mt19937 random(5);
    auto bits = randomBits(random, 125);
    // Without a key argument the frame is scrambled with KeyRecord, the second key of the chain.
    auto frame = PairingCodeEncoder::codeFrame(10, bits);
    ASSERT_TRUE(frame.ok());
    SoftSymbolChannel channel(kGain, 0.2 * kGain, 0, 5);
    auto symbols = channel.transmit(*frame);
    auto descrambled = symbols;
    // The expected buffer has the mask of key 1 alone taken off. Had the failed attempt with key 0
    // not been undone, the symbols under that key's mask would have the opposite sign.
    DescrambleSoftSymbols(&keys, descrambled.data(), 1);
    bool success = false;
    decoder.Decode(symbols.data(), &success);
    ASSERT_TRUE(success);
    EXPECT_EQ(decodedPayload(decoder), bits);
    EXPECT_EQ(symbols, descrambled);
}

// Breaks one CRC bit before the channel coding, so the decoder recovers the block without error
// and has to reject it by its CRC alone.
TEST(RoundTrip, ACorruptedCrcIsRejected)
{
    Reader reader;
    std::mt19937 random(6);
    for (int type = PairingCodeConstants::kFirstBlockType; type <= PairingCodeConstants::kLastBlockType; ++type) {
        const auto* info = PairingCodeConstants::blockType(type);
        auto bits = randomBits(random, size_t(info->payloadBits));
        auto crc = PairingCodeEncoder::crcBits(bits, info->crcIndex);
        // The first and the last CRC bit, to catch a check that compares too few bits at either
        // end. For type 5, with 32 payload and 24 CRC bits, these are block bits 32 and 55.
        for (size_t flip : { size_t(0), crc.size() - 1 }) {
            auto block = bits;
            block.insert(block.end(), crc.begin(), crc.end());
            block[bits.size() + flip] ^= 1;
            // Takes the block with its CRC already attached; codeFrame takes the payload alone and
            // would give the block a matching CRC.
            auto frame = PairingCodeEncoder::codeFrameFromBlockBits(type, block);
            ASSERT_TRUE(frame.ok());
            SoftSymbolChannel channel(kGain, 0, 0, 1);
            auto symbols = channel.transmit(*frame);
            auto original = symbols;
            bool success = true;
            reader.decoder.Decode(symbols.data(), &success);
            EXPECT_FALSE(success) << type << " flip " << flip;
            EXPECT_EQ(symbols, original) << type;
        }
    }
}

TEST(RoundTrip, PureNoiseIsNeverAccepted)
{
    Reader reader;
    // With a gain of zero the frame's bits add nothing to the symbols, so the noise is given as an
    // absolute 200 and not as a multiple of the gain.
    SoftSymbolChannel channel(0, 200, 0, 7);
    PairingCodeEncoder::CodeFrame silent {};
    for (int f = 0; f < 40; ++f) {
        auto symbols = channel.transmit(silent);
        auto original = symbols;
        bool success = true;
        reader.decoder.Decode(symbols.data(), &success);
        EXPECT_FALSE(success);
        EXPECT_EQ(symbols, original);
    }
}

// A payload is always 110 bytes. The text fills the first 57 and zeros the other 53; a longer text
// must still fit in 110, since the copy does not check.
std::vector<uint8_t> pairingPayload()
{
    std::string text = "4|ab12cd34ef56|Watch of Ann|7.1|0x2f|9c8d7e6f5a4b3c2d1e0f";
    std::vector<uint8_t> payload(110, 0);
    std::copy(text.begin(), text.end(), payload.begin());
    return payload;
}

// Payload blocks as the read stage hands them on: type-10 frames through the channel and the symbol decoder.
std::array<uint32_t, 4> readPayloadBlock(
    Reader& reader, const PairingCodeFountainEncoder::Message& message, uint32_t seed, SoftSymbolChannel& channel)
{
    // The seed travels inside the block's bits: AddPayloadBlock gets just the packed words and has
    // to take the seed from them, while AddBlock in the later tests is given it apart.
    auto bits = PairingCodeFountainEncoder::blockBits(seed, PairingCodeFountainEncoder::blockData(message, seed));
    auto frame = PairingCodeEncoder::codeFrame(10, bits);
    EXPECT_TRUE(frame.ok());
    auto symbols = channel.transmit(*frame);
    bool success = false;
    reader.decoder.Decode(symbols.data(), &success);
    // Not fatal, because GoogleTest's ASSERT macros need a function that returns void and this one
    // returns the words.
    EXPECT_TRUE(success);
    EXPECT_EQ(reader.decoder.blockType(), 10);
    return packWords(reader.decoder);
}

// A block brings 15 equations and the message has 114 unknown bytes, 110 of payload and 4 of
// CRC-32. Seven blocks give 105 and are too few; eight give 120, enough with 6 to spare.
TEST(RoundTrip, EightDistinctSeedsRebuildThePayload)
{
    auto payload = pairingPayload();
    auto message = PairingCodeFountainEncoder::message(payload);
    Reader reader;
    SoftSymbolChannel channel(kGain, 0.5 * kGain, 0.05, 8);
    // All 32 blocks are decoded once and kept under their seed, so the trials can mix them freely
    // without running the channel again.
    std::array<std::array<uint32_t, 4>, 32> blocks;
    for (uint32_t seed = 0; seed < 32; ++seed)
        blocks[seed] = readPayloadBlock(reader, message, seed, channel);

    std::mt19937 random(8);
    for (int trial = 0; trial < 16; ++trial) {
        std::vector<uint32_t> seeds(32);
        std::iota(seeds.begin(), seeds.end(), 0u);
        // Shuffling a list of all seeds and keeping the first eight makes them distinct. The
        // standard leaves the algorithm of std::shuffle open, so another library may pick other
        // sets from the same generator.
        std::shuffle(seeds.begin(), seeds.end(), random);
        seeds.resize(8);
        SCOPED_TRACE(testing::Message() << "trial " << trial);

        FountainState state;
        ASSERT_EQ(state.Reset(), kReaderSuccess);
        for (size_t i = 0; i < seeds.size(); ++i) {
            ASSERT_EQ(state.AddPayloadBlock(blocks[seeds[i]].data()), kReaderSuccess);
            // Repeats of blocks already held change nothing (one watch frame spans several camera frames).
            if (random() % 2) {
                // Picks among the i + 1 blocks added so far, the newest included, so a repeat
                // never brings a new block in early.
                uint32_t again = seeds[random() % (i + 1)];
                ASSERT_EQ(state.AddPayloadBlock(blocks[again].data()), kReaderSuccess);
            }
            // The row count grows 15, 30, up to 105, and then stops at 114 instead of 120, because
            // the surplus equations of the eighth block add no row.
            EXPECT_EQ(state.rows(), std::min<uint32_t>(15 * uint32_t(i + 1), 114));
            EXPECT_FLOAT_EQ(state.Progress(), float(state.rows()) / 114.0f);
            if (i < 7) {
                EXPECT_EQ(state.payload(), nullptr);
            }
        }
        ASSERT_NE(state.payload(), nullptr);
        EXPECT_EQ(std::vector<uint8_t>(state.payload(), state.payload() + 110), payload);

        // More blocks, old or new, leave the payload as it is.
        for (uint32_t seed : { seeds[0], (seeds[0] + 1) % 32, seeds[7] }) {
            ASSERT_EQ(state.AddPayloadBlock(blocks[seed].data()), kReaderSuccess);
            EXPECT_EQ(state.rows(), 114u);
            ASSERT_NE(state.payload(), nullptr);
            EXPECT_EQ(std::vector<uint8_t>(state.payload(), state.payload() + 110), payload);
        }
    }
}

TEST(RoundTrip, EveryBlockOfOnePayloadKeepsProgressAtMostOne)
{
    auto message = PairingCodeFountainEncoder::message(pairingPayload());
    FountainState state;
    ASSERT_EQ(state.Reset(), kReaderSuccess);
    // The first round offers 32 * 15 = 480 equations for 114 unknowns and the next two repeat
    // them. Progress has to count independent rows and not blocks received, or it would pass 1.
    for (int round = 0; round < 3; ++round) {
        for (uint32_t seed = 0; seed < 32; ++seed) {
            auto data = PairingCodeFountainEncoder::blockData(message, seed);
            ASSERT_EQ(state.AddBlock(seed, data.data()), kReaderSuccess);
            ASSERT_LE(state.Progress(), 1.0f);
        }
    }
    EXPECT_NE(state.payload(), nullptr);
}

TEST(RoundTrip, ASolutionWhoseCrcFailsDeliversNothing)
{
    // Every block consistent with a message whose CRC-32 is wrong.
    auto message = PairingCodeFountainEncoder::message(pairingPayload());
    // The CRC fills bytes 110 to 113 of the message, so this damages its third byte and leaves the
    // payload whole. The blocks still agree with each other, and nothing but the final CRC check
    // can notice.
    message[112] ^= 0x10;
    FountainState state;
    ASSERT_EQ(state.Reset(), kReaderSuccess);
    for (uint32_t seed = 0; seed < 12; ++seed) {
        auto data = PairingCodeFountainEncoder::blockData(message, seed);
        ASSERT_EQ(state.AddBlock(seed, data.data()), kReaderSuccess);
        EXPECT_LE(state.rows(), 114u);
        EXPECT_EQ(state.payload(), nullptr);
    }
    EXPECT_EQ(state.rows(), 114u);
    // Full progress therefore does not mean that a payload is there; callers have to test
    // payload() itself.
    EXPECT_FLOAT_EQ(state.Progress(), 1.0f);
    // The solution stays; only a Reset clears it.
    EXPECT_EQ(
        std::vector<uint8_t>(state.rhs(), state.rhs() + 114), std::vector<uint8_t>(message.begin(), message.end()));
}

TEST(RoundTrip, AWrongBlockNeverYieldsAWrongPayload)
{
    auto payload = pairingPayload();
    auto message = PairingCodeFountainEncoder::message(payload);
    // A block with one bit of its fifth data byte flipped, under a seed that is still right, so
    // just one of its 15 equations is false.
    auto wrongData = [&](uint32_t seed) {
        auto data = PairingCodeFountainEncoder::blockData(message, seed);
        data[4] ^= 0x40;
        return data;
    };

    // Wrong as the eighth block: it contradicts the seven held, is refused, and a right eighth block completes.
    {
        FountainState state;
        ASSERT_EQ(state.Reset(), kReaderSuccess);
        for (uint32_t seed = 0; seed < 7; ++seed)
            ASSERT_EQ(
                state.AddBlock(seed, PairingCodeFountainEncoder::blockData(message, seed).data()), kReaderSuccess);
        // Each held row has 114 coefficients, a byte each, and one byte of right-hand side. The
        // snapshot covers the 105 rows in use, to show that a refused block leaves no half-done
        // elimination behind.
        std::vector<uint8_t> matrix(state.matrix(), state.matrix() + 105 * 114);
        std::vector<uint8_t> rhs(state.rhs(), state.rhs() + 105);
        // Nine of the block's 15 equations would fill the missing rows; the other six must agree
        // with what is held, and there the false byte shows.
        EXPECT_EQ(state.AddBlock(7, wrongData(7).data()), kReaderFrameFailed);
        EXPECT_EQ(state.rows(), 105u);
        EXPECT_EQ(std::vector<uint8_t>(state.matrix(), state.matrix() + 105 * 114), matrix);
        EXPECT_EQ(std::vector<uint8_t>(state.rhs(), state.rhs() + 105), rhs);
        EXPECT_EQ(state.payload(), nullptr);
        // The same seed is taken after its refusal, so a refused block must not be remembered as
        // already seen.
        ASSERT_EQ(state.AddBlock(7, PairingCodeFountainEncoder::blockData(message, 7).data()), kReaderSuccess);
        ASSERT_NE(state.payload(), nullptr);
        EXPECT_EQ(std::vector<uint8_t>(state.payload(), state.payload() + 110), payload);
    }

    // Wrong among the first seven: it is held, and the right blocks that follow contradict it until a Reset.
    {
        FountainState state;
        ASSERT_EQ(state.Reset(), kReaderSuccess);
        for (uint32_t seed = 0; seed < 7; ++seed) {
            // With at most 105 rows for 114 unknowns there is no surplus equation to expose the
            // false one, so AddBlock reports success for this block too.
            auto data = seed == 3 ? wrongData(seed) : PairingCodeFountainEncoder::blockData(message, seed);
            ASSERT_EQ(state.AddBlock(seed, data.data()), kReaderSuccess);
        }
        for (uint32_t seed = 7; seed < 12; ++seed) {
            EXPECT_EQ(
                state.AddBlock(seed, PairingCodeFountainEncoder::blockData(message, seed).data()), kReaderFrameFailed);
            EXPECT_EQ(state.rows(), 105u);
            EXPECT_EQ(state.payload(), nullptr);
        }
    }
}

TEST(RoundTrip, AContradictionAfterDeliveryKeepsThePayload)
{
    auto payload = pairingPayload();
    auto message = PairingCodeFountainEncoder::message(payload);
    FountainState state;
    ASSERT_EQ(state.Reset(), kReaderSuccess);
    // Eight consecutive seeds, 10 to 17, which is enough to deliver. Seed 2 is not among them, so
    // the block added below is a new one and not a repeat.
    for (uint32_t seed = 10; seed < 18; ++seed) {
        auto data = PairingCodeFountainEncoder::blockData(message, seed);
        ASSERT_EQ(state.AddBlock(seed, data.data()), kReaderSuccess);
    }
    ASSERT_NE(state.payload(), nullptr);
    auto data = PairingCodeFountainEncoder::blockData(message, 2);
    data[0] ^= 1;
    // With all 114 rows held, the block can add nothing and is purely a check. It fails, but a
    // payload whose CRC has matched is not withdrawn.
    EXPECT_EQ(state.AddBlock(2, data.data()), kReaderFrameFailed);
    ASSERT_NE(state.payload(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(state.payload(), state.payload() + 110), payload);
}

}
