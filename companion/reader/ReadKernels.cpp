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
            block = static_cast<uint16_t>(block + f * f);
        }
    }
    *referenceEnergy = energy * 256;
    *blockEnergy = block;
}

const ReadKernelSet& ReadKernelSet::forPath(KernelPath path)
{
    static const ReadKernelSet scalar { octaxis_36x48_N, CrossCorrInt8_32x32_N };
#if READER_X86
    static const ReadKernelSet vector { sse2::octaxis_36x48_N, sse2::CrossCorrInt8_32x32_N };
    if (path != KernelPath::Scalar)
        return vector;
#else
    (void)path;
#endif
    return scalar;
}
