// Project save and load of a large collage, through the page cache.
#include "BenchUtil.h"
#include "common/AtomicFile.h"
#include "document/Document.h"
#include "files/ProjectFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

using namespace tessaria;

namespace {

// 6000 x 4000 canvas with 20 layers of 2000 x 1500.
TDocument& Collage()
{
    static TDocument* doc = [] {
        auto* d = new TDocument;
        d->ResetCanvas(6000, 4000, Color32(240, 235, 220));
        const TBitmap32 photo = bench::PhotoLike(2000, 1500, 5);
        for (int i = 0; i < 20; ++i) {
            TBitmapLayer* l = d->AddBitmapLayer();
            l->Bitmap = photo;
            l->Location = TFloatRect{float(i * 200), float(i * 100), float(i * 200 + 2000), float(i * 100 + 1500)};
        }
        return d;
    }();
    return *doc;
}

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
BENCHMARK(BM_ProjectSave)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_ProjectLoad)->Unit(benchmark::kMillisecond);

} // namespace
