// The vector form of the simulated camera's noise (the twister's twist and tempering, and the polar tries) and of
// its frames' chroma levels, bit for bit the scalar form in CameraModel.cpp: the same operations in the same order on
// each word, try or pixel (no fused multiply-add: the target is AVX2 alone), four at a time.
#include "platform/media/CameraModel.h"

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace vyra {

namespace {

// For each mask of kept lanes, the 32-bit lanes that move the kept doubles to the front, in order.
struct CompactionTable {
    std::array<std::array<int32_t, 8>, 16> lanes {};

    constexpr CompactionTable()
    {
        for (int mask = 0; mask < 16; ++mask) {
            int next = 0;
            for (int lane = 0; lane < 4; ++lane) {
                if (!(mask & (1 << lane)))
                    continue;
                lanes[mask][2 * next] = 2 * lane;
                lanes[mask][2 * next + 1] = 2 * lane + 1;
                ++next;
            }
        }
    }
};

constexpr CompactionTable kCompaction;

// std::generate_canonical<double, 53> of four 64-bit draws: each the exact sum of its 32-bit halves (each half a
// double by its bits, 2^52 + half less 2^52), over 2^64, kept below 1.
__attribute__((target("avx2"))) inline __m256d canonical(__m256i bits)
{
    const __m256i exponent = _mm256_set1_epi64x(0x4330000000000000ll);
    const __m256d offset = _mm256_set1_pd(4503599627370496.0);
    const __m256d high
        = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(bits, 32), exponent)), offset);
    const __m256d low = _mm256_sub_pd(
        _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi64x(0xffffffffll)), exponent)),
        offset);
    const __m256d draw = _mm256_add_pd(_mm256_mul_pd(high, _mm256_set1_pd(4294967296.0)), low);
    return _mm256_min_pd(_mm256_mul_pd(draw, _mm256_set1_pd(0x1p-64)), _mm256_set1_pd(0x1.fffffffffffffp-1));
}

__attribute__((target("avx2"))) inline __m256i twisted(__m256i word, __m256i following, __m256i far)
{
    const __m256i upper = _mm256_set1_epi64x(static_cast<int64_t>(NoiseEngine::kUpper));
    const __m256i y = _mm256_or_si256(_mm256_and_si256(word, upper), _mm256_andnot_si256(upper, following));
    const __m256i odd = _mm256_sub_epi64(_mm256_setzero_si256(), _mm256_and_si256(y, _mm256_set1_epi64x(1)));
    const __m256i matrix = _mm256_and_si256(odd, _mm256_set1_epi64x(static_cast<int64_t>(NoiseEngine::kMatrix)));
    return _mm256_xor_si256(_mm256_xor_si256(far, _mm256_srli_epi64(y, 1)), matrix);
}

__attribute__((target("avx2"))) inline __m256i loadWords(const uint64_t* words)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
}

__attribute__((target("avx2"))) inline void storeWords(uint64_t* words, __m256i value)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words), value);
}

// Each value clamped to [0, 255] and rounded by truncating half more, as four 32-bit levels.
__attribute__((target("avx2"))) inline __m128i chromaLevels(__m256d value)
{
    const __m256d clamped = _mm256_min_pd(_mm256_max_pd(value, _mm256_setzero_pd()), _mm256_set1_pd(255.0));
    return _mm256_cvttpd_epi32(_mm256_add_pd(clamped, _mm256_set1_pd(0.5)));
}

__attribute__((target("avx2"))) inline void storeKept(double* to, __m256d values, __m256i lanes)
{
    _mm256_storeu_pd(to, _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(values), lanes)));
}

}

// Words [0, 308) of the state's next twist: four at a time, each reading its following word before that one is
// twisted (it is in the same four, or later) and its far word after (more than four before it, or not yet).
__attribute__((target("avx2"))) size_t noiseTwistAvx2(uint64_t* state)
{
    constexpr size_t kWords = NoiseEngine::kWords;
    constexpr size_t kMiddle = NoiseEngine::kMiddle;
    size_t k = 0;
    for (; k + 4 <= kWords - kMiddle; k += 4)
        storeWords(state + k, twisted(loadWords(state + k), loadWords(state + k + 1), loadWords(state + k + kMiddle)));
    for (; k + 4 < kWords; k += 4)
        storeWords(state + k,
            twisted(loadWords(state + k), loadWords(state + k + 1), loadWords(state + k + kMiddle - kWords)));
    return k;
}

__attribute__((target("avx2"))) void noiseTemperAvx2(const uint64_t* words, uint64_t* out, size_t count)
{
    const __m256i b = _mm256_set1_epi64x(static_cast<int64_t>(NoiseEngine::kTemperB));
    const __m256i c = _mm256_set1_epi64x(static_cast<int64_t>(NoiseEngine::kTemperC));
    const __m256i d = _mm256_set1_epi64x(static_cast<int64_t>(NoiseEngine::kTemperD));
    for (size_t i = 0; i < count; i += 4) {
        __m256i z = loadWords(words + i);
        z = _mm256_xor_si256(z, _mm256_and_si256(_mm256_srli_epi64(z, 29), d));
        z = _mm256_xor_si256(z, _mm256_and_si256(_mm256_slli_epi64(z, 17), b));
        z = _mm256_xor_si256(z, _mm256_and_si256(_mm256_slli_epi64(z, 37), c));
        storeWords(out + i, _mm256_xor_si256(z, _mm256_srli_epi64(z, 43)));
    }
}

// `tries` (a multiple of 4) tries from `2 * tries` draws: each try's point written where the next kept point goes,
// four lanes at a time (so up to three doubles past the last kept one), kept by moving on. Returns the new count.
__attribute__((target("avx2"))) size_t keepPolarTriesAvx2(
    const uint64_t* draws, size_t tries, double* x, double* y, double* r2, size_t kept)
{
    const __m256d two = _mm256_set1_pd(2.0);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d zero = _mm256_setzero_pd();
    for (size_t i = 0; i < tries; i += 4) {
        // Draws x0 y0 x1 y1 and x2 y2 x3 y3.
        const __m256d first = canonical(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(draws + 2 * i)));
        const __m256d second = canonical(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(draws + 2 * i + 4)));
        // x0 x2 x1 x3 and y0 y2 y1 y3, then in order.
        const __m256d px
            = _mm256_permute4x64_pd(_mm256_sub_pd(_mm256_mul_pd(two, _mm256_unpacklo_pd(first, second)), one), 0xD8);
        const __m256d py
            = _mm256_permute4x64_pd(_mm256_sub_pd(_mm256_mul_pd(two, _mm256_unpackhi_pd(first, second)), one), 0xD8);
        const __m256d pr2 = _mm256_add_pd(_mm256_mul_pd(px, px), _mm256_mul_pd(py, py));
        const __m256d keep = _mm256_and_pd(_mm256_cmp_pd(pr2, one, _CMP_LE_OQ), _mm256_cmp_pd(pr2, zero, _CMP_NEQ_UQ));
        const int mask = _mm256_movemask_pd(keep);
        const __m256i lanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kCompaction.lanes[mask].data()));
        storeKept(x + kept, px, lanes);
        storeKept(y + kept, py, lanes);
        storeKept(r2 + kept, pr2, lanes);
        kept += static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(mask)));
    }
    return kept;
}

// Four pixels at a time: the signal scaled along the chroma axis from the neutral level, the noise added, the
// levels clamped and rounded.
__attribute__((target("avx2"))) void composeChromaAvx2(const double* signal, const double* noise, int count,
    double swing, const double* base, const double* axis, uint8_t* out)
{
    const __m256d scale = _mm256_set1_pd(swing);
    const __m256d baseCb = _mm256_set1_pd(base[0]);
    const __m256d baseCr = _mm256_set1_pd(base[1]);
    const __m256d axisCb = _mm256_set1_pd(axis[0]);
    const __m256d axisCr = _mm256_set1_pd(axis[1]);
    for (int x = 0; x < count; x += 4) {
        const __m256d v = _mm256_mul_pd(signal ? _mm256_loadu_pd(signal + x) : _mm256_setzero_pd(), scale);
        __m256d cb = _mm256_add_pd(baseCb, _mm256_mul_pd(v, axisCb));
        __m256d cr = _mm256_add_pd(baseCr, _mm256_mul_pd(v, axisCr));
        if (noise) {
            // Cb0 Cr0 Cb1 Cr1 and Cb2 Cr2 Cb3 Cr3, each pair apart and in order.
            const __m256d first = _mm256_loadu_pd(noise + 2 * x);
            const __m256d second = _mm256_loadu_pd(noise + 2 * x + 4);
            cb = _mm256_add_pd(cb, _mm256_permute4x64_pd(_mm256_unpacklo_pd(first, second), 0xD8));
            cr = _mm256_add_pd(cr, _mm256_permute4x64_pd(_mm256_unpackhi_pd(first, second), 0xD8));
        }
        const __m128i cbLevels = chromaLevels(cb);
        const __m128i crLevels = chromaLevels(cr);
        const __m128i pairs
            = _mm_packs_epi32(_mm_unpacklo_epi32(cbLevels, crLevels), _mm_unpackhi_epi32(cbLevels, crLevels));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * x), _mm_packus_epi16(pairs, pairs));
    }
}

}

#endif
