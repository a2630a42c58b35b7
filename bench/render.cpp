// The compositor: a fit-to-window view and the full-size flatten of a 30-layer collage.
#include "document/Render.h"

#include "BenchUtil.h"
#include "document/Document.h"
#include "document/Zoom.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

using namespace tessaria;

namespace {

TDocument& Collage() { return bench::Collage(30); }

// Every layer sampled afresh (no kept copies): the first paint at a new zoom.
void BM_RenderViewFitToWindow(benchmark::State& state)
{
    const bench::Threads threads(state);
    TDocument& doc = Collage();
    const float scale = *FitToWindowScale(6000, 4000, 1600, 1000);
    TBitmap32 viewport(1600, 1000);
    for (auto _ : state) {
        FillChessBoard(viewport);
        RenderView(doc, viewport, scale, 3, 2);
    }
}
BENCHMARK(BM_RenderViewFitToWindow)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A first paint over many layers (1,000 and 10,000 small opaque photos scattered over a 6000 x
// 4000 canvas, fitted to a 1600 x 1000 window): the plan of what each hides must stay near
// linear in the layers; ten times the layers should cost about ten times, not a hundred.
void BM_RenderViewManyLayers(benchmark::State& state)
{
    static std::map<int, std::unique_ptr<TDocument>> docs;
    const int n = int(state.range(0));
    auto& doc = docs[n];
    if (!doc) {
        doc = std::make_unique<TDocument>();
        doc->ResetCanvas(6000, 4000, Color32(255, 255, 255));
        for (int i = 0; i < n; ++i) {
            TBitmapLayer* l = doc->AddBitmapLayer();
            l->Bitmap.SetSize(40, 30, Color32(uint32_t(i * 37 & 0xFF), uint32_t(i * 11 & 0xFF), 90));
            const float x = float((i * 7919) % 5900), y = float((i * 104729) % 3950);
            l->Location = TFloatRect{x, y, x + 80, y + 60};
        }
    }
    const float scale = *FitToWindowScale(6000, 4000, 1600, 1000);
    TBitmap32 viewport(1600, 1000);
    for (auto _ : state) {
        FillChessBoard(viewport);
        RenderView(*doc, viewport, scale, 3, 2);
    }
    state.SetLabel(std::to_string(n) + " layers");
}
BENCHMARK(BM_RenderViewManyLayers)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with every layer half see-through (master alpha 200): nothing hides anything, so
// every layer is sampled whole.
void BM_RenderViewFitToWindowSeeThrough(benchmark::State& state)
{
    const bench::Threads threads(state);
    TDocument& doc = Collage();
    for (int i = 0; i < doc.LayerCount(); ++i)
        AsBitmapLayer(doc.Layer(i))->Bitmap.MasterAlpha = 200;
    const float scale = *FitToWindowScale(6000, 4000, 1600, 1000);
    TBitmap32 viewport(1600, 1000);
    for (auto _ : state) {
        FillChessBoard(viewport);
        RenderView(doc, viewport, scale, 3, 2);
    }
    for (int i = 0; i < doc.LayerCount(); ++i)
        AsBitmapLayer(doc.Layer(i))->Bitmap.MasterAlpha = 255;
}
BENCHMARK(BM_RenderViewFitToWindowSeeThrough)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under that paint: the bytes of the layers it must read from memory (each layer is
// 2000 x 1500, far larger than the caches, shown at 0.27: linear sampling reads two source rows
// for each row it makes, every cache line of them), at the speed this machine streams memory to
// one core (below). The viewport it blends into (6.4 MB) is not counted: it stays in the caches
// or not depending on the machine, so the floor is a low one.
double SeeThroughPaintBytes()
{
    TDocument& doc = Collage();
    const double scale = *FitToWindowScale(6000, 4000, 1600, 1000);
    double bytes = 0;
    for (int i = 0; i < doc.LayerCount(); ++i) {
        const TBitmapLayer* l = AsBitmapLayer(doc.Layer(i));
        const double shownRows = (l->Location.Bottom - l->Location.Top) * scale;
        const double rows = std::min<double>(l->Bitmap.Height(), 2.0 * shownRows);
        bytes += rows * l->Bitmap.Width() * 4.0;
    }
    return bytes;
}

// Streaming reads on one core: the sum of a 512 MB buffer, 32 bytes at a time.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) uint64_t SumBytes(const uint8_t* p, size_t n)
{
    __m256i a = _mm256_setzero_si256(), b = _mm256_setzero_si256();
    for (size_t i = 0; i + 64 <= n; i += 64) {
        a = _mm256_add_epi64(a, _mm256_load_si256(reinterpret_cast<const __m256i*>(p + i)));
        b = _mm256_add_epi64(b, _mm256_load_si256(reinterpret_cast<const __m256i*>(p + i + 32)));
    }
    a = _mm256_add_epi64(a, b);
    alignas(32) uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), a);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}
#else
uint64_t SumBytes(const uint8_t* p, size_t n)
{
    uint64_t s = 0;
    for (size_t i = 0; i < n; i += 8) {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        s += v;
    }
    return s;
}
#endif

void BM_MemoryStreamRead(benchmark::State& state)
{
    const size_t n = size_t(512) << 20;
    std::unique_ptr<uint8_t, void (*)(void*)> buffer(static_cast<uint8_t*>(std::aligned_alloc(64, n)), std::free);
    std::memset(buffer.get(), 1, n);
    for (auto _ : state)
        benchmark::DoNotOptimize(SumBytes(buffer.get(), n));
    state.SetBytesProcessed(int64_t(n) * state.iterations());
    const double seconds = state.iterations() > 0 ? 1.0 : 0.0;
    (void)seconds;
    state.counters["paint MB"] = SeeThroughPaintBytes() / 1e6;
}
BENCHMARK(BM_MemoryStreamRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first paint after a wheel step, when the view was idle long enough before it to make the
// copies of the next zoom steps ahead (arg 0: layers hide each other; 1: every layer see-through).
void BM_FirstPaintAtThePreparedZoom(benchmark::State& state)
{
    const bench::Threads threads(state);
    TDocument& doc = Collage();
    const bool seeThrough = state.range(1) != 0;
    for (int i = 0; i < doc.LayerCount(); ++i)
        AsBitmapLayer(doc.Layer(i))->Bitmap.MasterAlpha = seeThrough ? 200 : 255;
    const float scale = *FitToWindowScale(6000, 4000, 1600, 1000);
    const float next = WheelStep(scale, false);
    TBitmap32 viewport(1600, 1000);
    for (auto _ : state) {
        state.PauseTiming();
        TRenderCache cache;
        FillChessBoard(viewport);
        RenderView(doc, viewport, scale, 3, 2, &cache);
        while (!PrepareView(doc, 1600, 1000, next, 3, 2, cache, 1)) {
        }
        state.ResumeTiming();
        FillChessBoard(viewport);
        RenderView(doc, viewport, next, 3, 2, &cache);
    }
    for (int i = 0; i < doc.LayerCount(); ++i)
        AsBitmapLayer(doc.Layer(i))->Bitmap.MasterAlpha = 255;
}
BENCHMARK(BM_FirstPaintAtThePreparedZoom)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A repaint with the view's kept copies (exposure, scrolling back, selection changes).
void BM_RenderViewFitToWindowCached(benchmark::State& state)
{
    TDocument& doc = Collage();
    const float scale = *FitToWindowScale(6000, 4000, 1600, 1000);
    TBitmap32 viewport(1600, 1000);
    TRenderCache cache;
    FillChessBoard(viewport);
    RenderView(doc, viewport, scale, 3, 2, &cache);
    for (auto _ : state) {
        FillChessBoard(viewport);
        RenderView(doc, viewport, scale, 3, 2, &cache);
    }
    state.counters["kept MB"] = double(cache.Bytes()) / 1e6;
}
BENCHMARK(BM_RenderViewFitToWindowCached)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of a drag: the layer moves and the whole viewport is rendered again.
void BM_DragStepRepaint(benchmark::State& state)
{
    TDocument& doc = Collage();
    const float scale = *FitToWindowScale(6000, 4000, 1600, 1000);
    TBitmap32 viewport(1600, 1000);
    TBitmapLayer* top = AsBitmapLayer(doc.Layer(doc.LayerCount() - 1));
    TRenderCache cache;
    float dx = 1;
    for (auto _ : state) {
        top->Location.Left += dx;
        top->Location.Right += dx;
        dx = dx > 0 ? -dx + 0.37f : -dx + 1.13f; // never the same spot twice in a row
        FillChessBoard(viewport);
        RenderView(doc, viewport, scale, 3, 2, &cache);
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
