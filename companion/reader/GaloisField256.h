#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// GF(256) with the reduction polynomial x^8 + x^4 + x^3 + x^2 + 1, table driven: a product is the XOR of one lookup
// for each nibble of the multiplier.
class GaloisField256 {
public:
    static constexpr uint32_t kPolynomial = 0x11D;

    static uint8_t Multiply(uint8_t a, uint8_t b)
    {
        return s_lowProducts[(size_t(b & 0x0F) << 8) | a] ^ s_highProducts[(size_t(b >> 4) << 8) | a];
    }
    // The inverse of 0 is taken as 0.
    static uint8_t Inverse(uint8_t a) { return s_inverses[a]; }
    // Slow bitwise product, the reference the tables are built from.
    static constexpr uint8_t MultiplySlow(uint8_t a, uint8_t b)
    {
        uint32_t product = 0;
        uint32_t x = a;
        for (uint32_t y = b; y; y >>= 1) {
            if (y & 1)
                product ^= x;
            x <<= 1;
            if (x & 0x100)
                x ^= kPolynomial;
        }
        return static_cast<uint8_t>(product);
    }

private:
    static const std::array<uint8_t, 4096> s_lowProducts;
    static const std::array<uint8_t, 4096> s_highProducts;
    static const std::array<uint8_t, 256> s_inverses;
};
