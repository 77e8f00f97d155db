#pragma once

// Pieces shared by the scalar, SSE2 and AVX2 add-compare-select kernels. Included before any AVX2 marker, so
// these stay baseline code.
#include "companion/reader/ReaderResult.h"
#include "companion/reader/TrellisState.h"
#include "companion/reader/ViterbiAcs.h"

#include <cstddef>
#include <cstdint>

namespace ViterbiAcsSupport {

inline int32_t saturateMetric(int64_t value)
{
    return static_cast<int32_t>(value < INT32_MIN ? INT32_MIN : (value > INT32_MAX ? INT32_MAX : value));
}
inline int32_t addSat(int32_t a, int32_t b)
{
    return saturateMetric(int64_t(a) + b);
}
inline int32_t subSat(int32_t a, int32_t b)
{
    return saturateMetric(int64_t(a) - b);
}

// The state has its metric rows and room for `steps` rows of decisions past the cursor.
inline bool trellisReady(const TrellisState* t, uint16_t steps)
{
    if (!t->current || !t->previous || !t->decisionCursor || t->decisions.empty() || t->wordsPerRow <= 0)
        return false;
    const uint32_t* end = t->decisions.data() + t->decisions.size();
    return size_t(end - t->decisionCursor) >= size_t(steps) * size_t(t->wordsPerRow);
}

// Butterfly 0 of a word in bit 31.
inline uint32_t reverseBits(uint32_t v)
{
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
    return __builtin_bswap32(v);
}

// Whether no sum of the n inputs of a step can reach the 32-bit limits, so that a branch gain may be summed in any
// order and split into parts: each input is strictly within the 32-bit maximum divided by n.
inline bool inputsSumExactly(const int32_t* x, int32_t n)
{
    const int32_t safe = static_cast<int32_t>(2147483647 / n);
    for (int32_t k = 0; k < n; ++k)
        if (x[k] <= -safe || x[k] >= safe)
            return false;
    return true;
}

// Whether the kernel specialised for (n, K) may run `steps` steps of t on `inputs`: kReaderSuccess;
// kReaderNotReady for a missing or other trellis or too little decision memory; kReaderNullPointer for no inputs.
inline int specialisedKernelCheck(const TrellisState* t, uint16_t steps, const int32_t* inputs, int32_t n, int32_t K)
{
    if (!t || !trellisReady(t, steps) || t->n != n || t->K != K || t->generators.size() < size_t(n))
        return kReaderNotReady;
    if (!inputs)
        return kReaderNullPointer;
    return kReaderSuccess;
}

// The end of a run of steps that swapped `previous` and `current` after each one: the newest metrics (in
// `previous`) become t->current. Returns kReaderSuccess.
inline int finishSteps(TrellisState* t, int32_t* previous, int32_t* current)
{
    t->current = previous;
    t->previous = current;
    return kReaderSuccess;
}

// A form's specialised kernel for (n, K) from its table [K - 7][n - 6]; null outside n = 6..13, K = 7..9.
using SpecialisedKernels = ViterbiAcsKernel[3][8];
inline ViterbiAcsKernel pickSpecialised(const SpecialisedKernels& kernels, int32_t n, int32_t K)
{
    if (K >= 7 && K <= 9 && n >= 6 && n <= 13)
        return kernels[K - 7][n - 6];
    return nullptr;
}

}

// The table pickSpecialised takes, from a form's kernel template kernel<N, K>.
#define READER_VITERBI_ACS_ROW(kernel, K)                                                                              \
    {                                                                                                                  \
        kernel<6, K>, kernel<7, K>, kernel<8, K>, kernel<9, K>, kernel<10, K>, kernel<11, K>, kernel<12, K>,           \
            kernel<13, K>                                                                                              \
    }
#define READER_VITERBI_ACS_TABLE(kernel)                                                                               \
    {                                                                                                                  \
        READER_VITERBI_ACS_ROW(kernel, 7), READER_VITERBI_ACS_ROW(kernel, 8), READER_VITERBI_ACS_ROW(kernel, 9)        \
    }

// The vector forms' SelectViterbiAcsKernel, from their kernel template kernel<N, K>.
#define READER_VITERBI_ACS_SELECT(kernel)                                                                              \
    ViterbiAcsKernel SelectViterbiAcsKernel(int32_t n, int32_t K)                                                      \
    {                                                                                                                  \
        static constexpr ViterbiAcsSupport::SpecialisedKernels kernels = READER_VITERBI_ACS_TABLE(kernel);             \
        return ViterbiAcsSupport::pickSpecialised(kernels, n, K);                                                      \
    }
