// Building a collage in one go: 25 photos of 12 megapixels (JPEG files) on a 6000 x 4000 canvas.
#include "BenchUtil.h"
#include "JpegPeer.h"
#include "codecs/Picture.h"
#include "create/ApplyTemplate.h"
#include "create/AutoCollage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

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

// A 12-slot collage template (4 x 3) with frames and shadows on "Photo 8" x 10" @300 dpi"
// (3000 x 2400), 12 photos of 12 megapixels.
void BM_CollageTemplate12Slots(benchmark::State& state)
{
    bench::Threads threads(state);
    Files();
    const std::filesystem::path app = Files().dir / "app";
    std::filesystem::create_directories(app / "SFrames");
    TBitmap32 tile = bench::PhotoLike(64, 64, 5);
    SaveBmp32((app / "SFrames/wood.bmp").string(), tile);
    std::string text = "[Main]\nx=3000\ny=2400\n";
    for (int i = 0; i < 12; ++i) {
        const int q = i % 4, r = i / 4;
        text += "[" + std::to_string(i) + "]\nx0=" + std::to_string(60 + q * 730) + "\ny0=" + std::to_string(60 + r * 780) +
                "\nx1=" + std::to_string(60 + q * 730 + 650) + "\ny1=" + std::to_string(60 + r * 780 + 700) +
                "\nframe=wood.bmp\nshadow=yes\n";
    }
    const TTemplate t = ParseTemplate(text);
    TTemplateApplySettings s;
    s.AppFolder = app.string() + "/";
    s.Collage = true;
    std::vector<std::string> photos(Files().files.begin(), Files().files.begin() + 12);
    for (auto _ : state) {
        TDocument doc;
        doc.ResetCanvas(3000, 2400, Color32(255, 255, 255));
        ApplyCollageTemplate(doc, t, photos, s, TTemplateHost{}, LoadPicture);
        benchmark::DoNotOptimize(doc.LayerCount());
    }
}
BENCHMARK(BM_CollageTemplate12Slots)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// tessaria-cli from start to finish: 25 photos of 12 MP to a 6000 x 4000 JPEG.
void BM_CliAuto25x12MP(benchmark::State& state)
{
    Files();
    std::string cmd = std::string(TESSARIA_CLI) + " auto";
    for (const std::string& f : Files().files)
        cmd += " '" + f + "'";
    const std::string out = (Files().dir / "cli.jpg").string();
    cmd += " -o '" + out + "' --canvas 6000x4000 --seed 1 --quiet --data /nonexistent";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("tessaria-cli failed");
}
BENCHMARK(BM_CliAuto25x12MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The peer: libjpeg-turbo alone decoding the same 25 files on two threads (files read from disk,
// accurate integer DCT, BGRA out).
void BM_LibjpegTurboDecode25On2Threads(benchmark::State& state)
{
    Files();
    for (auto _ : state) {
        auto work = [](int first) {
            std::vector<unsigned char> pixels;
            for (size_t i = size_t(first); i < Files().files.size(); i += 2) {
                std::ifstream in(Files().files[i], std::ios::binary);
                const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), {});
                bench::PeerDecodeJpeg(file.data(), file.size(), pixels);
                benchmark::DoNotOptimize(pixels.data());
            }
        };
        std::thread other(work, 1);
        work(0);
        other.join();
    }
}
BENCHMARK(BM_LibjpegTurboDecode25On2Threads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The tool's start-up: "--help".
void BM_CliHelp(benchmark::State& state)
{
    const std::string cmd = std::string(TESSARIA_CLI) + " --help > /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("tessaria-cli failed");
}
BENCHMARK(BM_CliHelp)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
