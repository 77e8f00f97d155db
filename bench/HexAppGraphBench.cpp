// The layout editor's drag: tentative moves along a line of cells across graphs of 100, 500 and 1,000 apps,
// each rebuilt from the committed arrangement, and the final move at the drop.
#include "layout-editor/UI/Vorpa/Models/MRWHexAppGraph.h"
#include "layout-editor/UI/Vorpa/Models/MRWHexIterators.h"

#include <benchmark/benchmark.h>

namespace {

std::shared_ptr<MRWHexAppGraph> graphOfApps(int64_t apps)
{
    auto graph = std::make_shared<MRWHexAppGraph>();
    for (int64_t i = 0; i < apps; ++i)
        graph->addNodeWithBundleIdentifier("com.quelm.app" + std::to_string(i));
    graph->caculateNeighborCounts();
    graph->commitMove();
    return graph;
}

// The cells of a line through the arrangement from one side to the other, never the centre.
std::vector<MRW::Hex> lineAcross(const MRWHexAppGraph& graph)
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

void BM_TentativeMove(benchmark::State& state)
{
    auto graph = graphOfApps(state.range(0));
    auto dragged = graph->nodeAtHex({ 1, 1 });
    auto cells = lineAcross(*graph);
    graph->commitMove();
    size_t next = 0;
    for (auto _ : state) {
        graph->moveNodeToHexFinal(dragged, cells[next], false);
        next = (next + 1) % cells.size();
    }
    graph->revertMove();
    state.counters["cells"] = static_cast<double>(cells.size());
}
BENCHMARK(BM_TentativeMove)->Arg(100)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_WholeDrag(benchmark::State& state)
{
    auto graph = graphOfApps(state.range(0));
    auto cells = lineAcross(*graph);
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = graph->copy();
        copy->caculateNeighborCounts();
        auto dragged = copy->nodeAtHex({ 1, 1 });
        state.ResumeTiming();
        copy->commitMove();
        for (auto& cell : cells)
            copy->moveNodeToHexFinal(dragged, cell, false);
        copy->moveNodeToHexFinal(dragged, dragged->hex(), true);
        copy->commitMove();
        benchmark::DoNotOptimize(copy->count());
    }
}
BENCHMARK(BM_WholeDrag)->Arg(100)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

}
