/*
 * Pins down where the graph puts apps when they are added, removed or cut off, and how it counts
 * neighbours, copies itself and reports damage. Most graphs name an app after the cell it starts
 * on, so finding "2,0" on (1, 0) means that app has moved. The recording delegate is attached
 * after the starting graph is built, so its calls come from the tested operation alone. Where
 * several cells are equally good, the expected one depends on the order in which directions are
 * tried, so changing that order changes these results.
 */
#include "layout-editor/tests/GraphTestSupport.h"

#include "layout-editor/UI/Vorpa/Models/MRWHexIterators.h"

using namespace layouttest;
using MRW::Hex;
using Strings = std::vector<std::string>;

namespace {

class HexAppGraphTest : public GraphTest { };

std::vector<Hex> with(std::vector<Hex> cells, std::initializer_list<Hex> more)
{
    cells.insert(cells.end(), more);
    return cells;
}

}

TEST_F(HexAppGraphTest, AddingToAnEmptyGraphUsesTheCentre)
{
    MRWHexAppGraph graph;
    graph.setDelegate(m_delegate);
    auto node = graph.addNodeWithBundleIdentifier("com.quelm.clock");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->hex(), (Hex { 0, 0 }));
    ASSERT_EQ(m_delegate->calls.size(), 1u);
    EXPECT_EQ(m_delegate->calls[0].added, Strings { "com.quelm.clock" });
    EXPECT_TRUE(m_delegate->calls[0].removed.empty());
    EXPECT_TRUE(m_delegate->calls[0].moved.empty());
    expectIntact(graph);
}

TEST_F(HexAppGraphTest, TheSecondAppOfAOneNodeGraphLandsNextToTheCentre)
{
    MRWHexAppGraph graph;
    graph.addNodeWithBundleIdentifier("center");
    // With a single node no empty cell can touch two, so the first cell beside the centre is
    // taken. The graph without nodes further down gives the centre itself.
    EXPECT_EQ(graph.firstGoodEmptyHex(), (Hex { 0, 1 }));
    auto second = graph.addNodeWithBundleIdentifier("second");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->hex(), (Hex { 0, 1 }));
    EXPECT_EQ(MRWHexAppGraph().firstGoodEmptyHex(), (Hex { 0, 0 }));
    expectIntact(graph);
}

TEST_F(HexAppGraphTest, TheThirdAppTakesTheFirstCellWithTwoNeighbours)
{
    auto graph = graphWithCells({ { 0, 0 }, { 0, 1 } });
    auto third = graph->addNodeWithBundleIdentifier("third");
    ASSERT_TRUE(third);
    // Both (1, 0) and (-1, 1) touch the two nodes; (1, 0) comes first in direction order.
    EXPECT_EQ(third->hex(), (Hex { 1, 0 }));
    expectIntact(*graph);
}

TEST_F(HexAppGraphTest, AddingOnATakenCellOrATakenAppIsRefused)
{
    auto graph = graphWithCells({ { 0, 0 }, { 0, 1 } });
    graph->setDelegate(m_delegate);
    // The first attempt has a new name on a taken cell, the second a taken name on a free cell.
    // Either clash alone must be enough to refuse, without a delegate call.
    EXPECT_FALSE(graph->addNode(MRWHexAppNode::createWithBundleIdentifierHex("other", { 0, 1 })));
    EXPECT_FALSE(graph->addNode(MRWHexAppNode::createWithBundleIdentifierHex("0,1", { 1, 0 })));
    EXPECT_TRUE(m_delegate->calls.empty());
    EXPECT_EQ(graph->count(), 2u);
    expectIntact(*graph);
}

TEST_F(HexAppGraphTest, RemovingFillsTheHoleFromBehindAlongTheRay)
{
    // The hole (1, 0) has six occupied neighbours; the node behind it on the ray comes in, and the new hole
    // (2, 0) has three.
    auto graph = graphWithCells(with(centerAndRingOne(), { { 2, 0 }, { 2, -1 }, { 1, 1 } }));
    graph->setDelegate(m_delegate);
    graph->removeNode(graph->nodeAtHex({ 1, 0 }));
    EXPECT_FALSE(graph->nodeWithBundleIdentifier("1,0"));
    EXPECT_EQ(cellOf(*graph, "2,0"), (Hex { 1, 0 }));
    EXPECT_FALSE(graph->nodeAtHex({ 2, 0 }));
    // These two stay because each still touches two nodes: (2, -1) has (1, 0) and (1, -1), and (1,
    // 1) has (1, 0) and (0, 1).
    EXPECT_EQ(cellOf(*graph, "2,-1"), (Hex { 2, -1 }));
    EXPECT_EQ(cellOf(*graph, "1,1"), (Hex { 1, 1 }));
    ASSERT_EQ(m_delegate->calls.size(), 1u);
    EXPECT_TRUE(m_delegate->calls[0].added.empty());
    EXPECT_EQ(m_delegate->calls[0].removed, Strings { "1,0" });
    EXPECT_EQ(m_delegate->calls[0].moved, Strings { "2,0" });
    expectIntact(*graph);
}

TEST_F(HexAppGraphTest, RemovingInsideADenseBlockPullsTheRayInward)
{
    std::vector<Hex> block;
    // The centre is pushed by hand because the spiral starts at ring 1. Three rings give 1 + 6 +
    // 12 + 18 = 37 cells.
    MRW::SpiralIterator rings({}, MRW::SpiralIterator::limitForRings(3));
    block.push_back({});
    while (auto step = rings.next())
        block.push_back(step.hex);
    auto graph = graphWithCells(block);
    graph->setDelegate(m_delegate);
    graph->removeNode(graph->nodeAtHex({ 1, 0 }));
    EXPECT_EQ(cellOf(*graph, "2,0"), (Hex { 1, 0 }));
    EXPECT_EQ(cellOf(*graph, "3,0"), (Hex { 2, 0 }));
    // The hole travels outward along the ray, from (1, 0) to (2, 0) to (3, 0), and ends on the rim
    // with nothing behind it to pull in.
    EXPECT_FALSE(graph->nodeAtHex({ 3, 0 }));
    ASSERT_EQ(m_delegate->calls.size(), 1u);
    // Both shifts arrive in one delegate call, along with the removal that caused them.
    EXPECT_EQ(m_delegate->calls[0].moved, (Strings { "2,0", "3,0" }));
    expectIntact(*graph);
}

TEST_F(HexAppGraphTest, ALonelyNeighbourIsReflowedToTheBestCell)
{
    // Removing (1, 1) pulls nothing (three neighbours). (0, 2) is left with one neighbour; of its empty
    // neighbours, (1, 1) and (-1, 2) both have three occupied neighbours at distance 2, and (1, 1) comes first
    // in direction order.
    auto graph = graphWithCells(with(centerAndRingOne(), { { 1, 1 }, { 0, 2 } }));
    graph->setDelegate(m_delegate);
    graph->removeNode(graph->nodeAtHex({ 1, 1 }));
    EXPECT_EQ(cellOf(*graph, "0,2"), (Hex { 1, 1 }));
    ASSERT_EQ(m_delegate->calls.size(), 1u);
    EXPECT_EQ(m_delegate->calls[0].removed, Strings { "1,1" });
    // The moved app takes the very cell that the removed one left, so a listener must handle the
    // removal and the move as one change.
    EXPECT_EQ(m_delegate->calls[0].moved, Strings { "0,2" });
    expectIntact(*graph);
}

TEST_F(HexAppGraphTest, ACutOffNodeIsPulledInwardThenSentToTheFirstGoodCell)
{
    // (2, 0) and (2, -1) hang on (1, 0) alone. Without it both are cut off; at equal distance "2,-1" goes
    // first and is pulled along its line into (1, 0); "2,0", still marked disconnected, goes to the first
    // good empty cell.
    auto graph = graphWithCells({ { 0, 0 }, { 1, 0 }, { 2, 0 }, { 2, -1 } });
    graph->setDelegate(m_delegate);
    graph->removeNode(graph->nodeAtHex({ 1, 0 }));
    EXPECT_EQ(cellOf(*graph, "2,-1"), (Hex { 1, 0 }));
    // With "2,-1" now on (1, 0), the cell (0, 1) touches two nodes, that one and the centre. (1,
    // -1) does too but comes later in direction order.
    EXPECT_EQ(cellOf(*graph, "2,0"), (Hex { 0, 1 }));
    ASSERT_EQ(m_delegate->calls.size(), 1u);
    EXPECT_EQ(m_delegate->calls[0].moved, (Strings { "2,-1", "2,0" }));
    expectIntact(*graph);
}

TEST_F(HexAppGraphTest, TheCentreAppAndForeignNodesCannotBeRemoved)
{
    auto graph = graphWithCells(centerAndRingOne());
    graph->setDelegate(m_delegate);
    std::string before = arrangement(*graph);
    graph->removeNode(graph->nodeAtHex({}));
    // This node has the name and cell of one in the graph but is another object, so removal has to
    // go by identity and not by equal contents.
    graph->removeNode(MRWHexAppNode::createWithBundleIdentifierHex("0,1", { 0, 1 }));
    EXPECT_EQ(arrangement(*graph), before);
    EXPECT_TRUE(m_delegate->calls.empty());
    EXPECT_TRUE(logged("ERROR: cannot remove the centre app App: 0,0: hex: {0, 0}"));
    expectIntact(*graph);
}

TEST_F(HexAppGraphTest, NeighbourCountsFromTheCacheAndLive)
{
    auto graph = graphWithCells(with(centerAndRingOne(), { { 1, 1 } }));
    ASSERT_TRUE(graph->neighborCountsValid());
    EXPECT_EQ(graph->directNeighborCountOfHex({ 0, 0 }), 6);
    // Of the neighbours of (1, 2) only (1, 1) is occupied. The cell is empty itself, so counts are
    // kept for empty cells as well.
    EXPECT_EQ(graph->directNeighborCountOfHex({ 1, 2 }), 1);
    EXPECT_EQ(graph->neighborCountOfHexUpToMinimumNeighborsWithinRange({ 5, 5 }, 2, 1), 0);
    // Removing without reflow leaves the cache invalid, so the counts below are taken from the
    // cell map.
    graph->removeNodeWithoutReflow(graph->nodeAtHex({ 1, 1 }));
    EXPECT_FALSE(graph->neighborCountsValid());
    // A live count stops at its minimum.
    EXPECT_EQ(graph->neighborCountOfHexUpToMinimumNeighborsWithinRange({ 0, 0 }, 2, 1), 2);
    // A minimum of 10 is never reached, so this is the full count within two cells of (0, 2): (0,
    // 1), (0, 0), (1, 0) and (-1, 1).
    EXPECT_EQ(graph->neighborCountOfHexUpToMinimumNeighborsWithinRange({ 0, 2 }, 10, 2), 4);
    // Only (1, 0) lies within two cells of (3, 0), so asking for one node succeeds and asking for
    // two fails.
    EXPECT_TRUE(graph->hexHasAtLeastNNearbyNodesWithinRange({ 3, 0 }, 1, 2));
    EXPECT_FALSE(graph->hexHasAtLeastNNearbyNodesWithinRange({ 3, 0 }, 2, 2));
}

TEST_F(HexAppGraphTest, CopiesAreIndependent)
{
    auto graph = graphWithCells(centerAndRingOne());
    graph->setDelegate(m_delegate);
    auto copy = graph->copy();
    EXPECT_EQ(arrangement(*copy), arrangement(*graph));
    EXPECT_FALSE(copy->neighborCountsValid());
    // The copy starts without a delegate, which is why removing from it below records no call.
    EXPECT_TRUE(copy->delegate().expired());
    // Different node objects on the same cell: sharing them would let a move in the copy change
    // the original.
    EXPECT_NE(copy->nodeAtHex({ 0, 1 }), graph->nodeAtHex({ 0, 1 }));
    copy->removeNode(copy->nodeAtHex({ 0, 1 }));
    EXPECT_EQ(graph->count(), 7u);
    EXPECT_TRUE(m_delegate->calls.empty());
    expectIntact(*graph);
    expectIntact(*copy);
}

TEST_F(HexAppGraphTest, IntegrityCheckMessages)
{
    struct Case {
        const char* name;
        // The vector holds nodes that a damage function creates, so that they live until the check
        // has run.
        std::function<void(MRWHexAppGraph&, std::vector<MRWHexAppNodePtr>& keep)> damage;
        std::string message;
    } cases[] = {
        { "duplicate",
            [](MRWHexAppGraph& graph, auto&) {
                // The same node is now filed under two cells, (0, 1) and (5, 5).
                graph.setNodeObjectForKey(graph.nodeAtHex({ 0, 1 }), { 5, 5 });
            },
            "INTEGRITY ERROR: duplicate App: 0,1: hex: {0, 1}" },
        { "hexes do not match",
            [](MRWHexAppGraph& graph, auto&) {
                // Only the node's own cell changes; the map still files it under (0, 1), so the
                // two disagree.
                graph.nodeAtHex({ 0, 1 })->setHex({ 3, 3 });
            },
            "INTEGRITY ERROR: hexes do not match hex {0,1} or App: 0,1: hex: {3, 3}" },
        { "nodes do not match",
            [](MRWHexAppGraph& graph, auto& keep) {
                // The replacement has the same name and cell as the node in the bundle index, so
                // only identity tells them apart and both halves of the message read alike.
                keep.push_back(MRWHexAppNode::createWithBundleIdentifierHex("0,1", { 0, 1 }));
                graph.setNodeObjectForKey(keep.back(), { 0, 1 });
            },
            "INTEGRITY ERROR: nodes do not match App: 0,1: hex: {0, 1} or App: 0,1: hex: {0, 1}" },
        { "neighbor check failed",
            [](MRWHexAppGraph& graph, auto&) {
                // On (0, 2) the app touches only (0, 1). One neighbour is too few for a node that
                // is not beside the centre.
                graph.moveNodeToHex(graph.nodeAtHex({ 1, 1 }), { 0, 2 });
            },
            "INTEGRITY ERROR: neighbor check failed App: 1,1: hex: {0, 2}" },
        { "disconnected",
            [](MRWHexAppGraph& graph, auto&) {
                // This empties the centre cell, so the apps that remain no longer connect to a
                // centre.
                graph.moveNodeToHex(graph.nodeAtHex({ 0, 0 }), { 1, -1 });
            },
            "INTEGRITY ERROR: disconnected App: 0,1: hex: {0, 1}" },
        { "extra",
            [](MRWHexAppGraph& graph, auto&) {
                // The app leaves the cell map but stays in the bundle index. That one mismatch is
                // reported twice, as an extra app here and as counts of 3 and 4 in the next case.
                graph.removeNodeWithoutReflow(graph.nodeAtHex({ 1, 1 }));
            },
            "INTEGRITY ERROR: extra (bundle index) App: 1,1: hex: {1, 1}" },
        { "nodes count",
            [](MRWHexAppGraph& graph, auto&) {
                graph.removeNodeWithoutReflow(graph.nodeAtHex({ 1, 1 }));
            },
            "INTEGRITY ERROR: nodes count:3 != nodesByBundleCount:4" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without clearing, a message from an earlier case could satisfy the search in this one.
        vyra::SystemConsoleLog::clearRecentLines();
        auto graph = graphWithCells({ { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 } });
        std::vector<MRWHexAppNodePtr> keep;
        c.damage(*graph, keep);
        EXPECT_FALSE(graph->integrityCheck());
        EXPECT_TRUE(logged(c.message)) << ::testing::PrintToString(vyra::SystemConsoleLog::recentLines());
    }
}

TEST_F(HexAppGraphTest, IntegrityPassesForEmptyAndRingOneGraphs)
{
    MRWHexAppGraph empty;
    EXPECT_TRUE(empty.integrityCheck());
    // A node next to the centre needs only to be connected.
    auto graph = graphWithCells({ { 0, 0 }, { 0, 1 } });
    expectIntact(*graph);
    // An ignored node may be missing from the cell map.
    auto node = graph->nodeAtHex({ 0, 1 });
    graph->removeNodeWithoutReflow(node);
    // The same removal makes the plain check fail with the "extra" message; passing the node as
    // ignored is what lets it succeed.
    EXPECT_TRUE(graph->integrityCheckIgnoringNodeShouldCheckNeighbors(node, true));
    // A check that passes must also log nothing.
    EXPECT_TRUE(vyra::SystemConsoleLog::recentLines().empty());
}

TEST_F(HexAppGraphTest, DescriptionsAndOrder)
{
    // The names are out of step with both the cells and the order given, so the result "abc" can
    // come only from sorting by identifier.
    auto graph = graphWith({ { "b", { 0, 0 } }, { "a", { 0, 1 } }, { "c", { 1, 0 } } });
    EXPECT_EQ(graph->nodeWithBundleIdentifier("a")->description(), "App: a: hex: {0, 1}");
    std::string names;
    for (auto& node : *graph)
        names += node->bundleIdentifier();
    EXPECT_EQ(names, "abc");
    EXPECT_EQ(graph->allNodes().front()->bundleIdentifier(), "a");
    EXPECT_NE(graph->description().find("Graph: "), std::string::npos);
    auto placeholder = std::make_shared<MRWHexAppNode>();
    // rfind with position 0 tests for a prefix. A node made without a name gets this prefix
    // followed by 36 more characters.
    EXPECT_EQ(placeholder->bundleIdentifier().rfind("com.quelm.unknown.", 0), 0u);
    EXPECT_EQ(placeholder->bundleIdentifier().size(), std::string("com.quelm.unknown.").size() + 36);
    // The copy is a separate object, so isEqual has to compare contents.
    EXPECT_TRUE(placeholder->isEqual(*placeholder->copy()));
    expectIntact(*graph);
}
