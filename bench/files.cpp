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

} // namespace
