// AVX2 forms of the warps: eight positions per vector and the four neighbours by two 32-bit gathers, each ending on
// the last byte it needs (so nothing past what the reference reads is touched), then the reference's integer steps.
// A gather starts up to two bytes before the sample; a tile or block row whose first samples lie that close to the
// start of the source falls back to the SSE2 form.
#include "companion/reader/VectorTarget.h"
#include "companion/reader/WarpKernels.h"

#if READER_X86

#include <immintrin.h>

#include <cstring>

READER_AVX2_BEGIN

namespace {

// Lane i of a line: position base + step * i.
inline __m256i positions(int32_t base, int32_t step)
{
    return _mm256_add_epi32(_mm256_set1_epi32(base),
        _mm256_mullo_epi32(_mm256_set1_epi32(step), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
}

template <int32_t step> struct Samples {
    // Byte offsets of the top-left neighbours from the source.
    static __m256i offsets(__m256i u, __m256i v, int32_t stride)
    {
        return _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(v, 20), _mm256_set1_epi32(stride)),
            _mm256_mullo_epi32(_mm256_srai_epi32(u, 20), _mm256_set1_epi32(step)));
    }

    // Whether every gather of these offsets starts inside the source.
    static bool safe(__m256i offsets)
    {
        __m256i tooLow = _mm256_cmpgt_epi32(_mm256_set1_epi32(3 - step), offsets);
        return !_mm256_movemask_epi8(tooLow);
    }

    // Eight samples as 32-bit lanes 0..255.
    static __m256i interpolate(const uint8_t* source, int32_t stride, __m256i u, __m256i v, __m256i offsets)
    {
        // The gathered word holds the left neighbour in byte 3 - step and the right one in byte 3.
        const int* top = reinterpret_cast<const int*>(source - (3 - step));
        const int* bottom = reinterpret_cast<const int*>(source + stride - (3 - step));
        __m256i t = _mm256_i32gather_epi32(top, offsets, 1);
        __m256i b = _mm256_i32gather_epi32(bottom, offsets, 1);
        __m256i byteMask = _mm256_set1_epi32(0xFF);
        __m256i p00 = _mm256_and_si256(_mm256_srli_epi32(t, 8 * (3 - step)), byteMask);
        __m256i p01 = _mm256_srli_epi32(t, 24);
        __m256i p10 = _mm256_and_si256(_mm256_srli_epi32(b, 8 * (3 - step)), byteMask);
        __m256i p11 = _mm256_srli_epi32(b, 24);
        __m256i fractionMask = _mm256_set1_epi32(0x3FF);
        __m256i fu = _mm256_and_si256(_mm256_srai_epi32(u, 10), fractionMask);
        __m256i fv = _mm256_and_si256(_mm256_srai_epi32(v, 10), fractionMask);
        __m256i upper
            = _mm256_add_epi32(_mm256_slli_epi32(p00, 10), _mm256_mullo_epi32(fu, _mm256_sub_epi32(p01, p00)));
        __m256i lower
            = _mm256_add_epi32(_mm256_slli_epi32(p10, 10), _mm256_mullo_epi32(fu, _mm256_sub_epi32(p11, p10)));
        __m256i sum = _mm256_add_epi32(
            _mm256_slli_epi32(upper, 5), _mm256_mullo_epi32(fv, _mm256_srai_epi32(_mm256_sub_epi32(lower, upper), 5)));
        // The reference keeps the low byte of the quotient.
        return _mm256_and_si256(_mm256_srai_epi32(sum, 15), byteMask);
    }
};

// Sixteen 32-bit lanes 0..255 (a then b) to 16 bytes in order.
inline __m128i packBytes(__m256i a, __m256i b)
{
    __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
    __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0xD8);
    return _mm256_castsi256_si128(bytes);
}

bool tileKernel(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t destinationStride,
    int32_t tileIndex, const WarpLine* lines, bool flip)
{
    __m256i u[16][2];
    __m256i v[16][2];
    __m256i offsets[16][2];
    for (int32_t j = 0; j < 16; ++j) {
        const WarpLine& line = lines[j];
        int32_t u0 = line.a * 16 * tileIndex + line.b;
        int32_t v0 = line.c * 16 * tileIndex + line.d;
        for (int32_t half = 0; half < 2; ++half) {
            u[j][half] = positions(u0 + 8 * half * line.a, line.a);
            v[j][half] = positions(v0 + 8 * half * line.c, line.c);
            offsets[j][half] = Samples<1>::offsets(u[j][half], v[j][half], sourceStride);
            if (!Samples<1>::safe(offsets[j][half]))
                return false;
        }
    }
    for (int32_t j = 0; j < 16; ++j) {
        __m256i a = Samples<1>::interpolate(source, sourceStride, u[j][0], v[j][0], offsets[j][0]);
        __m256i b = Samples<1>::interpolate(source, sourceStride, u[j][1], v[j][1], offsets[j][1]);
        uint8_t* out = destination + (flip ? 15 - j : j) * destinationStride;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packBytes(a, b));
    }
    return true;
}

template <int32_t step>
bool blockRow(const uint8_t* source, int32_t stride, uint8_t* out, const int32_t* m, int32_t rowU, int32_t rowV)
{
    __m256i u[5];
    __m256i v[5];
    __m256i offsets[5];
    for (int32_t k = 0; k < 5; ++k) {
        // Lanes 36..39 repeat column 35: inside the source, and never stored.
        int32_t first = 8 * k;
        u[k] = positions(rowU + first * m[3], m[3]);
        v[k] = positions(rowV + first * m[2], m[2]);
        if (k == 4) {
            __m256i clamp = _mm256_setr_epi32(0, 1, 2, 3, 3, 3, 3, 3);
            u[k] = _mm256_permutevar8x32_epi32(u[k], clamp);
            v[k] = _mm256_permutevar8x32_epi32(v[k], clamp);
        }
        offsets[k] = Samples<step>::offsets(u[k], v[k], stride);
        if (!Samples<step>::safe(offsets[k]))
            return false;
    }
    __m256i s[5];
    for (int32_t k = 0; k < 5; ++k)
        s[k] = Samples<step>::interpolate(source, stride, u[k], v[k], offsets[k]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packBytes(s[0], s[1]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), packBytes(s[2], s[3]));
    // Columns 36..47 of the row are not the kernel's to write.
    __m128i last = packBytes(s[4], s[4]);
    uint32_t four = static_cast<uint32_t>(_mm_cvtsi128_si32(last));
    std::memcpy(out + 32, &four, 4);
    return true;
}

template <int32_t step>
void blockKernel(const uint8_t* source, int32_t stride, uint8_t* destination, const int32_t* m, int32_t uStart,
    int32_t vStart, void (*fallback)(const uint8_t*, int32_t, uint8_t*, const int32_t*, int32_t, int32_t))
{
    int32_t rowU = uStart + 0x200;
    int32_t rowV = vStart + 0x200;
    for (int32_t r = 0; r < 36; ++r) {
        if (!blockRow<step>(source, stride, destination + r * 48, m, rowU, rowV)) {
            // Rare: a block at the very start of the source. The whole block again, in the other form.
            fallback(step == 2 ? source - 1 : source, stride, destination, m, uStart, vStart);
            return;
        }
        rowU += m[1];
        rowV += m[0];
    }
}

}

namespace avx2 {

void invertPTBilinearX_16x16_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t tileIndex, const WarpLine* lines)
{
    if (!tileKernel(source, sourceStride, destination, destinationStride, tileIndex, lines, true))
        sse2::invertPTBilinearX_16x16_N(source, sourceStride, destination, destinationStride, tileIndex, lines);
}

void invertPTBilinearY_16x16_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    int32_t destinationStride, int32_t tileIndex, const WarpLine* lines)
{
    if (!tileKernel(source, sourceStride, destination, destinationStride, tileIndex, lines, false))
        sse2::invertPTBilinearY_16x16_N(source, sourceStride, destination, destinationStride, tileIndex, lines);
}

void InvertLTBilinear36x36Stride48_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    const int32_t* transform, int32_t uStart, int32_t vStart)
{
    blockKernel<1>(source, sourceStride, destination, transform, uStart, vStart, sse2::InvertLTBilinear36x36Stride48_N);
}

void InvertLTBilinear36x36Stride48_YUV422_N(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
    const int32_t* transform, int32_t uStart, int32_t vStart)
{
    blockKernel<2>(
        source + 1, sourceStride, destination, transform, uStart, vStart, sse2::InvertLTBilinear36x36Stride48_YUV422_N);
}

}

READER_AVX2_END

#endif
