#pragma once

#include <algorithm>
#include <cstdint>

// Lane arithmetic of the kernels, written out so that a scalar loop gives the same bytes as a vector one.
inline uint8_t Sat8u(int32_t v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}
inline int8_t Sat8(int32_t v)
{
    return static_cast<int8_t>(std::clamp(v, -128, 127));
}
inline uint16_t Sat16u(int64_t v)
{
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}
inline int16_t Sat16(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}
inline int32_t Sat32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Saturating doubling multiply returning the high half, without and with rounding.
inline int16_t Dmulh(int32_t a, int32_t b)
{
    return Sat16((2 * static_cast<int64_t>(a) * b) >> 16);
}
inline int16_t Rdmulh(int32_t a, int32_t b)
{
    return Sat16((2 * static_cast<int64_t>(a) * b + 32768) >> 16);
}

// Leading zero bits of a 16-bit value (16 for zero).
inline int LeadingZeros16(uint16_t v)
{
    int n = 0;
    for (uint32_t probe = 0x8000; probe && !(v & probe); probe >>= 1)
        ++n;
    return n;
}
