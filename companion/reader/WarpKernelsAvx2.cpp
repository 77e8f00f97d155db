// AVX2 forms of the warps. Vector gathers are slow on the processors this runs on, so none is used: the neighbours
// of a sample come from plain loads of exactly the bytes the reference reads (the two neighbours of a row as one
// word), or, for the tiles, from 16-byte loads of the source rows and a byte shuffle where that provably stays
// within the bytes the reference reads. The interpolation then runs the reference's integer steps on eight samples
// per vector with pairwise multiply-adds.
#include "companion/reader/VectorOperations.h"
#include "companion/reader/VectorTarget.h"
#include "companion/reader/WarpKernelSupport.h"
#include "companion/reader/WarpKernels.h"

#if READER_X86

#include <immintrin.h>

#include <algorithm>
#include <cstring>

READER_AVX2_BEGIN

namespace {

using WarpKernelSupport::fetchNeighbours;
using WarpKernelSupport::NeighbourWords;
using WarpKernelSupport::wrap;

// The AVX2 operations the shared steps are written in.
struct Avx2 {
    READER_VECTOR_OPERATIONS(_mm256, 256)
};

}

#include "companion/reader/WarpVectorSteps.h"

namespace {

// Lane i: base + step * i.
inline __m256i positions(int32_t base, int32_t step)
{
    return _mm256_add_epi32(_mm256_set1_epi32(base),
        _mm256_mullo_epi32(_mm256_set1_epi32(step), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
}

// Eight words of neighbours as (left, right) 16-bit pairs.
template <int32_t step> struct Neighbours;
template <> struct Neighbours<1> : NeighbourWords<1> {
    static __m256i pairs(const Word* words)
    {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)));
    }
};
template <> struct Neighbours<2> : NeighbourWords<2> {
    static __m256i pairs(const Word* words) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words)); }
};

template <int32_t step> struct Samples {
    using Word = typename Neighbours<step>::Word;

    // Byte offsets of the top-left neighbours from the source, as the reference forms them.
    static __m256i offsets(__m256i u, __m256i v, __m256i stride)
    {
        __m256i column = _mm256_srai_epi32(u, 20);
        if (step == 2)
            column = _mm256_add_epi32(column, column);
        return _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(v, 20), stride), column);
    }

    // Both rows' neighbours of `count` samples.
    static void fetch(
        const uint8_t* source, int32_t stride, const int32_t* offsets, Word* top, Word* bottom, int32_t count)
    {
        fetchNeighbours<step>(source, stride, offsets, top, bottom, count);
    }

    static __m256i interpolate(__m256i topPairs, __m256i bottomPairs, __m256i u, __m256i v)
    {
        return WarpVectorSteps::interpolate<Avx2>(topPairs, bottomPairs, u, v);
    }
    static __m256i interpolate(const Word* top, const Word* bottom, __m256i u, __m256i v)
    {
        return interpolate(Neighbours<step>::pairs(top), Neighbours<step>::pairs(bottom), u, v);
    }
};

// Byte 2 of each lane of a, then of b: 16 bytes in order.
inline __m128i packBytes(__m256i a, __m256i b)
{
    __m256i first = _mm256_setr_epi8(2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 6, 10, 14, -1, -1,
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    __m256i second = _mm256_setr_epi8(-1, -1, -1, -1, 2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2,
        6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1);
    __m256i both = _mm256_or_si256(_mm256_shuffle_epi8(a, first), _mm256_shuffle_epi8(b, second));
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(both, _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5)));
}

// Byte 2 of each lane: 8 bytes in order, in the low half.
inline __m128i packBytes(__m256i a)
{
    __m256i first = _mm256_setr_epi8(2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 6, 10, 14, -1, -1,
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    return _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(a, first), _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4)));
}

inline void store8(uint8_t* out, __m128i bytes)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
}

// The 16 lines as four vectors of eight per field (lines 8 half .. + 7).
struct LineFields {
    __m256i a[2];
    __m256i b[2];
    __m256i c[2];
    __m256i d[2];

    explicit LineFields(const WarpLine* lines)
    {
        // Four lines' (a, b, c, d) per two vectors, transposed in 128-bit halves, then put back in line order.
        __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        const auto* words = reinterpret_cast<const __m256i*>(lines);
        for (int32_t half = 0; half < 2; ++half) {
            __m256i l01 = _mm256_loadu_si256(words + 4 * half);
            __m256i l23 = _mm256_loadu_si256(words + 4 * half + 1);
            __m256i l45 = _mm256_loadu_si256(words + 4 * half + 2);
            __m256i l67 = _mm256_loadu_si256(words + 4 * half + 3);
            __m256i ab0 = _mm256_unpacklo_epi32(l01, l23);
            __m256i cd0 = _mm256_unpackhi_epi32(l01, l23);
            __m256i ab1 = _mm256_unpacklo_epi32(l45, l67);
            __m256i cd1 = _mm256_unpackhi_epi32(l45, l67);
            a[half] = _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(ab0, ab1), order);
            b[half] = _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(ab0, ab1), order);
            c[half] = _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(cd0, cd1), order);
            d[half] = _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(cd0, cd1), order);
        }
    }
};

// A tile is read as 32 groups of eight samples: half lines when the lines run closer to the source rows than to its
// columns, otherwise eight lines at one position. Where the samples of every group are known to run monotonically,
// a group's first and last samples hold its lowest and highest row and column, and the groups are planned eight at
// a time from those two:
// - one source row, columns within 14 of each other, rows at least 16 bytes apart: the neighbours come from two
//   16-byte loads and a byte shuffle, the top row's from the leftmost sample's top-left neighbour on, the bottom
//   row's up to the rightmost sample's bottom-right one. Both loads lie between two bytes the reference reads (the
//   row below, resp. above, is at least 16 bytes on).
// - two source rows, the same columns: three loads from the leftmost column, the top and bottom pairs picked per
//   sample by its row. These loads are kept between the lowest and highest byte read by the first and last samples
//   of the tile's groups.
// - otherwise each sample's neighbours are loaded one by one.
// A tile with few planned groups (or no known order) is done in three passes over all samples instead: offsets,
// one-by-one loads, interpolation.
struct Plans {
    enum Kind : int32_t { Fetched = 0, OneRow = 1, TwoRows = 2 };
    alignas(32) int32_t kind[32];
    alignas(32) int32_t top[32]; // the first window's offset from the source
    alignas(32) int32_t bottom[32]; // one row: the bottom window's offset
    alignas(32) int32_t left[32]; // the lowest column
    alignas(32) int32_t shift[32]; // one row: 14 - (highest - lowest column), in both 16-bit halves
    alignas(32) int32_t lowerRow[32]; // two rows: the second row
    int32_t planned = 0;
    __m256i lowest;
    __m256i highest;

    Plans()
        : lowest(_mm256_set1_epi32(INT32_MAX))
        , highest(_mm256_set1_epi32(INT32_MIN))
    {
    }

    static void store(int32_t* p, __m256i x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }

    // Groups g .. g + 7 from the positions of their first and last samples; `usable` is all ones when the rows are
    // far enough apart.
    void plan(int32_t g, __m256i firstU, __m256i lastU, __m256i firstV, __m256i lastV, __m256i strides, __m256i usable)
    {
        __m256i firstColumn = _mm256_srai_epi32(firstU, 20);
        __m256i lastColumn = _mm256_srai_epi32(lastU, 20);
        __m256i firstRow = _mm256_srai_epi32(firstV, 20);
        __m256i lastRow = _mm256_srai_epi32(lastV, 20);
        __m256i firstOffset = _mm256_add_epi32(_mm256_mullo_epi32(firstRow, strides), firstColumn);
        __m256i lastOffset = _mm256_add_epi32(_mm256_mullo_epi32(lastRow, strides), lastColumn);
        lowest = _mm256_min_epi32(lowest, _mm256_min_epi32(firstOffset, lastOffset));
        highest = _mm256_max_epi32(highest, _mm256_max_epi32(firstOffset, lastOffset));
        __m256i leftColumn = _mm256_min_epi32(firstColumn, lastColumn);
        __m256i span = _mm256_sub_epi32(_mm256_max_epi32(firstColumn, lastColumn), leftColumn);
        __m256i upperRow = _mm256_min_epi32(firstRow, lastRow);
        __m256i rows = _mm256_sub_epi32(_mm256_max_epi32(firstRow, lastRow), upperRow);
        __m256i one = _mm256_set1_epi32(1);
        __m256i narrow = _mm256_and_si256(usable, _mm256_cmpgt_epi32(_mm256_set1_epi32(15), span));
        __m256i oneRow = _mm256_and_si256(narrow, _mm256_cmpeq_epi32(rows, _mm256_setzero_si256()));
        __m256i twoRows = _mm256_and_si256(narrow, _mm256_cmpeq_epi32(rows, one));
        store(
            kind + g, _mm256_or_si256(_mm256_and_si256(oneRow, one), _mm256_and_si256(twoRows, _mm256_set1_epi32(2))));
        planned
            += __builtin_popcount(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(oneRow, twoRows)))) / 4;
        __m256i topStart = _mm256_add_epi32(_mm256_mullo_epi32(upperRow, strides), leftColumn);
        store(top + g, topStart);
        __m256i fourteen = _mm256_set1_epi32(14);
        store(bottom + g, _mm256_add_epi32(_mm256_add_epi32(topStart, strides), _mm256_sub_epi32(span, fourteen)));
        store(left + g, leftColumn);
        __m256i rest = _mm256_sub_epi32(fourteen, span);
        store(shift + g, _mm256_add_epi32(rest, _mm256_slli_epi32(rest, 16)));
        store(lowerRow + g, _mm256_add_epi32(upperRow, one));
    }
};

inline int32_t horizontalMin(__m256i x)
{
    x = _mm256_min_epi32(x, _mm256_permute2x128_si256(x, x, 1));
    x = _mm256_min_epi32(x, _mm256_shuffle_epi32(x, 0x4E));
    return _mm256_cvtsi256_si32(_mm256_min_epi32(x, _mm256_shuffle_epi32(x, 0xB1)));
}
inline int32_t horizontalMax(__m256i x)
{
    x = _mm256_max_epi32(x, _mm256_permute2x128_si256(x, x, 1));
    x = _mm256_max_epi32(x, _mm256_shuffle_epi32(x, 0x4E));
    return _mm256_cvtsi256_si32(_mm256_max_epi32(x, _mm256_shuffle_epi32(x, 0xB1)));
}

// One group's bytes by its plan.
class Groups {
public:
    Groups(const uint8_t* source, int32_t stride)
        : m_source(source)
        , m_stride(stride)
        , m_strides(_mm256_set1_epi32(stride))
        , m_usable(_mm256_set1_epi32(stride >= 16 ? -1 : 0))
    {
    }

    __m256i strides() const { return m_strides; }
    __m256i usable() const { return m_usable; }

    // The bytes read by the planned groups' first and last samples.
    void bound(const Plans& plans)
    {
        m_first = horizontalMin(plans.lowest);
        m_last = static_cast<int64_t>(horizontalMax(plans.highest)) + m_stride + 1;
    }

    __m128i planned(const Plans& plans, int32_t g, __m256i u, __m256i v) const
    {
        using S = Samples<1>;
        __m256i columns = _mm256_srai_epi32(u, 20);
        int32_t kind = plans.kind[g];
        if (kind == Plans::Fetched || (kind == Plans::TwoRows && !inside(plans.top[g])))
            return fetched(u, v, columns);
        // Bytes k and k + 1 to the low bytes of the two 16-bit halves, whose high bytes are cleared.
        __m256i k = _mm256_sub_epi32(columns, _mm256_set1_epi32(plans.left[g]));
        __m256i index = _mm256_add_epi32(
            _mm256_add_epi32(k, _mm256_slli_epi32(k, 16)), _mm256_set1_epi32(static_cast<int32_t>(0x80018000u)));
        __m256i upper = _mm256_shuffle_epi8(window(plans.top[g]), index);
        if (kind == Plans::OneRow) {
            __m256i lower = _mm256_shuffle_epi8(
                window(plans.bottom[g]), _mm256_add_epi32(index, _mm256_set1_epi32(plans.shift[g])));
            return packBytes(S::interpolate(upper, lower, u, v));
        }
        int32_t middleStart = wrap(1, plans.top[g], m_stride);
        __m256i middle = _mm256_shuffle_epi8(window(middleStart), index);
        __m256i lower = _mm256_shuffle_epi8(window(wrap(1, middleStart, m_stride)), index);
        __m256i second = _mm256_cmpeq_epi32(_mm256_srai_epi32(v, 20), _mm256_set1_epi32(plans.lowerRow[g]));
        return packBytes(
            S::interpolate(_mm256_blendv_epi8(upper, middle, second), _mm256_blendv_epi8(middle, lower, second), u, v));
    }

private:
    bool inside(int32_t start) const { return start >= m_first && start + 2 * int64_t(m_stride) + 15 <= m_last; }

    __m128i fetched(__m256i u, __m256i v, __m256i columns) const
    {
        using S = Samples<1>;
        alignas(32) int32_t offsets[8];
        alignas(16) uint16_t top[8];
        alignas(16) uint16_t bottom[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(offsets),
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(v, 20), m_strides), columns));
        S::fetch(m_source, m_stride, offsets, top, bottom, 8);
        return packBytes(S::interpolate(top, bottom, u, v));
    }

    __m256i window(int32_t offset) const
    {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m_source + offset)));
    }

    const uint8_t* m_source;
    int32_t m_stride;
    __m256i m_strides;
    __m256i m_usable;
    int64_t m_first = 0;
    int64_t m_last = 0;
};

// Fewer planned groups than this, and the tile is done in three passes.
constexpr int32_t kFewPlanned = 24;

// The three passes along the lines.
void fetchedTile(const uint8_t* source, int32_t stride, uint8_t* destination, int32_t destinationStride,
    int32_t tileIndex, const WarpLine* lines, bool flip)
{
    using S = Samples<1>;
    alignas(32) int32_t offsets[256];
    alignas(32) S::Word top[256];
    alignas(32) S::Word bottom[256];
    __m256i strides = _mm256_set1_epi32(stride);
    for (int32_t j = 0; j < 16; ++j) {
        const WarpLine& line = lines[j];
        __m256i u = positions(wrap(wrap(line.a, 16), tileIndex, line.b), line.a);
        __m256i v = positions(wrap(wrap(line.c, 16), tileIndex, line.d), line.c);
        for (int32_t half = 0; half < 2; ++half) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(offsets + 16 * j + 8 * half),
                _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(v, 20), strides), _mm256_srai_epi32(u, 20)));
            u = _mm256_add_epi32(u, _mm256_set1_epi32(wrap(line.a, 8)));
            v = _mm256_add_epi32(v, _mm256_set1_epi32(wrap(line.c, 8)));
        }
    }
    S::fetch(source, stride, offsets, top, bottom, 256);
    for (int32_t j = 0; j < 16; ++j) {
        const WarpLine& line = lines[j];
        __m256i u = positions(wrap(wrap(line.a, 16), tileIndex, line.b), line.a);
        __m256i v = positions(wrap(wrap(line.c, 16), tileIndex, line.d), line.c);
        uint8_t* out = destination + (flip ? 15 - j : j) * destinationStride;
        for (int32_t half = 0; half < 2; ++half) {
            store8(
                out + 8 * half, packBytes(S::interpolate(top + 16 * j + 8 * half, bottom + 16 * j + 8 * half, u, v)));
            u = _mm256_add_epi32(u, _mm256_set1_epi32(wrap(line.a, 8)));
            v = _mm256_add_epi32(v, _mm256_set1_epi32(wrap(line.c, 8)));
        }
    }
}

inline int64_t magnitude(int32_t x)
{
    return x < 0 ? -static_cast<int64_t>(x) : x;
}

// Along the lines: group 16 h + j is half h of line j. Its positions step evenly.
void alongLines(const uint8_t* source, int32_t stride, uint8_t* destination, int32_t destinationStride,
    int32_t tileIndex, const WarpLine* lines, bool flip)
{
    Groups groups(source, stride);
    Plans plans;
    LineFields fields(lines);
    __m256i t = _mm256_set1_epi32(wrap(16, tileIndex));
    __m256i seven = _mm256_set1_epi32(7);
    __m256i startU[2];
    __m256i startV[2];
    for (int32_t k = 0; k < 2; ++k) {
        startU[k] = _mm256_add_epi32(_mm256_mullo_epi32(fields.a[k], t), fields.b[k]);
        startV[k] = _mm256_add_epi32(_mm256_mullo_epi32(fields.c[k], t), fields.d[k]);
        __m256i u = startU[k];
        __m256i v = startV[k];
        __m256i sevenA = _mm256_mullo_epi32(fields.a[k], seven);
        __m256i sevenC = _mm256_mullo_epi32(fields.c[k], seven);
        for (int32_t half = 0; half < 2; ++half) {
            plans.plan(16 * half + 8 * k, u, _mm256_add_epi32(u, sevenA), v, _mm256_add_epi32(v, sevenC),
                groups.strides(), groups.usable());
            u = _mm256_add_epi32(u, _mm256_slli_epi32(fields.a[k], 3));
            v = _mm256_add_epi32(v, _mm256_slli_epi32(fields.c[k], 3));
        }
    }
    if (plans.planned < kFewPlanned) {
        fetchedTile(source, stride, destination, destinationStride, tileIndex, lines, flip);
        return;
    }
    groups.bound(plans);
    __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (int32_t j = 0; j < 16; ++j) {
        // Line j's start from lane j of the starts, its steps from the line itself.
        __m256i lane = _mm256_set1_epi32(j & 7);
        __m256i a = _mm256_set1_epi32(lines[j].a);
        __m256i c = _mm256_set1_epi32(lines[j].c);
        __m256i u = _mm256_add_epi32(_mm256_permutevar8x32_epi32(startU[j >> 3], lane), _mm256_mullo_epi32(a, lanes));
        __m256i v = _mm256_add_epi32(_mm256_permutevar8x32_epi32(startV[j >> 3], lane), _mm256_mullo_epi32(c, lanes));
        uint8_t* out = destination + (flip ? 15 - j : j) * destinationStride;
        store8(out, groups.planned(plans, j, u, v));
        store8(out + 8,
            groups.planned(plans, 16 + j, _mm256_add_epi32(u, _mm256_slli_epi32(a, 3)),
                _mm256_add_epi32(v, _mm256_slli_epi32(c, 3))));
    }
}

// Whether, at both ends of the tile (and so everywhere between), the lanes run one way.
inline bool monotonic(__m256i first, __m256i last)
{
    __m256i next = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7);
    __m256i firstNext = _mm256_permutevar8x32_epi32(first, next);
    __m256i lastNext = _mm256_permutevar8x32_epi32(last, next);
    bool rising = !_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpgt_epi32(first, firstNext), _mm256_cmpgt_epi32(last, lastNext)));
    bool falling = !_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpgt_epi32(firstNext, first), _mm256_cmpgt_epi32(lastNext, last)));
    return rising || falling;
}

void transpose16x16(const uint8_t* in, uint8_t* out, int32_t outStride, bool flip);

// Across the lines: group 16 h + i is position i of lines 8 h .. 8 h + 7. Each lane's position is linear in i, so
// where the lanes run one way at both ends of the tile they do at every position, and the first and last lanes
// bound the group.
void acrossLines(const uint8_t* source, int32_t stride, uint8_t* destination, int32_t destinationStride,
    int32_t tileIndex, const WarpLine* lines, bool flip)
{
    LineFields fields(lines);
    __m256i t = _mm256_set1_epi32(wrap(16, tileIndex));
    __m256i startU[2];
    __m256i startV[2];
    bool ordered = true;
    for (int32_t half = 0; half < 2; ++half) {
        startU[half] = _mm256_add_epi32(_mm256_mullo_epi32(fields.a[half], t), fields.b[half]);
        startV[half] = _mm256_add_epi32(_mm256_mullo_epi32(fields.c[half], t), fields.d[half]);
        __m256i fifteen = _mm256_set1_epi32(15);
        __m256i endU = _mm256_add_epi32(startU[half], _mm256_mullo_epi32(fields.a[half], fifteen));
        __m256i endV = _mm256_add_epi32(startV[half], _mm256_mullo_epi32(fields.c[half], fifteen));
        ordered = ordered && monotonic(startU[half], endU) && monotonic(startV[half], endV);
    }
    if (!ordered) {
        fetchedTile(source, stride, destination, destinationStride, tileIndex, lines, flip);
        return;
    }
    Groups groups(source, stride);
    Plans plans;
    for (int32_t half = 0; half < 2; ++half) {
        const WarpLine& first = lines[8 * half];
        const WarpLine& last = lines[8 * half + 7];
        __m256i firstU = positions(wrap(wrap(first.a, 16), tileIndex, first.b), first.a);
        __m256i firstV = positions(wrap(wrap(first.c, 16), tileIndex, first.d), first.c);
        __m256i lastU = positions(wrap(wrap(last.a, 16), tileIndex, last.b), last.a);
        __m256i lastV = positions(wrap(wrap(last.c, 16), tileIndex, last.d), last.c);
        for (int32_t k = 0; k < 2; ++k) {
            plans.plan(16 * half + 8 * k, firstU, lastU, firstV, lastV, groups.strides(), groups.usable());
            firstU = _mm256_add_epi32(firstU, _mm256_set1_epi32(wrap(first.a, 8)));
            firstV = _mm256_add_epi32(firstV, _mm256_set1_epi32(wrap(first.c, 8)));
            lastU = _mm256_add_epi32(lastU, _mm256_set1_epi32(wrap(last.a, 8)));
            lastV = _mm256_add_epi32(lastV, _mm256_set1_epi32(wrap(last.c, 8)));
        }
    }
    if (plans.planned < kFewPlanned) {
        fetchedTile(source, stride, destination, destinationStride, tileIndex, lines, flip);
        return;
    }
    groups.bound(plans);
    // Row i holds position i of the 16 lines.
    alignas(16) uint8_t turned[16 * 16];
    for (int32_t half = 0; half < 2; ++half) {
        __m256i u = startU[half];
        __m256i v = startV[half];
        for (int32_t i = 0; i < 16; ++i) {
            store8(turned + 16 * i + 8 * half, groups.planned(plans, 16 * half + i, u, v));
            u = _mm256_add_epi32(u, fields.a[half]);
            v = _mm256_add_epi32(v, fields.c[half]);
        }
    }
    transpose16x16(turned, destination, destinationStride, flip);
}

// 16 x 16 bytes, rows to columns.
void transpose16x16(const uint8_t* in, uint8_t* out, int32_t outStride, bool flip)
{
    __m128i r[16];
    for (int32_t i = 0; i < 16; ++i)
        r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
    __m128i t[16];
    for (int32_t i = 0; i < 8; ++i) {
        t[i] = _mm_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
        t[i + 8] = _mm_unpackhi_epi8(r[2 * i], r[2 * i + 1]);
    }
    // t[k] (k < 8): columns 0..7 of rows 2k, 2k + 1 interleaved; t[k + 8]: columns 8..15.
    for (int32_t i = 0; i < 4; ++i) {
        r[i] = _mm_unpacklo_epi16(t[2 * i], t[2 * i + 1]);
        r[i + 4] = _mm_unpackhi_epi16(t[2 * i], t[2 * i + 1]);
        r[i + 8] = _mm_unpacklo_epi16(t[2 * i + 8], t[2 * i + 9]);
        r[i + 12] = _mm_unpackhi_epi16(t[2 * i + 8], t[2 * i + 9]);
    }
    // r[4 h + i]: columns 4 (h) .. + 3 (h = 0..3) of rows 4 i .. 4 i + 3, column-major in 4-byte groups.
    for (int32_t h = 0; h < 4; ++h) {
        for (int32_t i = 0; i < 2; ++i) {
            t[4 * h + 2 * i] = _mm_unpacklo_epi32(r[4 * h + 2 * i], r[4 * h + 2 * i + 1]);
            t[4 * h + 2 * i + 1] = _mm_unpackhi_epi32(r[4 * h + 2 * i], r[4 * h + 2 * i + 1]);
        }
    }
    // t[4 h + 2 i + k]: columns 4 h + 2 k, + 1 of rows 8 i .. 8 i + 7.
    for (int32_t h = 0; h < 4; ++h) {
        for (int32_t k = 0; k < 2; ++k) {
            __m128i top = t[4 * h + k];
            __m128i bottom = t[4 * h + 2 + k];
            int32_t column = 4 * h + 2 * k;
            __m128i first = _mm_unpacklo_epi64(top, bottom);
            __m128i second = _mm_unpackhi_epi64(top, bottom);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (flip ? 15 - column : column) * outStride), first);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (flip ? 14 - column : column + 1) * outStride), second);
        }
    }
}

// Along the lines when they run closer to the source rows than to its columns, otherwise across them.
void tileKernel(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t destinationStride,
    int32_t tileIndex, const WarpLine* lines, bool flip)
{
    if (magnitude(lines[0].c) <= magnitude(lines[0].a))
        alongLines(source, sourceStride, destination, destinationStride, tileIndex, lines, flip);
    else
        acrossLines(source, sourceStride, destination, destinationStride, tileIndex, lines, flip);
}

template <int32_t step>
void blockKernel(
    const uint8_t* source, int32_t stride, uint8_t* destination, const int32_t* m, int32_t uStart, int32_t vStart)
{
    using S = Samples<step>;
    // Row r's samples at 36 r; the fifth vector of a row runs four lanes into the next row (or the padding), whose
    // results are never stored.
    constexpr int32_t kCount = 36 * 36;
    constexpr int32_t kPadded = kCount + 8;
    alignas(32) int32_t offsets[kPadded];
    alignas(32) typename S::Word top[kPadded];
    alignas(32) typename S::Word bottom[kPadded];
    int32_t rowU = wrap(1, uStart, 0x200);
    int32_t rowV = wrap(1, vStart, 0x200);
    __m256i columnU = positions(0, m[3]);
    __m256i columnV = positions(0, m[2]);
    __m256i eightU = _mm256_set1_epi32(wrap(m[3], 8));
    __m256i eightV = _mm256_set1_epi32(wrap(m[2], 8));
    __m256i strides = _mm256_set1_epi32(stride);
    for (int32_t r = 0; r < 36; ++r) {
        __m256i u = _mm256_add_epi32(_mm256_set1_epi32(wrap(m[1], r, rowU)), columnU);
        __m256i v = _mm256_add_epi32(_mm256_set1_epi32(wrap(m[0], r, rowV)), columnV);
        for (int32_t k = 0; k < 5; ++k) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(offsets + 36 * r + 8 * k), S::offsets(u, v, strides));
            u = _mm256_add_epi32(u, eightU);
            v = _mm256_add_epi32(v, eightV);
        }
    }
    S::fetch(source, stride, offsets, top, bottom, kCount);
    for (int32_t k = kCount; k < kPadded; ++k)
        top[k] = bottom[k] = 0;
    for (int32_t r = 0; r < 36; ++r) {
        __m256i u = _mm256_add_epi32(_mm256_set1_epi32(wrap(m[1], r, rowU)), columnU);
        __m256i v = _mm256_add_epi32(_mm256_set1_epi32(wrap(m[0], r, rowV)), columnV);
        __m256i s[5];
        for (int32_t k = 0; k < 5; ++k) {
            s[k] = S::interpolate(top + 36 * r + 8 * k, bottom + 36 * r + 8 * k, u, v);
            u = _mm256_add_epi32(u, eightU);
            v = _mm256_add_epi32(v, eightV);
        }
        uint8_t* out = destination + r * 48;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packBytes(s[0], s[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), packBytes(s[2], s[3]));
        // Columns 36..47 of the row are not the kernel's to write.
        uint32_t four = static_cast<uint32_t>(_mm_cvtsi128_si32(packBytes(s[4], s[4])));
        std::memcpy(out + 32, &four, 4);
    }
}

}

namespace avx2 {

READER_WARP_ENTRY_POINTS

}

READER_AVX2_END

#endif
