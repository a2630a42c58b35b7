#include "decorations/Borders.h"

#include "backgrounds/Backgrounds.h"
#include "decorations/Decoration.h"
#include "raster/Draw.h"
#include "raster/Rounding.h"

#include <algorithm>

namespace tessaria {

TBitmap32 BorderedBitmap(const TBitmap32& target, const TBorderSettings& s, bool copyTarget)
{
    const int W = target.Width(), H = target.Height();
    const int w = std::max(0, s.Width), c = std::clamp(s.Inner, 0, std::max(0, w - 1));
    RequireDecoratedSize(int64_t(W) + 2 * int64_t(w), int64_t(H) + 2 * int64_t(w));
    TBitmap32 p(W + 2 * w, H + 2 * w, 0);
    if (s.UseOrnament && s.Pattern)
        TileBitmap(*s.Pattern, p);
    else if (s.UseOrnament)
        TilePictureFile(s.PatternFile, p); // a missing pattern leaves the band transparent
    else
        p.Clear(Color32FromWinColor(s.MainColor));
    p.FillRect(w - c, w - c, W + w + c, H + w + c, Color32FromWinColor(s.InnerColor));
    Draw(p, w, w, target.BoundsRect(), target,
         TDrawSettings{TStretchFilter::Nearest, copyTarget ? TDrawMode::Opaque : TDrawMode::Blend, 255});
    return p;
}

void DrawSimpleBorder(TDocument& doc, const TBorderSettings& settings)
{
    const TDecorationTarget target = DecorationTarget(doc);
    const TBitmap32& b = *target.Bitmap;
    if (b.Empty())
        return;
    TBitmap32 out = BorderedBitmap(b, settings, target.Layer == nullptr);
    out.DrawMode = b.DrawMode;
    out.MasterAlpha = b.MasterAlpha;
    out.StretchFilter = b.StretchFilter;
    TFloatRect r;
    if (target.Layer) {
        // Right and bottom grow by 2w canvas units, whatever the layer's display scale.
        r = target.Layer->Location;
        r.Right += 2.0f * settings.Width;
        r.Bottom += 2.0f * settings.Width;
    }
    PutDecorated(doc, target, std::move(out), r);
}

void DrawContourFrame(TBitmap32& bitmap, double fraction)
{
    const int W = bitmap.Width(), H = bitmap.Height();
    // A 400 x 300 picture at 0.02 gives t = 7, hence eight outlines.
    const int t = RoundEven((double(W) + H) * fraction * 0.5);
    const TColor32 white = 0xFFFFFFFFu;
    for (int i = 0; i <= t; ++i) {
        // The outline from (i, i) to (W - 1 - i, H - 1 - i), both corners included.
        const int r = W - 1 - i, b = H - 1 - i;
        // Stops once the outlines have met: a 5 x 5 picture ends with the single pixel at i = 2.
        if (r < i || b < i)
            break;
        bitmap.FillRect(i, i, r + 1, i + 1, white);
        bitmap.FillRect(i, b, r + 1, b + 1, white);
        bitmap.FillRect(i, i, i + 1, b + 1, white);
        bitmap.FillRect(r, i, r + 1, b + 1, white);
    }
}

} // namespace tessaria
