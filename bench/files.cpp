// Project save and load of a large collage, through the page cache.
#include "BenchUtil.h"
#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "document/Document.h"
#include "files/DocumentFiles.h"
#include "files/ProjectFile.h"
#include "history/History.h"
#include "history/Steps.h"
#include "recipes/Recipe.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

using namespace tessaria;

namespace {

TDocument& Collage() { return bench::Collage(20); }

std::string TempPath()
{
    return (std::filesystem::temp_directory_path() / "tessaria-bench.tsa").string();
}

void BM_ProjectSave(benchmark::State& state)
{
    TDocument& doc = Collage();
    const std::string path = TempPath();
    for (auto _ : state)
        WriteProject(path, doc);
    const auto bytes = std::filesystem::file_size(path);
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_ProjectSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cost of a durable save (temporary file flushed to the disk before the rename, the folder
// after it) for the bytes of a 456 MB project (30 photos of 12 MP on a 24 MP canvas), beside
// the same bytes written and renamed without flushing. The project is encoded once, untimed.
void BM_ProjectSave456MB(benchmark::State& state)
{
    static const std::vector<uint8_t> bytes = EncodeProject(bench::Collage(30));
    const std::string path = TempPath();
    const bool durable = state.range(0) == 1;
    for (auto _ : state) {
        if (durable) {
            WriteFileAtomically(path, bytes);
        } else {
            const std::string temp = path + ".plain";
            std::FILE* f = std::fopen(temp.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
            std::rename(temp.c_str(), path.c_str());
        }
    }
    state.SetLabel(durable ? "fsync'd (as saved)" : "no fsync");
    state.SetBytesProcessed(static_cast<int64_t>(bytes.size()) * state.iterations());
    std::remove(path.c_str());
}
BENCHMARK(BM_ProjectSave456MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ProjectLoad(benchmark::State& state)
{
    const std::string path = TempPath();
    WriteProject(path, Collage());
    for (auto _ : state) {
        TDocument doc;
        const TMappedFile file(path);
        ReadProject(file.Bytes(), path, doc);
        benchmark::DoNotOptimize(doc.LayerCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(std::filesystem::file_size(path)) * state.iterations());
    std::remove(path.c_str());
}
BENCHMARK(BM_ProjectLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// Saving and opening a project of 30 live layers (30 photos of 12 MP, each with a caption's
// recipe: the block's fingerprints cover every picture) against the same project without the
// editing block.
TDocument& LiveCollage()
{
    static TDocument& doc = [] () -> TDocument& {
        TDocument& d = bench::Collage(30);
        TCaptionSettings c;
        c.Font.Name = "Sans";
        c.Lines = SplitCaptionLines("A caption", TCaptionAlign::Center);
        for (int i = 0; i < d.LayerCount(); ++i)
            if (TBitmapLayer* l = AsBitmapLayer(d.Layer(i)))
                l->Recipe = CaptionRecipe(c, l->Bitmap);
        return d;
    }();
    return doc;
}

void BM_ProjectLiveSave(benchmark::State& state)
{
    const bool live = state.range(0) == 1;
    state.SetLabel(live ? "with the editing block" : "without");
    TDocument& doc = LiveCollage();
    const std::string path = TempPath();
    if (live)
        UseEditingBlocks();
    else
        SetProjectExtras({});
    for (auto _ : state)
        WriteProject(path, doc);
    SetProjectExtras({});
    std::remove(path.c_str());
}
BENCHMARK(BM_ProjectLiveSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

void BM_ProjectLiveOpen(benchmark::State& state)
{
    const bool live = state.range(0) == 1;
    state.SetLabel(live ? "with the editing block" : "without");
    const std::string path = TempPath();
    if (live)
        UseEditingBlocks();
    else
        SetProjectExtras({});
    WriteProject(path, LiveCollage());
    {
        TDocument warm; // the first read after the write, untimed
        ReadProject(TMappedFile(path), path, warm);
    }
    for (auto _ : state) {
        TDocument doc;
        const TMappedFile file(path);
        ReadProject(file, path, doc);
        benchmark::DoNotOptimize(doc.LayerCount());
        int liveLayers = 0;
        for (int i = 0; i < doc.LayerCount(); ++i)
            if (const TBitmapLayer* l = AsBitmapLayer(doc.Layer(i)); l && l->Recipe)
                ++liveLayers;
        state.counters["live layers"] = liveLayers;
    }
    SetProjectExtras({});
    std::remove(path.c_str());
}
BENCHMARK(BM_ProjectLiveOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

// A 100-step session on a live 24-MP photo (from a JPEG's bytes) with the 100-step history: 90
// moves and 10 button effects, each one undo step. The history keeps the photo's recipes, not its
// pictures: its bytes, and the process's growth beyond the document, in MB.
void BM_Memory100StepsLive24MP(benchmark::State& state)
{
    const bool live = state.range(0) == 1;
    state.SetLabel(live ? "recipes kept" : "pictures kept (as for a baked photo)");
    UseEditingBlocks();
    if (!live)
        SetRecipePictures({});
    static const std::shared_ptr<const TRecipeSource> source =
        MakeSource("photo.jpg", EncodeJpeg(bench::PhotoLike(6000, 4000, 5), 90));
    double historyMB = 0, grownMB = 0;
    for (auto _ : state) {
        TDocument doc;
        doc.ResetCanvas(1000, 800, Color32(255, 255, 255));
        SetHistorySettings(doc, THistorySettings{100, uint64_t(1) << 30});
        TBitmapLayer* l = AddLivePhoto(doc, source, 500, 400);
        WaitForHistory(doc);
        ReleaseCachedPixels();
        const size_t before = bench::CurrentMemoryBytes();
        bench::ResetPeakMemory();
        for (int i = 0; i < 100; ++i) {
            doc.SelectLayer(l);
            RecordGeometryUndo(doc);
            if (i % 10 == 9) {
                TRecipeStep step;
                step.Kind = TStepKind::Button;
                l = ApplyLiveStep(doc, *l, step);
            } else {
                l->Location.Left += 3;
                l->Location.Right += 3;
                doc.Changed();
            }
        }
        WaitForHistory(doc);
        historyMB = double(HistoryBytes(doc)) / 1e6;
        grownMB = (double(bench::PeakMemoryBytes()) - double(before)) / 1e6;
        state.counters["undo steps"] = UndoStepCount(doc);
    }
    state.counters["history MB"] = historyMB;
    state.counters["peak growth MB"] = grownMB;
    SetProjectExtras({});
    SetRecipePictures({});
}
BENCHMARK(BM_Memory100StepsLive24MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Memory taken by the commands on the 30-layer project (456 MB of pictures): the peak above
// what the process held before, as a share of the document's own pictures, and what stays
// after. Opening reads the layers straight from the mapped file, giving its pages back picture
// by picture; saving a project writes from the layers; an export makes the flattened picture,
// writes it and gives it back.
size_t PictureBytes(const TDocument& doc)
{
    size_t n = doc.Canvas.Pixels().size() * 4;
    for (int i = 0; i < doc.LayerCount(); ++i)
        if (const TBitmapLayer* l = AsBitmapLayer(doc.Layer(i)))
            n += l->Bitmap.Pixels().size() * 4;
    return n;
}

template <typename F>
void MeasureMemory(benchmark::State& state, size_t documentBytes, F command)
{
    double peak = 0, kept = 0;
    for (auto _ : state) {
        ReleaseCachedPixels(); // what earlier commands left for reuse does not hide this one's cost
        const size_t before = bench::CurrentMemoryBytes();
        bench::ResetPeakMemory();
        command();
        peak = double(bench::PeakMemoryBytes()) - double(before);
        kept = double(bench::CurrentMemoryBytes()) - double(before);
        kept -= double(CachedPixelBytes()); // kept for reuse, given back after a minute idle
    }
    state.counters["peak MB"] = peak / 1e6;
    state.counters["peak/document"] = peak / double(documentBytes);
    state.counters["kept MB"] = kept / 1e6;
}

const std::string& Project30()
{
    static const std::string path = [] {
        const std::string p = bench::ScratchFolder() + "/thirty.tsa";
        WriteProject(p, bench::Collage(30));
        return p;
    }();
    return path;
}

void BM_MemoryOpenProject30(benchmark::State& state)
{
    const std::string& path = Project30();
    const size_t bytes = PictureBytes(bench::Collage(30));
    MeasureMemory(state, bytes, [&] {
        TDocument doc;
        LoadDocumentFile(path, doc);
        benchmark::DoNotOptimize(doc.LayerCount());
        // the document is measured while it is open: its own pictures are the 1.0
        const size_t held = bench::CurrentMemoryBytes();
        benchmark::DoNotOptimize(held);
    });
}
BENCHMARK(BM_MemoryOpenProject30)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_MemorySaveProject30(benchmark::State& state)
{
    TDocument& doc = bench::Collage(30);
    const std::string path = bench::ScratchFolder() + "/saved.tsa";
    MeasureMemory(state, PictureBytes(doc), [&] {
        WriteDocumentAs(path, doc, TSaveAsType::Project, 100, TGifDepth::Bits24);
    });
}
BENCHMARK(BM_MemorySaveProject30)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_MemoryExportPng30(benchmark::State& state)
{
    TDocument& doc = bench::Collage(30);
    const std::string path = bench::ScratchFolder() + "/export.png";
    MeasureMemory(state, PictureBytes(doc), [&] {
        const TFlatImageScope dropAfter = PrepareToWrite(doc, TSaveAsType::Png);
        WriteDocumentAs(path, doc, TSaveAsType::Png, 100, TGifDepth::Bits24);
    });
}
BENCHMARK(BM_MemoryExportPng30)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

// The history of many steps on a 24-megapixel photo layer (6000 x 4000): Undo and Redo of one
// "effect" step (decompressing the snapshot and compressing the state it replaces, which a
// worker finishes), beside the one-step history's plain copy.
void BM_UndoRedo24MP(benchmark::State& state)
{
    const bool multi = state.range(0) != 0;
    TDocument doc;
    doc.ResetCanvas(6000, 4000, 0xFFFFFFFFu);
    if (multi)
        SetHistorySettings(doc, THistorySettings{100, uint64_t(4) << 30});
    TBitmapLayer* l = doc.AddBitmapLayer();
    l->Bitmap = bench::PhotoLike(6000, 4000, 11);
    l->Location = TFloatRect{0, 0, 6000, 4000};
    doc.SelectLayer(l);
    RecordEffectUndo(doc);
    for (TColor32& p : l->Bitmap.Pixels())
        p ^= 0x00102030u;
    for (auto _ : state) {
        PerformUndo(doc);
        PerformRedo(doc);
    }
    WaitForHistory(doc);
    state.counters["history MB"] = double(HistoryBytes(doc)) / 1e6;
}
BENCHMARK(BM_UndoRedo24MP)->ArgName("steps100")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// 100 steps on that layer, each a different picture (a brightness step), within a budget of
// the argument's megabytes (the default 1 GB and the 64 MB minimum): the memory the history
// holds, the peak of the session, and the peak beyond the document's own pictures (the canvas
// and the layer) in multiples of the budget.
void BM_Memory100Steps24MP(benchmark::State& state)
{
    double held = 0, peak = 0;
    int kept = 0;
    for (auto _ : state) {
        ReleaseCachedPixels();
        const size_t before = bench::CurrentMemoryBytes();
        bench::ResetPeakMemory();
        TDocument doc;
        doc.ResetCanvas(6000, 4000, 0xFFFFFFFFu);
        SetHistorySettings(doc, THistorySettings{100, uint64_t(state.range(0)) << 20});
        TBitmapLayer* l = doc.AddBitmapLayer();
        l->Bitmap = bench::PhotoLike(6000, 4000, 12);
        l->Location = TFloatRect{0, 0, 6000, 4000};
        doc.SelectLayer(l);
        for (int i = 0; i < 100; ++i) {
            RecordEffectUndo(doc);
            for (TColor32& p : l->Bitmap.Pixels())
                p = (p & 0xFF000000u) | ((p + 0x00010101u) & 0x00FFFFFFu);
        }
        WaitForHistory(doc);
        held = double(HistoryBytes(doc));
        kept = UndoStepCount(doc);
        peak = double(bench::PeakMemoryBytes()) - double(before);
    }
    state.counters["history MB"] = held / 1e6;
    state.counters["steps kept"] = kept;
    state.counters["peak MB"] = peak / 1e6;
    const double document = 2.0 * 6000 * 4000 * 4;
    state.counters["beyond doc / budget"] = (peak - document) / double(uint64_t(state.range(0)) << 20);
}
BENCHMARK(BM_Memory100Steps24MP)->ArgName("budgetMB")->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

