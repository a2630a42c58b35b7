// Building a collage in one go: 25 photos of 12 megapixels (JPEG files) on a 6000 x 4000 canvas.
#include "BenchUtil.h"
#include "codecs/Picture.h"
#include "create/AutoCollage.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace tessaria;

namespace {

// 25 JPEG files of 4000 x 3000, each a little different, in a temporary folder.
struct TPhotoFiles {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "tessaria_bench_create";
    std::vector<std::string> files;
    TPhotoFiles()
    {
        std::filesystem::create_directories(dir);
        for (int i = 0; i < 25; ++i) {
            files.push_back((dir / ("photo" + std::to_string(i) + ".jpg")).string());
            if (i < 3) // three different pictures, repeated
                SaveJpeg(files.back(), bench::PhotoLike(4000, 3000, 11 + i), 90);
            else
                std::filesystem::copy_file(files[size_t(i % 3)], files.back(),
                                           std::filesystem::copy_options::overwrite_existing);
        }
    }
    ~TPhotoFiles() { std::filesystem::remove_all(dir); }
};

TPhotoFiles& Files()
{
    static TPhotoFiles f;
    return f;
}

// state.range(0): worker threads; state.range(1): the preset (0 "Simple Collage", 4 "Random Collage").
void BM_AutoCollage25x12MP(benchmark::State& state)
{
    bench::Threads threads(state);
    Files();
    TAutoCollageSettings s;
    ApplyAutoCollagePreset(int(state.range(1)), s);
    TDocument doc;
    doc.ResetCanvas(6000, 4000, Color32(255, 255, 255));
    for (auto _ : state)
        BuildAutoCollage(doc, Files().files, s, 1, LoadPicture);
    state.counters["photos/s"] = benchmark::Counter(25.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AutoCollage25x12MP)
    ->Args({2, 0})
    ->Args({2, 4})
    ->Args({1, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// One photo decoded, as the floor of the above: 25 of these on 2 cores.
void BM_Decode12MPJpeg(benchmark::State& state)
{
    Files();
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadPicture(Files().files[0]));
}
BENCHMARK(BM_Decode12MPJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
