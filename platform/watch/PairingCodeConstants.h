#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vyra {

// Everything the watch must agree on with the phone's reader to draw a pairing code it can read. The watch holds
// its own copy of each value, as a real watch does; a test of the reader checks that both copies agree.
class PairingCodeConstants {
public:
    static constexpr size_t kKeyRecordLength = 136;
    static constexpr size_t kKeyHeaderLength = 8;
    static constexpr size_t kCodeFrameSymbols = 1024;
    static constexpr size_t kHeaderSymbols = 100;
    static constexpr size_t kPayloadSymbols = 924;

    // The descrambling key: header "QDXKEY01", then 128 mask bytes, the first 16 outputs of splitmix64 seeded with
    // 0x5EED0000C0DEF00D, each most significant byte first. Mask bit i (bit 7 - i mod 8 of byte 8 + i / 8) set
    // means symbol i is sent negated.
    static const std::array<uint8_t, kKeyRecordLength>& keyRecord();

    // The CRCs by index (0: 12 bits, 1: 24 bits, 2: 32 bits): width and the terms below the leading one.
    struct Crc {
        int width;
        uint32_t polynomial;
    };
    static constexpr size_t kCrcCount = 3;
    static const Crc& crc(size_t index);

    // Block types 5 to 10: payload bits, CRC index, and the tail-biting code (information bits and constraint
    // length; 0 for the rate-1/3 code of types 5 and 6).
    struct BlockType {
        int type;
        int payloadBits;
        size_t crcIndex;
        int codeInfoBits;
        int constraintLength;
    };
    static constexpr int kFirstBlockType = 5;
    static constexpr int kLastBlockType = 10;
    static const BlockType* blockType(int type);

    // The rate-1/3, K = 8 zero-start code of the block type and of types 5 and 6, in sending order (octal).
    static constexpr std::array<uint32_t, 3> kRate3Generators = { 0367, 0331, 0225 };

    // The generators of the tail-biting code of rate 1/n and constraint length K; empty when there is none.
    static std::span<const int16_t> generators(int n, int K);

    // How coded bits of the header and of types 5 and 6 are spread: segments of bits each sent `repeats` times.
    struct Layout {
        std::span<const int16_t> bitsPerSegment;
        std::span<const int16_t> repeatsPerBit;
        size_t firstSymbol;
    };
    static const Layout& headerLayout();
    // Types 5 and 6; null for the others, whose coded bits follow the repeat pattern of their code.
    static const Layout* payloadLayout(int type);

    // Fountain code of the payload: 110 bytes and their CRC-32 (index 2) are the 114 unknowns over GF(256) with the
    // reduction polynomial below; the coefficients of a block come from the linear congruential generator
    // x <- x * multiplier + increment (mod 2^32), started at the block's 5-bit seed, as (x >> 16) & 0xFF.
    static constexpr size_t kPayloadBytes = 110;
    static constexpr size_t kFountainUnknowns = 114;
    static constexpr size_t kFountainRowsPerBlock = 15;
    static constexpr uint32_t kFountainSeeds = 32;
    static constexpr uint32_t kGaloisPolynomial = 0x11D;
    static constexpr uint32_t kCoefficientMultiplier = 214013;
    static constexpr uint32_t kCoefficientIncrement = 2531011;
};

}
