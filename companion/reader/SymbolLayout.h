#pragma once

#include <cstdint>

// How coded bits are spread over the symbols of a code frame: segment g holds bitsPerSegment[g] coded bits, each
// sent as repeatsPerBit[g] consecutive symbols; the segments follow each other from firstSymbol.
struct SymbolLayout {
    int16_t segmentCount { 0 };
    int16_t firstSymbol { 0 };
    const int16_t* bitsPerSegment { nullptr };
    const int16_t* repeatsPerBit { nullptr };

    int32_t CodedBits() const;
    int32_t Symbols() const;

    // The block type, the first 100 symbols.
    static const SymbolLayout& Header();
    // The payload of block types 5 and 6, the last 924 symbols.
    static const SymbolLayout& Type5();
    static const SymbolLayout& Type6();
    // The payload of block types 7 to 10: every symbol its own coded bit (the code's repeat pattern groups them).
    static const SymbolLayout& OneSegment();
};

inline constexpr int32_t kCodeFrameSymbols = 1024;
inline constexpr int32_t kHeaderSymbols = 100;
inline constexpr int32_t kPayloadSymbols = 924;

// One metric per coded bit of `layout`: the sum of the bit's symbols weighted by (R + 1 - repeats), R being the
// layout's largest repeat count, so that bits sent more often do not drown out the others. A segment with a repeat
// count below 1 gives zero metrics. Returns the number of metrics written.
int32_t ComputeLayoutMetrics(const SymbolLayout& layout, const int16_t* softSymbols, int32_t* metrics);
