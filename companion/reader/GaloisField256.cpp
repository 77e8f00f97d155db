#include "companion/reader/GaloisField256.h"

namespace {

// Indexed by (nibble << 8) | a: a times the nibble, shifted left by `shift` bits.
constexpr std::array<uint8_t, 4096> makeProducts(unsigned shift)
{
    std::array<uint8_t, 4096> table {};
    for (unsigned nibble = 0; nibble < 16; ++nibble) {
        for (unsigned a = 0; a < 256; ++a)
            table[(nibble << 8) | a] = GaloisField256::MultiplySlow(uint8_t(a), uint8_t(nibble << shift));
    }
    return table;
}

constexpr std::array<uint8_t, 256> makeInverses()
{
    std::array<uint8_t, 256> table {};
    for (unsigned a = 1; a < 256; ++a) {
        for (unsigned b = 1; b < 256; ++b) {
            if (GaloisField256::MultiplySlow(uint8_t(a), uint8_t(b)) == 1) {
                table[a] = uint8_t(b);
                break;
            }
        }
    }
    return table;
}

}

constinit const std::array<uint8_t, 4096> GaloisField256::s_lowProducts = makeProducts(0);
constinit const std::array<uint8_t, 4096> GaloisField256::s_highProducts = makeProducts(4);
constinit const std::array<uint8_t, 256> GaloisField256::s_inverses = makeInverses();
