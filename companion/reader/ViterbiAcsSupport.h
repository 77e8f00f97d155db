#pragma once

// Pieces shared by the scalar, SSE2 and AVX2 add-compare-select kernels. Included before any AVX2 marker, so
// these stay baseline code.
#include "companion/reader/TrellisState.h"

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

}
