/*
 * Splits a payload into seeded blocks that can be sent in a loop. message() pads the payload and
 * adds its CRC, blockData() mixes all 114 bytes into 15 sums for one seed, and blockBits() lays
 * out seed and sums as the payload of a type 10 block.
 */
#include "platform/watch/PairingCodeFountainEncoder.h"

#include "platform/watch/PairingCodeEncoder.h"

#include <algorithm>

namespace vyra {

PairingCodeFountainEncoder::Message PairingCodeFountainEncoder::message(std::span<const uint8_t> payload)
{
    // Zero filling supplies the padding and also clears the four CRC bytes, which are filled by OR
    // below.
    Message message {};
    std::copy_n(payload.begin(), std::min(payload.size(), PairingCodeConstants::kPayloadBytes), message.begin());

    std::vector<uint8_t> bits;
    bits.reserve(PairingCodeConstants::kPayloadBytes * 8);
    for (size_t i = 0; i < PairingCodeConstants::kPayloadBytes; ++i) {
        for (int b = 7; b >= 0; --b)
            bits.push_back((message[i] >> b) & 1);
    }
    auto crc = PairingCodeEncoder::crcBits(bits, 2);
    for (size_t j = 0; j < crc.size(); ++j)
        message[PairingCodeConstants::kPayloadBytes + j / 8] |= uint8_t(crc[j] << (7 - j % 8));
    return message;
}

PairingCodeFountainEncoder::BlockData PairingCodeFountainEncoder::blockData(const Message& message, uint32_t seed)
{
    BlockData data {};
    uint32_t state = seed;
    for (size_t j = 0; j < data.size(); ++j) {
        uint8_t sum = 0;
        for (size_t c = 0; c < message.size(); ++c) {
            // The generator steps before each use and is not restarted between rows, so the loop
            // order is part of the format. Seed 0 gives 2531011 first, hence coefficient 38.
            state = state * PairingCodeConstants::kCoefficientMultiplier + PairingCodeConstants::kCoefficientIncrement;
            sum ^= multiply(uint8_t((state >> 16) & 0xFF), message[c]);
        }
        data[j] = sum;
    }
    return data;
}

std::vector<uint8_t> PairingCodeFountainEncoder::blockBits(uint32_t seed, const BlockData& data)
{
    std::vector<uint8_t> bits;
    bits.reserve(5 + 8 * data.size());
    for (int i = 0; i < 5; ++i)
        bits.push_back((seed >> i) & 1);
    for (uint8_t byte : data) {
        for (int b = 7; b >= 0; --b)
            bits.push_back((byte >> b) & 1);
    }
    return bits;
}

uint8_t PairingCodeFountainEncoder::multiply(uint8_t a, uint8_t b)
{
    uint32_t product = 0;
    uint32_t x = a;
    for (uint32_t y = b; y; y >>= 1) {
        if (y & 1)
            product ^= x;
        // Doubling past eight bits is reduced at once: 0x80 times 2 becomes 0x100, then 0x1D.
        x <<= 1;
        if (x & 0x100)
            x ^= PairingCodeConstants::kGaloisPolynomial;
    }
    return uint8_t(product);
}

}
