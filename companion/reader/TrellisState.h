#pragma once

#include <cstdint>
#include <vector>

// The working state of a tail-biting Viterbi decoder of rate 1/n and constraint length K. The K-bit state holds the
// last K information bits, the newest in bit K-1; butterfly m joins the predecessors 2m and 2m+1 into the states m
// and m + half.
struct TrellisState {
    int32_t n { 0 };
    int32_t K { 0 };
    uint32_t slots { 0 }; // 2^K path metrics
    uint32_t half { 0 }; // 2^(K-1) butterflies per step
    uint16_t codedBits { 0 };
    uint16_t steps { 0 }; // information bits, trellis steps per pass
    std::vector<int16_t> generators;
    std::vector<uint16_t> pattern;
    // 2 * steps rows of wordsPerRow words; butterfly m of a step in bit 31 - (m mod 32) of word m / 32 of its row.
    std::vector<uint32_t> decisions;
    int32_t decisionRows { 0 };
    int32_t wordsPerRow { 0 };
    // Where the next add-compare-select step writes its row; advanced by every step.
    uint32_t* decisionCursor { nullptr };
    std::vector<int32_t> metricStore; // 2 * slots
    int32_t* current { nullptr }; // metrics after the last step
    int32_t* previous { nullptr }; // the other half of the store
    std::vector<int32_t> branchInputs; // one combined input per coded bit, padded for wide loads
    bool genericAllowed { false };
};
