#pragma once

// The layout editor's benchmarks' arrangements: a committed graph of N apps and a line of cells across it.
#include "layout-editor/UI/Vorpa/Models/MRWHexAppGraph.h"
#include "layout-editor/UI/Vorpa/Models/MRWHexIterators.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

inline std::shared_ptr<MRWHexAppGraph> graphOfApps(int64_t apps)
{
    auto graph = std::make_shared<MRWHexAppGraph>();
    for (int64_t i = 0; i < apps; ++i)
        graph->addNodeWithBundleIdentifier("com.quelm.app" + std::to_string(i));
    graph->caculateNeighborCounts();
    graph->commitMove();
    return graph;
}

// The cells of a line through the arrangement from one side to the other, never the centre.
inline std::vector<MRW::Hex> lineAcross(const MRWHexAppGraph& graph)
{
    int32_t reach = 0;
    for (auto& node : graph)
        reach = std::max(reach, MRW::distanceFromCenter(node->hex()));
    std::vector<MRW::Hex> cells;
    MRW::LineIterator line({ -reach, 1 }, { reach, 1 - reach });
    while (auto step = line.next()) {
        if (!step.hex.isZero())
            cells.push_back(step.hex);
    }
    return cells;
}
