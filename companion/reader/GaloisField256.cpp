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

// a^254 is the inverse of a (a^255 = 1), by square and multiply: a few products per element, so the table stays
// within every compiler's budget for constant evaluation (a search over all b does not).
constexpr std::array<uint8_t, 256> makeInverses()
{
    std::array<uint8_t, 256> table {};
    for (unsigned a = 1; a < 256; ++a) {
        uint8_t result = 1;
        uint8_t power = uint8_t(a);
        for (unsigned exponent = 254; exponent; exponent >>= 1) {
            if (exponent & 1)
                result = GaloisField256::MultiplySlow(result, power);
            power = GaloisField256::MultiplySlow(power, power);
        }
        table[a] = result;
    }
    return table;
}

}

constinit const std::array<uint8_t, 4096> GaloisField256::s_lowProducts = makeProducts(0);
constinit const std::array<uint8_t, 4096> GaloisField256::s_highProducts = makeProducts(4);
constinit const std::array<uint8_t, 256> GaloisField256::s_inverses = makeInverses();
