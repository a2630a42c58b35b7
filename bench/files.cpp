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

} // namespace
