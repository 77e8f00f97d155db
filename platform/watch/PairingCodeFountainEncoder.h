#pragma once

#include "platform/watch/PairingCodeConstants.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vyra {

// The watch's side of the fountain code: the 110-byte payload and its CRC-32 become an endless supply of payload
// blocks (type 10), each a 5-bit seed and 15 GF(256) combinations of the 114 bytes.
class PairingCodeFountainEncoder {
public:
    using Message = std::array<uint8_t, PairingCodeConstants::kFountainUnknowns>;
    using BlockData = std::array<uint8_t, PairingCodeConstants::kFountainRowsPerBlock>;

    // The payload NUL-padded (or cut) to 110 bytes, then its CRC-32 over the 880 bits (each byte most significant
    // bit first), highest remainder term first.
    static Message message(std::span<const uint8_t> payload);

    // Row j of the block with `seed` (0..31): the sum over c of coefficient(j, c) * message[c].
    static BlockData blockData(const Message&, uint32_t seed);

    // The 125 information bits of a payload block: the seed least significant bit first, then each data byte most
    // significant bit first.
    static std::vector<uint8_t> blockBits(uint32_t seed, const BlockData&);

    static uint8_t multiply(uint8_t a, uint8_t b);
};

}
