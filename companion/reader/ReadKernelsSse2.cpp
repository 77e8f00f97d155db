// SSE2 forms of the read stage's kernels, byte-identical to the reference loops.
#include "companion/reader/ReadKernels.h"
#include "companion/reader/VectorTarget.h"

#if READER_X86

#include <emmintrin.h>

#include <initializer_list>

namespace {

inline __m128i load(const void* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// One output of the sign filter with the buffer's edges, for the border the vectors leave.
int8_t signSum(const uint8_t* block, int32_t r, int32_t c)
{
    int32_t centre = block[r * kReadBlockStride + c];
    int32_t sum = 0;
    for (int32_t dr = -1; dr <= 1; ++dr) {
        for (int32_t dc = -1; dc <= 1; ++dc) {
            int32_t nr = r + dr;
            int32_t nc = c + dc;
            if ((!dr && !dc) || nr < 0 || nr >= kReadBlockRows || nc < 0 || nc >= kReadBlockStride)
                continue;
            int32_t n = block[nr * kReadBlockStride + nc];
            sum += (centre > n) - (centre < n);
        }
    }
    return static_cast<int8_t>(sum);
}

// Adds sign(centre - neighbour) of unsigned bytes to `sum` (int8 lanes).
inline __m128i addSign(__m128i sum, __m128i centre, __m128i neighbour)
{
    __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    __m128i c = _mm_xor_si128(centre, bias);
    __m128i n = _mm_xor_si128(neighbour, bias);
    return _mm_add_epi8(_mm_sub_epi8(sum, _mm_cmpgt_epi8(c, n)), _mm_cmpgt_epi8(n, c));
}

struct Row {
    __m128i part[3];
    // The row moved one byte: lane i holds byte i - 1 (left) or i + 1 (right) of the row; the lanes past its ends are
    // the border, done in scalar.
    __m128i left(int32_t i) const
    {
        __m128i shifted = _mm_slli_si128(part[i], 1);
        return i ? _mm_or_si128(shifted, _mm_srli_si128(part[i - 1], 15)) : shifted;
    }
    __m128i right(int32_t i) const
    {
        __m128i shifted = _mm_srli_si128(part[i], 1);
        return i < 2 ? _mm_or_si128(shifted, _mm_slli_si128(part[i + 1], 15)) : shifted;
    }
};

Row loadRow(const uint8_t* p)
{
    return { { load(p), load(p + 16), load(p + 32) } };
}

// Reference bytes divided by 16 with the quotient truncated, as 16-bit lanes.
inline __m128i divide16(__m128i x)
{
    return _mm_srai_epi16(_mm_add_epi16(x, _mm_and_si128(_mm_srai_epi16(x, 15), _mm_set1_epi16(15))), 4);
}

inline __m128i widenLow(__m128i bytes)
{
    return _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8);
}
inline __m128i widenHigh(__m128i bytes)
{
    return _mm_srai_epi16(_mm_unpackhi_epi8(bytes, bytes), 8);
}

inline int32_t horizontalSum(__m128i v)
{
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return _mm_cvtsi128_si32(v);
}

}

namespace sse2 {

void octaxis_36x48_N(const uint8_t* block, int8_t* filtered)
{
    for (int32_t r = 1; r + 1 < kReadBlockRows; ++r) {
        Row above = loadRow(block + (r - 1) * kReadBlockStride);
        Row centre = loadRow(block + r * kReadBlockStride);
        Row below = loadRow(block + (r + 1) * kReadBlockStride);
        for (int32_t i = 0; i < 3; ++i) {
            __m128i c = centre.part[i];
            __m128i sum = _mm_setzero_si128();
            sum = addSign(sum, c, above.left(i));
            sum = addSign(sum, c, above.part[i]);
            sum = addSign(sum, c, above.right(i));
            sum = addSign(sum, c, centre.left(i));
            sum = addSign(sum, c, centre.right(i));
            sum = addSign(sum, c, below.left(i));
            sum = addSign(sum, c, below.part[i]);
            sum = addSign(sum, c, below.right(i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(filtered + r * kReadBlockStride + 16 * i), sum);
        }
        filtered[r * kReadBlockStride] = signSum(block, r, 0);
        filtered[r * kReadBlockStride + kReadBlockStride - 1] = signSum(block, r, kReadBlockStride - 1);
    }
    for (int32_t r : { 0, kReadBlockRows - 1 })
        for (int32_t c = 0; c < kReadBlockStride; ++c)
            filtered[r * kReadBlockStride + c] = signSum(block, r, c);
}

void CrossCorrInt8_32x32_N(const int8_t* reference, const int8_t* filtered, int32_t* correlations,
    int32_t* referenceEnergy, int32_t* blockEnergy)
{
    // The reference as R / 16 in 16-bit lanes, 4 vectors per row.
    __m128i r16[kReadCore][4];
    __m128i energy = _mm_setzero_si128();
    __m128i block = _mm_setzero_si128();
    for (int32_t i = 0; i < kReadCore; ++i) {
        __m128i a = load(reference + i * kReadCore);
        __m128i b = load(reference + i * kReadCore + 16);
        r16[i][0] = divide16(widenLow(a));
        r16[i][1] = divide16(widenHigh(a));
        r16[i][2] = divide16(widenLow(b));
        r16[i][3] = divide16(widenHigh(b));
        const int8_t* f = filtered + (2 + i) * kReadBlockStride + 2;
        __m128i fa = load(f);
        __m128i fb = load(f + 16);
        __m128i fw[4] = { widenLow(fa), widenHigh(fa), widenLow(fb), widenHigh(fb) };
        for (int32_t k = 0; k < 4; ++k) {
            energy = _mm_add_epi32(energy, _mm_madd_epi16(r16[i][k], r16[i][k]));
            block = _mm_add_epi32(block, _mm_madd_epi16(fw[k], fw[k]));
        }
    }
    for (int32_t dx = 0; dx < 3; ++dx) {
        for (int32_t dy = 0; dy < 3; ++dy) {
            __m128i sum = _mm_setzero_si128();
            for (int32_t i = 0; i < kReadCore; ++i) {
                const int8_t* f = filtered + (1 + dy + i) * kReadBlockStride + 1 + dx;
                __m128i fa = load(f);
                __m128i fb = load(f + 16);
                sum = _mm_add_epi32(sum, _mm_madd_epi16(r16[i][0], widenLow(fa)));
                sum = _mm_add_epi32(sum, _mm_madd_epi16(r16[i][1], widenHigh(fa)));
                sum = _mm_add_epi32(sum, _mm_madd_epi16(r16[i][2], widenLow(fb)));
                sum = _mm_add_epi32(sum, _mm_madd_epi16(r16[i][3], widenHigh(fb)));
            }
            correlations[3 * dx + dy] = horizontalSum(sum) * 16;
        }
    }
    *referenceEnergy = horizontalSum(energy) * 256;
    // The reference sums the block's energy in 16 bits.
    *blockEnergy = static_cast<uint16_t>(horizontalSum(block));
}

}

#endif
