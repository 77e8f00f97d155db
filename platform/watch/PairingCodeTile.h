#pragma once

#include "platform/watch/PairingCodeEncoder.h"

#include <array>
#include <cstdint>

namespace vyra {

// What the watch draws, chip by chip: a 128 x 128 tile that repeats over the whole code. The reference pattern
// (-1, 0, +1) carries the 64 frequency components the phone's detector looks for; on top of it every chip adds or
// subtracts one symbol of the current code frame, as the chip map says. The watch holds its own copy of the pattern
// and of the chip-map generator values; a reader test checks that they agree with the phone's.
class PairingCodeTile {
public:
    static constexpr int kSize = 128;
    static constexpr int kChips = kSize * kSize;

    // 128 rows of 8 words of 16 two-bit codes, most significant pair first; 0, 1, 2 for -1, 0, +1.
    static const std::array<uint32_t, 1024>& referencePattern();
    static int patternValue(int row, int column);

    // The chip map: entry y * 128 + x is 1024 + s when the chip adds symbol s, s when it subtracts it. Entries 1..8190
    // come from the two 12-bit shift registers A0, A1 (register (k >> 6) & 1 for entry k), entries 8193..16382 from
    // B0, B1; entries 0, 8191, 8192 and 16383 are 0. A register's entry is its state >> 1, then it steps: state << 1,
    // XOR its feedback mask when bit 11 was set.
    static constexpr std::array<uint16_t, 4> kChipMapStarts = { 0x5A3, 0xC3E, 0x1B7, 0x9D4 }; // A0, A1, B0, B1
    static constexpr std::array<uint16_t, 4> kChipMapFeedback = { 0x1053, 0x1C11, 0x1099, 0x1407 };
    static const std::array<uint16_t, kChips>& chipMap();

    // The tile for a code frame: pattern + chipDepth * (+-1 symbol sign of each chip), row-major.
    static std::array<float, kChips> compose(const PairingCodeEncoder::CodeFrame&, float chipDepth);
};

}
