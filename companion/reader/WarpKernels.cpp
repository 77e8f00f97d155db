/*
 * Resamples an 8-bit image through an inverse transform, either in 16 x 16 tiles for projective
 * maps or in one 36 x 36 block for linear ones. For tiles, a walker has a setup function reduce
 * the transform to 16 straight lines in Q20, checks each tile's corners against the source, then
 * calls the tile kernel or clears the tile. Block warps do no such check, so their caller must
 * keep every sample and its neighbours inside the source. The scalar kernels share one bilinear
 * sampler, and the forPath tables choose between them and the vector forms.
 */
#include "companion/reader/WarpKernels.h"

#include "companion/reader/VectorTarget.h"

#include <cstring>
#include <initializer_list>

const int32_t Const01234567_PT[8] = { 0, 1, 2, 3, 4, 5, 6, 7 };
const int32_t Const01234567_LT[8] = { 0, 1, 2, 3, 4, 5, 6, 7 };
const int32_t Const01234567_YUV[8] = { 0, 1, 2, 3, 4, 5, 6, 7 };

namespace {

constexpr int32_t kOne = 1 << 20;

// Inverts in single precision and truncates back to Q20: 2 << 20 becomes 2.0 and gives 524288, one
// half.
int32_t reciprocalQ20(int32_t denominator)
{
    if (!denominator)
        return 0;
    float d = static_cast<float>(denominator) * (1.0f / 1048576.0f);
    return static_cast<int32_t>(1.0f / d * 1048576.0f);
}

int32_t productQ20(int64_t p, int32_t r)
{
    // The product of two Q20 values is Q40, hence the 64-bit operand; adding half before the shift
    // rounds to nearest. 3.0 times 0.5 gives 1572864, which is 1.5.
    return static_cast<int32_t>((p * r + (1 << 19)) >> 20);
}

// The 10-bit bilinear sample shared by every warp kernel; `step` is the distance in bytes of the right neighbour.
template <int32_t step> uint8_t sample(const uint8_t* source, int32_t stride, int32_t u, int32_t v)
{
    // The shifts round down to the top-left neighbour. The next column and the next row are read
    // even when the fraction is 0, so both must exist.
    const uint8_t* p = source + (v >> 20) * stride + (u >> 20) * step;
    int32_t fu = (u >> 10) & 0x3FF;
    int32_t fv = (v >> 10) & 0x3FF;
    int32_t p00 = p[0];
    int32_t p01 = p[step];
    int32_t p10 = p[stride];
    int32_t p11 = p[stride + step];
    int32_t top = p00 * 1024 + fu * (p01 - p00);
    int32_t bottom = p10 * 1024 + fu * (p11 - p10);
    // Both terms carry a scale of 2^15. With 100 on the left, 200 on the right, fu = 512 and fv =
    // 0, top is 153600 and the result 150. The inner shift drops low bits, so regrouping the terms
    // can change output bytes, which the vector forms have to match.
    return static_cast<uint8_t>((top * 32 + fv * ((bottom - top) >> 5)) >> 15);
}

void tileKernel(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t destinationStride,
    int32_t tileIndex, const WarpLine* lines, bool flip)
{
    for (int32_t j = 0; j < 16; ++j) {
        const WarpLine& line = lines[j];
        int32_t u = line.a * 16 * tileIndex + line.b;
        int32_t v = line.c * 16 * tileIndex + line.d;
        uint8_t* out = destination + (flip ? 15 - j : j) * destinationStride;
        for (int32_t i = 0; i < 16; ++i) {
            out[i] = sample<1>(source, sourceStride, u, v);
            u += line.a;
            v += line.c;
        }
    }
}

bool inside(int64_t u, int64_t v, int32_t width, int32_t height)
{
    // The upper bounds are strict and one short of the size because the sampler also reads the
    // next column and row: at width 640, column 638.9 passes and 639 does not.
    return u >= 0 && v >= 0 && u < static_cast<int64_t>(width - 1) * kOne
        && v < static_cast<int64_t>(height - 1) * kOne;
}

// All four corners of a tile keep their 2x2 neighbourhoods inside the source.
bool tileInside(const WarpLine* lines, int32_t tileIndex, int32_t width, int32_t height)
{
    for (int32_t j : { 0, 15 }) {
        for (int32_t t : { 16 * tileIndex, 16 * tileIndex + 15 }) {
            // Computed in 64 bits so that a far-off corner cannot wrap round into the valid range.
            int64_t u = static_cast<int64_t>(lines[j].a) * t + lines[j].b;
            int64_t v = static_cast<int64_t>(lines[j].c) * t + lines[j].d;
            if (!inside(u, v, width, height))
                return false;
        }
    }
    return true;
}

template <int32_t step>
void blockKernel(
    const uint8_t* source, int32_t stride, uint8_t* destination, const int32_t* m, int32_t uStart, int32_t vStart)
{
    // Half of the 10-bit fraction's unit, so the sampler's truncation becomes rounding: a fraction
    // of 0x3FF gives 1 instead of 0. The tile kernels add no such offset.
    int32_t rowU = uStart + 0x200;
    int32_t rowV = vStart + 0x200;
    for (int32_t r = 0; r < 36; ++r) {
        int32_t u = rowU;
        int32_t v = rowV;
        for (int32_t c = 0; c < 36; ++c) {
            destination[r * 48 + c] = sample<step>(source, stride, u, v);
            u += m[3];
            v += m[2];
        }
        rowU += m[1];
        rowV += m[0];
    }
}

}

const WarpOps& WarpOps::forPath(KernelPath path)
{
    // Initialisers are positional and both setups share one type, as do both kernels, so a swapped
    // pair would still compile. Only the tile kernels differ between paths.
    static const WarpOps scalar { ProjectiveLineSetupColumns, ProjectiveLineSetupRows, invertPTBilinearX_16x16_N,
        invertPTBilinearY_16x16_N, ClearTile16x16 };
#if READER_X86
    static const WarpOps sse2 { ProjectiveLineSetupColumns, ProjectiveLineSetupRows, sse2::invertPTBilinearX_16x16_N,
        sse2::invertPTBilinearY_16x16_N, ClearTile16x16 };
    static const WarpOps avx2 { ProjectiveLineSetupColumns, ProjectiveLineSetupRows, avx2::invertPTBilinearX_16x16_N,
        avx2::invertPTBilinearY_16x16_N, ClearTile16x16 };
    return FormForPath(path, scalar, sse2, avx2);
#else
    return FormForPath(path, scalar, scalar, scalar);
#endif
}

const BlockWarpKernelSet& BlockWarpKernelSet::forPath(KernelPath path)
{
    static const BlockWarpKernelSet scalar { InvertLTBilinear36x36Stride48_N, InvertLTBilinear36x36Stride48_YUV422_N };
#if READER_X86
    static const BlockWarpKernelSet sse2 { sse2::InvertLTBilinear36x36Stride48_N,
        sse2::InvertLTBilinear36x36Stride48_YUV422_N };
    static const BlockWarpKernelSet avx2 { avx2::InvertLTBilinear36x36Stride48_N,
        avx2::InvertLTBilinear36x36Stride48_YUV422_N };
    return FormForPath(path, scalar, sse2, avx2);
#else
    return FormForPath(path, scalar, scalar, scalar);
#endif
}

void ProjectiveLineSetupRows(WarpLine* lines, const int32_t* h, int32_t group)
{
    for (int32_t j = 0; j < 16; ++j) {
        int32_t y = 16 * group + j;
        // With h[6] = 0 the denominator is constant along a row, so one reciprocal makes the row
        // linear in x. For h[7] = 65536 and y = 16 it is 2.0, which halves every coefficient.
        int32_t r = reciprocalQ20(y * h[7] + kOne);
        lines[j] = { productQ20(h[0], r), productQ20(static_cast<int32_t>(h[2] + y * h[1]), r), productQ20(h[3], r),
            productQ20(static_cast<int32_t>(h[5] + y * h[4]), r) };
    }
}

void ProjectiveLineSetupColumns(WarpLine* lines, const int32_t* h, int32_t group)
{
    for (int32_t j = 0; j < 16; ++j) {
        int32_t x = 16 * group + j;
        int32_t r = reciprocalQ20(x * h[6] + kOne);
        // Here x is fixed and t runs over y, so the slopes come from h[1] and h[4], and the x
        // terms go into the offsets.
        lines[j] = { productQ20(h[1], r), productQ20(static_cast<int32_t>(h[2] + x * h[0]), r), productQ20(h[4], r),
            productQ20(static_cast<int32_t>(h[5] + x * h[3]), r) };
    }
}

void ClearTile16x16(uint8_t* destination, int32_t destinationStride)
{
    for (int32_t r = 0; r < 16; ++r)
        std::memset(destination + r * destinationStride, 0, 16);
}

void invertPTBilinearX_16x16_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t tileIndex, const WarpLine* lines)
{
    tileKernel(source, sourceStride, destination, destinationStride, tileIndex, lines, true);
}

void invertPTBilinearY_16x16_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t tileIndex, const WarpLine* lines)
{
    tileKernel(source, sourceStride, destination, destinationStride, tileIndex, lines, false);
}

void WarpProjectiveTilesY(const uint8_t* source, int32_t sourceStride, int32_t sourceHeight, int32_t sourceWidth,
    uint8_t* destination, int32_t destinationStride, const int32_t* h, int32_t countA, int32_t countB,
    const WarpOps& ops)
{
    // A nonzero h[6] would make the denominator vary along a row; the destination is then left
    // untouched, not cleared.
    if (h[6] || countA <= 0)
        return;
    WarpLine lines[16];
    for (int32_t g = 0; g < countA; ++g) {
        ops.rowSetup(lines, h, g);
        for (int32_t i = 0; i < countB; ++i) {
            uint8_t* tile = destination + 16 * g * destinationStride + 16 * i;
            // A tile with any corner outside is zeroed whole, including samples that would have
            // been valid.
            if (tileInside(lines, i, sourceWidth, sourceHeight))
                ops.kernelY(source, sourceStride, tile, destinationStride, i, lines);
            else
                ops.clear(tile, destinationStride);
        }
    }
}

void WarpProjectiveTilesX(const uint8_t* source, int32_t sourceStride, int32_t sourceHeight, int32_t sourceWidth,
    uint8_t* destination, int32_t destinationStride, const int32_t* h, int32_t countA, int32_t countB,
    const WarpOps& ops)
{
    if (h[7] || countB <= 0)
        return;
    WarpLine lines[16];
    for (int32_t g = 0; g < countB; ++g) {
        ops.columnSetup(lines, h, g);
        // Tile rows fill from the bottom up and the X kernel flips within each tile, so column x
        // lands in row 16 * countB - 1 - x. With countB = 2, column 0 goes to row 16 + 15 = 31.
        uint8_t* tileRow = destination + 16 * (countB - 1 - g) * destinationStride;
        for (int32_t i = 0; i < countA; ++i) {
            uint8_t* tile = tileRow + 16 * i;
            if (tileInside(lines, i, sourceWidth, sourceHeight))
                ops.kernelX(source, sourceStride, tile, destinationStride, i, lines);
            else
                ops.clear(tile, destinationStride);
        }
    }
}

void InvertLTBilinear36x36Stride48_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    const int32_t* transform, int32_t uStart, int32_t vStart)
{
    blockKernel<1>(source, sourceStride, destination, transform, uStart, vStart);
}

void InvertLTBilinear36x36Stride48_YUV422_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    const int32_t* transform, int32_t uStart, int32_t vStart)
{
    // Starting one byte in with a step of 2 puts column 3 at byte 7 and its right neighbour at
    // byte 9.
    blockKernel<2>(source + 1, sourceStride, destination, transform, uStart, vStart);
}
