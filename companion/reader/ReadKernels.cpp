/*
 * Scalar loops that turn a warped block into signed symbol sums, plus the table that picks between
 * them and the vector forms. The octaxis output is the filtered input of the correlation,
 * alignment and weighting kernels, and the weighted chips have the layout the spreading kernel
 * reads. Buffers belong to the caller and their sizes are not checked.
 */
#include "companion/reader/ReadKernels.h"

#include "companion/reader/VectorTarget.h"

namespace {

int32_t sign(int32_t v)
{
    return (v > 0) - (v < 0);
}

}

void octaxis_36x48_N(const uint8_t* block, int8_t* filtered)
{
    for (int32_t r = 0; r < kReadBlockRows; ++r) {
        for (int32_t c = 0; c < kReadBlockStride; ++c) {
            int32_t centre = block[r * kReadBlockStride + c];
            int32_t sum = 0;
            for (int32_t dr = -1; dr <= 1; ++dr) {
                for (int32_t dc = -1; dc <= 1; ++dc) {
                    int32_t nr = r + dr;
                    int32_t nc = c + dc;
                    // A corner pixel has three neighbours inside the buffer, so its sum stays
                    // within -3..3.
                    if ((!dr && !dc) || nr < 0 || nr >= kReadBlockRows || nc < 0 || nc >= kReadBlockStride)
                        continue;
                    sum += sign(centre - block[nr * kReadBlockStride + nc]);
                }
            }
            filtered[r * kReadBlockStride + c] = static_cast<int8_t>(sum);
        }
    }
}

void CrossCorrInt8_32x32_N(const int8_t* reference, const int8_t* filtered, int32_t* correlations,
    int32_t* referenceEnergy, int32_t* blockEnergy)
{
    for (int32_t dx = 0; dx < 3; ++dx) {
        for (int32_t dy = 0; dy < 3; ++dy) {
            int32_t sum = 0;
            for (int32_t i = 0; i < kReadCore; ++i) {
                // The last alignment ends at row and column 1 + 2 + 31 = 34, inside the 36 x 48
                // buffer. With dx = 2 and dy = 0 the window starts at row 1, column 3, and its sum
                // goes to index 6.
                const int8_t* f = filtered + (1 + dy + i) * kReadBlockStride + 1 + dx;
                const int8_t* ref = reference + i * kReadCore;
                for (int32_t j = 0; j < kReadCore; ++j)
                    sum += (ref[j] / 16) * f[j];
            }
            correlations[3 * dx + dy] = sum * 16;
        }
    }
    int32_t energy = 0;
    uint16_t block = 0;
    for (int32_t i = 0; i < kReadCore; ++i) {
        for (int32_t j = 0; j < kReadCore; ++j) {
            int32_t r = reference[i * kReadCore + j] / 16;
            energy += r * r;
            int32_t f = filtered[(2 + i) * kReadBlockStride + 2 + j];
            // Kept modulo 65,536, so 1,024 squares of 64 would give 0.
            block = static_cast<uint16_t>(block + f * f);
        }
    }
    *referenceEnergy = energy * 256;
    *blockEnergy = block;
}

// Uses the reference bytes undivided, and `filtered` already points at the window's first byte:
// the centre alignment starts 2 * 48 + 2 = 98 bytes into the block.
void AlignmentSums_32x32_N(const int8_t* reference, const int8_t* filtered, int32_t* sums)
{
    int32_t products = 0;
    int32_t referenceSquares = 0;
    int32_t blockSquares = 0;
    for (int32_t i = 0; i < kReadCore; ++i) {
        for (int32_t j = 0; j < kReadCore; ++j) {
            int32_t r = reference[i * kReadCore + j];
            int32_t f = filtered[i * kReadBlockStride + j];
            products += r * f;
            referenceSquares += r * r;
            blockSquares += f * f;
        }
    }
    sums[0] = products;
    sums[1] = referenceSquares;
    sums[2] = blockSquares;
}

void WeightChips_32x32_N(const int8_t* filtered, const int8_t* reference, int32_t weight, int32_t gain, int16_t* chips)
{
    // Widened so that the product of gain, weight and reference byte is not limited to 32 bits.
    // With w = 4, g = 512, F = 5 and R = 16 the chip is 20 - ((32768 + 512) >> 10) = 20 - 32 =
    // -12.
    int64_t w = weight;
    int64_t g = gain;
    for (int32_t i = 0; i < kReadCore; ++i) {
        for (int32_t j = 0; j < kReadCore; ++j) {
            int64_t chip
                = w * filtered[i * kReadBlockStride + j] - ((g * w * reference[i * kReadCore + j] + 512) >> 10);
            chips[i * kReadCore + j] = static_cast<int16_t>(chip);
        }
    }
}

void SpreadChips_32x32_N(const int16_t* chips, const uint16_t* chipMap, int32_t phaseX, int32_t phaseY, int32_t* sums)
{
    for (int32_t i = 0; i < kReadCore; ++i) {
        // The mask wraps the row: phase 120 with i = 10 reads row 2.
        const uint16_t* mapRow = chipMap + ((phaseY + i) & 127) * 128;
        for (int32_t j = 0; j < kReadCore; ++j) {
            uint16_t entry = mapRow[(phaseX + j) & 127];
            int32_t chip = chips[i * kReadCore + j];
            // Entries 3 and 1027 both address sums[3], the first subtracting and the second
            // adding. The sums are not cleared here, so the caller decides their starting values.
            if (entry < 1024)
                sums[entry & 1023] -= chip;
            else
                sums[entry & 1023] += chip;
        }
    }
}

const ReadKernelSet& ReadKernelSet::forPath(KernelPath path)
{
    // Static tables, because the function returns a reference that must outlive the call.
    static const ReadKernelSet scalar { octaxis_36x48_N, CrossCorrInt8_32x32_N, AlignmentSums_32x32_N,
        WeightChips_32x32_N, SpreadChips_32x32_N };
#if READER_X86
    static const ReadKernelSet sse2 { sse2::octaxis_36x48_N, sse2::CrossCorrInt8_32x32_N, sse2::AlignmentSums_32x32_N,
        sse2::WeightChips_32x32_N, sse2::SpreadChips_32x32_N };
    static const ReadKernelSet avx2 { avx2::octaxis_36x48_N, avx2::CrossCorrInt8_32x32_N, avx2::AlignmentSums_32x32_N,
        avx2::WeightChips_32x32_N, avx2::SpreadChips_32x32_N };
    return FormForPath(path, scalar, sse2, avx2);
#else
    return FormForPath(path, scalar, scalar, scalar);
#endif
}
