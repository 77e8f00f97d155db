/*
 * Holds the constant tables that spread coded bits over a code frame, and folds received symbols
 * back into one metric per bit. The accessors return references to static constants, so a pointer
 * to a layout stays valid for the whole run. ComputeLayoutMetrics walks the segments with one
 * running symbol index, so the order of the table entries is the order on the frame.
 */
#include "companion/reader/SymbolLayout.h"

namespace {

constexpr int16_t kHeaderBits[] = { 6, 1, 1, 2, 2 };
constexpr int16_t kHeaderRepeats[] = { 6, 7, 9, 11, 13 };
// Bits times repeats must add up to the 924 payload symbols: 69 * 4 + 78 * 5 = 666, and the seven
// 3-bit segments add 3 * 86 = 258.
constexpr int16_t kType5Bits[] = { 69, 78, 3, 3, 3, 3, 3, 3, 3 };
constexpr int16_t kType5Repeats[] = { 4, 5, 7, 9, 10, 12, 14, 16, 18 };
constexpr int16_t kType6Bits[] = { 223, 23, 3, 5, 3, 3, 2, 2 };
constexpr int16_t kType6Repeats[] = { 3, 4, 6, 7, 9, 11, 12, 13 };
constexpr int16_t kOneSegmentBits[] = { 924 };
constexpr int16_t kOneSegmentRepeats[] = { 1 };

constexpr SymbolLayout kHeader { 5, 0, kHeaderBits, kHeaderRepeats };
constexpr SymbolLayout kType5 { 9, 100, kType5Bits, kType5Repeats };
constexpr SymbolLayout kType6 { 8, 100, kType6Bits, kType6Repeats };
constexpr SymbolLayout kOneSegment { 1, 100, kOneSegmentBits, kOneSegmentRepeats };

}

const SymbolLayout& SymbolLayout::Header()
{
    return kHeader;
}
const SymbolLayout& SymbolLayout::Type5()
{
    return kType5;
}
const SymbolLayout& SymbolLayout::Type6()
{
    return kType6;
}
const SymbolLayout& SymbolLayout::OneSegment()
{
    return kOneSegment;
}

int32_t SymbolLayout::CodedBits() const
{
    int32_t bits = 0;
    for (int16_t g = 0; g < segmentCount; ++g)
        bits += bitsPerSegment[g];
    return bits;
}

int32_t SymbolLayout::Symbols() const
{
    int32_t symbols = 0;
    for (int16_t g = 0; g < segmentCount; ++g) {
        if (repeatsPerBit[g] > 0)
            symbols += bitsPerSegment[g] * repeatsPerBit[g];
    }
    return symbols;
}

int32_t ComputeLayoutMetrics(const SymbolLayout& layout, const int16_t* softSymbols, int32_t* metrics)
{
    if (!softSymbols || !metrics || !layout.bitsPerSegment || !layout.repeatsPerBit)
        return 0;
    int32_t largest = 0;
    for (int16_t g = 0; g < layout.segmentCount; ++g) {
        if (layout.repeatsPerBit[g] > largest)
            largest = layout.repeatsPerBit[g];
    }
    int32_t symbol = layout.firstSymbol;
    int32_t written = 0;
    for (int16_t g = 0; g < layout.segmentCount; ++g) {
        int32_t repeats = layout.repeatsPerBit[g];
        // For type 5 the largest count is 18, so a bit sent 4 times weighs 15 and one sent 18
        // times weighs 1: with symbols of 10 they give 600 and 180.
        int32_t weight = largest + 1 - repeats;
        for (int16_t j = 0; j < layout.bitsPerSegment[g]; ++j) {
            // The zero keeps later bits at their index, and no symbol is consumed.
            if (repeats < 1) {
                metrics[written++] = 0;
                continue;
            }
            int32_t sum = 0;
            // Past the end of the frame a bit gets a partial or zero sum but is still counted.
            for (int32_t r = 0; r < repeats && symbol < kCodeFrameSymbols; ++r)
                sum += softSymbols[symbol++];
            metrics[written++] = sum * weight;
        }
    }
    return written;
}
