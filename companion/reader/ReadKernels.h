#pragma once

#include "companion/reader/KernelPath.h"

#include <cstdint>

// Kernels of the read stage at their fixed shapes (scalar reference versions, same bytes as the vector ones).

inline constexpr int32_t kReadBlockRows = 36;
inline constexpr int32_t kReadBlockStride = 48;
inline constexpr int32_t kReadCore = 32;

// Sign filter of a warped block: every byte of the 36 x 48 buffer becomes the sum over its eight neighbours of
// sign(pixel - neighbour), -8..8; neighbours outside the buffer count 0.
void octaxis_36x48_N(const uint8_t* block, int8_t* filtered);

// Correlation of a 32 x 32 reference cut (bytes -16, 0, 16) with a filtered block (stride 48) at the nine alignments
// dx, dy in 0..2: correlations[3 dx + dy] = sum R(i, j) F(1 + dy + i, 1 + dx + j). Also the reference energy
// (sum R^2) and the energy of the centre alignment (sum F(2 + i, 2 + j)^2, a 16-bit sum). The reference is
// multiplied as R / 16 and the sums scaled back, as the vector form does.
void CrossCorrInt8_32x32_N(const int8_t* reference, const int8_t* filtered, int32_t* correlations,
    int32_t* referenceEnergy, int32_t* blockEnergy);

// Chips of an accepted block: chips[32 i + j] = int16(w F(i, j) - ((g w R(i, j) + 512) >> 10)) for the 32 x 32
// window of the filtered block at `filtered` (stride 48), the reference cut R, weight w and gain g.
void WeightChips_32x32_N(const int8_t* filtered, const int8_t* reference, int32_t weight, int32_t gain, int16_t* chips);

// The sums of one alignment of a 32 x 32 reference cut R with the window of a filtered block at `filtered` (stride
// 48): sums[0] = sum R F, sums[1] = sum R^2, sums[2] = sum F^2 (1,024 products of bytes: exact in 32 bits).
void AlignmentSums_32x32_N(const int8_t* reference, const int8_t* filtered, int32_t* sums);

// Adds the 32 x 32 chips (row-major) into the symbol sums through the 128 x 128 chip map read from (phaseX, phaseY),
// wrapping: an entry s < 1024 subtracts the chip from sums[s], an entry 1024 + s adds it.
void SpreadChips_32x32_N(const int16_t* chips, const uint16_t* chipMap, int32_t phaseX, int32_t phaseY, int32_t* sums);

// The read kernels of one path; the read stage calls them through `active()`.
struct ReadKernelSet {
    void (*octaxis)(const uint8_t*, int8_t*);
    void (*crossCorrelation)(const int8_t*, const int8_t*, int32_t*, int32_t*, int32_t*);
    void (*alignmentSums)(const int8_t*, const int8_t*, int32_t*);
    void (*weightChips)(const int8_t*, const int8_t*, int32_t, int32_t, int16_t*);
    void (*spreadChips)(const int16_t*, const uint16_t*, int32_t, int32_t, int32_t*);

    static const ReadKernelSet& forPath(KernelPath);
    static const ReadKernelSet& active() { return forPath(ActiveKernelPath()); }
};

// The vector forms, same arguments and bytes as the reference ones above.
namespace sse2 {
void octaxis_36x48_N(const uint8_t* block, int8_t* filtered);
void CrossCorrInt8_32x32_N(const int8_t* reference, const int8_t* filtered, int32_t* correlations,
    int32_t* referenceEnergy, int32_t* blockEnergy);
void AlignmentSums_32x32_N(const int8_t* reference, const int8_t* filtered, int32_t* sums);
void WeightChips_32x32_N(const int8_t* filtered, const int8_t* reference, int32_t weight, int32_t gain, int16_t* chips);
void SpreadChips_32x32_N(const int16_t* chips, const uint16_t* chipMap, int32_t phaseX, int32_t phaseY, int32_t* sums);
}

namespace avx2 {
void octaxis_36x48_N(const uint8_t* block, int8_t* filtered);
void CrossCorrInt8_32x32_N(const int8_t* reference, const int8_t* filtered, int32_t* correlations,
    int32_t* referenceEnergy, int32_t* blockEnergy);
void AlignmentSums_32x32_N(const int8_t* reference, const int8_t* filtered, int32_t* sums);
void WeightChips_32x32_N(const int8_t* filtered, const int8_t* reference, int32_t weight, int32_t gain, int16_t* chips);
void SpreadChips_32x32_N(const int16_t* chips, const uint16_t* chipMap, int32_t phaseX, int32_t phaseY, int32_t* sums);
}
