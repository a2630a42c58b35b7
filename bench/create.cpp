// Building a collage in one go: 25 photos of 12 megapixels (JPEG files) on a 6000 x 4000 canvas.
#include "../tests/core/FaceUtil.h"
#include "BenchUtil.h"
#include "JpegPeer.h"
#include "codecs/Picture.h"
#include "create/ApplyTemplate.h"
#include "create/AutoCollage.h"
#include "create/Faces.h"
#include "document/Render.h"
#include "document/Zoom.h"
#include "edit/LayerCommands.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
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
            if (i < 3) { // three different pictures, repeated, each with a face
                TBitmap32 photo = bench::PhotoLike(4000, 3000, 11 + i);
                test::DrawFace(photo, 900 + 1100 * i, 1200, 4.0);
                SaveJpeg(files.back(), photo, 90);
            } else {
                std::filesystem::copy_file(files[size_t(i % 3)], files.back(),
                                           std::filesystem::copy_options::overwrite_existing);
            }
        }
    }
    ~TPhotoFiles() { std::filesystem::remove_all(dir); }
};

TPhotoFiles& Files()
{
    static TPhotoFiles f;
    return f;
}

// An 18-megapixel camera JPEG (5184 x 3456, 4:2:0, quality 92), with an EXIF orientation.
std::string CameraFile(int orientation)
{
    static std::map<int, std::string> made;
    std::string& path = made[orientation];
    if (!path.empty())
        return path;
    const std::vector<uint8_t> bytes = bench::CameraJpeg(bench::PhotoLike(5184, 3456, 21), 92, bench::CameraExif(orientation));
    path = bench::ScratchFolder() + "/camera" + std::to_string(orientation) + ".jpg";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// "Add New Photo" of an 18-megapixel camera JPEG onto a 3000 x 2000 collage of eight photos, up to
// the first paint of a 1600 x 1000 view at fit-to-window (its other layers' copies already kept).
// The processor time of every thread is counted; state.range(0) is the EXIF orientation.
void BM_AddPhoto18MP(benchmark::State& state)
{
    const std::string path = CameraFile(int(state.range(0)));
    TDocument doc;
    doc.ResetCanvas(3000, 2000, Color32(255, 255, 255));
    const TBitmap32 small = bench::PhotoLike(900, 600, 3);
    for (int i = 0; i < 8; ++i)
        AddPhotoLayer(doc, small, 400 + 300 * (i % 4), 500 + 900 * (i / 4));
    const float scale = *FitToWindowScale(3000, 2000, 1600, 1000);
    TBitmap32 viewport(1600, 1000);
    TRenderCache cache;
    RenderView(doc, viewport, scale, 0, 0, &cache);
    double cpu = 0;
    for (auto _ : state) {
        const double start = ProcessCpuMs();
        AddPhotoLayer(doc, LoadPicture(path), 1500, 1000);
        FillChessBoard(viewport);
        RenderView(doc, viewport, scale, 0, 0, &cache);
        cpu += ProcessCpuMs() - start;
        state.PauseTiming();
        DeleteSelectedLayer(doc);
        ReleaseCachedPixels(); // the next photo finds no picture memory kept for reuse
        state.ResumeTiming();
    }
    state.counters["CPU ms"] = cpu / double(state.iterations());
}
BENCHMARK(BM_AddPhoto18MP)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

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
        for (const std::string& part : {std::string("["), std::to_string(i), std::string("]\nx0="), std::to_string(60 + q * 730),
                                        std::string("\ny0="), std::to_string(60 + r * 780), std::string("\nx1="),
                                        std::to_string(60 + q * 730 + 650), std::string("\ny1="), std::to_string(60 + r * 780 + 700),
                                        std::string("\nframe=wood.bmp\nshadow=yes\n")})
            text += part;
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

// Whole export commands from a 24-megapixel camera JPEG (6000 x 4000, 4:2:0, quality 92), decoding
// included: tessaria-cli export beside vips, to PNG (level 1, sub filter: vips's fastest) and to
// JPEG quality 90. state.range(0): 0 PNG, 1 JPEG.
std::string Camera24MP()
{
    static const std::string path = [] {
        const std::vector<uint8_t> bytes = bench::CameraJpeg(bench::PhotoLike(6000, 4000, 33), 92);
        const std::string p = bench::ScratchFolder() + "/camera24.jpg";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

void BM_CliExport24MP(benchmark::State& state)
{
    const bool jpeg = state.range(0) == 1;
    const std::string out = bench::ScratchFolder() + (jpeg ? "/export.jpg" : "/export.png");
    const std::string cmd = std::string(TESSARIA_CLI) + " export '" + Camera24MP() + "' '" + out + "'" +
                            (jpeg ? " --quality 90" : "") + " --quiet --data /nonexistent";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("tessaria-cli failed");
    state.SetLabel(jpeg ? "JPEG q90 (target >= 1.2x vips)" : "PNG (target >= 1.3x vips)");
}
BENCHMARK(BM_CliExport24MP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_VipsExport24MP(benchmark::State& state)
{
    const bool jpeg = state.range(0) == 1;
    const std::string out = bench::ScratchFolder() + (jpeg ? "/vips.jpg" : "/vips.png");
    const std::string args = (jpeg ? "jpegsave '" : "pngsave '") + Camera24MP() + "' '" + out + "'" +
                             (jpeg ? " --Q 90" : " --compression 1 --filter sub");
    for (auto _ : state)
        if (!bench::RunVips(args))
            state.SkipWithError("vips is not installed");
}
BENCHMARK(BM_VipsExport24MP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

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

// Faces: the 25 photos decoded at the DCT scale that still gives the finder's 1400 pixels on the
// long side (a half here) and looked at for faces, on 2 threads; the peer is the same decoding
// alone.
void BM_FindFaces25x12MP(benchmark::State& state)
{
    Files();
    if (!FaceFinderAvailable()) {
        state.SkipWithError("no face finder");
        return;
    }
    const bool detect = state.range(0) != 0;
    std::vector<std::vector<uint8_t>> data;
    for (const std::string& f : Files().files) {
        std::vector<uint8_t> bytes(std::filesystem::file_size(f));
        std::ifstream(f, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        data.push_back(std::move(bytes));
    }
    size_t faces = 0;
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::atomic<size_t> found{0};
        auto work = [&] {
            for (int i; (i = next++) < int(data.size());) {
                const TBitmap32 small = DecodeJpeg(data[size_t(i)], "photo", 2);
                if (detect)
                    found += FindFaces(small).size();
                else
                    benchmark::DoNotOptimize(small.Width());
            }
        };
        std::thread other(work);
        work();
        other.join();
        faces = found;
    }
    state.counters["faces"] = double(faces);
    state.SetLabel(detect ? "decode 1/2 + find faces (target <= 1500 ms)" : "decode 1/2 only (peer)");
}
BENCHMARK(BM_FindFaces25x12MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The whole auto collage with "Keep faces in view" (the faces forgotten before each build, so
// every photo is looked at) beside the plain one; target: at most twice the plain build.
void BM_AutoCollageFaces25x12MP(benchmark::State& state)
{
    Files();
    TAutoCollageSettings s;
    s.KeepFaces = state.range(0) != 0;
    if (s.KeepFaces && !FaceFinderAvailable()) {
        state.SkipWithError("no face finder");
        return;
    }
    TDocument doc;
    doc.ResetCanvas(6000, 4000, Color32(255, 255, 255));
    for (auto _ : state) {
        ForgetFaces();
        BuildAutoCollage(doc, Files().files, s, 1, LoadPicture);
    }
    state.SetLabel(s.KeepFaces ? "faces on (target <= 2x plain)" : "plain (peer)");
}
BENCHMARK(BM_AutoCollageFaces25x12MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
