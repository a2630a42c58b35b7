#include "decorations/Shadow.h"

#include "common/Error.h"
#include "common/Parallel.h"
#include "decorations/Decoration.h"
#include "raster/Blend.h"
#include "raster/Blur.h"
#include "raster/Draw.h"
#include "raster/Rounding.h"

#include <cmath>

namespace tessaria {

namespace {

// Every row of `out` from `in`, row by row on the worker pool.
template <typename F>
void EachRow(int width, int height, F row)
{
    ParallelFor(height, RowsPerTask(width), [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            row(y);
    });
}

// The layer's bitmap after the blur: black whose alpha is the blurred plate's intensity, with
// the photo blended over it at (x, y) by its own alpha.
void BlackFromIntensityWithPhoto(TBitmap32& l, const TBitmap32& blurred, const TBitmap32& photo, int px, int py)
{
    EachRow(l.Width(), l.Height(), [&](int y) {
        const TColor32* q = blurred.Row(y);
        TColor32* d = l.Row(y);
        for (int x = 0; x < l.Width(); ++x)
            d[x] = uint32_t(MaskIntensity(q[x])) << 24;
        const int sy = y - py;
        if (sy >= 0 && sy < photo.Height()) {
            const int x0 = std::max(0, px), x1 = std::min(l.Width(), px + photo.Width());
            if (x1 > x0)
                BlendRow(photo.Row(sy) + (x0 - px), d + x0, x1 - x0, 255);
        }
    });
}

} // namespace

TBitmap32 ShadowedBitmap(const TBitmap32& l, const TShadowSettings& settings)
{
    const int W = l.Width(), H = l.Height();
    const double x = settings.Size / 100.0;
    const int a = RoundEven(W * x), b = RoundEven(W * x / 2);
    RequireDecoratedSize(int64_t(W) + a, int64_t(H) + a);
    // The plate: the photo's alpha as grey (the silhouette inverted back) at (b, b) on black,
    // which is what the silhouette on transparent white becomes once its colours are inverted.
    TBitmap32 q(W + a, H + a, 0x00000000u);
    EachRow(W, H, [&](int y) {
        const TColor32* s = l.Row(y);
        TColor32* d = q.Row(y + b) + b;
        for (int i = 0; i < W; ++i) {
            const uint32_t alpha = s[i] >> 24;
            d[i] = 0xFF000000u | (alpha << 16) | (alpha << 8) | alpha;
        }
    });
    BlurGreyBitmap(q, settings.Blur); // the plate is grey
    TBitmap32 out;
    out.SetSizeUninitialized(W + a, H + a);
    BlackFromIntensityWithPhoto(out, q, l, 0, 0);
    out.DrawMode = TDrawMode::Blend;
    out.MasterAlpha = l.MasterAlpha;
    out.StretchFilter = l.StretchFilter;
    return out;
}

double ShadowHeightFactor(int W, int H, const TShadowSettings& settings)
{
    if (W <= 0 || H <= 0)
        return 1.0;
    const int a = RoundEven(W * (settings.Size / 100.0));
    return (double(W) * (double(H) + a)) / ((double(W) + a) * double(H));
}

void DrawLayerShadow(TDocument& doc, const TShadowSettings& settings)
{
    TBitmapLayer* layer = AsBitmapLayer(doc.SelectedLayer());
    if (!layer || layer->Bitmap.Empty())
        return;
    const double factor = ShadowHeightFactor(layer->Bitmap.Width(), layer->Bitmap.Height(), settings);
    layer->Bitmap = ShadowedBitmap(layer->Bitmap, settings);
    if (LocationIsUsable(layer->Location)) {
        TFloatRect& r = layer->Location;
        r.Bottom = float(double(r.Top) + (double(r.Bottom) - r.Top) * factor);
        doc.Reselect(layer);
    }
    doc.Changed();
}

TBitmap32 HaloBitmap(const TBitmap32& l, int size, uint32_t color)
{
    const int W = l.Width(), H = l.Height();
    const double p = size / 100.0;
    const int E = RoundEven(2 * p * W), m = RoundEven(p * W), u = RoundEven(p * W * 0.5);
    RequireDecoratedSize(int64_t(W) + E, int64_t(H) + E);
    const int BW = W + E, BH = H + E;
    // The silhouette (the photo's alpha as opaque grey), enlarged into (u, u) - (BW - u, BH - u)
    // on black, then blurred.
    TBitmap32 d;
    d.SetSizeUninitialized(W, H);
    EachRow(W, H, [&](int y) {
        const TColor32* s = l.Row(y);
        TColor32* o = d.Row(y);
        for (int i = 0; i < W; ++i) {
            const uint32_t alpha = s[i] >> 24;
            o[i] = 0xFF000000u | (alpha << 16) | (alpha << 8) | alpha;
        }
    });
    TBitmap32 b(BW, BH, 0xFF000000u);
    StretchDraw(b, TDoubleRect{double(u), double(u), double(BW - u), double(BH - u)}, d,
                TDrawSettings{TStretchFilter::Nearest, TDrawMode::Opaque, 255});
    d = TBitmap32();
    BlurGreyBitmap(b, 15); // the silhouette is grey
    // The halo colour with the blurred silhouette as its alpha; the photo over it at (m, m).
    const TColor32 k = Color32FromWinColor(color) & 0x00FFFFFFu;
    TBitmap32 out;
    out.SetSizeUninitialized(BW, BH);
    EachRow(BW, BH, [&](int y) {
        const TColor32* q = b.Row(y);
        TColor32* o = out.Row(y);
        for (int x = 0; x < BW; ++x)
            o[x] = k | (uint32_t(MaskIntensity(q[x])) << 24);
        const int sy = y - m;
        if (sy >= 0 && sy < H) {
            const TColor32* s = l.Row(sy);
            TColor32* row = o + m;
            // Under the photo the plate's colours are the photo blended over the halo colour
            // (it was drawn onto the colour plate first); the photo is blended over that again.
            for (int x = 0; x < W; ++x) {
                const TColor32 onPlate = BlendPixel(s[x], 0xFF000000u | k, 255);
                row[x] = (onPlate & 0x00FFFFFFu) | (row[x] & 0xFF000000u);
            }
            BlendRow(s, row, W, 255);
        }
    });
    out.DrawMode = TDrawMode::Blend;
    out.MasterAlpha = l.MasterAlpha;
    out.StretchFilter = l.StretchFilter;
    return out;
}

void DrawLayerHalo(TDocument& doc, const THaloSettings& settings, uint32_t color, bool keepPlace)
{
    TBitmapLayer* layer = AsBitmapLayer(doc.SelectedLayer());
    if (!layer || layer->Bitmap.Empty())
        return;
    if (keepPlace && !LocationIsUsable(layer->Location))
        throw Error(kUnusableLocationMessage);
    const int W = layer->Bitmap.Width(), H = layer->Bitmap.Height();
    const TFloatRect r = layer->Location;
    layer->Bitmap = HaloBitmap(layer->Bitmap, settings.Size, color);
    if (keepPlace) {
        const double p = settings.Size / 100.0;
        const double sx = std::fabs(double(r.Right) - r.Left) / W, sy = std::fabs(double(r.Top) - r.Bottom) / H;
        const double left = r.Left - W * p * sx, top = r.Top - W * p * sy;
        layer->Location = TFloatRect{float(left), float(top), float(left + layer->Bitmap.Width() * sx),
                                     float(top + layer->Bitmap.Height() * sy)};
        doc.Reselect(layer);
    }
    doc.Changed();
}

} // namespace tessaria
