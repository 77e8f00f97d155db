#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The cells of the watch's hexagonal home screen and the arithmetic on them.
//
//   MRW::Hex cell { 2, -1 };
//   cell.move(MRW::kDirectionCount - 1, 2);   // two steps in direction 5
//   int32_t away = MRW::distanceFromCenter(cell);
//
// Cells are axial (q, r); the third cube coordinate s = -q - r is derived, never stored. Everything here is
// a value computation: no allocation, no state. The fractional forms use single precision exactly as the
// editor on the watch does, so both sides round the same cells.
namespace MRW {

inline constexpr int kDirectionCount = 6;

struct Hex {
    int32_t q = 0;
    int32_t r = 0;

    constexpr int32_t s() const { return -q - r; }
    constexpr bool isEqual(const Hex& other) const { return q == other.q && r == other.r; }
    constexpr bool isZero() const { return q == 0 && r == 0; }
    // Moves the cell `count` steps in `direction` (0 to 5); any other direction leaves it where it is.
    void move(int direction, int32_t count = 1);
    // The cell one step away in `direction`; the cell itself for a direction outside 0 to 5.
    Hex neighbor(int direction) const;
    // (q << 16) | r on 32-bit two's-complement values, so a negative r fills the upper half.
    constexpr uint32_t hash() const { return (static_cast<uint32_t>(q) << 16) | static_cast<uint32_t>(r); }
    // "hex {2,-1}": for log lines only.
    std::string toString() const;

    friend constexpr bool operator==(const Hex& a, const Hex& b) { return a.isEqual(b); }
};

struct HexHash {
    size_t operator()(const Hex& hex) const { return hex.hash(); }
};

// The offset of one step in each direction, indexed 0 to 5.
Hex directionOffset(int direction);

int32_t distance(const Hex& a, const Hex& b);
int32_t distanceFromCenter(const Hex& hex);

// Rounds fractional cube coordinates to a cell: each to the nearest integer (halves away from zero), then
// the component with the largest error is recomputed from the other two. When the errors of s and r tie,
// r is the one recomputed.
Hex roundCube(float q, float s, float r);

// A cell far out on the ray from the centre through `hex`; the centre for the centre.
Hex rayFarPoint(const Hex& hex);

// Where a cube offset points: along one direction (codes 0 to 5) or strictly between direction code - 6
// and direction (code - 5) mod 6 (codes 6 to 11). A zero offset is length 0, code 1.
struct OffsetClass {
    int32_t length = 0;
    int code = 1;
};
OffsetClass classifyOffset(int32_t dq, int32_t ds, int32_t dr);

// The cell of the leg from `start` to `end` that comes nearest to `point`.
Hex segmentApproachPoint(const Hex& start, const Hex& end, const Hex& point);

}
