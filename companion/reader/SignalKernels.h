#pragma once

#include "companion/reader/KernelPath.h"

#include <cstdint>

// Kernels that build the signal pyramid. Each takes (source, source stride, destination, destination stride, rows,
// steps per row); the conversions also take the chroma coefficients (Q15) and the signal offset. Rows are output
// rows; the source advances by the scale factor per output row.

// Interleaved Cb/Cr to one signal byte per pixel, at full size and box-downsampled by 2, 3 and 4.
void convertUV2SignalSpace_Hx16W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV, int16_t offset);
void convertUVDownsample_2x2_2Hx16W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV, int16_t offset);
void convertUVDownsample_3x3_3Hx24W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV, int16_t offset);
void convertUVDownsample_4x4_4Hx32W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV, int16_t offset);

// Box downsampling of 8-bit planes (the 4:2:2 form averages the luma bytes and zeroes the others).
void downsample_2x2_2Hx32W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps);
void downsample_2x2_YUV_2Hx32W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps);
void downsample_3x3_3Hx24W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps);

inline constexpr int16_t OneOverNineQ15 = 3641;

using SignalConvertFunction = void (*)(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV, int16_t offset);
using DownsampleFunction = void (*)(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps);

// The pyramid kernels of one path; the pyramid builders call them through `active()`.
struct SignalKernelSet {
    SignalConvertFunction convert1x1;
    SignalConvertFunction convert2x2;
    SignalConvertFunction convert3x3;
    SignalConvertFunction convert4x4;
    DownsampleFunction downsample2x2;
    DownsampleFunction downsample2x2YUV;
    DownsampleFunction downsample3x3;

    static const SignalKernelSet& forPath(KernelPath);
    static const SignalKernelSet& active() { return forPath(ActiveKernelPath()); }
};

// The vector forms, same arguments and bytes as the reference ones above.
#define READER_SIGNAL_KERNELS                                                                                          \
    void convertUV2SignalSpace_Hx16W_N(                                                                                \
        const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t, int16_t, int16_t, int16_t);                      \
    void convertUVDownsample_2x2_2Hx16W_N(                                                                             \
        const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t, int16_t, int16_t, int16_t);                      \
    void convertUVDownsample_3x3_3Hx24W_N(                                                                             \
        const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t, int16_t, int16_t, int16_t);                      \
    void convertUVDownsample_4x4_4Hx32W_N(                                                                             \
        const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t, int16_t, int16_t, int16_t);                      \
    void downsample_2x2_2Hx32W_N(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t);                        \
    void downsample_2x2_YUV_2Hx32W_N(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t);                    \
    void downsample_3x3_3Hx24W_N(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t);
namespace sse2 {
READER_SIGNAL_KERNELS
}
namespace avx2 {
READER_SIGNAL_KERNELS
}
#undef READER_SIGNAL_KERNELS
