#pragma once

#include "platform/foundation/Result.h"
#include "platform/watch/PairingCodeConstants.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vyra {

// The watch's side of one block of the pairing code: block bits and their CRC, the convolutional code of the block
// type, the spreading over 924 symbols and the key's sign pattern. Bits are one byte each (0 or 1); a code frame is
// 1,024 symbol signs, 1 for a positive symbol (a coded 1 before scrambling).
class PairingCodeEncoder {
public:
    using CodeFrame = std::array<uint8_t, PairingCodeConstants::kCodeFrameSymbols>;

    // The remainder of bits * x^w by CRC `crcIndex` (register from zero, nothing inverted), highest term first.
    static std::vector<uint8_t> crcBits(std::span<const uint8_t> bits, size_t crcIndex);

    // Rate 1/3, K = 8, from the zero state: three coded bits per input bit.
    static std::vector<uint8_t> encodeRate3(std::span<const uint8_t> bits);

    // Tail-biting rate 1/n (n = 924 / bits) code of constraint length K: the encoder starts in the state formed by
    // the last K bits, so it ends where it started. Empty when the table has no such code.
    static std::vector<uint8_t> encodeTailBiting(std::span<const uint8_t> bits, int K);

    // Symbols per coded bit, evenly doubling 924 - codedBits of them; empty for 0 or more than 924 coded bits.
    static std::vector<uint16_t> repeatPattern(size_t codedBits);

    // The frame of a block: appends the type's CRC to `payloadBits` (which must have the type's payload length).
    static Result<CodeFrame> codeFrame(int blockType, std::span<const uint8_t> payloadBits,
        std::span<const uint8_t> keyRecord = PairingCodeConstants::keyRecord());
    // The same from the block bits as sent (payload then CRC), so a test can send a wrong CRC.
    static Result<CodeFrame> codeFrameFromBlockBits(int blockType, std::span<const uint8_t> blockBits,
        std::span<const uint8_t> keyRecord = PairingCodeConstants::keyRecord());

    static constexpr const char* kErrorDomain = "vyra.PairingCodeEncoder";
};

}
