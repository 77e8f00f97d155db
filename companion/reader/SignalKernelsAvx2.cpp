// AVX2 forms of the pyramid kernels: 16 outputs per operation, written in the steps they share with the SSE2 forms
// (SignalVectorSteps.h). The 3x3 boxes gain nothing from the wider registers (their horizontal sums are taken in
// memory) and run the SSE2 form.
#include "companion/reader/SignalKernels.h"
#include "companion/reader/VectorOperations.h"
#include "companion/reader/VectorTarget.h"

#if READER_X86

#include <immintrin.h>

READER_AVX2_BEGIN

namespace {

// The AVX2 operations the shared steps are written in.
struct Avx2 {
    READER_VECTOR_OPERATIONS(_mm256, 256)
    // Packs lane by lane, then puts the four 64-bit quarters back in order.
    static Vec packus16(Vec a, Vec b) { return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8); }
    static Vec packs32(Vec a, Vec b) { return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8); }
    // The 16 16-bit lanes as bytes.
    static void storeHalf(uint8_t* p, Vec v)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packus16(v, v)));
    }
};

}

#include "companion/reader/SignalVectorSteps.h"

namespace avx2 {

READER_SIGNAL_SHARED_KERNELS(Avx2)

void convertUVDownsample_3x3_3Hx24W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps, int16_t coefficientU, int16_t coefficientV, int16_t offset)
{
    sse2::convertUVDownsample_3x3_3Hx24W_N(
        source, sourceStride, destination, destinationStride, rows, steps, coefficientU, coefficientV, offset);
}

void downsample_3x3_3Hx24W_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t rows, int32_t steps)
{
    sse2::downsample_3x3_3Hx24W_N(source, sourceStride, destination, destinationStride, rows, steps);
}

}

READER_AVX2_END

#endif
