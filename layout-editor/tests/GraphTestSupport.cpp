/*
 * Builds graphs with apps on exact cells and checks, prints and searches what tests need to know
 * about them. The main path runs from a list of cells through named, which labels each app with
 * its starting cell, into graphWith, which places the apps and confirms where they ended up.
 * expectIntact then compares a graph with its own cell map, and logged searches the console log,
 * which the fixture empties at the start of a test.
 */
#include "layout-editor/tests/GraphTestSupport.h"

#include "layout-editor/UI/Vorpa/Models/MRWHexIterators.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <algorithm>

namespace layouttest {

namespace {

std::vector<std::string> identifiers(const std::vector<MRWHexAppNodePtr>& nodes)
{
    std::vector<std::string> names;
    for (auto& node : nodes)
        names.push_back(node->bundleIdentifier());
    return names;
}

}

void RecordingDelegate::hexAppGraphAddedNodesRemovedNodesMovedNodes(MRWHexAppGraph&,
    const std::vector<MRWHexAppNodePtr>& added, const std::vector<MRWHexAppNodePtr>& removed,
    const std::vector<MRWHexAppNodePtr>& moved)
{
    // Keeping names rather than nodes means a recorded call does not change when the nodes move
    // later.
    calls.push_back({ identifiers(added), identifiers(removed), identifiers(moved) });
}

std::string nameOf(MRW::Hex hex)
{
    return std::to_string(hex.q) + "," + std::to_string(hex.r);
}

std::vector<Placement> named(const std::vector<MRW::Hex>& cells)
{
    std::vector<Placement> placements;
    for (auto& cell : cells)
        placements.emplace_back(nameOf(cell), cell);
    return placements;
}

std::vector<MRW::Hex> centerAndRingOne()
{
    return { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, -1 }, { 0, -1 }, { -1, 0 }, { -1, 1 } };
}

std::shared_ptr<MRWHexAppGraph> graphWith(const std::vector<Placement>& placements)
{
    auto graph = std::make_shared<MRWHexAppGraph>();
    // The copy is used up while placing; the original list is needed again for the check at the
    // end.
    std::vector<Placement> pending = placements;
    // A node is added where it would not be reflowed: on the centre first, then next to the centre, then
    // wherever two placed nodes touch it. A node that never qualifies (one of a pair hanging on a single
    // cell) is added anywhere and then put in place with the cell-map primitives.
    while (!pending.empty()) {
        auto ready = std::find_if(pending.begin(), pending.end(), [&](const Placement& placement) {
            if (graph->count() == 0)
                return placement.second.isZero();
            // Cells (0, 0), (1, 0), (2, 0), (2, -1) show the fallback: the last two touch only (1,
            // 0) and each other, so neither qualifies. (2, 0) is added anywhere and moved into
            // place, after which (2, -1) touches two nodes and qualifies.
            return MRW::distanceFromCenter(placement.second) <= 1
                || graph->hexHasAtLeastNNearbyNodesWithinRange(placement.second, 2, 1);
        });
        if (ready != pending.end()) {
            EXPECT_TRUE(graph->addNode(MRWHexAppNode::createWithBundleIdentifierHex(ready->first, ready->second)));
        } else {
            ready = pending.begin();
            auto node = graph->addNodeWithBundleIdentifier(ready->first);
            EXPECT_TRUE(node);
            if (node)
                graph->moveNodeToHex(node, ready->second);
        }
        pending.erase(ready);
    }
    // Checking after the last addition also catches a node that a later one pushed off its cell.
    for (auto& [name, cell] : placements)
        EXPECT_EQ(cellOf(*graph, name), cell) << name;
    // Moving nodes with the primitives can leave the cached counts out of date, so they are
    // recounted before the commit.
    graph->caculateNeighborCounts();
    graph->commitMove();
    return graph;
}

std::shared_ptr<MRWHexAppGraph> graphWithCells(const std::vector<MRW::Hex>& cells)
{
    return graphWith(named(cells));
}

MRW::Hex cellOf(const MRWHexAppGraph& graph, const std::string& bundleIdentifier)
{
    auto node = graph.nodeWithBundleIdentifier(bundleIdentifier);
    EXPECT_TRUE(node) << bundleIdentifier;
    // A missing app gives a cell far from those the tests use, so the caller's comparison fails
    // instead of a null node being followed.
    return node ? node->hex() : MRW::Hex { 9999, 9999 };
}

std::string arrangement(const MRWHexAppGraph& graph)
{
    std::string text;
    for (auto& node : graph) {
        if (!text.empty())
            text += ' ';
        text += node->bundleIdentifier() + "@(" + nameOf(node->hex()) + ")";
    }
    return text;
}

void expectIntact(const MRWHexAppGraph& graph)
{
    EXPECT_TRUE(graph.integrityCheck()) << ::testing::PrintToString(vyra::SystemConsoleLog::recentLines(3)) << "\n"
                                        << graph.description();
    // An invalid cache is allowed and has nothing to compare.
    if (!graph.neighborCountsValid())
        return;
    for (auto& node : graph) {
        MRW::NeighborIterator around(node->hex());
        // Going through the neighbours of the nodes also reaches the empty cells along the edge,
        // whose counts decide where apps may go. Cells that touch no node are not visited.
        while (auto step = around.next()) {
            int32_t live = 0;
            MRW::NeighborIterator ofCell(step.hex);
            while (auto cell = ofCell.next())
                live += graph.nodeAtHex(cell.hex) ? 1 : 0;
            EXPECT_EQ(graph.cachedNeighborCountOfHex(step.hex), live) << step.hex.toString();
        }
    }
}

bool logged(const std::string& message)
{
    auto lines = vyra::SystemConsoleLog::recentLines(1000);
    // The whole line must match, prefix included, so a message that merely contains the text does
    // not count.
    std::string line = "Error MerrowLayoutSettings: " + message;
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

GraphTest::GraphTest()
{
    vyra::SystemConsoleLog::clearRecentLines();
}

}
