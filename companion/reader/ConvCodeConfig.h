#pragma once

#include "companion/reader/ReaderResult.h"
#include "companion/reader/TrellisState.h"

#include <cstdint>
#include <memory>
#include <vector>

// A tail-biting convolutional code of rate 1/n (n = floor(924 / infoBits)) and constraint length K whose coded bits
// are spread over exactly 924 symbols, each sent once or twice by the repeat pattern.
struct ConvCodeConfig {
    std::unique_ptr<TrellisState> trellis;
    std::vector<uint16_t> repeatPattern; // symbols per coded bit
    uint16_t codedBits { 0 };
    uint16_t infoBits { 0 };
    uint8_t K { 0 };
    uint8_t n { 0 };

    // kReaderSuccess; kReaderNullPointer for a null config; kReaderBadArgument for an unsupported rate or constraint
    // length (what was built stays until Release).
    static int Build(ConvCodeConfig*, uint32_t infoBits, uint32_t K);
    static void Release(ConvCodeConfig*);
};

inline constexpr uint32_t kCodedSymbols = 924;

// The n generator polynomials of the rate-1/n code of constraint length K, null when there is none.
const int16_t* ConvCodeGenerators(uint32_t n, uint32_t K);

// The symbols each coded bit is sent as, covering exactly 924 symbols; empty when codedBits is 0 or above 924.
std::vector<uint16_t> BuildRepeatPattern(uint32_t codedBits);
