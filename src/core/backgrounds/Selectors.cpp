/*
 * Builds two kinds of bitmap layer and adds them to the document: a large filled one moved to the
 * bottom of the list, and a picture whose background colour is cut out. Both paths select the new
 * layer. The clip art path depends on that, because MakeColorTransparent works on the current
 * selection.
 */
#include "backgrounds/Selectors.h"

#include "backgrounds/Gradients.h"
#include "history/History.h"
#include "raster/Rounding.h"

#include <algorithm>

namespace tessaria {

void SelectorGeometry(int W, int H, int& bw, int& bh, TFloatRect& location)
{
    // A 1000 x 600 canvas gives a 900 x 540 bitmap and m = 30, so the location (30, 30, 970, 570)
    // is wider than the bitmap. The lower bound of 1 keeps the bitmap from being empty on a tiny
    // canvas.
    bw = std::max(1, W - RoundEven(W / 10.0));
    bh = std::max(1, H - RoundEven(H / 10.0));
    const float m = float(RoundEven(bw / 30.0));
    location = TFloatRect{m, m, float(W) - m, float(H) - m};
}

TBitmap32 SelectorBitmap(int canvasWidth, int canvasHeight, TSelectorFill fill, uint32_t solid, uint32_t start, uint32_t end)
{
    int bw, bh;
    TFloatRect location;
    SelectorGeometry(canvasWidth, canvasHeight, bw, bh, location);
    TBitmap32 s(bw, bh, Color32FromWinColor(solid));
    if (fill == TSelectorFill::GradientHorizontal)
        Gradient(start, end, s);
    else if (fill == TSelectorFill::GradientVertical)
        GradientDown(start, end, s);
    s.DrawMode = TDrawMode::Blend;
    s.StretchFilter = TStretchFilter::Linear;
    return s;
}

TBitmapLayer* AddSelectorLayer(TDocument& doc, TSelectorFill fill, uint32_t solid, uint32_t start, uint32_t end)
{
    if (!doc.HasDocument())
        return nullptr;
    int bw, bh;
    TFloatRect location;
    SelectorGeometry(doc.Canvas.Width(), doc.Canvas.Height(), bw, bh, location);
    TBitmap32 s = SelectorBitmap(doc.Canvas.Width(), doc.Canvas.Height(), fill, solid, start, end);
    TBitmapLayer* l = doc.AddBitmapLayer();
    l->Kind = TLayerKind::Selector;
    l->Bitmap = std::move(s);
    l->Location = location;
    l->Scaled = true;
    doc.SelectLayer(l);
    doc.MoveLayer(doc.IndexOf(l), 0);
    doc.Changed();
    return l;
}

void MakeColorTransparent(TDocument& doc, TColor32 color)
{
    TBitmapLayer* l = AsBitmapLayer(doc.SelectedLayer());
    if (!l)
        return;
    RecordEffectUndo(doc);
    // Cleared pixels keep their RGB. A later call with another opaque colour makes them opaque
    // again, since they no longer match.
    for (TColor32& p : l->Bitmap.Pixels())
        p = p == color ? (p & 0x00FFFFFFu) : (p | 0xFF000000u);
    doc.Changed();
}

TBitmapLayer* AddClipArt(TDocument& doc, TBitmap32 picture)
{
    if (!doc.HasDocument() || picture.Empty())
        return nullptr;
    doc.RemoveToolRectangle();
    // Must come before key is sampled: the match covers all 32 bits, so key and background need
    // the same alpha.
    picture.ResetAlpha(255);
    picture.DrawMode = TDrawMode::Blend;
    picture.StretchFilter = TStretchFilter::Linear;
    const float a = float(RoundEven(doc.Canvas.Width() / 100.0));
    const int w = picture.Width(), h = picture.Height();
    // A picture one pixel wide is sampled in column 0.
    const TColor32 key = picture.Pixel(std::min(1, w - 1), h - 1);
    TBitmapLayer* l = doc.AddBitmapLayer();
    l->Kind = TLayerKind::ClipArt;
    l->Bitmap = std::move(picture);
    l->Location = TFloatRect{a, a, a + float(w), a + float(h)};
    doc.Changed();
    doc.SelectLayer(l);
    MakeColorTransparent(doc, key);
    return l;
}

} // namespace tessaria
