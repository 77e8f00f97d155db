#pragma once

// The scalar steps both vector forms of the warps share: baseline code, included before any AVX2 marker.

#include <cstdint>
#include <cstring>

namespace WarpKernelSupport {

// a * b + c with the reference's 32-bit wrap-around, without signed overflow.
inline int32_t wrap(int32_t a, int32_t b, int32_t c = 0)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b) + static_cast<uint32_t>(c));
}

// The left and right neighbours of one source row. Step 1: the 16-bit word at the sample. Step 2: bytes 0 and 2,
// read one by one (bytes 1 and 3 are not the reference's), as the low bytes of the two 16-bit halves.
template <int32_t step> struct NeighbourWords;

template <> struct NeighbourWords<1> {
    using Word = uint16_t;
    static Word at(const uint8_t* p)
    {
        Word word;
        std::memcpy(&word, p, sizeof word);
        return word;
    }
};

template <> struct NeighbourWords<2> {
    using Word = uint32_t;
    static Word at(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[2]) << 16; }
};

// Both rows' neighbours of `count` samples at byte offsets from the source.
template <int32_t step>
void fetchNeighbours(const uint8_t* source, int32_t stride, const int32_t* offsets,
    typename NeighbourWords<step>::Word* top, typename NeighbourWords<step>::Word* bottom, int32_t count)
{
    const uint8_t* below = source + stride;
    // One by one on purpose: a vector gather would be slower.
#if defined(__clang__)
#pragma clang loop vectorize(disable)
#endif
    for (int32_t k = 0; k < count; ++k) {
        int32_t at = offsets[k];
        top[k] = NeighbourWords<step>::at(source + at);
        bottom[k] = NeighbourWords<step>::at(below + at);
    }
}

}
