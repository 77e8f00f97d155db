/*
 * Turns a start cell and a few counters into a sequence of grid cells, one per next() call. The
 * line and path constructors settle the geometry up front, as step sizes or the order of two legs,
 * and next() then only advances. A walk is used up as it goes, so starting again takes a new
 * iterator.
 */
#include "layout-editor/UI/Vorpa/Models/MRWHexIterators.h"

#include <cstdlib>

namespace MRW {

SpiralIterator::SpiralIterator(Hex center, int32_t limit)
    : m_limit(limit)
    , m_current(center)
{
}

WalkStep SpiralIterator::next()
{
    if (m_count >= m_limit)
        return {};
    // The previous call chose this direction. After a ring's last cell the move closes the loop
    // and ++r steps outwards: the 7th call returns to (q, r + 1), then goes on to (q, r + 2).
    m_current.move(m_direction, 1);
    int32_t intoRing = m_count - m_ringStart;
    if (intoRing >= 6 * m_ring) {
        ++m_ring;
        m_ringStart = m_count;
        ++m_current.r;
        intoRing = 0;
    }
    m_direction = ((intoRing / m_ring) % kDirectionCount + 2) % kDirectionCount;
    ++m_count;
    return { true, m_current };
}

WalkStep NeighborIterator::next()
{
    if (m_direction >= kDirectionCount)
        return {};
    return { true, m_center.neighbor(m_direction++) };
}

LineIterator::LineIterator(Hex start, Hex end)
    : m_start(start)
    , m_length(distance(start, end))
{
    // Equal ends give length 0; the zero reciprocal avoids a division by zero and the walk yields
    // just the start.
    float reciprocal = m_length ? static_cast<float>(1.0 / static_cast<double>(m_length)) : 0.0f;
    m_stepQ = static_cast<float>(end.q - start.q) * reciprocal;
    m_stepS = static_cast<float>(end.s() - start.s()) * reciprocal;
    m_stepR = static_cast<float>(end.r - start.r) * reciprocal;
}

WalkStep LineIterator::next()
{
    if (m_index > m_length)
        return {};
    float i = static_cast<float>(m_index++);
    return { true,
        roundCube(static_cast<float>(m_start.q) + i * m_stepQ, static_cast<float>(m_start.s()) + i * m_stepS,
            static_cast<float>(m_start.r) + i * m_stepR) };
}

namespace {

// The magnitude of the cube component that one leg of a path spends in direction `direction`.
int32_t legComponent(int direction, int32_t dq, int32_t ds, int32_t dr)
{
    switch (direction % 3) {
    case 0:
        return std::abs(dr);
    case 1:
        return std::abs(ds);
    default:
        return std::abs(dq);
    }
}

int32_t legScore(Hex from, Hex to)
{
    return distanceFromCenter(segmentApproachPoint(from, to, {}));
}

}

PathIterator::PathIterator(Hex start, Hex end)
    : m_current(start)
{
    int32_t dq = end.q - start.q;
    int32_t ds = end.s() - start.s();
    int32_t dr = end.r - start.r;
    OffsetClass offset = classifyOffset(dq, ds, dr);
    if (offset.code < kDirectionCount) {
        m_total = offset.length;
        m_firstLeg = offset.length;
        m_firstDirection = offset.code;
        m_secondDirection = offset.code;
        return;
    }
    // Codes from 6 up lie between direction h and the next one, m, wrapping round: code 11 gives h
    // = 5 and m = 0, with legs of |dq| and |ds|.
    int h = offset.code - 6;
    int m = (offset.code - 5) % kDirectionCount;
    int32_t alongH = legComponent(h, dq, ds, dr);
    int32_t alongM = legComponent(m + 1, dq, ds, dr);
    Hex cornerH = start;
    cornerH.move(h, alongH);
    Hex cornerM = start;
    cornerM.move(m, alongM);
    // A route counts as near the centre as its nearer leg, hence the minimum.
    int32_t scoreViaH = std::min(legScore(start, cornerH), legScore(cornerH, end));
    int32_t scoreViaM = std::min(legScore(start, cornerM), legScore(cornerM, end));
    m_total = alongH + alongM;
    if (scoreViaH < scoreViaM) {
        m_firstDirection = m;
        m_secondDirection = h;
        m_firstLeg = alongM;
    } else {
        m_firstDirection = h;
        m_secondDirection = m;
        m_firstLeg = alongH;
    }
}

WalkStep PathIterator::next()
{
    if (m_step > m_total)
        return {};
    // Step 0 yields the start unmoved. With m_firstLeg 2 and m_total 3, steps 1 and 2 take the
    // first direction and step 3 the second: four cells in all.
    if (m_step > 0)
        m_current.move(m_step <= m_firstLeg ? m_firstDirection : m_secondDirection, 1);
    ++m_step;
    return { true, m_current };
}

PushIterator::PushIterator(Hex start, bool skipCenter)
    : m_skipCenter(skipCenter)
{
    m_cursors.fill(start);
}

WalkStep PushIterator::next()
{
    for (;;) {
        int direction = static_cast<int>(m_counter % kDirectionCount);
        ++m_counter;
        Hex& cursor = m_cursors[direction];
        cursor.move(direction, 1);
        // Only one ray can meet the centre. A start on the centre blocks none, because each cursor
        // moves before this test.
        if (m_skipCenter && m_skippedDirection < 0 && cursor.isZero())
            m_skippedDirection = direction;
        if (direction == m_skippedDirection)
            continue;
        return { true, cursor };
    }
}

}
