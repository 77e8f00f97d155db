/*
 * Does the integer and single-precision arithmetic on hexagonal cells. Cells carry only q and r,
 * and s follows from the three adding up to zero, a rule that the distances, the rounding and the
 * classification of offsets all build on. The functions depend on nothing but their arguments and
 * the fixed direction table, so they can be called in any order.
 */
#include "layout-editor/UI/Vorpa/Models/MRWHex.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace MRW {

namespace {

constexpr Hex kDirections[kDirectionCount] = { { 0, 1 }, { 1, 0 }, { 1, -1 }, { 0, -1 }, { -1, 0 }, { -1, 1 } };

int64_t cubeLength(int64_t dq, int64_t dr)
{
    // The three terms are |q|, |r| and |s|, and the largest is the number of steps. The 64-bit
    // arguments keep differences of extreme coordinates from overflowing.
    return std::max({ std::llabs(dq), std::llabs(dr), std::llabs(dq + dr) });
}

}

Hex directionOffset(int direction)
{
    if (direction < 0 || direction >= kDirectionCount)
        return {};
    return kDirections[direction];
}

void Hex::move(int direction, int32_t count)
{
    if (direction < 0 || direction >= kDirectionCount)
        return;
    q += kDirections[direction].q * count;
    r += kDirections[direction].r * count;
}

Hex Hex::neighbor(int direction) const
{
    Hex next = *this;
    next.move(direction, 1);
    return next;
}

std::string Hex::toString() const
{
    return "hex {" + std::to_string(q) + "," + std::to_string(r) + "}";
}

int32_t distance(const Hex& a, const Hex& b)
{
    return static_cast<int32_t>(cubeLength(int64_t(a.q) - b.q, int64_t(a.r) - b.r));
}

int32_t distanceFromCenter(const Hex& hex)
{
    return static_cast<int32_t>(cubeLength(hex.q, hex.r));
}

Hex roundCube(float q, float s, float r)
{
    // roundf rounds halves away from zero.
    float roundedQ = std::roundf(q);
    float roundedS = std::roundf(s);
    float roundedR = std::roundf(r);
    float errorQ = std::fabs(roundedQ - q);
    float errorS = std::fabs(roundedS - s);
    float errorR = std::fabs(roundedR - r);
    // Rounding separately can break the zero sum: (0.4, 0.3, -0.7) rounds to (0, 0, -1), and as q
    // has the largest error it becomes 1, giving {1, -1}. When s is the worst, nothing needs
    // fixing, since it is not stored.
    if (errorQ > errorS && errorQ > errorR)
        roundedQ = -roundedS - roundedR;
    else if (errorS <= errorR)
        roundedR = -roundedQ - roundedS;
    return { static_cast<int32_t>(roundedQ), static_cast<int32_t>(roundedR) };
}

Hex rayFarPoint(const Hex& hex)
{
    int32_t m;
    if (hex.q == 0)
        m = std::abs(hex.r);
    else if (hex.r == 0)
        m = std::abs(hex.q);
    else
        m = std::min(std::abs(hex.q), std::abs(hex.r));
    if (m == 0)
        return {};
    // Whole multiples keep the point exactly on the ray: {4, 0} gives m = 4 and k = 64, hence
    // {256, 0}. Beyond 85 the quotient would drop below 3, so k is fixed at 2.
    int32_t k = m <= 85 ? 256 / m : 2;
    return { k * hex.q, k * hex.r };
}

OffsetClass classifyOffset(int32_t dq, int32_t ds, int32_t dr)
{
    int32_t a = std::abs(dq);
    int32_t b = std::abs(ds);
    int32_t c = std::abs(dr);
    // The component with the largest magnitude gives the length, and a tie for largest means the
    // offset lies on a direction. For (2, -1, -1) q stands alone, so the code is 7, between
    // directions 1 and 2.
    if (b >= a && b >= c) {
        if (b == a)
            return { b, ds > 0 ? 4 : 1 };
        if (b == c)
            return { b, ds > 0 ? 3 : 0 };
        return { b, ds > 0 ? 9 : 6 };
    }
    if (a < c)
        return { c, dr > 0 ? 11 : 8 };
    if (c == a)
        return { a, dq > 0 ? 2 : 5 };
    return { a, dq > 0 ? 7 : 10 };
}

Hex segmentApproachPoint(const Hex& start, const Hex& end, const Hex& point)
{
    int64_t vq = int64_t(point.q) - start.q, vs = int64_t(point.s()) - start.s(), vr = int64_t(point.r) - start.r;
    int64_t wq = int64_t(end.q) - start.q, ws = int64_t(end.s()) - start.s(), wr = int64_t(end.r) - start.r;
    int64_t dot = vq * wq + vs * ws + vr * wr;
    if (dot <= 0)
        return start;
    int64_t lengthSquared = vq * vq + vs * vs + vr * vr;
    if (lengthSquared <= dot)
        return end;
    float t = static_cast<float>(dot) / static_cast<float>(lengthSquared);
    return roundCube(static_cast<float>(start.q) + t * static_cast<float>(wq),
        static_cast<float>(start.s()) + t * static_cast<float>(ws),
        static_cast<float>(start.r) + t * static_cast<float>(wr));
}

}
