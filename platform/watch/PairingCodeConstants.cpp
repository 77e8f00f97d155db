/*
 * Holds the constant tables a pairing code is drawn from: CRC polynomials, block types,
 * convolutional generators, spreading layouts and the descrambling key. The encoder starts from a
 * block type, whose row selects the CRC and then either a fixed layout (types 5 and 6) or, through
 * its constraint length, a tail-biting code. The tables depend on one another: changing a payload
 * length or CRC width changes the number of coded bits, which the layouts and generator rows must
 * still fit.
 */
#include "platform/watch/PairingCodeConstants.h"

namespace vyra {

namespace {

constexpr PairingCodeConstants::Crc kCrcs[PairingCodeConstants::kCrcCount] = {
    { 12, 0x80F },
    { 24, 0x805101 },
    { 32, 0x0000B3E1 },
};

// The rows must stay in type order without gaps, because blockType() indexes them by type - 5. The
// fourth column is payload plus CRC bits: type 7 has 47 + 24 = 71 and type 10 has 125 + 24 = 149.
constexpr PairingCodeConstants::BlockType kBlockTypes[] = {
    { 5, 32, 1, 0, 0 },
    { 6, 64, 1, 0, 0 },
    { 7, 47, 1, 71, 9 },
    { 8, 64, 2, 96, 8 },
    { 9, 98, 2, 130, 8 },
    { 10, 125, 1, 149, 9 },
};

constexpr int16_t kRate2[8][2] = {
    { 023, 035 },
    { 065, 057 },
    { 0133, 0171 },
    { 0345, 0237 },
    { 0561, 0753 },
    { 01167, 01545 },
    { 02371, 03661 },
    { 04335, 05723 },
};
constexpr int16_t kRate3[8][3] = {
    { 025, 033, 037 },
    { 047, 053, 075 },
    { 0133, 0145, 0175 },
    { 0225, 0331, 0367 },
    { 0557, 0663, 0711 },
    { 01117, 01365, 01633 },
    { 02353, 02671, 03175 },
    { 04767, 05723, 06265 },
};
constexpr int16_t kRateN[7][13] = {
    { 013, 015, 015, 017, 017, 013, 013, 017, 015, 0, 0, 0, 0 },
    { 025, 027, 033, 037, 035, 027, 035, 027, 035, 0, 0, 0, 0 },
    { 051, 055, 067, 077, 073, 053, 075, 071, 055, 0, 0, 0, 0 },
    { 0117, 0127, 0155, 0171, 0135, 0173, 0145, 0137, 0153, 0103, 0165, 0157, 0127 },
    { 0231, 0273, 0327, 0375, 0247, 0275, 0345, 0353, 0357, 0375, 0335, 0221, 0211 },
    { 0473, 0513, 0671, 0765, 0657, 0745, 0753, 0517, 0737, 0551, 0463, 0515, 0561 },
    { 01173, 01325, 01467, 01751, 01371, 01563, 01275, 01731, 01247, 0, 0, 0, 0 },
};

constexpr int16_t kHeaderBits[] = { 6, 1, 1, 2, 2 };
constexpr int16_t kHeaderRepeats[] = { 6, 7, 9, 11, 13 };
// The segments must use up the coded bits and fill the 924 payload symbols exactly. Type 5 codes
// 32 + 24 = 56 bits into 168, which is 69 + 78 + 7 * 3, and the repeats give 276 + 390 + 258 =
// 924.
constexpr int16_t kType5Bits[] = { 69, 78, 3, 3, 3, 3, 3, 3, 3 };
constexpr int16_t kType5Repeats[] = { 4, 5, 7, 9, 10, 12, 14, 16, 18 };
constexpr int16_t kType6Bits[] = { 223, 23, 3, 5, 3, 3, 2, 2 };
constexpr int16_t kType6Repeats[] = { 3, 4, 6, 7, 9, 11, 12, 13 };

const PairingCodeConstants::Layout kHeaderLayout { kHeaderBits, kHeaderRepeats, 0 };
const PairingCodeConstants::Layout kType5Layout { kType5Bits, kType5Repeats, PairingCodeConstants::kHeaderSymbols };
const PairingCodeConstants::Layout kType6Layout { kType6Bits, kType6Repeats, PairingCodeConstants::kHeaderSymbols };

}

const std::array<uint8_t, PairingCodeConstants::kKeyRecordLength>& PairingCodeConstants::keyRecord()
{
    // clang-format off
    static constexpr std::array<uint8_t, kKeyRecordLength> record = {
        0x51, 0x44, 0x58, 0x4B, 0x45, 0x59, 0x30, 0x31, 0x47, 0xBA, 0x00, 0x28,
        0xA9, 0x5B, 0x48, 0xE4, 0xF8, 0x6F, 0x13, 0xD4, 0xFE, 0x32, 0xEF, 0xFB,
        0xC8, 0x38, 0x2D, 0x50, 0x86, 0x23, 0xF5, 0xEB, 0xCA, 0xA2, 0x3F, 0x48,
        0x43, 0x73, 0xD5, 0x10, 0xC0, 0xC2, 0xD1, 0xA6, 0xB4, 0x11, 0x0B, 0x3C,
        0x2E, 0x2F, 0x19, 0x9E, 0xC8, 0x73, 0x26, 0x31, 0x55, 0xC3, 0xF4, 0xCE,
        0x3A, 0xCE, 0x63, 0xDC, 0x04, 0x04, 0xA7, 0xEC, 0xAE, 0xD7, 0xCA, 0x1E,
        0x9E, 0x8E, 0x92, 0x14, 0x50, 0x07, 0x80, 0xB0, 0x7E, 0xC6, 0xD8, 0xE3,
        0x45, 0x8F, 0xD3, 0xFB, 0x4B, 0xFE, 0xEC, 0x39, 0xED, 0x60, 0xB9, 0xD2,
        0x55, 0xBF, 0x00, 0x52, 0x9C, 0x23, 0x63, 0x38, 0xD3, 0x54, 0x31, 0x24,
        0x73, 0x17, 0x5B, 0x3E, 0xB2, 0xD1, 0xDF, 0x13, 0x74, 0xC5, 0x46, 0xF9,
        0xA2, 0x34, 0x4D, 0x55, 0x41, 0x79, 0xF0, 0xB4, 0x97, 0x76, 0x0D, 0xBB,
        0xB3, 0x0A, 0xB3, 0xAF,
    };
    // clang-format on
    return record;
}

const PairingCodeConstants::Crc& PairingCodeConstants::crc(size_t index)
{
    // An index past the table falls back to the 12-bit CRC instead of reading out of bounds.
    return kCrcs[index < kCrcCount ? index : 0];
}

const PairingCodeConstants::BlockType* PairingCodeConstants::blockType(int type)
{
    if (type < kFirstBlockType || type > kLastBlockType)
        return nullptr;
    return &kBlockTypes[type - kFirstBlockType];
}

std::span<const int16_t> PairingCodeConstants::generators(int n, int K)
{
    if (n == 2 && K >= 5 && K <= 12)
        return kRate2[K - 5];
    if (n == 3 && K >= 5 && K <= 12)
        return kRate3[K - 5];
    // The first row is K = 4, and the span is cut to the first n entries of the row: type 10 (n =
    // 6, K = 9) gets 0473 to 0745.
    if (n >= 4 && n <= 13 && K >= 4 && K <= 10)
        return std::span<const int16_t>(kRateN[K - 4], size_t(n));
    return {};
}

const PairingCodeConstants::Layout& PairingCodeConstants::headerLayout()
{
    return kHeaderLayout;
}

const PairingCodeConstants::Layout* PairingCodeConstants::payloadLayout(int type)
{
    if (type == 5)
        return &kType5Layout;
    if (type == 6)
        return &kType6Layout;
    return nullptr;
}

}
