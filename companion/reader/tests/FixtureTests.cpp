/*
 * Holds the decoder's small arithmetic parts to fixed tables of cases: the bit CRC, the integer
 * square root, the first fountain coefficient and the set-up of the convolutional code. The set-up
 * tests follow one configuration from Build, which chooses the rate and the repeat pattern,
 * through the trellis and the kernel picked for it, to Release. A repeat pattern always adds up to
 * 924 sent bits, and the expected counts of coded and doubled bits follow from that number.
 */
#include "companion/reader/BitCrc.h"
#include "companion/reader/ConvCodeConfig.h"
#include "companion/reader/FountainState.h"
#include "companion/reader/IntegerSqrt.h"
#include "companion/reader/ViterbiAcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace {

struct CrcCase {
    const char* name;
    uint32_t crcIndex;
    std::vector<uint8_t> bits; // message then received CRC
    int32_t payloadBits;
    int expected;
};

TEST(ReaderFixtures, CheckBitCrc)
{
    // x^13 mod (x^12 + x^11 + x^3 + x^2 + x + 1) = x^11 + x^4 + 1, read highest term first.
    const std::vector<uint8_t> crc12 = { 1, 0, kReaderSuccess, 0, 0, 0, 0, 1, 0, 0, 0, 1 };
    // Message bits 1 0 stand for x, and the twelve CRC places shift it to x^13, the power reduced
    // above.
    std::vector<uint8_t> good = { 1, 0 };
    good.insert(good.end(), crc12.begin(), crc12.end());
    std::vector<uint8_t> flipped = good;
    flipped.back() ^= 1;
    std::vector<uint8_t> zeros32(32 + 24, 0);
    std::vector<uint8_t> zerosWithOne = zeros32;
    zerosWithOne[40] = 1;

    const CrcCase cases[] = {
        { "example", 0, good, 2, 1 },
        { "last CRC bit flipped", 0, flipped, 2, 0 },
        { "all-zero payload has an all-zero CRC", 1, zeros32, 32, 1 },
        { "all-zero payload with a CRC bit set", 1, zerosWithOne, 32, 0 },
        { "index 3 is unknown", 3, zeros32, 32, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckBitCrc(c.bits.data(), c.payloadBits, c.crcIndex), c.expected) << c.name;
}

TEST(ReaderFixtures, IntegerSqrt)
{
    // From 65536 on the result is an approximation: 248 for a true 256 is 3.1 percent low, inside
    // the 4 percent the next test allows. Negative input gives -1.
    const std::pair<int32_t, int> cases[] = {
        { 0, 0 },
        { 1, 1 },
        { 255, 15 },
        { 256, 16 },
        { 65535, 255 },
        { 65536, 248 },
        { -5, -1 },
    };
    for (auto [x, root] : cases)
        EXPECT_EQ(IntegerSqrt(x), root) << x;
}

TEST(ReaderFixtures, IntegerSqrtIsExactBelow65536AndCloseAbove)
{
    for (int32_t x = 0; x < 65536; ++x)
        ASSERT_EQ(IntegerSqrt(x), int(std::sqrt(double(x)))) << x;
    // x is 64 bits wide because x * 5 passes the 32-bit range before the loop ends.
    for (int64_t x = 65536; x <= 0x7FFFFFFF; x = x * 5 / 4 + 7) {
        double root = std::sqrt(double(x));
        EXPECT_NEAR(IntegerSqrt(int32_t(x)), root, root * 0.04) << x;
    }
}

TEST(ReaderFixtures, FirstFountainCoefficientOfSeedZero)
{
    FountainCoefficientGenerator generator(0);
    EXPECT_EQ(generator.Next(), 38);
}

struct BuildCase {
    uint32_t infoBits;
    uint32_t K;
    int result;
    uint32_t n;
    uint32_t codedBits;
    uint32_t step; // of the repeat pattern
    std::vector<uint32_t> doubled; // coded bits sent twice, when listed
    uint32_t doubledCount;
    ViterbiAcsKernel kernel;
};

std::vector<uint32_t> doubledBits(const std::vector<uint16_t>& pattern)
{
    std::vector<uint32_t> doubled;
    for (uint32_t j = 0; j < pattern.size(); ++j) {
        if (pattern[j] == 2)
            doubled.push_back(j);
    }
    return doubled;
}

TEST(ReaderFixtures, BuildRepeatPatterns)
{
    std::vector<uint32_t> type10Doubled;
    {
        // Every coded bit where the Q16 accumulator (step 2235 per bit) passes one.
        uint32_t acc = 0;
        // The accumulator is tested before the step is added, so bit j sees j steps: 29 make
        // 64815, 30 make 67050, and bit 30 is the first one doubled.
        for (uint32_t j = 0; j < 894; ++j) {
            if (acc > 0xFFFF) {
                type10Doubled.push_back(j);
                acc -= 0x10000;
            }
            acc += 2235;
        }
    }
    // n is the whole part of 924 / infoBits, codedBits is n * infoBits, and the doubled bits make
    // up the rest: 149 gives 6, 894 and 30. K = 11 is refused with these already filled in,
    // whereas 0 and 925, which leave no usable n, are refused with the counts at zero and the
    // pattern empty.
    const BuildCase cases[] = {
        { 149, 9, kReaderSuccess, 6, 894, 2235, type10Doubled, 30, ViterbiAcs_r6_k9 },
        { 71, 9, kReaderSuccess, 13, 923, 106, { 619 }, 1, ViterbiAcs_r13_k9 },
        { 96, 8, kReaderSuccess, 9, 864, 0, {}, 60, ViterbiAcs_r9_k8 },
        { 130, 8, kReaderSuccess, 7, 910, 0, {}, 14, ViterbiAcs_r7_k8 },
        { 300, 8, kReaderSuccess, 3, 900, 0, {}, 24, ViterbiAcs_generic },
        { 50, 11, kReaderBadArgument, 18, 900, 0, {}, 24, nullptr },
        { 0, 8, kReaderBadArgument, 0, 0, 0, {}, 0, nullptr },
        { 925, 8, kReaderBadArgument, 0, 0, 0, {}, 0, nullptr },
    };
    ASSERT_EQ(type10Doubled.size(), 30u);
    EXPECT_EQ(type10Doubled[0], 30u);
    EXPECT_EQ(type10Doubled[1], 59u);
    EXPECT_EQ(type10Doubled[2], 88u);
    EXPECT_EQ(type10Doubled[3], 118u);
    EXPECT_EQ(type10Doubled.back(), 880u);

    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "Build(" << c.infoBits << ", " << c.K << ")");
        ConvCodeConfig config;
        EXPECT_EQ(ConvCodeConfig::Build(&config, c.infoBits, c.K), c.result);
        EXPECT_EQ(config.n, c.n);
        EXPECT_EQ(config.codedBits, c.codedBits);
        if (c.step) {
            // 0x39C8000 is 924.5 in Q16. For 894 coded bits the excess of 30.5, divided by 894,
            // gives a step of 2235.
            EXPECT_EQ((0x39C8000u - c.codedBits * 0x10000u) / c.codedBits, c.step);
        }
        if (c.codedBits) {
            ASSERT_EQ(config.repeatPattern.size(), c.codedBits);
            EXPECT_EQ(std::accumulate(config.repeatPattern.begin(), config.repeatPattern.end(), 0u), 924u);
            auto doubled = doubledBits(config.repeatPattern);
            EXPECT_EQ(doubled.size(), c.doubledCount);
            if (!c.doubled.empty()) {
                EXPECT_EQ(doubled, c.doubled);
            }
            // The final correction changes nothing: the last entry is 1 or 2 like the others.
            EXPECT_LE(config.repeatPattern.back(), 2);
        } else {
            EXPECT_TRUE(config.repeatPattern.empty());
        }
        if (c.result == 0) {
            ASSERT_TRUE(config.trellis);
            EXPECT_EQ(config.trellis->half, 1u << (c.K - 1));
            EXPECT_EQ(config.trellis->decisionRows, 2 * int32_t(c.infoBits));
            // The inputs reach 13 entries past the start of the last group of n, so 894 coded bits
            // at n = 6 need 901.
            EXPECT_EQ(config.trellis->branchInputs.size(), c.codedBits - c.n + 13);
            EXPECT_EQ(SelectViterbiAcsKernel(config.trellis->n, config.trellis->K, true), c.kernel);
        }
        // Release also runs on configurations that Build refused, and must leave no trellis in
        // either case.
        ConvCodeConfig::Release(&config);
        EXPECT_FALSE(config.trellis);
    }
}

TEST(ReaderFixtures, BuildRate3UsesTheRate3Generators)
{
    ConvCodeConfig config;
    ASSERT_EQ(ConvCodeConfig::Build(&config, 300, 8), kReaderSuccess);
    // The generators are octal literals, so their leading zeros matter; 300 bits give n = 3 and
    // hence three of them.
    EXPECT_EQ(config.trellis->generators, (std::vector<int16_t> { 0225, 0331, 0367 }));
}

}
