#pragma once

#include "companion/reader/KernelPath.h"

#include <cstdint>

// Inverse warps of the 8-bit signal image with 10-bit bilinear interpolation in Q20 positions.

// Along a line, u(t) = A t + B and v(t) = C t + D (Q20), t in pixels.
struct WarpLine {
    int32_t a;
    int32_t b;
    int32_t c;
    int32_t d;
};

using LineSetupFunction = void (*)(WarpLine* lines, const int32_t* h, int32_t group);
using TileKernelFunction = void (*)(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t tileIndex, const WarpLine* lines);
using ClearTileFunction = void (*)(uint8_t* destination, int32_t destinationStride);

struct WarpOps {
    LineSetupFunction columnSetup;
    LineSetupFunction rowSetup;
    TileKernelFunction kernelX;
    TileKernelFunction kernelY;
    ClearTileFunction clear;

    // The reference line setups and clear with the tile kernels of `path`; standard() is that of the active path.
    static const WarpOps& forPath(KernelPath);
    static const WarpOps& standard() { return forPath(ActiveKernelPath()); }
};

// Lines 16 group .. 16 group + 15: rows y (row form, denominator h7) or columns x (column form, denominator h6).
void ProjectiveLineSetupRows(WarpLine* lines, const int32_t* h, int32_t group);
void ProjectiveLineSetupColumns(WarpLine* lines, const int32_t* h, int32_t group);

void ClearTile16x16(uint8_t* destination, int32_t destinationStride);

// 16 x 16 samples along the 16 lines at t = 16 tileIndex .. + 15. The Y kernel writes line j to row j, the X
// kernel to row 15 - j.
void invertPTBilinearX_16x16_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t tileIndex, const WarpLine* lines);
void invertPTBilinearY_16x16_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t tileIndex, const WarpLine* lines);

// Tile walkers over countA x countB tiles of 16 x 16. Along rows for h6 = 0; along columns for h7 = 0, whose output
// is turned a quarter: destination row N - 1 - x, column y holds the sample of H(x, y), N = 16 countB.
void WarpProjectiveTilesY(const uint8_t* source, int32_t sourceStride, int32_t sourceHeight, int32_t sourceWidth,
    uint8_t* destination, int32_t destinationStride, const int32_t* h, int32_t countA, int32_t countB, const WarpOps&);
void WarpProjectiveTilesX(const uint8_t* source, int32_t sourceStride, int32_t sourceHeight, int32_t sourceWidth,
    uint8_t* destination, int32_t destinationStride, const int32_t* h, int32_t countA, int32_t countB, const WarpOps&);

// 36 rows of 36 samples at a 48-byte row stride; row r, column c samples (uStart + r m1 + c m3, vStart + r m0 + c m2)
// of the transform (m0, m1, m2, m3). The 4:2:2 form reads the luma bytes (1 + 2x) of a stride given in bytes.
void InvertLTBilinear36x36Stride48_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    const int32_t* transform, int32_t uStart, int32_t vStart);
void InvertLTBilinear36x36Stride48_YUV422_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    const int32_t* transform, int32_t uStart, int32_t vStart);

using BlockWarpFunction = void (*)(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    const int32_t* transform, int32_t uStart, int32_t vStart);

// The block warps of one path; the read stage calls them through `active()`.
struct BlockWarpKernelSet {
    BlockWarpFunction block;
    BlockWarpFunction blockYUV422;

    static const BlockWarpKernelSet& forPath(KernelPath);
    static const BlockWarpKernelSet& active() { return forPath(ActiveKernelPath()); }
};

// The vector forms, same arguments and bytes as the reference ones above: SSE2 gathers the neighbours one by one
// and interpolates eight samples at a time, AVX2 gathers them by vector.
#define READER_WARP_KERNELS                                                                                            \
    void invertPTBilinearX_16x16_N(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, const WarpLine*);              \
    void invertPTBilinearY_16x16_N(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, const WarpLine*);              \
    void InvertLTBilinear36x36Stride48_N(const uint8_t*, int32_t, uint8_t*, const int32_t*, int32_t, int32_t);         \
    void InvertLTBilinear36x36Stride48_YUV422_N(const uint8_t*, int32_t, uint8_t*, const int32_t*, int32_t, int32_t);
namespace sse2 {
READER_WARP_KERNELS
}
namespace avx2 {
READER_WARP_KERNELS
}
#undef READER_WARP_KERNELS

extern const int32_t Const01234567_PT[8];
extern const int32_t Const01234567_LT[8];
extern const int32_t Const01234567_YUV[8];
