/*
 * Turns the bits of one block into the 1,024 symbol signs of a code frame. codeFrame() appends the
 * CRC and hands over to codeFrameFromBlockBits(), which codes the block type into the first 100
 * symbols and the block into the other 924, then applies the key's mask to all of them. Types 5
 * and 6 go through encodeRate3() and a fixed layout; the others go through encodeTailBiting() and
 * a computed repeat pattern. No state is kept between calls, and every length mismatch ends in an
 * error rather than a partly filled frame.
 */
#include "platform/watch/PairingCodeEncoder.h"

#include <bit>
#include <numeric>

namespace vyra {

namespace {

uint8_t parity(uint32_t value)
{
    return uint8_t(std::popcount(value) & 1);
}

Error encoderError(std::string description)
{
    return Error::withDescription(PairingCodeEncoder::kErrorDomain, 2, std::move(description));
}

// Writes each coded bit `repeats` times per its segment, from the layout's first symbol.
bool spread(
    const PairingCodeConstants::Layout& layout, std::span<const uint8_t> coded, PairingCodeEncoder::CodeFrame& frame)
{
    // `bit` runs on across segments while `symbol` counts each repeat. The result is false when
    // the layout wants more bits than were coded, runs past the frame or leaves coded bits over.
    size_t bit = 0;
    size_t symbol = layout.firstSymbol;
    for (size_t g = 0; g < layout.bitsPerSegment.size(); ++g) {
        for (int16_t j = 0; j < layout.bitsPerSegment[g]; ++j, ++bit) {
            if (bit >= coded.size())
                return false;
            for (int16_t r = 0; r < layout.repeatsPerBit[g]; ++r) {
                if (symbol >= frame.size())
                    return false;
                frame[symbol++] = coded[bit];
            }
        }
    }
    return bit == coded.size();
}

}

std::vector<uint8_t> PairingCodeEncoder::crcBits(std::span<const uint8_t> bits, size_t crcIndex)
{
    const auto& crc = PairingCodeConstants::crc(crcIndex);
    // 64-bit arithmetic is needed here, since shifting a 32-bit one by the width of the 32-bit CRC
    // would be undefined.
    uint64_t mask = (uint64_t(1) << crc.width) - 1;
    uint64_t topBit = uint64_t(1) << (crc.width - 1);
    uint64_t remainder = 0;
    // The extra `width` rounds feed zeros, which multiplies the message by x^w. With the 12-bit
    // CRC, a single 1 bit reaches the top after 12 rounds, and round 13 shifts it out and leaves
    // 0x80F.
    for (size_t i = 0; i < bits.size() + size_t(crc.width); ++i) {
        bool feedback = remainder & topBit;
        remainder = ((remainder << 1) & mask) ^ (i < bits.size() ? (bits[i] & 1) : 0);
        if (feedback)
            remainder ^= crc.polynomial;
    }
    std::vector<uint8_t> out(size_t(crc.width));
    for (int j = 0; j < crc.width; ++j)
        out[size_t(j)] = uint8_t((remainder >> (crc.width - 1 - j)) & 1);
    return out;
}

std::vector<uint8_t> PairingCodeEncoder::encodeRate3(std::span<const uint8_t> bits)
{
    std::vector<uint8_t> coded;
    coded.reserve(bits.size() * 3);
    uint32_t state = 0;
    for (uint8_t input : bits) {
        // The newest bit enters at bit 0, the opposite end from encodeTailBiting(), so the
        // generators of the two are not interchangeable. Input 1, 0 from the zero state gives 1 1
        // 1, then 1 0 0.
        uint32_t reg = (state << 1) | (input & 1);
        for (uint32_t generator : PairingCodeConstants::kRate3Generators)
            coded.push_back(parity(reg & generator));
        state = reg & 0x7F;
    }
    return coded;
}

std::vector<uint8_t> PairingCodeEncoder::encodeTailBiting(std::span<const uint8_t> bits, int K)
{
    // These checks come first because an empty input would divide by zero below, and a K above the
    // bit count would wrap the index that loads the starting state.
    if (bits.empty() || bits.size() > PairingCodeConstants::kPayloadSymbols || K < 1 || size_t(K) > bits.size())
        return {};
    // The division rounds down and repeatPattern() makes up the difference: 149 bits give n = 6
    // and 894 coded bits, 30 short of 924.
    int n = int(PairingCodeConstants::kPayloadSymbols / bits.size());
    auto generators = PairingCodeConstants::generators(n, K);
    if (generators.empty())
        return {};

    // The state holds the last K bits, the newest in bit K-1.
    uint32_t state = 0;
    for (int j = 0; j < K; ++j)
        state |= uint32_t(bits[bits.size() - size_t(K) + size_t(j)] & 1) << j;
    std::vector<uint8_t> coded;
    coded.reserve(bits.size() * size_t(n));
    for (uint8_t input : bits) {
        // The shift drops the oldest bit before the new one enters, so after the last input the
        // state again equals the one loaded above.
        state = (uint32_t(input & 1) << (K - 1)) | (state >> 1);
        for (int16_t generator : generators)
            coded.push_back(parity(uint32_t(uint16_t(generator)) & state));
    }
    return coded;
}

std::vector<uint16_t> PairingCodeEncoder::repeatPattern(size_t codedBits)
{
    const size_t symbols = PairingCodeConstants::kPayloadSymbols;
    if (codedBits == 0 || codedBits > symbols)
        return {};
    // A Q16 accumulator gains (924.5 - codedBits) / codedBits per coded bit; the bit that finds it above one is
    // sent twice.
    uint32_t step = uint32_t((uint64_t(symbols) * 0x10000 + 0x8000 - codedBits * 0x10000) / codedBits);
    std::vector<uint16_t> pattern(codedBits, 1);
    uint32_t acc = 0;
    for (auto& entry : pattern) {
        if (acc > 0xFFFF) {
            entry = 2;
            acc -= 0x10000;
        }
        acc += step;
    }
    size_t sum = std::accumulate(pattern.begin(), pattern.end(), size_t(0));
    // The last bit takes any symbols still lacking, so the pattern always adds up to 924.
    pattern.back() = uint16_t(pattern.back() + (symbols - sum));
    return pattern;
}

Result<PairingCodeEncoder::CodeFrame> PairingCodeEncoder::codeFrame(
    int blockType, std::span<const uint8_t> payloadBits, std::span<const uint8_t> keyRecord)
{
    const auto* type = PairingCodeConstants::blockType(blockType);
    if (!type)
        return encoderError("unknown block type");
    if (payloadBits.size() != size_t(type->payloadBits))
        return encoderError("payload length does not match the block type");
    std::vector<uint8_t> blockBits(payloadBits.begin(), payloadBits.end());
    auto crc = crcBits(payloadBits, type->crcIndex);
    blockBits.insert(blockBits.end(), crc.begin(), crc.end());
    return codeFrameFromBlockBits(blockType, blockBits, keyRecord);
}

Result<PairingCodeEncoder::CodeFrame> PairingCodeEncoder::codeFrameFromBlockBits(
    int blockType, std::span<const uint8_t> blockBits, std::span<const uint8_t> keyRecord)
{
    const auto* type = PairingCodeConstants::blockType(blockType);
    if (!type)
        return encoderError("unknown block type");
    if (keyRecord.size() < PairingCodeConstants::kKeyRecordLength)
        return encoderError("key record too short");
    size_t expected = size_t(type->payloadBits + PairingCodeConstants::crc(type->crcIndex).width);
    if (blockBits.size() != expected)
        return encoderError("block length does not match the block type");

    CodeFrame frame {};
    uint8_t typeBits[4];
    // The type goes out least significant bit first: type 10 is sent as 0, 1, 0, 1. Its 12 coded
    // bits fill the 100 header symbols.
    for (int b = 0; b < 4; ++b)
        typeBits[b] = uint8_t((blockType >> b) & 1);
    if (!spread(PairingCodeConstants::headerLayout(), encodeRate3(typeBits), frame))
        return encoderError("header does not fill its layout");

    if (const auto* layout = PairingCodeConstants::payloadLayout(blockType)) {
        if (!spread(*layout, encodeRate3(blockBits), frame))
            return encoderError("payload does not fill its layout");
    } else {
        auto coded = encodeTailBiting(blockBits, type->constraintLength);
        auto pattern = repeatPattern(coded.size());
        if (coded.empty() || pattern.size() != coded.size())
            return encoderError("no tail-biting code for the block type");
        size_t symbol = PairingCodeConstants::kHeaderSymbols;
        for (size_t j = 0; j < coded.size(); ++j) {
            for (uint16_t r = 0; r < pattern[j] && symbol < frame.size(); ++r)
                frame[symbol++] = coded[j];
        }
        if (symbol != frame.size())
            return encoderError("repeat pattern does not fill the frame");
    }

    // The mask covers the header symbols as well. Symbol 9, for example, is flipped when bit 6 of
    // mask byte 1 is set; the length check above keeps the last mask byte, 135 of the record, in
    // range.
    const uint8_t* mask = keyRecord.data() + PairingCodeConstants::kKeyHeaderLength;
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] ^= uint8_t((mask[i / 8] >> (7 - i % 8)) & 1);
    return frame;
}

}
