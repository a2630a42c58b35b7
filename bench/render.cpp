// The compositor: a fit-to-window view and the full-size flatten of a 30-layer collage.
#include "BenchUtil.h"
#include "document/Document.h"
#include "document/Render.h"
#include "document/Zoom.h"

#include <benchmark/benchmark.h>

using namespace tessaria;

namespace {

TDocument& Collage() { return bench::Collage(30); }

void BM_RenderViewFitToWindow(benchmark::State& state)
{
    TDocument& doc = Collage();
    const float scale = *FitToWindowScale(6000, 4000, 1600, 1000);
    TBitmap32 viewport(1600, 1000);
    for (auto _ : state) {
        FillChessBoard(viewport);
        RenderView(doc, viewport, scale, 3, 2);
    }
}
BENCHMARK(BM_RenderViewFitToWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of a drag: the layer moves and the whole viewport is rendered again.
void BM_DragStepRepaint(benchmark::State& state)
{
    TDocument& doc = Collage();
    const float scale = *FitToWindowScale(6000, 4000, 1600, 1000);
    TBitmap32 viewport(1600, 1000);
    TBitmapLayer* top = AsBitmapLayer(doc.Layer(doc.LayerCount() - 1));
    float dx = 1;
    for (auto _ : state) {
        top->Location.Left += dx;
        top->Location.Right += dx;
        dx = -dx;
        FillChessBoard(viewport);
        RenderView(doc, viewport, scale, 3, 2);
    }
}
BENCHMARK(BM_DragStepRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildFlatImage(benchmark::State& state)
{
    TDocument& doc = Collage();
    for (auto _ : state)
        benchmark::DoNotOptimize(RenderFlat(doc));
    state.counters["layers"] = doc.LayerCount();
}
BENCHMARK(BM_BuildFlatImage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
