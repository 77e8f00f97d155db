#pragma once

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
