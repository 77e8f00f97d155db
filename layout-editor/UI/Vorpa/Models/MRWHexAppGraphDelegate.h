#pragma once

#include "layout-editor/UI/Vorpa/Models/MRWHexAppNode.h"

#include <vector>

class MRWHexAppGraph;

// Told synchronously at the end of each graph operation, once the maps agree again. Each array is in
// ascending bundle identifier order and may be empty.
class MRWHexAppGraphDelegate {
public:
    virtual ~MRWHexAppGraphDelegate() = default;
    virtual void hexAppGraphAddedNodesRemovedNodesMovedNodes(MRWHexAppGraph& graph,
        const std::vector<MRWHexAppNodePtr>& addedNodes, const std::vector<MRWHexAppNodePtr>& removedNodes,
        const std::vector<MRWHexAppNodePtr>& movedNodes)
        = 0;
};
