/*
 * Makes repeatable test pictures and documents, drives the vips tool, and measures memory and
 * picture error for the benchmarks. What is costly to make is built on first use and kept:
 * collages in a static map, the scratch folder and the vips check in function statics.
 * VipsNativeFile writes into that folder and converts through RunVips, so its files vanish with
 * the folder at exit.
 */
#include "BenchUtil.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

namespace tessaria::bench {

TBitmap32 PhotoLike(int w, int h, uint32_t seed)
{
    TBitmap32 b(w, h);
    std::mt19937 rng(seed);
    const double fx = 6.2831853 / w, fy = 6.2831853 / h;
    for (int y = 0; y < h; ++y) {
        TColor32* row = b.Row(y);
        for (int x = 0; x < w; ++x) {
            // One draw from -8 to 8 shared by the three channels, so the grain changes brightness,
            // not hue. The same size and seed give the same picture.
            const int n = static_cast<int>(rng() % 17) - 8;
            const int r = static_cast<int>(128 + 100 * std::sin(x * fx * 1.3 + seed)) + n;
            const int g = static_cast<int>(128 + 100 * std::sin(y * fy * 2.1 + x * fx * 0.4)) + n;
            const int bl = static_cast<int>(128 + 90 * std::cos((x + y) * fx * 0.9)) + n;
            auto c = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
            row[x] = Color32(c(r), c(g), c(bl));
        }
    }
    return b;
}

TDocument& Collage(int layers)
{
    static std::map<int, std::unique_ptr<TDocument>> made;
    // A new key yields an empty pointer, which marks a collage still to be built. Callers with the
    // same count share one document, so edits to it stay for the next caller.
    auto& slot = made[layers];
    if (!slot) {
        slot = std::make_unique<TDocument>();
        slot->ResetCanvas(6000, 4000, Color32(240, 235, 220));
        const TBitmap32 photo = PhotoLike(2000, 1500, 5);
        for (int i = 0; i < layers; ++i) {
            TBitmapLayer* l = slot->AddBitmapLayer();
            l->Bitmap = photo;
            l->Bitmap.DrawMode = TDrawMode::Blend;
            l->Bitmap.StretchFilter = TStretchFilter::Linear;
            // Six layers to a row, 800 apart, each row 560 lower and 37 further right, so
            // neighbours overlap: layer 7 starts at (837, 560).
            const float x = static_cast<float>((i % 6) * 800 + (i / 6) * 37);
            const float y = static_cast<float>((i / 6) * 560);
            l->Location = TFloatRect{x, y, x + 2000, y + 1500};
        }
    }
    return *slot;
}

TBitmap32 MixedAlpha(int w, int h, uint32_t seed)
{
    TBitmap32 b(w, h);
    std::mt19937 rng(seed);
    for (TColor32& p : b.Pixels())
        p = rng();
    return b;
}

const std::string& ScratchFolder()
{
    struct TFolder {
        std::string path;
        TFolder()
        {
            // mkdtemp replaces the X's in place, so it needs a writable string of its own.
            std::string tmpl = (std::filesystem::temp_directory_path() / "tessaria-bench-XXXXXX").string();
            path = mkdtemp(tmpl.data());
        }
        ~TFolder() { std::filesystem::remove_all(path); }
    };
    static TFolder folder;
    return folder.path;
}

bool VipsAvailable()
{
    static const bool found = std::system("vips --version > /dev/null 2>&1") == 0;
    return found;
}

std::string VipsNativeFile(const TBitmap32& b, const std::string& name)
{
    const std::string ppm = ScratchFolder() + "/" + name + ".ppm", native = ScratchFolder() + "/" + name + ".v";
    // The name alone decides reuse, not the pixels: give each picture its own name.
    if (std::filesystem::exists(native))
        return native;
    std::FILE* f = std::fopen(ppm.c_str(), "wb");
    std::fprintf(f, "P6\n%d %d\n255\n", b.Width(), b.Height());
    std::vector<unsigned char> row(size_t(b.Width()) * 3);
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            const TColor32 c = b.Row(y)[x];
            row[3 * x] = static_cast<unsigned char>(c >> 16);
            row[3 * x + 1] = static_cast<unsigned char>(c >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(c);
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    // Closing flushes the buffered rows; vips must not read the file before that.
    std::fclose(f);
    RunVips("copy " + ppm + " " + native);
    std::filesystem::remove(ppm);
    return native;
}

bool RunVips(const std::string& args)
{
    return std::system(("vips " + args + " > /dev/null 2>&1").c_str()) == 0;
}

namespace {
size_t StatusKiB(const char* key)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    size_t kib = 0;
    const size_t n = std::strlen(key);
    // The key includes its colon, so a prefix match picks the whole field name. strtoull skips the
    // blanks and stops before "kB"; a field not found leaves 0.
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0)
            kib = std::strtoull(line + n, nullptr, 10);
    std::fclose(f);
    return kib;
}
} // namespace

size_t CurrentMemoryBytes() { return StatusKiB("VmRSS:") * 1024; }
size_t PeakMemoryBytes() { return StatusKiB("VmHWM:") * 1024; }

void ResetPeakMemory()
{
    // Writing 5 makes Linux lower VmHWM to the present resident size. If the file can't be opened,
    // the old peak stands.
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

double Psnr4x4(const TBitmap32& a, const TBitmap32& b) { return PsnrBlocks(a, b, 4); }

double PsnrBlocks(const TBitmap32& a, const TBitmap32& b, int n)
{
    double sum = 0;
    long count = 0;
    // The size of a sets the loops, so b must be at least as large. Partial blocks at the right
    // and bottom are left out: with n = 4, a width of 10 counts 8 columns.
    for (int by = 0; by + n <= a.Height(); by += n)
        for (int bx = 0; bx + n <= a.Width(); bx += n)
            for (int shift = 0; shift <= 16; shift += 8) {
                int sa = 0, sb = 0;
                for (int y = by; y < by + n; ++y)
                    for (int x = bx; x < bx + n; ++x) {
                        sa += (a.Row(y)[x] >> shift) & 0xFF;
                        sb += (b.Row(y)[x] >> shift) & 0xFF;
                    }
                // Subtracting sums before squaring lets opposite dither errors within a block
                // cancel. Sums 32 apart over 16 pixels give d = 2, adding 4 to the total.
                const double d = (sa - sb) / double(n * n);
                sum += d * d;
                ++count;
            }
    const double mse = sum / static_cast<double>(count);
    // Identical averages would divide by zero, so they score a fixed 99. A mean square error of 4
    // gives about 42.1 dB.
    return mse <= 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace tessaria::bench
