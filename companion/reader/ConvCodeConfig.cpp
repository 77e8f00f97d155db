/*
 * Sets up a convolutional code for a given number of information bits. Build derives n, spreads
 * the coded bits over the symbols, looks up the generators and sizes the trellis working memory,
 * in that order, and stops at the first step that fails. It releases earlier state first, so a
 * config can be built again.
 */
#include "companion/reader/ConvCodeConfig.h"

namespace {

// Rate 1/2 and 1/3, K = 5..12 (octal).
constexpr int16_t kRate2[8][2] = {
    { 023, 035 },
    { 065, 057 },
    { 0133, 0171 },
    { 0345, 0237 },
    { 0561, 0753 },
    { 01167, 01545 },
    { 02371, 03661 },
    { 04335, 05723 },
};
constexpr int16_t kRate3[8][3] = {
    { 025, 033, 037 },
    { 047, 053, 075 },
    { 0133, 0145, 0175 },
    { 0225, 0331, 0367 },
    { 0557, 0663, 0711 },
    { 01117, 01365, 01633 },
    { 02353, 02671, 03175 },
    { 04767, 05723, 06265 },
};
// Rates 1/4 to 1/13, K = 4..10: the first n entries of the row (zero entries stay zero generators).
constexpr int16_t kRateN[7][13] = {
    { 013, 015, 015, 017, 017, 013, 013, 017, 015, 0, 0, 0, 0 },
    { 025, 027, 033, 037, 035, 027, 035, 027, 035, 0, 0, 0, 0 },
    { 051, 055, 067, 077, 073, 053, 075, 071, 055, 0, 0, 0, 0 },
    { 0117, 0127, 0155, 0171, 0135, 0173, 0145, 0137, 0153, 0103, 0165, 0157, 0127 },
    { 0231, 0273, 0327, 0375, 0247, 0275, 0345, 0353, 0357, 0375, 0335, 0221, 0211 },
    { 0473, 0513, 0671, 0765, 0657, 0745, 0753, 0517, 0737, 0551, 0463, 0515, 0561 },
    { 01173, 01325, 01467, 01751, 01371, 01563, 01275, 01731, 01247, 0, 0, 0, 0 },
};

}

// n picks the table and K the row. The rows for K = 4..6 and 10 hold nine non-zero generators, so
// n = 10..13 gets zero ones there.
const int16_t* ConvCodeGenerators(uint32_t n, uint32_t K)
{
    if (n == 2 && K >= 5 && K <= 12)
        return kRate2[K - 5];
    if (n == 3 && K >= 5 && K <= 12)
        return kRate3[K - 5];
    if (n >= 4 && n <= 13 && K >= 4 && K <= 10)
        return kRateN[K - 4];
    return nullptr;
}

std::vector<uint16_t> BuildRepeatPattern(uint32_t codedBits)
{
    if (codedBits == 0 || codedBits > kCodedSymbols)
        return {};
    // Spreads the 924 - codedBits doubled bits evenly: the accumulator gains (924.5 - codedBits) / codedBits per
    // coded bit in Q16, and a bit is doubled whenever it passes one.
    uint32_t step = (0x39C8000u - codedBits * 0x10000u) / codedBits;
    std::vector<uint16_t> pattern(codedBits);
    uint32_t acc = 0;
    uint32_t sum = 0;
    for (uint32_t j = 0; j < codedBits; ++j) {
        if (acc > 0xFFFF) {
            pattern[j] = 2;
            acc -= 0x10000;
        } else {
            pattern[j] = 1;
        }
        acc += step;
        sum += pattern[j];
    }
    // Truncation can leave the total one short, and the last bit takes the rest. For 618 coded
    // bits the step is 32502, which doubles 305 bits and sums to 923, so the last bit goes from 1
    // to 2.
    pattern[codedBits - 1] = static_cast<uint16_t>(pattern[codedBits - 1] + (kCodedSymbols - sum));
    return pattern;
}

int ConvCodeConfig::Build(ConvCodeConfig* c, uint32_t infoBits, uint32_t K)
{
    if (!c)
        return kReaderNullPointer;
    Release(c);
    uint32_t n = infoBits ? kCodedSymbols / infoBits : 0;
    uint32_t codedBits = infoBits * n;
    c->infoBits = static_cast<uint16_t>(infoBits);
    c->K = static_cast<uint8_t>(K);
    c->n = static_cast<uint8_t>(n);
    c->codedBits = static_cast<uint16_t>(codedBits);

    c->repeatPattern = BuildRepeatPattern(codedBits);
    // Zero information bits, or more than 924, give codedBits 0 and end here, before there is a
    // trellis.
    if (c->repeatPattern.empty())
        return kReaderBadArgument;

    c->trellis = std::make_unique<TrellisState>();
    TrellisState& t = *c->trellis;
    t.genericAllowed = true;
    // A refusal from here on leaves a trellis with only genericAllowed set, so go by the result,
    // not by the pointer.
    if (n < 2 || n > 13)
        return kReaderBadArgument;
    const int16_t* generators = ConvCodeGenerators(n, K);
    if (!generators)
        return kReaderBadArgument;

    t.n = static_cast<int32_t>(n);
    t.K = static_cast<int32_t>(K);
    t.slots = 1u << K;
    t.half = 1u << (K - 1);
    t.codedBits = static_cast<uint16_t>(codedBits);
    t.steps = static_cast<uint16_t>(infoBits);
    t.generators.assign(generators, generators + n);
    // The last group of n starts at codedBits - n, so 13 entries can be read from the start of any
    // group: 300 bits at n = 3 need 897 + 13 = 910.
    t.branchInputs.assign(codedBits - n + 13, 0);
    t.pattern = c->repeatPattern;
    t.metricStore.assign(2 * size_t(t.slots), 0);
    // Both pointers aim into metricStore, which must not be resized while they are in use.
    t.current = t.metricStore.data();
    t.previous = t.metricStore.data() + t.slots;
    t.wordsPerRow = static_cast<int32_t>((t.half + 31) / 32);
    t.decisionRows = 2 * t.steps;
    t.decisions.assign(size_t(t.decisionRows) * size_t(t.wordsPerRow), 0);
    t.decisionCursor = t.decisions.data();
    return kReaderSuccess;
}

void ConvCodeConfig::Release(ConvCodeConfig* c)
{
    if (!c)
        return;
    c->trellis.reset();
    c->repeatPattern.clear();
    c->repeatPattern.shrink_to_fit();
}
