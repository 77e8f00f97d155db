/*
 * Checks the CRC that follows a message by running the message through a shift register, one bit
 * at a time, and comparing the remainder with the received bits.
 */
#include "companion/reader/BitCrc.h"

namespace {

struct CrcDefinition {
    int32_t width;
    uint32_t polynomial;
};

constexpr CrcDefinition kCrcs[kBitCrcCount] = {
    { 12, 0x80F },
    { 24, 0x805101 },
    { 32, 0x0000B3E1 },
};

}

int32_t BitCrcWidth(uint32_t crcIndex)
{
    return crcIndex < kBitCrcCount ? kCrcs[crcIndex].width : 0;
}

uint32_t BitCrcPolynomial(uint32_t crcIndex)
{
    return crcIndex < kBitCrcCount ? kCrcs[crcIndex].polynomial : 0;
}

int CheckBitCrc(const uint8_t* bits, int32_t payloadBits, uint32_t crcIndex)
{
    // The caller must supply payloadBits + width readable bytes; that length cannot be checked
    // here.
    if (!bits || payloadBits < 0 || crcIndex >= kBitCrcCount)
        return 0;
    auto width = kCrcs[crcIndex].width;
    auto polynomial = kCrcs[crcIndex].polynomial;
    uint32_t topBit = 1u << (width - 1);
    // Shifting a 32-bit value by 32 is undefined, so the widest CRC takes its mask as a constant.
    uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;

    // Bit k-1 of the register is cell ck; the message enters at c1 and is followed by `width` zero bits.
    uint32_t cells = 0;
    // With index 0 and the single message bit 1, twelve steps bring the register to 0x800 and the
    // thirteenth leaves the remainder 0x80F.
    for (int32_t i = 0; i < payloadBits + width; ++i) {
        uint32_t feedback = (cells & topBit) ? polynomial : 0;
        uint32_t in = i < payloadBits ? (bits[i] & 1u) : 0;
        cells = (((cells << 1) & mask) ^ feedback) ^ in;
    }
    for (int32_t j = 0; j < width; ++j) {
        uint32_t expected = (cells >> (width - 1 - j)) & 1u;
        if ((bits[payloadBits + j] & 1u) != expected)
            return 0;
    }
    return 1;
}
