#include "companion/reader/IntegerSqrt.h"

#include <array>
#include <cstddef>

namespace {

// T[i] = floor(16 * sqrt(i)).
constexpr std::array<uint8_t, 256> makeRootTable()
{
    std::array<uint8_t, 256> table {};
    uint32_t root = 0;
    for (uint32_t i = 0; i < 256; ++i) {
        // Largest r with r * r <= 256 * i.
        while ((root + 1) * (root + 1) <= 256 * i)
            ++root;
        table[i] = static_cast<uint8_t>(root);
    }
    return table;
}

constexpr auto kRootTable = makeRootTable();

// Linear seed of a reciprocal on [0.5, 1): 48/17 - 32/17 * m, both in Q16.
constexpr int64_t kReciprocalIntercept = 185043;
constexpr int64_t kReciprocalSlope = 123362;

int estimateLargeRoot(int64_t x)
{
    // x in [2^(16+2j), 2^(18+2j)): the table covers the top bits and the result is scaled back by 2^(1+j).
    int j = 0;
    while (j < 7 && x >= (int64_t { 1 } << (18 + 2 * j)))
        ++j;
    int64_t estimate = int64_t { kRootTable[static_cast<size_t>(x >> (10 + 2 * j))] } << (1 + j);

    // One Newton step, x / estimate taken as x times a polynomial reciprocal of the normalised estimate.
    int exponent = 0;
    while ((int64_t { 1 } << exponent) <= estimate)
        ++exponent;
    int64_t mantissaQ16 = (estimate << 16) >> exponent; // estimate / 2^exponent in [0.5, 1)
    int64_t reciprocalQ16 = kReciprocalIntercept - ((kReciprocalSlope * mantissaQ16) >> 16);
    int64_t quotient = (x * reciprocalQ16) >> (16 + exponent);
    int64_t root = (estimate + quotient) / 2;
    if (root * root > x)
        --root;
    return static_cast<int>(root);
}

}

int IntegerSqrt(int32_t x)
{
    if (x < 0)
        return -1;
    if (x < 256)
        return kRootTable[static_cast<size_t>(x)] >> 4;
    if (x >= 65536)
        return estimateLargeRoot(x);

    int a;
    if (x < 1024)
        a = kRootTable[static_cast<size_t>(x >> 2)] >> 3;
    else if (x < 4096)
        a = kRootTable[static_cast<size_t>(x >> 4)] >> 2;
    else if (x < 16384)
        a = kRootTable[static_cast<size_t>(x >> 6)] >> 1;
    else
        a = kRootTable[static_cast<size_t>(x >> 8)];
    return (a + 1) * (a + 1) <= x ? a + 1 : a;
}
