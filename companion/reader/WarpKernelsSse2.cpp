// SSE2 forms of the warps. Each call first loads, sample by sample, exactly the bytes the reference reads (the two
// neighbours of a row as one word), then runs the reference's integer steps on four samples per vector with
// pairwise multiply-adds.
#include "companion/reader/VectorOperations.h"
#include "companion/reader/VectorTarget.h"
#include "companion/reader/WarpKernelSupport.h"
#include "companion/reader/WarpKernels.h"

#if READER_X86

#include <emmintrin.h>

namespace {

using WarpKernelSupport::fetchNeighbours;
using WarpKernelSupport::NeighbourWords;
using WarpKernelSupport::wrap;

// Four words of neighbours as (left, right) 16-bit pairs.
template <int32_t step> struct Neighbours;
template <> struct Neighbours<1> : NeighbourWords<1> {
    static __m128i pairs(const Word* words)
    {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(words)), _mm_setzero_si128());
    }
};
template <> struct Neighbours<2> : NeighbourWords<2> {
    static __m128i pairs(const Word* words) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words)); }
};

// The byte offset of the top-left neighbour of the sample at (u, v), as the reference forms it.
template <int32_t step> inline int32_t offset(int32_t u, int32_t v, int32_t stride)
{
    return wrap(v >> 20, stride, wrap(u >> 20, step));
}

// Lane i: base + step * i.
inline __m128i positions(int32_t base, int32_t step)
{
    return _mm_setr_epi32(base, wrap(step, 1, base), wrap(step, 2, base), wrap(step, 3, base));
}

// The SSE2 operations the shared steps are written in.
struct Sse2 {
    READER_VECTOR_OPERATIONS(_mm, 128)
};

}

#include "companion/reader/WarpVectorSteps.h"

namespace {

using WarpVectorSteps::interpolate;

// The bytes of two vectors of interpolate() as 16-bit lanes 0..255: the quotient is -1..254, and the reference
// keeps its low byte.
inline __m128i words(__m128i a, __m128i b)
{
    return _mm_and_si128(_mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16)), _mm_set1_epi16(0xFF));
}

// Sixteen samples of four vectors to 16 bytes.
inline __m128i bytes(const __m128i* s)
{
    return _mm_packus_epi16(words(s[0], s[1]), words(s[2], s[3]));
}

void tileKernel(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t destinationStride,
    int32_t tileIndex, const WarpLine* lines, bool flip)
{
    using Word = Neighbours<1>::Word;
    alignas(16) int32_t offsets[256];
    alignas(16) Word top[256];
    alignas(16) Word bottom[256];
    for (int32_t j = 0; j < 16; ++j) {
        const WarpLine& line = lines[j];
        int32_t u = wrap(wrap(line.a, 16), tileIndex, line.b);
        int32_t v = wrap(wrap(line.c, 16), tileIndex, line.d);
        for (int32_t i = 0; i < 16; ++i) {
            offsets[16 * j + i] = offset<1>(u, v, sourceStride);
            u = wrap(1, u, line.a);
            v = wrap(1, v, line.c);
        }
    }
    fetchNeighbours<1>(source, sourceStride, offsets, top, bottom, 256);
    for (int32_t j = 0; j < 16; ++j) {
        const WarpLine& line = lines[j];
        __m128i u = positions(wrap(wrap(line.a, 16), tileIndex, line.b), line.a);
        __m128i v = positions(wrap(wrap(line.c, 16), tileIndex, line.d), line.c);
        __m128i fourA = _mm_set1_epi32(wrap(line.a, 4));
        __m128i fourC = _mm_set1_epi32(wrap(line.c, 4));
        __m128i s[4];
        for (int32_t k = 0; k < 4; ++k) {
            int32_t first = 16 * j + 4 * k;
            s[k] = interpolate<Sse2>(Neighbours<1>::pairs(top + first), Neighbours<1>::pairs(bottom + first), u, v);
            u = _mm_add_epi32(u, fourA);
            v = _mm_add_epi32(v, fourC);
        }
        uint8_t* out = destination + (flip ? 15 - j : j) * destinationStride;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes(s));
    }
}

template <int32_t step>
void blockKernel(
    const uint8_t* source, int32_t stride, uint8_t* destination, const int32_t* m, int32_t uStart, int32_t vStart)
{
    using Word = typename Neighbours<step>::Word;
    constexpr int32_t kCount = 36 * 36;
    alignas(16) int32_t offsets[kCount];
    alignas(16) Word top[kCount];
    alignas(16) Word bottom[kCount];
    int32_t rowU = wrap(1, uStart, 0x200);
    int32_t rowV = wrap(1, vStart, 0x200);
    for (int32_t r = 0; r < 36; ++r) {
        int32_t u = rowU;
        int32_t v = rowV;
        for (int32_t c = 0; c < 36; ++c) {
            offsets[36 * r + c] = offset<step>(u, v, stride);
            u = wrap(1, u, m[3]);
            v = wrap(1, v, m[2]);
        }
        rowU = wrap(1, rowU, m[1]);
        rowV = wrap(1, rowV, m[0]);
    }
    fetchNeighbours<step>(source, stride, offsets, top, bottom, kCount);
    rowU = wrap(1, uStart, 0x200);
    rowV = wrap(1, vStart, 0x200);
    __m128i columnU = positions(0, m[3]);
    __m128i columnV = positions(0, m[2]);
    __m128i fourU = _mm_set1_epi32(wrap(m[3], 4));
    __m128i fourV = _mm_set1_epi32(wrap(m[2], 4));
    for (int32_t r = 0; r < 36; ++r) {
        __m128i u = _mm_add_epi32(_mm_set1_epi32(rowU), columnU);
        __m128i v = _mm_add_epi32(_mm_set1_epi32(rowV), columnV);
        // Nine vectors of four: the row's 36 samples.
        __m128i s[12];
        for (int32_t k = 0; k < 9; ++k) {
            int32_t first = 36 * r + 4 * k;
            s[k] = interpolate<Sse2>(
                Neighbours<step>::pairs(top + first), Neighbours<step>::pairs(bottom + first), u, v);
            u = _mm_add_epi32(u, fourU);
            v = _mm_add_epi32(v, fourV);
        }
        s[9] = s[10] = s[11] = s[8];
        uint8_t* out = destination + r * 48;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes(s));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), bytes(s + 4));
        // Columns 36..47 of the row are not the kernel's to write.
        uint32_t four = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes(s + 8)));
        std::memcpy(out + 32, &four, 4);
        rowU = wrap(1, rowU, m[1]);
        rowV = wrap(1, rowV, m[0]);
    }
}

}

namespace sse2 {

READER_WARP_ENTRY_POINTS

}

#endif
