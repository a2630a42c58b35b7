/*
 * Runs a numbered set of effects either on a small copy, for preview files, or on the document's
 * target, and also lays a picture over a bitmap by brightness. Contrast and Invert work directly
 * on 32-bit pixels, whereas the other effects pass through a work bitmap and RunWork. Both callers
 * must therefore branch on indices 2 and 4 in the same way.
 */
#include "effects/Browser.h"

#include "codecs/Picture.h"
#include "effects/PixelEffects.h"
#include "raster/Draw.h"
#include "raster/Rounding.h"

namespace tessaria {

namespace {

void InvertRgb(TBitmap32& b)
{
    // Flips the three colour bytes and leaves the alpha byte: 0xFF102030 becomes 0xFFEFDFCF.
    for (TColor32& p : b.Pixels())
        p ^= 0x00FFFFFFu;
}

// The work-bitmap routine of effect `index` with its preview or full setting.
void RunWork(int index, TWorkBitmap& w, bool full)
{
    // Only the wave depends on `full`. Indices 2 and 4 fall to the default and do nothing here,
    // because the callers handle them.
    switch (index) {
    case 0: SplitBlur(w, 1); break;
    case 1: ColorNoise(w, 70); break;
    case 3: ToGrayscale(w); break;
    case 5: MonoNoise(w, 70); break;
    case 6: MosaicBlocks(w, 5); break;
    case 7: SprayPixels(w, 7); break;
    case 8: WaveRows(w, full ? 27 : 7, 20, 1); break;
    default: break;
    }
}

} // namespace

TBitmap32 BrowserThumbnailSource(const TBitmap32& target)
{
    if (target.Empty())
        return {};
    // At least one row is kept for very flat pictures: 2000x5 gives 0.25, which rounds to 0 and is
    // raised to 1.
    const int h = std::max(1, RoundEven(double(target.Height()) / target.Width() * 100));
    TBitmap32 out(100, h, 0);
    StretchDraw(out, TDoubleRect{0, 0, 100, double(h)}, target);
    return out;
}

void WriteBrowserPreviews(const std::string& folder, const TBitmap32& source)
{
    for (int i = 0; i < kBrowserEffectCount; ++i) {
        const std::string path = folder + kBrowserEffects[i].File;
        if (i == 2 || i == 4) {
            // Each preview starts from a fresh copy of the source, so effects don't build on one
            // another.
            TBitmap32 b = source;
            if (i == 2)
                AdjustContrast(b, 90);
            else
                InvertRgb(b);
            SaveBmp32(path, b);
        } else {
            TWorkBitmap w = ToWorkBitmap(source);
            RunWork(i, w, false);
            SaveBmp24(path, w);
        }
    }
}

void ApplyBrowserEffect(TDocument& doc, int index)
{
    if (index < 0 || index >= kBrowserEffectCount)
        return;
    if (index == 2 || index == 4) {
        TBitmapLayer* l = AsBitmapLayer(doc.SelectedLayer());
        TBitmap32& t = l ? l->Bitmap : doc.Canvas;
        if (index == 2)
            AdjustContrast(t, 90); // alpha is kept by the routine itself
        else
            InvertRgb(t);
        doc.Changed();
        return;
    }
    ApplyEffectToTarget(doc, [index](TWorkBitmap& w) { RunWork(index, w, true); });
}

std::string PlasmaFile(int n)
{
    static const char* files[] = {"03.jpg", "01.jpg", "05.jpg", "002.jpg", "007.jpg", "06.jpg", "s001.jpg", "s002.jpg",
                                  "s003.jpg"};
    // The range is checked first because n - 1 indexes the nine names directly.
    if (n < 1 || n > 9)
        return {};
    return std::string("Plasma/") + files[n - 1];
}

void PlasmaOverlay(TBitmap32& target, const TBitmap32& picture)
{
    if (target.Empty() || picture.Empty())
        return;
    TBitmap32 s(target.Width(), target.Height(), 0);
    StretchDraw(s, TDoubleRect{0, 0, double(s.Width()), double(s.Height())}, picture,
                TDrawSettings{TStretchFilter::Linear, TDrawMode::Opaque, 255});
    // The colour stays and the old alpha is replaced by the pixel's intensity, so bright parts
    // cover the target and dark parts let it show through. This happens on the stretched copy,
    // leaving `picture` unchanged.
    for (TColor32& px : s.Pixels())
        px = (px & 0x00FFFFFFu) | (MaskIntensity(px) << 24);
    Draw(target, 0, 0, s.BoundsRect(), s, TDrawSettings{TStretchFilter::Nearest, TDrawMode::Blend, 255});
}

} // namespace tessaria
