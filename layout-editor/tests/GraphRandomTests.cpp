/*
 * Drives a graph through seeded random edits and checks it after the steps against its own
 * integrity rules and against a mirror. The mirror knows only what the delegate reports, so a
 * change the graph makes without reporting it, or reports wrongly, shows up as a difference. Walk
 * supplies all the randomness from one generator, so the order of its calls decides the whole run:
 * adding or moving a draw changes what a given seed does. The step number is in the trace, and a
 * run stops at its first failing step.
 */
#include "layout-editor/tests/GraphTestSupport.h"

#include <map>
#include <random>

using namespace layouttest;
using MRW::Hex;

namespace {

// Follows the graph through its delegate only, the way the icon field does.
class MirrorDelegate : public MRWHexAppGraphDelegate {
public:
    void hexAppGraphAddedNodesRemovedNodesMovedNodes(MRWHexAppGraph&, const std::vector<MRWHexAppNodePtr>& added,
        const std::vector<MRWHexAppNodePtr>& removed, const std::vector<MRWHexAppNodePtr>& moved) override
    {
        // Erasing comes first so that an app both removed and added in one report ends up present,
        // on its new cell.
        for (auto& node : removed)
            cells.erase(node->bundleIdentifier());
        for (auto& node : added)
            cells[node->bundleIdentifier()] = node->hex();
        for (auto& node : moved)
            cells[node->bundleIdentifier()] = node->hex();
    }
    std::map<std::string, Hex> cells;
};

void expectMirrored(const MRWHexAppGraph& graph, const MirrorDelegate& mirror)
{
    // The size check catches apps the mirror still holds after the graph dropped them; the loop
    // below looks only from the graph's side.
    ASSERT_EQ(mirror.cells.size(), graph.count());
    for (auto& node : graph) {
        auto found = mirror.cells.find(node->bundleIdentifier());
        ASSERT_NE(found, mirror.cells.end()) << node->description();
        EXPECT_EQ(found->second, node->hex()) << node->description();
    }
}

class Walk {
public:
    explicit Walk(uint32_t seed)
        : m_random(seed)
    {
    }
    // Gives 0 to n - 1, so n must be at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    MRWHexAppNodePtr anyNode(const MRWHexAppGraph& graph)
    {
        auto nodes = graph.allNodes();
        return nodes[static_cast<size_t>(below(static_cast<int>(nodes.size())))];
    }
    // A cell near the arrangement, never the centre.
    Hex anyTarget(const MRWHexAppGraph& graph)
    {
        // One ring beyond the farthest node, so targets include cells that touch nothing. With the
        // farthest node at distance 2, reach is 3 and each coordinate is drawn from -3 to 3, then
        // redrawn until the cell lies within 3 and is not the centre.
        int32_t reach = 1;
        for (auto& node : graph)
            reach = std::max(reach, MRW::distanceFromCenter(node->hex()) + 1);
        for (;;) {
            Hex cell { below(2 * reach + 1) - reach, below(2 * reach + 1) - reach };
            if (!cell.isZero() && MRW::distanceFromCenter(cell) <= reach)
                return cell;
        }
    }

private:
    std::mt19937 m_random;
};

}

class GraphRandomTest : public GraphTest, public ::testing::WithParamInterface<uint32_t> { };

TEST_P(GraphRandomTest, EveryInvariantHoldsAfterEveryStep)
{
    Walk walk(GetParam());
    auto graph = std::make_shared<MRWHexAppGraph>();
    auto mirror = std::make_shared<MirrorDelegate>();
    graph->setDelegate(mirror);
    int nextApp = 0;
    // At most one app is named per step, so the numbers stay within 1000 to 2499 and their text
    // order is also their order of creation.
    auto newApp = [&] { return "app." + std::to_string(1000 + nextApp++); };
    graph->addNodeWithBundleIdentifier("center");

    for (int step = 0; step < 1500 && !HasFailure(); ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Draws 0 to 2 add, 3 and 4 remove, 5 to 8 drag and 9 merges another arrangement. A full
        // graph of 60 turns an add into a removal, and a graph with only the centre app turns
        // removals and drags into a merge.
        int action = walk.below(10);
        if (action < 3 && graph->count() < 60) {
            graph->addNodeWithBundleIdentifier(newApp());
        } else if (action < 5 && graph->count() > 1) {
            auto node = walk.anyNode(*graph);
            if (!node->hex().isZero())
                graph->removeNode(node);
        } else if (action < 9 && graph->count() > 1) {
            auto node = walk.anyNode(*graph);
            if (node->hex().isZero())
                continue;
            // Committing first makes the present arrangement the one that a revert of this drag
            // goes back to.
            graph->commitMove();
            int tentative = 1 + walk.below(4);
            for (int i = 0; i < tentative; ++i) {
                graph->moveNodeToHexFinal(node, walk.anyTarget(*graph), false);
                // Mid-drag the maps agree, though a lonely node may wait for the drop.
                ASSERT_TRUE(graph->integrityCheckIgnoringNodeShouldCheckNeighbors(nullptr, false));
                expectMirrored(*graph, *mirror);
            }
            // One drag in four is cancelled; the others are dropped on the cell the node holds
            // now, with the final flag set.
            if (walk.below(4) == 0) {
                graph->revertMove();
            } else {
                graph->moveNodeToHexFinal(node, node->hex(), true);
                graph->commitMove();
            }
            // Both endings must leave no node marked as moved.
            for (auto& each : *graph)
                EXPECT_FALSE(each->moved()) << each->description();
        } else {
            // Another arrangement of (mostly) the same apps arrives from outside.
            auto other = graph->copy();
            if (other->count() > 1) {
                // The copy has node objects of its own, so the node picked from the graph is
                // looked up by its identifier.
                auto node = other->nodeWithBundleIdentifier(walk.anyNode(*graph)->bundleIdentifier());
                if (!node->hex().isZero()) {
                    other->commitMove();
                    other->moveNodeToHexFinal(node, walk.anyTarget(*other), true);
                    other->commitMove();
                }
            }
            if (walk.below(2))
                other->addNodeWithBundleIdentifier(newApp());
            graph->changeToMatch(other);
            graph->commitMove();
        }
        expectIntact(*graph);
        expectMirrored(*graph, *mirror);
    }
    EXPECT_GT(graph->count(), 1u);
}

// The end of the range is excluded, so the seeds are 1 to 16.
INSTANTIATE_TEST_SUITE_P(Seeds, GraphRandomTest, ::testing::Range(1u, 17u));
