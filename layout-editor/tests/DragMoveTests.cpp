/*
 * Checks how MRWHexAppGraph rearranges its apps: drags through moveNodeToHexFinal, then
 * changeToMatch and resetToDefaults. Most tests build a graph, attach the recording delegate, act
 * once, and compare the cells, the reported changes and the graph's integrity. A move whose last
 * argument is false is tentative: revertMove returns to the committed cells, while commitMove
 * makes the current ones the new starting point. Ring apps are named after the cell they start on
 * and keep that name when they move, so after a swap "1,0" stands on (0, 1).
 */
#include "layout-editor/tests/GraphTestSupport.h"

using namespace layouttest;
using MRW::Hex;
using Strings = std::vector<std::string>;

namespace {

class DragMoveTest : public GraphTest { };

// The centre, ring 1, D on (1, 1) and E on (0, 2).
std::shared_ptr<MRWHexAppGraph> ringWithTail()
{
    auto placements = named(centerAndRingOne());
    placements.push_back({ "D", { 1, 1 } });
    placements.push_back({ "E", { 0, 2 } });
    return graphWith(placements);
}

}

TEST_F(DragMoveTest, NothingMovesToOrFromTheCentre)
{
    auto graph = graphWithCells(centerAndRingOne());
    graph->setDelegate(m_delegate);
    std::string before = arrangement(*graph);
    // One final move away from the centre and one tentative move onto it: both are refused with
    // the same log text, which gives the target cell first and then the node.
    graph->moveNodeToHexFinal(graph->nodeAtHex({}), { 0, 2 }, true);
    graph->moveNodeToHexFinal(graph->nodeAtHex({ 1, 0 }), { 0, 0 }, false);
    EXPECT_EQ(arrangement(*graph), before);
    EXPECT_TRUE(m_delegate->calls.empty());
    EXPECT_TRUE(logged("[MRWHexAppGraph moveNode:toHex:final:] ERROR: hex {0,2} or App: 0,0: hex: {0, 0} is zero"));
    EXPECT_TRUE(logged("[MRWHexAppGraph moveNode:toHex:final:] ERROR: hex {0,0} or App: 1,0: hex: {1, 0} is zero"));
    expectIntact(*graph);
}

TEST_F(DragMoveTest, MovesToTheNodesOwnCell)
{
    auto graph = graphWithCells(centerAndRingOne());
    graph->setDelegate(m_delegate);
    auto node = graph->nodeAtHex({ 0, 1 });
    // The node already stands well on this cell, so neither kind of move changes or reports
    // anything.
    graph->moveNodeToHexFinal(node, { 0, 1 }, false);
    graph->moveNodeToHexFinal(node, { 0, 1 }, true);
    EXPECT_TRUE(m_delegate->calls.empty());

    // Left lonely by a tentative move, the node is reflowed by the final move to its own cell.
    graph->moveNodeToHexFinal(node, { 0, 3 }, false);
    // A tentative move leaves the node where the finger is, even with no neighbour at all; (0, 3)
    // is two steps beyond ring 1.
    EXPECT_EQ(node->hex(), (Hex { 0, 3 }));
    // Drops the report of the tentative move, so that the count below covers the final move and
    // the commit.
    m_delegate->calls.clear();
    graph->moveNodeToHexFinal(node, { 0, 3 }, true);
    graph->commitMove();
    // The reflow brings the node back to (0, 1), the gap it had left in ring 1.
    EXPECT_EQ(node->hex(), (Hex { 0, 1 }));
    ASSERT_EQ(m_delegate->calls.size(), 1u);
    EXPECT_EQ(m_delegate->calls[0].moved, Strings { "0,1" });
    expectIntact(*graph);
}

TEST_F(DragMoveTest, DraggingOntoANeighbourAlongAChainSwaps)
{
    auto graph = graphWithCells(centerAndRingOne());
    graph->setDelegate(m_delegate);
    // (1, 0) and (0, 1) touch, so the chain is just these two cells and the two apps trade places.
    // The delegate hears of it although the move is tentative.
    graph->moveNodeToHexFinal(graph->nodeWithBundleIdentifier("1,0"), { 0, 1 }, false);
    EXPECT_EQ(cellOf(*graph, "1,0"), (Hex { 0, 1 }));
    EXPECT_EQ(cellOf(*graph, "0,1"), (Hex { 1, 0 }));
    ASSERT_EQ(m_delegate->calls.size(), 1u);
    EXPECT_EQ(m_delegate->calls[0].moved, (Strings { "0,1", "1,0" }));
    expectIntact(*graph);

    // Cancelled: everything goes back to the committed cells.
    graph->revertMove();
    EXPECT_EQ(cellOf(*graph, "1,0"), (Hex { 1, 0 }));
    EXPECT_EQ(cellOf(*graph, "0,1"), (Hex { 0, 1 }));
    expectIntact(*graph);
}

TEST_F(DragMoveTest, AChainShiftsTowardsTheCommittedCell)
{
    // Both routes from (1, 0) to (0, 2) score 1, so direction 5 comes first: (1, 0), (0, 1), (0, 2).
    auto graph = ringWithTail();
    graph->setDelegate(m_delegate);
    // E takes (1, 0), its occupant moves on to (0, 1), and that cell's occupant fills (0, 2),
    // which E left. D is on the other route and stays.
    graph->moveNodeToHexFinal(graph->nodeWithBundleIdentifier("E"), { 1, 0 }, true);
    graph->commitMove();
    EXPECT_EQ(cellOf(*graph, "E"), (Hex { 1, 0 }));
    EXPECT_EQ(cellOf(*graph, "1,0"), (Hex { 0, 1 }));
    EXPECT_EQ(cellOf(*graph, "0,1"), (Hex { 0, 2 }));
    EXPECT_EQ(cellOf(*graph, "D"), (Hex { 1, 1 }));
    ASSERT_EQ(m_delegate->calls.size(), 1u);
    // The expected names are in string order, not in the order of the chain.
    EXPECT_EQ(m_delegate->calls[0].moved, (Strings { "0,1", "1,0", "E" }));
    expectIntact(*graph);
}

TEST_F(DragMoveTest, WithoutAChainTheTargetsOccupantIsPushedOutward)
{
    // The path from (0, 2) to (0, -1) passes the centre: no chain. The hole (0, -1) keeps three neighbours;
    // E is pushed to (0, 3), is lonely there and is reflowed to (1, 2).
    auto graph = ringWithTail();
    graph->setDelegate(m_delegate);
    graph->moveNodeToHexFinal(graph->nodeWithBundleIdentifier("0,-1"), { 0, 2 }, true);
    graph->commitMove();
    EXPECT_EQ(cellOf(*graph, "0,-1"), (Hex { 0, 2 }));
    // On (1, 2) E touches two apps, D on (1, 1) and the dragged one on (0, 2); on (0, 3) it would
    // touch the dragged one alone.
    EXPECT_EQ(cellOf(*graph, "E"), (Hex { 1, 2 }));
    // The hole stays open: its neighbours on (0, 0), (1, -1) and (-1, 0) still hold together, so
    // no app is pulled in.
    EXPECT_FALSE(graph->nodeAtHex({ 0, -1 }));
    ASSERT_EQ(m_delegate->calls.size(), 1u);
    EXPECT_EQ(m_delegate->calls[0].moved, (Strings { "0,-1", "E" }));
    expectIntact(*graph);
}

TEST_F(DragMoveTest, EachTentativeMoveStartsFromTheCommittedArrangement)
{
    auto once = ringWithTail();
    auto twice = ringWithTail();
    once->moveNodeToHexFinal(once->nodeWithBundleIdentifier("E"), { 1, 0 }, false);
    // A detour to an empty cell first. If the next move started from this arrangement instead of
    // the committed one, the two graphs could end up different.
    twice->moveNodeToHexFinal(twice->nodeWithBundleIdentifier("E"), { -1, 2 }, false);
    twice->moveNodeToHexFinal(twice->nodeWithBundleIdentifier("E"), { 1, 0 }, false);
    EXPECT_EQ(arrangement(*twice), arrangement(*once));
    once->revertMove();
    // A fresh ringWithTail serves as the reference, so the revert must restore every app and not
    // just E.
    EXPECT_EQ(arrangement(*once), arrangement(*ringWithTail()));
    expectIntact(*once);
    expectIntact(*twice);
}

TEST_F(DragMoveTest, ARemovedNodeCannotBeMoved)
{
    // The field ends a drag this way when the dragged app was removed from outside.
    auto graph = ringWithTail();
    graph->setDelegate(m_delegate);
    // Holding the pointer keeps the node object alive after the graph has let go of it.
    auto dragged = graph->nodeWithBundleIdentifier("E");
    graph->commitMove();
    graph->removeNode(dragged);
    std::string before = arrangement(*graph);
    // Forgets what was reported so far, so that the empty list below speaks for the refused moves.
    m_delegate->calls.clear();
    graph->moveNodeToHexFinal(dragged, dragged->hex(), true);
    graph->moveNodeToHexFinal(dragged, { 1, 0 }, false);
    // A look-alike of an app the graph holds is refused too.
    graph->moveNodeToHexFinal(MRWHexAppNode::createWithBundleIdentifierHex("D", { 1, 1 }), { 0, 2 }, true);
    // The look-alike has the name and the cell of the real D, so the refusal has to rest on the
    // node object and not on its name.
    EXPECT_EQ(arrangement(*graph), before);
    EXPECT_FALSE(graph->nodeWithBundleIdentifier("E"));
    EXPECT_TRUE(m_delegate->calls.empty());
    // The removed node still carries its last cell, which is why the log shows {0, 2}.
    EXPECT_TRUE(logged("[MRWHexAppGraph moveNode:toHex:final:] ERROR: node is not in the graph App: E: hex: {0, 2}"));
    expectIntact(*graph);
}

TEST_F(DragMoveTest, MatchingAnIdenticalGraphSaysNothing)
{
    auto graph = ringWithTail();
    graph->setDelegate(m_delegate);
    // The other graph holds different node objects with the same names and cells; that counts as
    // identical.
    graph->changeToMatch(ringWithTail());
    EXPECT_TRUE(m_delegate->calls.empty());
    expectIntact(*graph);
}

TEST_F(DragMoveTest, MatchingASwapMovesBothWithoutCollision)
{
    auto graph = ringWithTail();
    graph->setDelegate(m_delegate);
    auto other = ringWithTail();
    other->moveNodeToHexFinal(other->nodeWithBundleIdentifier("1,0"), { 0, 1 }, true);
    auto keptNode = graph->nodeWithBundleIdentifier("1,0");
    // Each of the two apps is due on the cell the other one holds. Placing them one after the
    // other would put two nodes on one cell in between.
    graph->changeToMatch(other);
    EXPECT_EQ(cellOf(*graph, "1,0"), (Hex { 0, 1 }));
    EXPECT_EQ(cellOf(*graph, "0,1"), (Hex { 1, 0 }));
    // Apps that stay keep their node objects; saved cells are untouched until the next commit.
    EXPECT_EQ(graph->nodeWithBundleIdentifier("1,0"), keptNode);
    // Because the saved cell is still the old one, the match behaves like an uncommitted move.
    EXPECT_EQ(keptNode->savedHex(), (Hex { 1, 0 }));
    ASSERT_EQ(m_delegate->calls.size(), 1u);
    EXPECT_EQ(m_delegate->calls[0].moved, (Strings { "0,1", "1,0" }));
    EXPECT_TRUE(m_delegate->calls[0].added.empty());
    EXPECT_TRUE(m_delegate->calls[0].removed.empty());
    expectIntact(*graph);
}

TEST_F(DragMoveTest, MatchingAddsAndRemovesApps)
{
    auto graph = ringWithTail();
    graph->setDelegate(m_delegate);
    // "new" takes (0, 1), where the graph has "0,1", so the same cell loses one app and gains
    // another.
    auto other = graphWith({ { "0,0", { 0, 0 } }, { "new", { 0, 1 } }, { "1,0", { 1, 0 } } });
    graph->changeToMatch(other);
    EXPECT_EQ(arrangement(*graph), "0,0@(0,0) 1,0@(1,0) new@(0,1)");
    ASSERT_EQ(m_delegate->calls.size(), 1u);
    EXPECT_EQ(m_delegate->calls[0].added, Strings { "new" });
    // Of the nine apps "0,0" and "1,0" stay, which leaves seven. In string order the minus sign
    // comes before digits, and digits before letters.
    EXPECT_EQ(m_delegate->calls[0].removed, (Strings { "-1,0", "-1,1", "0,-1", "0,1", "1,-1", "D", "E" }));
    // The added app gets a node of its own, so the two graphs share no node that a later move
    // could change in both.
    EXPECT_NE(graph->nodeWithBundleIdentifier("new"), other->nodeWithBundleIdentifier("new"));
    expectIntact(*graph);
}

TEST_F(DragMoveTest, MatchingAFailingGraphChangesNothing)
{
    auto graph = ringWithTail();
    graph->setDelegate(m_delegate);
    std::string before = arrangement(*graph);
    auto broken = ringWithTail();
    // Without a reflow the gap at (0, 1) stays and E touches D alone; such a graph is refused as a
    // whole.
    broken->removeNodeWithoutReflow(broken->nodeWithBundleIdentifier("0,1"));
    graph->changeToMatch(broken);
    // A null graph takes the same way out and is logged as "(null)".
    graph->changeToMatch(nullptr);
    EXPECT_EQ(arrangement(*graph), before);
    EXPECT_TRUE(m_delegate->calls.empty());
    EXPECT_TRUE(logged("ERROR: graph did not pass integrity check: " + broken->description()));
    EXPECT_TRUE(logged("ERROR: graph did not pass integrity check: (null)"));
    expectIntact(*graph);
}

TEST_F(DragMoveTest, ResetLaysTheInstalledAppsOutAsTheDefaults)
{
    // Installed: the centre app, 1,0, 0,1 and "extra"; the defaults also list 1,-1, which is not installed.
    auto graph = graphWith({ { "0,0", { 0, 0 } }, { "0,1", { 1, 0 } }, { "1,0", { 0, 1 } }, { "extra", { 1, -1 } } });
    graph->setDelegate(m_delegate);
    auto defaults = graphWithCells({ { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, -1 } });
    graph->resetToDefaults(defaults);
    EXPECT_EQ(cellOf(*graph, "0,0"), (Hex { 0, 0 }));
    EXPECT_EQ(cellOf(*graph, "0,1"), (Hex { 0, 1 }));
    EXPECT_EQ(cellOf(*graph, "1,0"), (Hex { 1, 0 }));
    // 1,-1 was taken out of the defaults (nothing to fill), and "extra" went to the first good empty cell.
    EXPECT_EQ(cellOf(*graph, "extra"), (Hex { 1, -1 }));
    // The defaults decide where apps go, not which apps there are: one that is not installed is
    // not added.
    EXPECT_FALSE(graph->nodeWithBundleIdentifier("1,-1"));
    ASSERT_EQ(m_delegate->calls.size(), 1u);
    // "extra" ends on the cell it started from, so it is not reported as moved.
    EXPECT_EQ(m_delegate->calls[0].moved, (Strings { "0,1", "1,0" }));
    expectIntact(*graph);
}

TEST_F(DragMoveTest, ResetKeepsTheCentreAppWhenTheDefaultCentreIsNotInstalled)
{
    auto graph = graphWith({ { "mine", { 0, 0 } }, { "0,1", { 0, 1 } }, { "1,0", { 1, 0 } } });
    auto defaults = graphWithCells({ { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, -1 } });
    graph->resetToDefaults(defaults);
    // The defaults' centre app "0,0" is not installed, so "mine" keeps the centre and the other
    // two take their default cells.
    EXPECT_EQ(arrangement(*graph), "0,1@(0,1) 1,0@(1,0) mine@(0,0)");
    expectIntact(*graph);

    // The centre app listed elsewhere in the defaults leaves that cell for the centre.
    auto other = graphWith({ { "mine", { 0, 0 } }, { "0,1", { 0, 1 } }, { "0,0", { 1, 0 } } });
    other->resetToDefaults(graphWith({ { "0,0", { 0, 0 } }, { "0,1", { 0, 1 } }, { "mine", { 1, 0 } } }));
    // In this graph the defaults' centre app is installed, yet "mine" still keeps the centre.
    // "0,0" ends on (1, 0), the cell the defaults gave to "mine".
    EXPECT_EQ(cellOf(*other, "mine"), (Hex { 0, 0 }));
    EXPECT_EQ(cellOf(*other, "0,1"), (Hex { 0, 1 }));
    EXPECT_EQ(cellOf(*other, "0,0"), (Hex { 1, 0 }));
    expectIntact(*other);
}
