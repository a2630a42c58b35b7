// Layer decorations on a 6000 x 4000 photo layer: shadow, halo, frame, border, button effect.
#include "BenchUtil.h"
#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "common/Parallel.h"
#include "decorations/Borders.h"
#include "decorations/Button.h"
#include "decorations/Frames.h"
#include "decorations/Geometry.h"
#include "decorations/Shadow.h"
#include "recipes/Recipe.h"

#include <benchmark/benchmark.h>

#include <filesystem>

using namespace tessaria;

namespace {

// Built on the first call and shared by the benchmarks below. It is const, so each run works on
// its own copy and starts from the same pixels.
const TBitmap32& Photo()
{
    static const TBitmap32 photo = [] {
        TBitmap32 p = bench::PhotoLike(6000, 4000, 11);
        p.DrawMode = TDrawMode::Blend;
        return p;
    }();
    return photo;
}

// A document whose selected layer holds a fresh copy of the photo (not timed).
struct TLayerDoc {
    TDocument doc;
    // Borrowed from doc, which created it. OnFreshLayer reads it after the command has run, so a
    // command measured there has to leave this same layer object in the document.
    TBitmapLayer* layer;
    TLayerDoc()
    {
        // The canvas is kept tiny so that the 24-megapixel layer dominates the cost.
        doc.ResetCanvas(100, 100, 0xFFFFFFFFu);
        layer = doc.AddBitmapLayer();
        layer->Bitmap = Photo();
        // The rectangle has the picture's own size, so the layer is shown at scale 1 although it
        // reaches far past the canvas.
        layer->Location = TFloatRect{0, 0, 6000, 4000};
        doc.SelectLayer(layer);
    }
};

// An existing file of that name is replaced. Two benchmarks write the same tile name, so both must
// pass the same picture for their order not to matter.
std::string WriteFile(const char* name, const TBitmap32& b)
{
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    SaveBmp32(path, b);
    return path;
}

// Runs decorate once per iteration on a new document, because a second run on the same layer would
// start from an already decorated picture.
template <typename F>
void OnFreshLayer(benchmark::State& state, F decorate)
{
    const bench::Threads threads(state);
    for (auto _ : state) {
        // Copying the photo moves about 96 MB (6000 x 4000 x 4 bytes), which would otherwise be
        // counted as part of the command.
        state.PauseTiming();
        auto d = std::make_unique<TLayerDoc>();
        state.ResumeTiming();
        decorate(d->doc);
        benchmark::DoNotOptimize(d->layer->Bitmap.Bits());
        state.PauseTiming();
        // Freed by hand while the clock is stopped; left to the end of the loop body, the
        // destructor would run after ResumeTiming and be timed.
        d.reset();
        state.ResumeTiming();
    }
    // Counts the source pixels, whatever size the result has: two iterations give 48,000,000
    // items.
    state.SetItemsProcessed(int64_t(state.iterations()) * 6000 * 4000);
}

void BM_DrawLayerShadow(benchmark::State& state)
{
    OnFreshLayer(state, [](TDocument& doc) { DrawLayerShadow(doc, TShadowSettings{8, 15}); });
}
// Real time is reported because the default CPU time covers only the main thread and would miss
// work done by helper threads.
BENCHMARK(BM_DrawLayerShadow)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_DrawLayerHalo(benchmark::State& state)
{
    OnFreshLayer(state, [](TDocument& doc) { DrawLayerHalo(doc, THaloSettings{12, 0xFFFFFF}, 0xFFFFFF, true); });
}
BENCHMARK(BM_DrawLayerHalo)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_BuildFrame(benchmark::State& state)
{
    // Written once, before the timed loop. The command receives only the path, so reading the tile
    // belongs to the measured time.
    static const std::string tile = WriteFile("tessaria-bench-tile.bmp", bench::PhotoLike(50, 50, 3));
    OnFreshLayer(state, [](TDocument& doc) { BuildFrameFromFile(doc, tile, TFrameSettings{10}); });
}
BENCHMARK(BM_BuildFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_DrawSimpleBorder(benchmark::State& state)
{
    static const std::string pattern = WriteFile("tessaria-bench-pat.bmp", bench::PhotoLike(32, 32, 4));
    TBorderSettings s;
    s.UseOrnament = true;
    s.PatternFile = pattern;
    OnFreshLayer(state, [&s](TDocument& doc) { DrawSimpleBorder(doc, s); });
}
BENCHMARK(BM_DrawSimpleBorder)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ApplyButtonEffect(benchmark::State& state)
{
    OnFreshLayer(state, [](TDocument& doc) { ApplyButtonEffect(doc, TButtonSettings{2, ButtonDepthFor(6000), false}); });
}
BENCHMARK(BM_ApplyButtonEffect)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RotateBitmapFree30(benchmark::State& state)
{
    OnFreshLayer(state, [](TDocument& doc) { RotateLayerFree(doc, 30, true); });
}
BENCHMARK(BM_RotateBitmapFree30)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_ApplyGeometryPreset(benchmark::State& state)
{
    OnFreshLayer(state, [](TDocument& doc) { ApplyGeometryPreset(doc, 0, ""); });
}
BENCHMARK(BM_ApplyGeometryPreset)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_CropLayer(benchmark::State& state)
{
    // Keeps 5000 x 3200, or 16 of the 24 megapixels; the item rate still counts all 24.
    OnFreshLayer(state, [](TDocument& doc) { CropLayer(doc, TFloatRect{500, 400, 5500, 3600}, true); });
}
BENCHMARK(BM_CropLayer)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Has its own loop because the command works on the canvas, not on a selected layer.
void BM_CutCanvas(benchmark::State& state)
{
    const bench::Threads threads(state);
    for (auto _ : state) {
        state.PauseTiming();
        TDocument doc;
        doc.Canvas = Photo();
        state.ResumeTiming();
        CutCanvas(doc, TFloatRect{500, 400, 5500, 3600});
        benchmark::DoNotOptimize(doc.Canvas.Bits());
    }
}
BENCHMARK(BM_CutCanvas)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

namespace {

// A live 24-MP photo (from a JPEG file's bytes) with a frame, a shadow and a halo; the halo is
// taken off again: the photo is made again from the file with the frame and the shadow. Beside
// it the same with the photo's picture kept from its last change ("decoded"), as a second change
// of the same photo finds it.
void BM_RemakeLivePhoto24MP(benchmark::State& state)
{
    const bench::Threads threads(state);
    static const std::string tile = WriteFile("tessaria-bench-tile.bmp", bench::PhotoLike(50, 50, 3));
    // Encoded once and shared by every iteration and argument pair.
    static const std::shared_ptr<const TRecipeSource> source = MakeSource("photo.jpg", EncodeJpeg(Photo(), 90));
    // The order matters: the halo must stay at index 2, the step removed in the timed part.
    std::vector<TRecipeStep> steps(3);
    steps[0].Kind = TStepKind::Frame;
    steps[0].FrameFile = tile;
    steps[1].Kind = TStepKind::Shadow;
    steps[2].Kind = TStepKind::Halo;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<TDocument>();
        doc->ResetCanvas(100, 100, 0xFFFFFFFFu);
        // Each live step returns the layer to go on with, so l is reassigned after every one.
        TBitmapLayer* l = AddLivePhoto(*doc, source, 50, 50);
        for (const TRecipeStep& step : steps)
            l = ApplyLiveStep(*doc, *l, step);
        // Chosen after the three steps and just before the clock starts, so that applying them
        // cannot disturb the state being compared.
        if (state.range(1) == 0)
            ForgetDecodedSources(); // the first change after the photo was added: its file is decoded
        else
            RemakePhoto(*l->Recipe, {}, l->Location); // a change before this one
        state.ResumeTiming();
        RemoveRecipeStep(*doc, *l, 2);
        benchmark::DoNotOptimize(l->Bitmap.Bits());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}
// The decoded case runs with two threads only, so compare it with {2, 0}, not with {1, 0}.
BENCHMARK(BM_RemakeLivePhoto24MP)
    ->ArgNames({"threads", "decoded"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace
