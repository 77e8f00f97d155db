// The vector form of PlaneReduction, byte for byte its scalar form: each AVX2 function carries its own target, so
// nothing else of this library is built for AVX2.
#include "platform/media/PlaneReduction.h"

#if defined(__x86_64__) || defined(__i386__)

#include <algorithm>
#include <immintrin.h>

namespace vyra {

// Two blocks at a time, one per 128-bit lane: each lane's 16 source bytes spread by the masks into the high bytes
// of 16-bit lanes, weighted and summed over the three taps.
__attribute__((target("avx2"))) void planeReductionRowAvx2(
    const uint8_t* source, const PlaneReduction::BlockPair* pairs, size_t pairCount, uint16_t* row)
{
    for (size_t p = 0; p < pairCount; ++p) {
        const PlaneReduction::BlockPair& pair = pairs[p];
        const __m256i window = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(source + pair.windows[1]),
            reinterpret_cast<const __m128i*>(source + pair.windows[0]));
        __m256i sum = _mm256_setzero_si256();
        for (size_t k = 0; k < 3; ++k) {
            const __m256i mask = _mm256_load_si256(reinterpret_cast<const __m256i*>(pair.masks.data() + 32 * k));
            const __m256i weights = _mm256_load_si256(reinterpret_cast<const __m256i*>(pair.weights.data() + 16 * k));
            sum = _mm256_add_epi16(sum, _mm256_mulhi_epu16(_mm256_shuffle_epi8(window, mask), weights));
        }
        // The second block starts where the first one's outputs end, over the lanes the first one did not fill.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + pair.firsts[0]), _mm256_castsi256_si128(sum));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + pair.firsts[1]), _mm256_extracti128_si256(sum, 1));
    }
}

namespace {

__attribute__((target("avx2"))) inline __m256i weightedSum(
    const std::array<const uint16_t*, 3>& rows, const __m256i* weights, int at, __m256i rounding)
{
    __m256i sum = rounding;
    for (size_t k = 0; k < 3; ++k) {
        const __m256i samples = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + at));
        sum = _mm256_add_epi16(sum, _mm256_mulhi_epu16(samples, weights[k]));
    }
    return _mm256_srli_epi16(sum, 8);
}

}

// 32 samples at a time; the last 32 overlap the ones before them (the same values again), so that nothing past the
// row is written. `length` is at least 32.
__attribute__((target("avx2"))) void planeReductionColumnsAvx2(const std::array<const uint16_t*, 3>& rows,
    const std::array<uint16_t, 3>& weights, int length, uint16_t rounding, uint8_t* destination)
{
    const __m256i factors[3] { _mm256_set1_epi16(static_cast<int16_t>(weights[0])),
        _mm256_set1_epi16(static_cast<int16_t>(weights[1])), _mm256_set1_epi16(static_cast<int16_t>(weights[2])) };
    const __m256i round = _mm256_set1_epi16(static_cast<int16_t>(rounding));
    for (int at = 0;; at += 32) {
        at = std::min(at, length - 32);
        const __m256i low = weightedSum(rows, factors, at, round);
        const __m256i high = weightedSum(rows, factors, at + 16, round);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + at), packed);
        if (at == length - 32)
            break;
    }
}

}

#endif
