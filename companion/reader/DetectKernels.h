#pragma once

#include "companion/reader/KernelPath.h"

#include <cstdint>

// The detect stage's kernels at their fixed shapes. These are the scalar reference versions; their arithmetic
// (rounding, saturation, order of operations) is that of the vector versions, so both give the same bytes.

// Sign filters: each output is the sum over the 8 neighbours of sign(pixel - neighbour), -8..8; neighbours outside
// the 128x128 window count 0. The 4:2:2 form reads the second byte of each pixel pair. Output stride 128.
void octaxis_128x128_N(const uint8_t* source, int32_t sourceStride, int8_t* destination);
void octaxis_128x128_YUV422_N(const uint8_t* source, int32_t sourceStride, int8_t* destination);

// The 128x128 forward DFT of a sign image in four passes, giving 4 * X(u, v) rounded and saturated for v = 0..64.
// Complex values are (real, imaginary) int16 pairs. The spectrum is 65 rows of 128 complex values; after the column
// passes row v holds the column transforms by column, after the row passes frequency u sits at column u + 64.
//
// fft8_i16_col16_N: `strip` is the sign image at the strip's first column (stride 128); `scratch` gets 2048 values.
void fft8_i16_col16_N(const int8_t* strip, int16_t* scratch);
// fft16_i16_col8_N: `scratch` at complex column 0 or 4 of the strip's scratch (rows of 8 complex values);
// `spectrum` at row 0 and the first of the 8 columns it completes.
void fft16_i16_col8_N(const int16_t* scratch, int16_t* spectrum);
// fft8_i16_row_N / fft16_i16_row_N: one spectrum row in place through 256 values of scratch; the second pass also
// writes the row's 128 magnitudes.
void fft8_i16_row_N(const int16_t* spectrumRow, int16_t* scratch);
void fft16_i16_row_N(const int16_t* scratch, int16_t* spectrumRow, uint16_t* magnitudeRow);

// Alpha-max plus beta-min magnitude of one complex value.
uint16_t SpectrumMagnitude(int16_t re, int16_t im);

// About 1024 * v / s: 128 when v equals the mean of 8 neighbours summing to s, saturating at 255.
uint8_t ContrastRatio(uint16_t v, uint16_t s);

// Each bin's contrast against its 8 neighbours: 65 x 128 uint16 magnitudes (stride 256 bytes) to 65 x 128 bytes.
void FilterFMag_65x128_N(const uint16_t* magnitude, uint8_t* destination);

// Correlation of the magnitude map with the template for each candidate matrix (K, -C, C, K), Q20. The map must
// have one readable value after its 65 x 128 bins: the bilinear read of the last bin touches it with weight 0.
void FMagCorrelation_N(int32_t* scores, const uint16_t* magnitude, int32_t candidateCount, const int32_t* candidates,
    const int8_t* fx, const int8_t* fy, int32_t componentCount);

// Table-driven bilinear remap of the filtered magnitude into rows of 2 x `columns` bytes (each value stored twice);
// `sum` receives the sum of the values, each counted once.
void LogPolarRemap_N(const uint8_t* source, const uint16_t* index, const uint8_t* weightsTop,
    const uint8_t* weightsBottom, int32_t sourceStride, uint8_t* destination, int32_t rows, int32_t columns,
    uint32_t* sum);

// Sparse matched filter over the log-polar map (rows of 320 bytes): one row of 160 uint16 sums per output row.
void ImpulseMatchedFilter_160_N(const uint8_t* logPolar, int32_t rows, const int16_t* taps, const uint8_t* rowRanges,
    uint16_t* destination, const uint16_t* rowGains, uint16_t norm);

// The largest M[r][c] + max(M[r][c + 1], M[r + 1][c]) over an 8 x 16 block; columns wrap at `rowLength` (160).
uint16_t findMaxBlock8x16_N(const uint16_t* map, int32_t firstRow, int32_t firstColumn, int32_t rowLength);

// Pieces the reference and the vector forms share, baseline code in every one of them.

// The output order of the 8- and 16-point transforms: i with its 3 (or 4) low bits reversed.
constexpr int32_t BitReverse3(int32_t i)
{
    return ((i & 1) << 2) | (i & 2) | ((i >> 2) & 1);
}
constexpr int32_t BitReverse4(int32_t i)
{
    return ((i & 1) << 3) | ((i & 2) << 1) | ((i >> 1) & 2) | ((i >> 3) & 1);
}

// Where the candidate (k, -c, c, k) puts the component (fx, fy) of the template, in Q15 bins, before the fold into
// the upper half plane.
inline void CandidateComponentPosition(int32_t k, int32_t c, int8_t fx, int8_t fy, int32_t& v, int32_t& u)
{
    v = static_cast<int32_t>((static_cast<int64_t>(k) * fy + static_cast<int64_t>(c) * fx + 16) >> 5);
    u = static_cast<int32_t>((static_cast<int64_t>(k) * fx - static_cast<int64_t>(c) * fy + 16) >> 5);
}

// The 2x2 cell that component samples: its top left bin and the bilinear weights (2 wr wc) >> 16; false when the
// cell lies outside the map.
inline bool CandidateComponentCell(
    int32_t k, int32_t c, int8_t fx, int8_t fy, int32_t& row, int32_t& col, int32_t (&w)[2][2])
{
    int32_t vpos = 0;
    int32_t upos = 0;
    CandidateComponentPosition(k, c, fx, fy, vpos, upos);
    if (vpos < 0) {
        vpos = -vpos;
        upos = -upos;
    }
    upos += 1 << 21;
    if (vpos < (1 << 16) || vpos > 0x1E8000 || upos < (1 << 16) || upos > 0x3E8000)
        return false;
    row = vpos >> 15;
    col = upos >> 15;
    int32_t fr = vpos & 0x7FFF;
    int32_t fc = upos & 0x7FFF;
    int32_t wr[2] = { 0x7F00 - fr, fr };
    int32_t wc[2] = { 0x7F00 - fc, fc };
    for (int32_t a = 0; a < 2; ++a)
        for (int32_t b = 0; b < 2; ++b)
            w[a][b] = static_cast<int16_t>((2 * wr[a] * wc[b]) >> 16);
    return true;
}

// Entries first..columns - 1 of remap row r, as LogPolarRemap_N writes them; returns the sum of their values.
uint32_t LogPolarRemapRow(const uint8_t* source, const uint16_t* index, const uint8_t* weightsTop,
    const uint8_t* weightsBottom, int32_t sourceStride, uint8_t* destination, int32_t r, int32_t columns,
    int32_t first);

// The matched filter's gain of one row of sums, (sat32(2 v g0) + bias) >> 10, for any gain.
void ImpulseRowGain(uint16_t* sums, int32_t count, int32_t g0, int64_t bias);

// A block's first column within 0..rowLength - 1 (columns wrap).
inline int32_t WrapBlockColumn(int32_t column, int32_t rowLength)
{
    while (column < 0)
        column += rowLength;
    while (column >= rowLength)
        column -= rowLength;
    return column;
}

// The detect kernels of one path; the detect stage calls them through `active()`.
struct DetectKernelSet {
    void (*octaxis)(const uint8_t*, int32_t, int8_t*);
    void (*octaxisYUV422)(const uint8_t*, int32_t, int8_t*);
    void (*fftColumns8)(const int8_t*, int16_t*);
    void (*fftColumns16)(const int16_t*, int16_t*);
    void (*fftRow8)(const int16_t*, int16_t*);
    void (*fftRow16)(const int16_t*, int16_t*, uint16_t*);
    void (*filterFMag)(const uint16_t*, uint8_t*);
    void (*fmagCorrelation)(int32_t*, const uint16_t*, int32_t, const int32_t*, const int8_t*, const int8_t*, int32_t);
    void (*logPolarRemap)(const uint8_t*, const uint16_t*, const uint8_t*, const uint8_t*, int32_t, uint8_t*, int32_t,
        int32_t, uint32_t*);
    void (*impulseMatchedFilter)(
        const uint8_t*, int32_t, const int16_t*, const uint8_t*, uint16_t*, const uint16_t*, uint16_t);
    uint16_t (*findMaxBlock)(const uint16_t*, int32_t, int32_t, int32_t);

    static const DetectKernelSet& forPath(KernelPath);
    static const DetectKernelSet& active() { return forPath(ActiveKernelPath()); }
};

// The vector forms, same arguments and bytes as the reference ones above.
#define READER_DETECT_KERNELS                                                                                          \
    void octaxis_128x128_N(const uint8_t*, int32_t, int8_t*);                                                          \
    void octaxis_128x128_YUV422_N(const uint8_t*, int32_t, int8_t*);                                                   \
    void fft8_i16_col16_N(const int8_t*, int16_t*);                                                                    \
    void fft16_i16_col8_N(const int16_t*, int16_t*);                                                                   \
    void fft8_i16_row_N(const int16_t*, int16_t*);                                                                     \
    void fft16_i16_row_N(const int16_t*, int16_t*, uint16_t*);                                                         \
    void FilterFMag_65x128_N(const uint16_t*, uint8_t*);                                                               \
    void FMagCorrelation_N(int32_t*, const uint16_t*, int32_t, const int32_t*, const int8_t*, const int8_t*, int32_t); \
    void LogPolarRemap_N(const uint8_t*, const uint16_t*, const uint8_t*, const uint8_t*, int32_t, uint8_t*, int32_t,  \
        int32_t, uint32_t*);                                                                                           \
    void ImpulseMatchedFilter_160_N(                                                                                   \
        const uint8_t*, int32_t, const int16_t*, const uint8_t*, uint16_t*, const uint16_t*, uint16_t);                \
    uint16_t findMaxBlock8x16_N(const uint16_t*, int32_t, int32_t, int32_t);
namespace sse2 {
READER_DETECT_KERNELS
}
namespace avx2 {
READER_DETECT_KERNELS
}
#undef READER_DETECT_KERNELS
