/*
 * Reduces image rows to bytes of signal. The convert functions weigh interleaved Cb/Cr pairs,
 * singly or summed over a square box, into one byte, and the downsample functions average single
 * samples. They are the scalar forms, which SignalKernelSet::forPath puts in a table beside the
 * vector ones so that a caller can pick a whole set by kernel path. Rows count output rows and
 * steps count groups of 8 or 16 outputs, so a width that is no multiple of the group leaves a tail
 * to the caller.
 */
#include "companion/reader/SignalKernels.h"

#include "companion/reader/FixedPoint.h"
#include "companion/reader/VectorTarget.h"

namespace {

// 16-bit lanes: the doubling multiply saturates, and so does each addition, in the order written.
int16_t add16(int32_t a, int32_t b)
{
    // The sum is formed in 32 bits, where two 16-bit values cannot overflow, and only then
    // clipped.
    return Sat16(a + b);
}

// sat8((dmulh(U * gain, cU) + offsetTerm + rounding + dmulh(V * gain, cV)) >> shift).
uint8_t toSignal(int32_t sumU, int32_t sumV, int32_t gain, int16_t cU, int16_t cV, int32_t offsetTerm, int32_t rounding,
    int32_t shift)
{
    // The gains in use keep the product in range: the largest is 9 * 255 * 8 = 18360 for the 3x3
    // box.
    int16_t u = Dmulh(Sat16(sumU * gain), cU);
    int16_t v = Dmulh(Sat16(sumV * gain), cV);
    // Clipping between additions makes their order part of the result. u = 20000 and an offset
    // term of 20000 clip to 32767, and v = -20000 then leaves 12767 instead of 20000 before the
    // shift.
    int16_t acc = add16(u, Sat16(offsetTerm));
    acc = add16(acc, rounding);
    acc = add16(acc, v);
    return Sat8u(acc >> shift);
}

// One output row of a box conversion over `box` x `box` Cb/Cr pairs.
void convertRow(const uint8_t* source, int32_t sourceStride, uint8_t* out, int32_t outputs, int32_t box, int32_t gain,
    int16_t cU, int16_t cV, int32_t offsetTerm, int32_t rounding, int32_t shift)
{
    for (int32_t x = 0; x < outputs; ++x) {
        int32_t sumU = 0;
        int32_t sumV = 0;
        for (int32_t dy = 0; dy < box; ++dy) {
            // A box is 2 * box bytes wide, and neighbouring boxes do not overlap.
            const uint8_t* row = source + dy * sourceStride + x * box * 2;
            for (int32_t dx = 0; dx < box; ++dx) {
                sumU += row[2 * dx];
                sumV += row[2 * dx + 1];
            }
        }
        out[x] = toSignal(sumU, sumV, gain, cU, cV, offsetTerm, rounding, shift);
    }
}

}

// Gain 64 and shift 6 cancel, so the coefficients apply to the sample itself; 32 is half of the
// divisor 64 and rounds to nearest. Reads 32 * steps bytes per row.
void convertUV2SignalSpace_Hx16W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV, int16_t offset)
{
    for (int32_t y = 0; y < rows; ++y)
        convertRow(source + y * sourceStride, sourceStride, destination + y * destinationStride, 16 * steps, 1, 64,
            coefficientU, coefficientV, 64 * offset, 32, 6);
}

// Gain 8 and shift 3 cancel too, but on the sum of four samples: a U of 100 throughout counts as
// 400. Coefficients for this form must therefore be a quarter of those for single pairs.
void convertUVDownsample_2x2_2Hx16W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV, int16_t offset)
{
    for (int32_t y = 0; y < rows; ++y)
        convertRow(source + 2 * y * sourceStride, sourceStride, destination + y * destinationStride, 8 * steps, 2, 8,
            coefficientU, coefficientV, 8 * offset, 4, 3);
}

// The coefficients apply to the sum of nine samples, so they must be a ninth of those for single
// pairs. Consumes 3 * rows source rows and 48 * steps bytes of each.
void convertUVDownsample_3x3_3Hx24W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV, int16_t offset)
{
    // A step is one group of 8 outputs (two passes of 4 in the vector form).
    for (int32_t y = 0; y < rows; ++y)
        convertRow(source + 3 * y * sourceStride, sourceStride, destination + y * destinationStride, 8 * steps, 3, 8,
            coefficientU, coefficientV, 8 * offset, 4, 3);
}

// Sixteen samples times 4 equal the average times 64, which shift 6 removes, so this form takes
// the same coefficients as the single-pair one. The offset is scaled by 64 to match the shift.
void convertUVDownsample_4x4_4Hx32W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV, int16_t offset)
{
    for (int32_t y = 0; y < rows; ++y)
        convertRow(source + 4 * y * sourceStride, sourceStride, destination + y * destinationStride, 8 * steps, 4, 4,
            coefficientU, coefficientV, 64 * offset, 32, 6);
}

void downsample_2x2_2Hx32W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps)
{
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* top = source + 2 * y * sourceStride;
        const uint8_t* bottom = top + sourceStride;
        for (int32_t x = 0; x < 16 * steps; ++x) {
            // Halving in two stages drops a fraction each time, so it can differ from a single
            // division by four: 10 and 11 on the left, 10 and 13 on the right give 10 and 11, then
            // 10, whereas 44 / 4 is 11.
            int32_t left = (top[2 * x] + bottom[2 * x]) >> 1;
            int32_t right = (top[2 * x + 1] + bottom[2 * x + 1]) >> 1;
            destination[y * destinationStride + x] = static_cast<uint8_t>((left + right) >> 1);
        }
    }
}

void downsample_2x2_YUV_2Hx32W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps)
{
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* top = source + 2 * y * sourceStride;
        const uint8_t* bottom = top + sourceStride;
        uint8_t* out = destination + y * destinationStride;
        for (int32_t x = 0; x < 16 * steps; ++x) {
            // Only the odd bytes of each four-byte group are averaged, with the same staged
            // truncation as downsample_2x2_2Hx32W_N.
            int32_t left = (top[4 * x + 1] + bottom[4 * x + 1]) >> 1;
            int32_t right = (top[4 * x + 3] + bottom[4 * x + 3]) >> 1;
            // The even byte is written as zero, which keeps two bytes per output sample; the
            // source's even bytes do not reach the result.
            out[2 * x] = 0;
            out[2 * x + 1] = static_cast<uint8_t>((left + right) >> 1);
        }
    }
}

void downsample_3x3_3Hx24W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps)
{
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < 8 * steps; ++x) {
            int32_t sum = 0;
            for (int32_t dy = 0; dy < 3; ++dy)
                for (int32_t dx = 0; dx < 3; ++dx)
                    sum += source[(3 * y + dy) * sourceStride + 3 * x + dx];
            // Multiplying by a ninth in Q15 replaces a division. The sum is at most 9 * 255 =
            // 2295, well inside 16 bits.
            destination[y * destinationStride + x] = static_cast<uint8_t>(Dmulh(sum, OneOverNineQ15));
        }
    }
}

const SignalKernelSet& SignalKernelSet::forPath(KernelPath path)
{
    // The entries are matched to the set's members by position. The four conversions share one
    // signature and the three downsamplers another, so swapping two of a kind would still compile.
    // The tables are static so that they outlive the call.
    static const SignalKernelSet scalar { convertUV2SignalSpace_Hx16W_N, convertUVDownsample_2x2_2Hx16W_N,
        convertUVDownsample_3x3_3Hx24W_N, convertUVDownsample_4x4_4Hx32W_N, downsample_2x2_2Hx32W_N,
        downsample_2x2_YUV_2Hx32W_N, downsample_3x3_3Hx24W_N };
#if READER_X86
    // The variable may share its namespace's name because lookup before :: ignores variables.
    static const SignalKernelSet sse2 { sse2::convertUV2SignalSpace_Hx16W_N, sse2::convertUVDownsample_2x2_2Hx16W_N,
        sse2::convertUVDownsample_3x3_3Hx24W_N, sse2::convertUVDownsample_4x4_4Hx32W_N, sse2::downsample_2x2_2Hx32W_N,
        sse2::downsample_2x2_YUV_2Hx32W_N, sse2::downsample_3x3_3Hx24W_N };
    static const SignalKernelSet avx2 { avx2::convertUV2SignalSpace_Hx16W_N, avx2::convertUVDownsample_2x2_2Hx16W_N,
        avx2::convertUVDownsample_3x3_3Hx24W_N, avx2::convertUVDownsample_4x4_4Hx32W_N, avx2::downsample_2x2_2Hx32W_N,
        avx2::downsample_2x2_YUV_2Hx32W_N, avx2::downsample_3x3_3Hx24W_N };
    return FormForPath(path, scalar, sse2, avx2);
#else
    return FormForPath(path, scalar, scalar, scalar);
#endif
}
