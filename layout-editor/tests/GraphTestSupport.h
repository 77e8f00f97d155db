#pragma once

#include "layout-editor/UI/Vorpa/Models/MRWHexAppGraph.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace layouttest {

// Every delegate call, as bundle identifiers.
struct DelegateCall {
    std::vector<std::string> added, removed, moved;
};

class RecordingDelegate : public MRWHexAppGraphDelegate {
public:
    void hexAppGraphAddedNodesRemovedNodesMovedNodes(MRWHexAppGraph&, const std::vector<MRWHexAppNodePtr>& added,
        const std::vector<MRWHexAppNodePtr>& removed, const std::vector<MRWHexAppNodePtr>& moved) override;
    std::vector<DelegateCall> calls;
};

using Placement = std::pair<std::string, MRW::Hex>;

// "q,r": the name the helpers give the app that starts on a cell.
std::string nameOf(MRW::Hex hex);
std::vector<Placement> named(const std::vector<MRW::Hex>& cells);
// The centre and all six cells of ring 1.
std::vector<MRW::Hex> centerAndRingOne();

// A graph holding exactly these apps on these cells (added in an order that needs no reflow), its counts
// recounted and committed.
std::shared_ptr<MRWHexAppGraph> graphWith(const std::vector<Placement>& placements);
std::shared_ptr<MRWHexAppGraph> graphWithCells(const std::vector<MRW::Hex>& cells);

MRW::Hex cellOf(const MRWHexAppGraph& graph, const std::string& bundleIdentifier);
// "name@(q,r) ..." in bundle order.
std::string arrangement(const MRWHexAppGraph& graph);

// The graph passes its integrity check and, when its neighbour-count cache is valid, every entry agrees with
// the cell map. Every graph test ends with it.
void expectIntact(const MRWHexAppGraph& graph);

// Whether the editor logged exactly this message since the fixture started.
bool logged(const std::string& message);

class GraphTest : public ::testing::Test {
protected:
    GraphTest();
    vyra::testing::ScopedRoot m_root;
    std::shared_ptr<RecordingDelegate> m_delegate = std::make_shared<RecordingDelegate>();
};

}
