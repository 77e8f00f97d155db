// The layout editor's icon field with 100, 500 and 1,000 apps: creating and laying it out, and a drag across
// it, each step being the tentative move, the graph's callback to the field and the layout pass. A step at
// 500 apps has to stay under 4 ms, a quarter of a 60 Hz frame.
#include "bench/HexAppGraphArrangements.h"
#include "layout-editor/UI/Vorpa/Views/MRWUIFieldOfIconsView.h"
#include "layout-editor/UI/Vorpa/Views/MRWUILayoutIconView.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

namespace {

class PlainIcons : public MRWUIHexIconViewFactory {
public:
    float defaultPixelDiameter() override { return 40; }
    MRWUIHexIconViewPtr createIconViewWithBundleIdentifier(const std::string&) override
    {
        return std::make_shared<MRWUILayoutIconView>(vyra::Rect(0, 0, 40, 40));
    }
};

void BM_CreateAndLayOutField(benchmark::State& state)
{
    vyra::testing::TaskEnvironment env;
    auto factory = std::make_shared<PlainIcons>();
    auto window = std::make_shared<vyra::Window>(vyra::Rect(0, 0, 320, 568));
    for (auto _ : state) {
        state.PauseTiming();
        auto graph = graphOfApps(state.range(0));
        state.ResumeTiming();
        auto field = MRWUIFieldOfIconsView::create(window->bounds(), graph, factory, MRWFieldOptionEditing);
        window->addSubview(field);
        window->layoutNow();
        state.PauseTiming();
        field->removeFromSuperview();
        field.reset();
        env.runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateAndLayOutField)->Arg(100)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_DragStep(benchmark::State& state)
{
    vyra::testing::TaskEnvironment env;
    auto factory = std::make_shared<PlainIcons>();
    auto window = std::make_shared<vyra::Window>(vyra::Rect(0, 0, 320, 568));
    auto graph = graphOfApps(state.range(0));
    auto field = MRWUIFieldOfIconsView::create(window->bounds(), graph, factory, MRWFieldOptionEditing);
    window->addSubview(field);
    window->layoutNow();
    auto dragged = graph->nodeAtHex({ 1, 1 });
    field->attemptBeginDraggingNodeFromPoint(dragged, { 0, 0 });
    graph->commitMove();
    auto cells = lineAcross(*graph);
    size_t next = 0;
    int64_t steps = 0;
    for (auto _ : state) {
        graph->moveNodeToHexFinal(dragged, cells[next], false);
        field->setNeedsLayout();
        window->layoutNow();
        next = (next + 1) % cells.size();
        // The animations' completions pile up on the main queue; they are drained outside the measure.
        if (++steps % 64 == 0) {
            state.PauseTiming();
            env.runUntilIdle();
            state.ResumeTiming();
        }
    }
    field->endDragging();
    state.counters["cells"] = static_cast<double>(cells.size());
}
BENCHMARK(BM_DragStep)->Arg(100)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);

}
