#pragma once

// The saturating 32-bit metric arithmetic of the add-compare-select kernels, written once for the SSE2 and the AVX2
// forms as templates on `V`, the vector operations of one target (see VectorOperations.h), and included inside that
// target's section after every other #include (see VectorTarget.h).

#include <cstdint>

namespace ViterbiAcsVectorSteps {

// a + b and a - b lane by lane, saturating at the int32 limits as the reference does.
template <class V> inline typename V::Vec addSat(typename V::Vec a, typename V::Vec b)
{
    auto s = V::add32(a, b);
    auto overflow = V::sra32(V::bitAnd(V::bitXor(a, s), V::bitXor(b, s)), 31);
    auto limit = V::bitXor(V::sra32(a, 31), V::set1_32(INT32_MAX));
    return V::select(overflow, limit, s);
}
template <class V> inline typename V::Vec subSat(typename V::Vec a, typename V::Vec b)
{
    auto s = V::sub32(a, b);
    auto overflow = V::sra32(V::bitAnd(V::bitXor(a, b), V::bitXor(a, s)), 31);
    auto limit = V::bitXor(V::sra32(a, 31), V::set1_32(INT32_MAX));
    return V::select(overflow, limit, s);
}

}
