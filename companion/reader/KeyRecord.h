#pragma once

#include <array>
#include <cstdint>

// The descrambling key the reader is reset with: an 8-byte printable header, then 128 mask bytes whose 1,024 bits
// (most significant bit first) say which symbols of a code frame the watch sent negated.
inline constexpr int32_t kKeyRecordLength = 136;
inline constexpr int32_t kKeyRecordHeaderLength = 8;

extern const std::array<uint8_t, kKeyRecordLength> KeyRecord;
