#pragma once

#include <cstdint>

// CRCs over one-bit-per-byte messages, by index: 0 = 12 bits, 1 = 24 bits, 2 = 32 bits.
inline constexpr uint32_t kBitCrcCount = 3;

// Width of CRC `crcIndex`, 0 for an unknown index.
int32_t BitCrcWidth(uint32_t crcIndex);
// Generator terms below the leading one (bit i = coefficient of x^i), 0 for an unknown index.
uint32_t BitCrcPolynomial(uint32_t crcIndex);

// 1 when the CRC bits that follow `payloadBits` message bits in `bits` match the remainder of the message, else 0.
// The register starts at zero and nothing is inverted; the received CRC is read highest remainder term first.
int CheckBitCrc(const uint8_t* bits, int32_t payloadBits, uint32_t crcIndex);
