#pragma once

#include "layout-editor/UI/Vorpa/Models/MRWHex.h"

#include <array>
#include <limits>

// Allocation-free walks over the grid. Each is a small value whose next() yields one more cell, or the end
// (a clear flag and the centre):
//
//   MRW::SpiralIterator spiral({ 0, 0 }, 3 * 2 * (2 + 1));   // rings 1 and 2
//   while (auto step = spiral.next())
//       use(step.hex);
namespace MRW {

struct WalkStep {
    bool more = false;
    Hex hex;
    explicit operator bool() const { return more; }
};

// Ring after ring around `center` (never the centre itself): ring k starts at (q, r + k) and runs k steps
// in each of directions 2, 3, 4, 5, 0 and k - 1 in direction 1. `limit` = 3 m (m + 1) covers rings 1 to m.
class SpiralIterator {
public:
    static constexpr int32_t kUnlimited = std::numeric_limits<int32_t>::max();
    static constexpr int32_t limitForRings(int32_t rings) { return 3 * rings * (rings + 1); }

    explicit SpiralIterator(Hex center, int32_t limit = kUnlimited);
    WalkStep next();

private:
    int32_t m_limit;
    int32_t m_count = 0;
    int32_t m_ring = 1;
    int32_t m_ringStart = 0;
    Hex m_current;
    int m_direction = 0;
};

// The six neighbours of a cell, in direction order.
class NeighborIterator {
public:
    explicit NeighborIterator(Hex center)
        : m_center(center)
    {
    }
    WalkStep next();

private:
    Hex m_center;
    int m_direction = 0;
};

// The cells of the straight line from `start` to `end`, both included, by cube rounding in single precision.
class LineIterator {
public:
    LineIterator(Hex start, Hex end);
    WalkStep next();

private:
    Hex m_start;
    int32_t m_length;
    int32_t m_index = 0;
    float m_stepQ = 0;
    float m_stepS = 0;
    float m_stepR = 0;
};

// Two straight legs from `start` to `end`, along the two directions the offset lies between; of the two
// orders, the one that keeps farther from the centre (ties: the first direction first).
class PathIterator {
public:
    PathIterator(Hex start, Hex end);
    WalkStep next();

private:
    Hex m_current;
    int32_t m_total = 0;
    int32_t m_firstLeg = 0;
    int m_firstDirection = 0;
    int m_secondDirection = 0;
    int32_t m_step = 0;
};

// Pass k offers start + k * direction 0, ..., start + k * direction 5. With `skipCenter`, the ray that
// reaches the centre is never offered again from there on. It never ends: its caller stops at the first
// candidate it can use.
class PushIterator {
public:
    PushIterator(Hex start, bool skipCenter);
    WalkStep next();

private:
    std::array<Hex, kDirectionCount> m_cursors;
    bool m_skipCenter;
    int m_skippedDirection = -1;
    uint32_t m_counter = 0;
};

}
