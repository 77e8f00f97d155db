/*
 * Checks how the reader turns soft symbols into blocks, from the weights of the symbol layouts
 * through descrambling to whole frames. A symbol is a signed 16-bit value whose sign stands for
 * the bit and whose size for its strength. Frames come either from a header coded by hand over a
 * noise payload or from the watch's encoder, and are scrambled in both cases. A key chain goes to
 * the decoder through Setup before Decode is called. Decode works in place, so the rejection tests
 * compare the buffer with a copy made beforehand.
 */
#include "companion/reader/KeyRecord.h"
#include "companion/reader/SymbolDecoder.h"
#include "companion/reader/SymbolLayout.h"
#include "companion/reader/ViterbiDecodeRate3.h"
#include "platform/watch/PairingCodeEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <vector>

namespace {

TEST(SymbolLayout, HeaderBitsAreWeightedByTheirRepeats)
{
    // With each symbol at 1, a metric is simply repeats times weight: 6 * 8 = 48, 7 * 7 = 49, 9 *
    // 5 = 45, 11 * 3 = 33, 13 * 1 = 13.
    std::vector<int16_t> symbols(kCodeFrameSymbols, 1);
    int32_t metrics[12] = {};
    ASSERT_EQ(ComputeLayoutMetrics(SymbolLayout::Header(), symbols.data(), metrics), 12);
    // 6, 7, 9, 11 and 13 repeats weigh 8, 7, 5, 3 and 1 per symbol.
    const int32_t expected[12] = { 48, 48, 48, 48, 48, 48, 49, 45, 33, 33, 13, 13 };
    EXPECT_EQ(std::vector<int32_t>(metrics, metrics + 12), std::vector<int32_t>(expected, expected + 12));
}

TEST(SymbolLayout, PayloadLayoutsCoverTheFrame)
{
    struct Case {
        const SymbolLayout& layout;
        // Three coded bits per block bit: type 5 has 32 payload and 24 CRC bits, and 56 * 3 = 168.
        // The header's 12 come from the four bits of the type.
        int32_t codedBits;
        int32_t firstWeight;
        int32_t lastWeight;
    };
    const Case cases[] = {
        { SymbolLayout::Header(), 12, 8, 1 },
        { SymbolLayout::Type5(), 168, 15, 1 },
        { SymbolLayout::Type6(), 264, 11, 1 },
        { SymbolLayout::OneSegment(), 924, 1, 1 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.layout.CodedBits(), c.codedBits);
        // The header starts at symbol 0 and ends at 100; the payload layouts start behind it and
        // must end exactly at 1024, or symbols would be skipped or read past the frame.
        EXPECT_EQ(c.layout.Symbols() + c.layout.firstSymbol, c.layout.firstSymbol ? 1024 : 100);
        std::vector<int16_t> symbols(kCodeFrameSymbols, 1);
        std::vector<int32_t> metrics(size_t(c.codedBits));
        ASSERT_EQ(ComputeLayoutMetrics(c.layout, symbols.data(), metrics.data()), c.codedBits);
        // Symbols of 1 again make the metric the product of repeats and weight, so the first and
        // last segment pin both ends of the weight table.
        EXPECT_EQ(metrics.front(), c.layout.repeatsPerBit[0] * c.firstWeight);
        EXPECT_EQ(metrics.back(), c.layout.repeatsPerBit[c.layout.segmentCount - 1] * c.lastWeight);
    }
}

TEST(DescrambleSoftSymbols, NegatesMaskedSymbolsAndUndoesItself)
{
    QDXKeyChain keys;
    ASSERT_TRUE(keys.Append(std::make_unique<QDXKey>(KeyRecord.data(), kKeyRecordLength)));
    std::vector<int16_t> symbols(kCodeFrameSymbols);
    // Values from 1 to 1024: none is zero and no two are equal, so a missed negation or a symbol
    // moved elsewhere would show.
    for (size_t i = 0; i < symbols.size(); ++i)
        symbols[i] = int16_t(i + 1);
    auto original = symbols;
    DescrambleSoftSymbols(&keys, symbols.data(), 0);
    for (size_t i = 0; i < symbols.size(); ++i) {
        bool masked = (KeyRecord[8 + i / 8] >> (7 - i % 8)) & 1;
        ASSERT_EQ(symbols[i], masked ? -original[i] : original[i]) << i;
    }
    // Negating the same symbols twice gives them back, which is why one function serves for
    // scrambling and descrambling.
    DescrambleSoftSymbols(&keys, symbols.data(), 0);
    EXPECT_EQ(symbols, original);
    // A key that is not there changes nothing.
    DescrambleSoftSymbols(&keys, symbols.data(), 1);
    DescrambleSoftSymbols(&keys, symbols.data(), -1);
    EXPECT_EQ(symbols, original);
}

// -32768 has no 16-bit counterpart, so its negation is held at 32767 instead of wrapping back to
// -32768 with the wrong sign. A second pass would then give -32767, so for this one value
// descrambling does not undo itself.
TEST(DescrambleSoftSymbols, SaturatesTheLowestValue)
{
    QDXKeyChain keys;
    ASSERT_TRUE(keys.Append(std::make_unique<QDXKey>(KeyRecord.data(), kKeyRecordLength)));
    std::vector<int16_t> symbols(kCodeFrameSymbols, INT16_MIN);
    DescrambleSoftSymbols(&keys, symbols.data(), 0);
    for (size_t i = 0; i < symbols.size(); ++i) {
        bool masked = (KeyRecord[8 + i / 8] >> (7 - i % 8)) & 1;
        ASSERT_EQ(symbols[i], masked ? INT16_MAX : INT16_MIN) << i;
    }
}

TEST(QDXKeyChain, HoldsAtMostTenKeys)
{
    QDXKeyChain keys;
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(keys.Append(std::make_unique<QDXKey>(KeyRecord.data(), kKeyRecordLength)));
    // The eleventh key is refused and the ten held stay as they are; index 10, one past the end,
    // gives null.
    EXPECT_FALSE(keys.Append(std::make_unique<QDXKey>(KeyRecord.data(), kKeyRecordLength)));
    EXPECT_EQ(keys.count(), 10u);
    EXPECT_EQ(keys.key(10), nullptr);
    keys.Clear();
    EXPECT_EQ(keys.count(), 0u);
}

// Writes a header of `type` into the first 100 symbols, as clean +-amplitude symbols, then scrambles the frame.
std::vector<int16_t> frameWithHeader(int type, int16_t amplitude)
{
    uint8_t bits[4];
    // Lowest bit first: type 10 is sent as 0, 1, 0, 1. Four bits cover the types 0 to 15, which
    // lets the tests send types that do not exist.
    for (int b = 0; b < 4; ++b)
        bits[b] = uint8_t((type >> b) & 1);
    std::vector<uint8_t> coded;
    uint32_t state = 0;
    for (uint8_t bit : bits) {
        // The convolutional encoder: seven bits of state and the new bit select three code bits,
        // starting from state 0 and without tail bits. For type 10 the register runs through 0, 1,
        // 2 and 5, and the four steps give the header's 12 coded bits.
        uint32_t reg = (state << 1) | bit;
        uint32_t code = Rate3CodeBits(reg);
        for (int k = 0; k < 3; ++k)
            coded.push_back(uint8_t((code >> k) & 1));
        state = reg & 0x7F;
    }
    // The payload is weak noise from -100 to 100, seeded by the type so that each run sees the
    // same frame.
    std::mt19937 random { uint32_t(type) };
    std::vector<int16_t> symbols(kCodeFrameSymbols);
    for (auto& symbol : symbols)
        symbol = int16_t(int(random() % 201) - 100);
    const SymbolLayout& header = SymbolLayout::Header();
    int symbol = 0;
    size_t bit = 0;
    // Spreads the coded bits as the layout reads them, each repeated as often as its segment says.
    // The repeats add up to 100 symbols, so just the header part of the noise is overwritten.
    for (int g = 0; g < header.segmentCount; ++g) {
        for (int j = 0; j < header.bitsPerSegment[g]; ++j, ++bit) {
            for (int r = 0; r < header.repeatsPerBit[g]; ++r)
                symbols[size_t(symbol++)] = coded[bit] ? amplitude : int16_t(-amplitude);
        }
    }
    QDXKeyChain keys;
    EXPECT_TRUE(keys.Append(std::make_unique<QDXKey>(KeyRecord.data(), kKeyRecordLength)));
    DescrambleSoftSymbols(&keys, symbols.data(), 0);
    return symbols;
}

TEST(SymbolDecoder, InvalidBlockTypesFailTheKeyAndRestoreTheSymbols)
{
    QDXKeyChain keys;
    // The same key twice: the second attempt starts from symbols the first one has already
    // descrambled and must have put back.
    ASSERT_TRUE(keys.Append(std::make_unique<QDXKey>(KeyRecord.data(), kKeyRecordLength)));
    ASSERT_TRUE(keys.Append(std::make_unique<QDXKey>(KeyRecord.data(), kKeyRecordLength)));
    SymbolDecoder decoder;
    ASSERT_EQ(decoder.Setup(&keys), kReaderSuccess);
    // The nearest values outside the valid range of 5 to 10, and the two ends of what four bits
    // can hold.
    for (int type : { 0, 4, 11, 15 }) {
        auto symbols = frameWithHeader(type, 500);
        auto original = symbols;
        bool success = true;
        decoder.Decode(symbols.data(), &success);
        EXPECT_FALSE(success) << type;
        EXPECT_EQ(symbols, original) << type;
        // 5 is the type that Setup leaves in place, so a rejected header must not alter the
        // decoder's state.
        EXPECT_EQ(decoder.blockType(), 5) << "type " << type << " must not be taken";
    }
}

TEST(SymbolDecoder, ANonPrintableKeyHeaderStopsEveryKey)
{
    auto badRecord = KeyRecord;
    // A control character within the eight header bytes; the mask after them is unchanged.
    badRecord[2] = 0x01;
    QDXKeyChain keys;
    ASSERT_TRUE(keys.Append(std::make_unique<QDXKey>(KeyRecord.data(), kKeyRecordLength)));
    ASSERT_TRUE(keys.Append(std::make_unique<QDXKey>(badRecord.data(), kKeyRecordLength)));
    SymbolDecoder decoder;
    ASSERT_EQ(decoder.Setup(&keys), kReaderSuccess);
    // Type 10 is valid, so unlike in the test above the block type is no ground for rejection.
    auto symbols = frameWithHeader(10, 500);
    auto original = symbols;
    bool success = true;
    decoder.Decode(symbols.data(), &success);
    EXPECT_FALSE(success);
    EXPECT_EQ(symbols, original);
}

// The 1,024 symbols of a block as the watch sends it, each +-amplitude.
std::vector<int16_t> encodedFrame(int type, std::span<const uint8_t> payloadBits, int16_t amplitude)
{
    auto frame = vyra::PairingCodeEncoder::codeFrame(type, payloadBits);
    EXPECT_TRUE(frame.ok());
    std::vector<int16_t> symbols(kCodeFrameSymbols);
    // The encoder's bits are already scrambled with the default key, so no descrambling call is
    // needed here.
    for (size_t i = 0; i < symbols.size(); ++i)
        symbols[i] = (*frame)[i] ? amplitude : int16_t(-amplitude);
    return symbols;
}

// Blanks symbols 101, 103 and so on up to 1023, which is 462 of the 924 payload symbols. The
// header stays whole, so the block type can still be read.
void blankEveryOtherPayloadSymbol(std::vector<int16_t>& symbols)
{
    for (int32_t i = kHeaderSymbols + 1; i < kCodeFrameSymbols; i += 2)
        symbols[size_t(i)] = 0;
}

TEST(SymbolDecoder, SymbolsWithoutSignalGiveNoBlock)
{
    struct Case {
        const char* name;
        std::vector<int16_t> symbols;
    };
    std::vector<Case> cases;
    cases.push_back({ "every symbol zero", std::vector<int16_t>(kCodeFrameSymbols, 0) });
    for (int type : { 5, 6 }) {
        auto symbols = frameWithHeader(type, 500);
        // A strong, valid header leads the decoder on to the payload, where zeros favour no bit.
        // An all-zero block must not be accepted from that.
        std::fill(symbols.begin() + kHeaderSymbols, symbols.end(), 0);
        cases.push_back(
            { type == 5 ? "a type-5 header over a blank payload" : "a type-6 header over a blank payload", symbols });
    }
    // Found by fuzzing: 13 bytes, their six whole little-endian words repeated over the frame, decoded as an
    // all-zero type-5 block, since the -32768 among them kept its sign through the descrambling.
    const uint8_t pattern[] = { 0xc9, 0xcd, 0xc9, 0x01, 0xfa, 0xff, 0xff, 0x7f, 0x00, 0x80, 0x00, 0xff, 0x7f };
    std::vector<int16_t> words(kCodeFrameSymbols);
    for (size_t i = 0; i < words.size(); ++i) {
        // The pattern has 13 bytes, so the division gives six words and leaves the last byte out.
        // The final symbol, 1023, uses word 3, made of bytes 6 and 7.
        size_t word = i % (sizeof pattern / 2);
        words[i] = int16_t(pattern[2 * word] | (pattern[2 * word + 1] << 8));
    }
    cases.push_back({ "repeated words with -32768", words });
    // Every other payload symbol blank and one more: a symbol short of the floor.
    std::vector<uint8_t> bits(32, 1);
    auto halfBlank = encodedFrame(5, bits, 1000);
    blankEveryOtherPayloadSymbol(halfBlank);
    // Brings the blanks to 463 and leaves 461 symbols with a signal; the next test shows that 462
    // are enough.
    halfBlank[kHeaderSymbols] = 0;
    cases.push_back({ "more than half the payload blank", halfBlank });

    QDXKeyChain keys;
    ASSERT_TRUE(keys.Append(std::make_unique<QDXKey>(KeyRecord.data(), kKeyRecordLength)));
    SymbolDecoder decoder;
    ASSERT_EQ(decoder.Setup(&keys), 0);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Decode gets a copy, so the case itself stays as the reference for the restored symbols.
        auto symbols = c.symbols;
        bool success = true;
        decoder.Decode(symbols.data(), &success);
        EXPECT_FALSE(success) << "block type " << decoder.blockType();
        EXPECT_EQ(symbols, c.symbols);
    }
}

// The counterpart of the test above: frames just strong enough must still be read, so a stricter
// floor fails here and a looser one fails there.
TEST(SymbolDecoder, BlocksAtTheEnergyFloorDecode)
{
    QDXKeyChain keys;
    ASSERT_TRUE(keys.Append(std::make_unique<QDXKey>(KeyRecord.data(), kKeyRecordLength)));
    SymbolDecoder decoder;
    ASSERT_EQ(decoder.Setup(&keys), 0);
    // A fixed pattern that repeats 0, 1, 0, 0, 1: bit 1 gives 10 % 5 = 0 and is set, bit 2 gives
    // 17 % 5 = 2 and is not.
    std::vector<uint8_t> bits(32);
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = uint8_t((i * 7 + 3) % 5 < 2);
    // The floor has to be relative to the symbols' own size: amplitude 1 passes as well as full
    // scale, and half of the payload may be blank.
    struct Case {
        const char* name;
        int16_t amplitude;
        bool halfBlank;
    } cases[] = { { "amplitude one", 1, false }, { "every other payload symbol blank", 1000, true },
        { "full scale", INT16_MAX, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto symbols = encodedFrame(5, bits, c.amplitude);
        if (c.halfBlank)
            blankEveryOtherPayloadSymbol(symbols);
        bool success = false;
        decoder.Decode(symbols.data(), &success);
        ASSERT_TRUE(success);
        EXPECT_EQ(decoder.blockType(), 5);
        EXPECT_EQ(std::vector<uint8_t>(decoder.bits(), decoder.bits() + 32), bits);
    }
    // Every payload symbol at -32768 but the descrambling's sign: a block still, read the same.
    auto saturated = encodedFrame(5, bits, INT16_MAX);
    // Turns each -32767 into -32768. Descrambling then gives 32767 where the mask is set and
    // leaves -32768 elsewhere, so the sizes differ by one, which must not cost the block.
    for (auto& symbol : saturated)
        symbol = symbol < 0 ? INT16_MIN : symbol;
    bool success = false;
    decoder.Decode(saturated.data(), &success);
    ASSERT_TRUE(success);
    EXPECT_EQ(std::vector<uint8_t>(decoder.bits(), decoder.bits() + 32), bits);
}

TEST(SymbolDecoder, SetupDefaults)
{
    // The chain stays empty: Setup succeeds without keys and leaves the decoder set for type 5.
    QDXKeyChain keys;
    SymbolDecoder decoder;
    ASSERT_EQ(decoder.Setup(&keys), kReaderSuccess);
    EXPECT_EQ(decoder.blockType(), 5);
    EXPECT_EQ(decoder.payloadBits(), 32);
    // The 32 payload bits fill exactly one 32-bit word.
    EXPECT_EQ(decoder.payloadWords(), 1);
    EXPECT_EQ(decoder.crcBits(), 24);
    EXPECT_EQ(decoder.crcIndex(), 1);
    bool success = true;
    // A null buffer has to be turned down with the flag cleared, not read.
    decoder.Decode(nullptr, &success);
    EXPECT_FALSE(success);
}

}
