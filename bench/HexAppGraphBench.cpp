// The layout editor's drag: tentative moves along a line of cells across graphs of 100, 500 and 1,000 apps,
// each rebuilt from the committed arrangement, and the final move at the drop.
#include "bench/HexAppGraphArrangements.h"

#include <benchmark/benchmark.h>

namespace {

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
