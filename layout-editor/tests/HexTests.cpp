/*
 * Checks axial hex arithmetic and the walks built on it, then the archivable objects that carry a
 * Hex. A walk is drained through collect, which calls next() until a step tests false, and text
 * joins the cells into one string, so a single comparison covers both which cells come out and
 * their order. The table tests name the failing row through SCOPED_TRACE. The last two tests send
 * cell objects through the archiver and compare class names, values and copies.
 */
#include "layout-editor/UI/Vorpa/Models/MRWHex.h"
#include "layout-editor/UI/Vorpa/Models/MRWHexIterators.h"
#include "layout-editor/UI/Vorpa/Models/MRWHexPoint.h"
#include "layout-editor/UI/Vorpa/Models/MRWObjCHex.h"
#include "platform/foundation/KeyedEncoder.h"
#include "platform/foundation/ObjectArchiver.h"

#include <gtest/gtest.h>

#include <vector>

using MRW::Hex;

namespace {

// The cap is what ends a walk that has no end of its own, such as a SpiralIterator built without a
// limit. A result of exactly atMost cells may therefore be a cut-off walk, not a finished one.
template <typename Walk> std::vector<Hex> collect(Walk walk, size_t atMost = 100)
{
    std::vector<Hex> cells;
    while (cells.size() < atMost) {
        auto step = walk.next();
        if (!step)
            break;
        cells.push_back(step.hex);
    }
    return cells;
}

// Cells are joined without a separator, and an empty list gives an empty string.
std::string text(const std::vector<Hex>& cells)
{
    std::string out;
    for (auto& cell : cells)
        out += "(" + std::to_string(cell.q) + "," + std::to_string(cell.r) + ")";
    return out;
}

}

TEST(Hex, Distances)
{
    // The distance is the largest of the three cube differences. From {-2,5} to {1,1} they are q
    // -3, r 4 and s -1, so 4; for {3,-5} s is 2 and r decides, giving 5. Both directions are
    // checked because the distance must be symmetric.
    struct Case {
        Hex a, b;
        int32_t distance;
    } cases[] = {
        { { 3, -5 }, { 0, 0 }, 5 },
        { { 1, 1 }, { 0, 0 }, 2 },
        { { 0, 0 }, { 0, 0 }, 0 },
        { { -2, 5 }, { 1, 1 }, 4 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.a.toString() + " to " + c.b.toString());
        EXPECT_EQ(MRW::distance(c.a, c.b), c.distance);
        EXPECT_EQ(MRW::distance(c.b, c.a), c.distance);
    }
    EXPECT_EQ(MRW::distanceFromCenter({ 3, -5 }), 5);
}

TEST(Hex, TextHashAndMoves)
{
    EXPECT_EQ((Hex { 2, -1 }).toString(), "hex {2,-1}");
    // q fills the upper 16 bits and r is OR-ed in as a full 32-bit value. A negative r is
    // sign-extended, so its ones cover the q half: {2,-1} gives 0xFFFFFFFF, whereas {2,3} keeps
    // both halves apart.
    EXPECT_EQ((Hex { 2, -1 }).hash(), 0x0002FFFFu | 0xFFFF0000u);
    EXPECT_EQ((Hex { 2, 3 }).hash(), 0x00020003u);
    EXPECT_TRUE((Hex {}).isZero());
    EXPECT_FALSE((Hex { 0, 1 }).isZero());

    // Directions 0 to 5 step by (0,1), (1,0), (1,-1), (0,-1), (-1,0) and (-1,1). Direction 3 taken
    // three times from {1,1} subtracts 3 from r and gives {1,-2}. Directions outside 0 to 5, here
    // -1 and 6, leave the cell where it is whatever the count.
    struct Case {
        int direction;
        int32_t count;
        Hex expected;
    } cases[] = {
        { 0, 1, { 1, 2 } },
        { 1, 2, { 3, 1 } },
        { 2, 1, { 2, 0 } },
        { 3, 3, { 1, -2 } },
        { 4, 1, { 0, 1 } },
        { 5, 1, { 0, 2 } },
        { -1, 1, { 1, 1 } },
        { 6, 4, { 1, 1 } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.direction);
        Hex cell { 1, 1 };
        cell.move(c.direction, c.count);
        EXPECT_EQ(cell, c.expected);
    }
}

TEST(Hex, SpiralRingsAndLimit)
{
    // The centre itself is not produced. Ring n starts at (0,n) and has 6n cells, so two rings end
    // after 6 + 12 = 18 cells, and the one extra cell asked for must open ring 3 at (0,3).
    EXPECT_EQ(text(collect(MRW::SpiralIterator({}, MRW::SpiralIterator::limitForRings(2) + 1))),
        "(0,1)(1,0)(1,-1)(0,-1)(-1,0)(-1,1)"
        "(0,2)(1,1)(2,0)(2,-1)(2,-2)(1,-2)(0,-2)(-1,-1)(-2,0)(-2,1)(-2,2)(-1,2)"
        "(0,3)");
    // The second argument counts cells, not rings: 6 gives just the first ring.
    EXPECT_EQ(text(collect(MRW::SpiralIterator({}, 6))), "(0,1)(1,0)(1,-1)(0,-1)(-1,0)(-1,1)");
    EXPECT_EQ(text(collect(MRW::SpiralIterator({ 5, -2 }, 2))), "(5,-1)(6,-2)");
    // Without a limit the spiral runs on, so only the cap of collect stops it here.
    EXPECT_EQ(collect(MRW::SpiralIterator({}), 1000).size(), 1000u);
}

TEST(Hex, NeighborsInDirectionOrder)
{
    // The order matches the direction numbers of Hex::move, beginning with r + 1 and ending with
    // (-1,1), which from (1,-1) lands on the centre.
    EXPECT_EQ(text(collect(MRW::NeighborIterator({ 1, -1 }))), "(1,0)(2,-1)(2,-2)(1,-2)(0,-1)(0,0)");
}

TEST(Hex, LineWalks)
{
    // Both ends belong to the line, so it has distance + 1 cells and a line to its own start has
    // one. From (3,-1), two thirds of the way is q 1, r -0.33, which rounds to (1,0); that is
    // where the walk changes row.
    struct Case {
        Hex from, to;
        const char* cells;
    } cases[] = {
        { { 3, 0 }, { 0, 0 }, "(3,0)(2,0)(1,0)(0,0)" },
        { { 3, -1 }, { 0, 0 }, "(3,-1)(2,-1)(1,0)(0,0)" },
        { { 2, 2 }, { 2, 2 }, "(2,2)" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.from.toString() + " to " + c.to.toString());
        EXPECT_EQ(text(collect(MRW::LineIterator(c.from, c.to))), c.cells);
    }
}

TEST(Hex, CubeRoundingTieBreaks)
{
    // es equals er: r is recomputed.
    EXPECT_EQ(MRW::roundCube(0.8f, -0.4f, -0.4f), (Hex { 1, -1 }));
    // The arguments come in the order q, s, r. Here they round to 0, -1, 0, which no longer sum to
    // zero; the errors of q and r tie at 0.4, and r is the one rebuilt, as 0 - 0 + 1 = 1.
    EXPECT_EQ(MRW::roundCube(0.4f, -0.8f, 0.4f), (Hex { 0, 1 }));
    // Halves round away from zero.
    EXPECT_EQ(MRW::roundCube(-1.5f, 0.5f, 1.0f), (Hex { -2, 1 }));
}

TEST(Hex, RayFarPoints)
{
    // Each far point is the cell times a power of two, which keeps its direction: {2,-1} is scaled
    // by 256, {3,2} by 128, {0,-4} by 64 and {100,0} by 2. The centre has no direction and maps to
    // itself.
    struct Case {
        Hex cell, far;
    } cases[] = {
        { { 2, -1 }, { 512, -256 } },
        { { 3, 2 }, { 384, 256 } },
        { { 0, -4 }, { 0, -256 } },
        { { 100, 0 }, { 200, 0 } },
        { { 0, 0 }, { 0, 0 } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.cell.toString());
        EXPECT_EQ(MRW::rayFarPoint(c.cell), c.far);
    }
}

TEST(Hex, OffsetClasses)
{
    // Columns follow the q, s, r order of roundCube. When exactly one difference is zero the code
    // is the direction number of Hex::move. The two rows with no zero difference lie between two
    // directions and get 6 plus the lower one: (-3,1,2) is between 4 and 5, so 10. A zero offset
    // has length 0 and code 1.
    struct Case {
        int32_t dq, ds, dr, length;
        int code;
    } cases[] = {
        { 0, 0, 0, 0, 1 },
        { 0, -2, 2, 2, 0 },
        { 2, -2, 0, 2, 1 },
        { 2, 0, -2, 2, 2 },
        { 0, 3, -3, 3, 3 },
        { -1, 1, 0, 1, 4 },
        { -2, 0, 2, 2, 5 },
        { -3, 1, 2, 3, 10 },
        { 2, 1, -3, 3, 8 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dq) + "," + std::to_string(c.ds) + "," + std::to_string(c.dr));
        auto offset = MRW::classifyOffset(c.dq, c.ds, c.dr);
        EXPECT_EQ(offset.length, c.length);
        EXPECT_EQ(offset.code, c.code);
    }
}

TEST(Hex, TwoLegPaths)
{
    // A path is one straight leg, or two when the offset lies between directions, and is no longer
    // than the distance requires. From (3,0) to (0,2) the diagonal leg comes first, through (2,1)
    // and (1,2), both 3 from the centre; the other order would pass (2,0) and (1,1), only 2 away.
    struct Case {
        Hex from, to;
        const char* cells;
    } cases[] = {
        { { 2, 0 }, { 0, 2 }, "(2,0)(1,1)(0,2)" },
        { { 0, 3 }, { 2, 0 }, "(0,3)(1,2)(2,1)(2,0)" },
        // The route that keeps away from the centre.
        { { 3, 0 }, { 0, 2 }, "(3,0)(2,1)(1,2)(0,2)" },
        { { 1, 1 }, { 1, 1 }, "(1,1)" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.from.toString() + " to " + c.to.toString());
        EXPECT_EQ(text(collect(MRW::PathIterator(c.from, c.to))), c.cells);
    }
}

TEST(Hex, PushSearchNeverOffersTheCentreRay)
{
    // The search goes outwards along all six directions in turn, one distance at a time. At
    // distance 2 direction 3 would offer (0,0), so the list jumps from (2,0) to (-2,2).
    auto cells = collect(MRW::PushIterator({ 0, 2 }, true), 12);
    EXPECT_EQ(text(cells), "(0,3)(1,2)(1,1)(0,1)(-1,2)(-1,3)(0,4)(2,2)(2,0)(-2,2)(-2,4)(0,5)");
    // (0,-1) lies on the same ray just behind the centre, so the whole ray has to stay closed from
    // there on, not only the centre cell.
    for (auto& cell : collect(MRW::PushIterator({ 0, 2 }, true), 600)) {
        EXPECT_FALSE(cell.isZero());
        EXPECT_FALSE(cell == (Hex { 0, -1 }));
    }
    // Without the flag the centre is offered like any cell.
    auto all = collect(MRW::PushIterator({ 0, 2 }, false), 12);
    // Six neighbours come first, then directions 0, 1 and 2 at distance 2, which puts direction 3,
    // the centre, at index 9.
    EXPECT_EQ(all[9], (Hex { 0, 0 }));
}

namespace {

// An archive entry of MRWObjCHex that lacks "r", as an older writer could leave it.
class QOnlyHex : public vyra::ArchivableObject {
public:
    // Returning the real class name makes the archiver file this object under MRWObjCHex, so the
    // real class is what reads it back.
    std::string className() const override { return "MRWObjCHex"; }
    void encodeWithCoder(vyra::KeyedEncoder& coder) const override { coder.encodeInt32ForKey(7, "q"); }
};

}

TEST(ObjCHex, ArchivesQAndR)
{
    auto hex = MRWObjCHex::createWithHex({ -3, 12 });
    auto data = vyra::ObjectArchiver::archivedDataWithRootObject(hex);
    ASSERT_TRUE(data);
    auto read = vyra::ObjectArchiver::unarchivedObjectOfClass<MRWObjCHex>("MRWObjCHex", *data);
    ASSERT_TRUE(read);
    ASSERT_TRUE(*read);
    EXPECT_EQ((*read)->className(), "MRWObjCHex");
    EXPECT_EQ((*read)->hex(), (Hex { -3, 12 }));

    auto older = vyra::ObjectArchiver::archivedDataWithRootObject(std::make_shared<QOnlyHex>());
    ASSERT_TRUE(older);
    auto partial = vyra::ObjectArchiver::unarchivedObjectOfClass<MRWObjCHex>("MRWObjCHex", *older);
    // The missing key does not fail the read: r becomes 0 while q keeps its stored 7.
    ASSERT_TRUE(partial && *partial);
    EXPECT_EQ((*partial)->q(), 7);
    EXPECT_EQ((*partial)->r(), 0);

    // A stored MRWHexPoint is accepted where an MRWObjCHex is asked for, and stays a point.
    auto point = vyra::ObjectArchiver::archivedDataWithRootObject(std::make_shared<MRWHexPoint>(Hex { 1, -1 }));
    ASSERT_TRUE(point);
    auto readPoint = vyra::ObjectArchiver::unarchivedObjectOfClass<MRWObjCHex>("MRWObjCHex", *point);
    ASSERT_TRUE(readPoint && *readPoint);
    EXPECT_EQ((*readPoint)->className(), "MRWHexPoint");
    EXPECT_EQ((*readPoint)->hex(), (Hex { 1, -1 }));
}

TEST(ObjCHex, EqualityHashDescriptionAndCopy)
{
    MRWObjCHex hex({ 2, -1 });
    MRWHexPoint point({ 2, -1 });
    // Equality is not symmetric: a plain cell object accepts a point with the same cell, but a
    // point accepts only another point.
    EXPECT_TRUE(hex.isEqual(point));
    EXPECT_FALSE(point.isEqual(hex));
    EXPECT_TRUE(point.isEqual(MRWHexPoint({ 2, -1 })));
    EXPECT_FALSE(hex.isEqual(MRWObjCHex({ 2, 1 })));
    // This hash adds r to q * 65536, so {2,-1} gives 131071, unlike Hex::hash, where a negative r
    // covers the q half.
    EXPECT_EQ(hex.hash(), 2 * 65536 - 1);
    EXPECT_EQ(hex.description(), "hex{2,-1}");
    EXPECT_EQ(MRWObjCHex().hex(), (Hex {}));
    // A copy keeps the dynamic class; had it come back as a plain MRWObjCHex, the point's isEqual
    // below would reject it.
    auto copy = point.copy();
    EXPECT_EQ(copy->className(), "MRWHexPoint");
    EXPECT_TRUE(point.isEqual(*copy));
}
