#include "BenchUtil.h"

#include <cmath>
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

} // namespace tessaria::bench
