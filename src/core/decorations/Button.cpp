/*
 * Gives a picture a bevelled edge by blending nested rectangles into its own pixels, so its size
 * stays the same. DrawButtonRings works out a signed contrast for each ring, and RaisedRectangle
 * turns sign and size into light and dark edges. The two document entry points pick the bitmap and
 * report the change; one needs a content layer and turns the relief off, the other falls back to
 * the canvas.
 */
#include "decorations/Button.h"

#include "raster/Blend.h"
#include "raster/Rounding.h"

#include <algorithm>

namespace tessaria {

int ButtonDepthFor(int width)
{
    // Width 1200 gives 4; width 200 gives 24, held to 16. A width of 0 or less skips the division.
    return width > 0 ? std::clamp(RoundEven(4800.0 / width), 1, 16) : 16;
}

int ButtonRings(int width, int percent) { return RoundEven(percent * (width / 100.0)); }

namespace {

void BlendSpan(TBitmap32& b, int y, int x0, int x1, TColor32 colour)
{
    if (y < 0 || y >= b.Height())
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, b.Width());
    TColor32* row = b.Row(y);
    for (int x = x0; x < x1; ++x)
        row[x] = BlendPixel(colour, row[x], 255);
}

void BlendColumn(TBitmap32& b, int x, int y0, int y1, TColor32 colour)
{
    if (x < 0 || x >= b.Width())
        return;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, b.Height());
    for (int y = y0; y < y1; ++y)
        b.SetPixel(x, y, BlendPixel(colour, b.Pixel(x, y), 255));
}

} // namespace

void RaisedRectangle(TBitmap32& b, int x1, int y1, int x2, int y2, int contrast)
{
    if (contrast == 0 || !(x1 < x2) || !(y1 < y2))
        return;
    const int c = contrast > 0 ? contrast : -contrast;
    // Contrast 20 gives opacities 102 and 51; the strong one saturates from contrast 50.
    const uint32_t strong = uint32_t(std::min(255, c * 512 / 100)), weak = uint32_t(std::min(255, c * 255 / 100));
    const TColor32 light = contrast > 0 ? Color32(255, 255, 255, strong) : Color32(0, 0, 0, weak);
    const TColor32 dark = contrast > 0 ? Color32(0, 0, 0, weak) : Color32(255, 255, 255, strong);
    BlendSpan(b, y1, x1, x2, light);
    // The columns leave out the first and last row, which the spans already blend.
    BlendColumn(b, x1, y1 + 1, y2 - 1, light);
    BlendSpan(b, y2 - 1, x1, x2, dark);
    BlendColumn(b, x2 - 1, y1 + 1, y2 - 1, dark);
}

void DrawButtonRings(TBitmap32& bitmap, const TButtonSettings& s)
{
    const int W = bitmap.Width(), H = bitmap.Height();
    const int n = ButtonRings(W, s.WidthPercent);
    const int k = s.Relief ? 2 : 1;
    const double half = s.Depth / 2.0;
    // With n = 10 and Depth 2 the plain contrasts run 10, 9, ... 1; the relief runs 10, 8, ... 0,
    // -2, ... -8, so ring 5 draws nothing and later rings swap light and dark.
    for (int b = 0; b < n; ++b)
        RaisedRectangle(bitmap, b, b, W - b, H - b, RoundEven((n - k * b) * half));
}

void ApplyButtonEffect(TDocument& doc, const TButtonSettings& settings)
{
    TBitmapLayer* layer = AsBitmapLayer(doc.SelectedLayer());
    if (!layer || layer->Bitmap.Empty())
        return;
    TButtonSettings plain = settings;
    plain.Relief = false;
    DrawButtonRings(layer->Bitmap, plain);
    doc.Changed();
}

void DrawButtonEffect(TDocument& doc, const TButtonSettings& settings)
{
    TBitmapLayer* layer = AsBitmapLayer(doc.SelectedLayer());
    TBitmap32& target = layer ? layer->Bitmap : doc.Canvas;
    if (target.Empty())
        return;
    DrawButtonRings(target, settings);
    doc.Changed();
}

} // namespace tessaria
