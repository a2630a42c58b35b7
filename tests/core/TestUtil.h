// Small helpers the core tests share: seeded random bitmaps and temporary folders.
#pragma once
#include "raster/Bitmap32.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace tessaria::test {

inline TBitmap32 RandomBitmap(int w, int h, uint32_t seed, bool randomAlpha = true)
{
    std::mt19937 rng(seed);
    TBitmap32 b(w, h);
    for (TColor32& p : b.Pixels()) {
        p = rng();
        if (!randomAlpha)
            p |= 0xFF000000u;
    }
    return b;
}

// Alpha drawn from a few interesting values (0, 255 and in between) so every branch is hit.
inline TBitmap32 MixedAlphaBitmap(int w, int h, uint32_t seed)
{
    std::mt19937 rng(seed);
    static const uint32_t alphas[] = {0, 255, 1, 254, 128, 77};
    TBitmap32 b(w, h);
    for (TColor32& p : b.Pixels()) {
        const uint32_t r = rng();
        const uint32_t a = (r & 7) < 6 ? alphas[r & 7] : (r >> 24);
        p = (a << 24) | (rng() & 0xFFFFFF);
    }
    return b;
}

// `jpeg` with an EXIF APP1 segment ("Exif\0\0" and the TIFF structure `tiff`) after its SOI.
inline std::vector<uint8_t> WithJpegExif(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& tiff)
{
    std::vector<uint8_t> payload = {'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1, uint8_t((payload.size() + 2) >> 8), uint8_t(payload.size() + 2)};
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tessaria-test-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace tessaria::test
