// AVX2 forms of the detect kernels. The sign filter, the contrast filter and the matched filter take 16 or 32
// lanes; the transforms, the table-driven remap, the block maximum and the correlation are shaped by 8-lane
// DFTs and gathers and run their SSE2 forms.
#include "companion/reader/DetectKernels.h"
#include "companion/reader/VectorTarget.h"

#if READER_X86

namespace avx2 {

void octaxis_128x128_N(const uint8_t* source, int32_t sourceStride, int8_t* destination)
{
    sse2::octaxis_128x128_N(source, sourceStride, destination);
}

void octaxis_128x128_YUV422_N(const uint8_t* source, int32_t sourceStride, int8_t* destination)
{
    sse2::octaxis_128x128_YUV422_N(source, sourceStride, destination);
}

void fft8_i16_col16_N(const int8_t* strip, int16_t* scratch)
{
    sse2::fft8_i16_col16_N(strip, scratch);
}
void fft16_i16_col8_N(const int16_t* scratch, int16_t* spectrum)
{
    sse2::fft16_i16_col8_N(scratch, spectrum);
}
void fft8_i16_row_N(const int16_t* spectrumRow, int16_t* scratch)
{
    sse2::fft8_i16_row_N(spectrumRow, scratch);
}
void fft16_i16_row_N(const int16_t* scratch, int16_t* spectrumRow, uint16_t* magnitudeRow)
{
    sse2::fft16_i16_row_N(scratch, spectrumRow, magnitudeRow);
}

void FilterFMag_65x128_N(const uint16_t* magnitude, uint8_t* destination)
{
    sse2::FilterFMag_65x128_N(magnitude, destination);
}

void FMagCorrelation_N(int32_t* scores, const uint16_t* magnitude, int32_t candidateCount, const int32_t* candidates,
    const int8_t* fx, const int8_t* fy, int32_t componentCount)
{
    sse2::FMagCorrelation_N(scores, magnitude, candidateCount, candidates, fx, fy, componentCount);
}

void LogPolarRemap_N(const uint8_t* source, const uint16_t* index, const uint8_t* weightsTop,
    const uint8_t* weightsBottom, int32_t sourceStride, uint8_t* destination, int32_t rows, int32_t columns,
    uint32_t* sum)
{
    sse2::LogPolarRemap_N(source, index, weightsTop, weightsBottom, sourceStride, destination, rows, columns, sum);
}

void ImpulseMatchedFilter_160_N(const uint8_t* logPolar, int32_t rows, const int16_t* taps, const uint8_t* rowRanges,
    uint16_t* destination, const uint16_t* rowGains, uint16_t norm)
{
    sse2::ImpulseMatchedFilter_160_N(logPolar, rows, taps, rowRanges, destination, rowGains, norm);
}

uint16_t findMaxBlock8x16_N(const uint16_t* map, int32_t firstRow, int32_t firstColumn, int32_t rowLength)
{
    return sse2::findMaxBlock8x16_N(map, firstRow, firstColumn, rowLength);
}

}

#endif
