/*
 * Holds the steps that decorations share when they replace a picture: choose the target, check the
 * new size, work out a layer's new location and store the result. A caller gets its target first
 * and passes the same one to PutDecorated at the end, so the result goes back where the picture
 * was read.
 */
#include "decorations/Decoration.h"

#include "codecs/Picture.h"
#include "common/Error.h"

#include <cmath>

namespace tessaria {

TDecorationTarget DecorationTarget(TDocument& doc)
{
    TBitmapLayer* l = AsBitmapLayer(doc.SelectedLayer());
    if (l && !LocationIsUsable(l->Location))
        throw Error(kUnusableLocationMessage);
    return l ? TDecorationTarget{l, &l->Bitmap} : TDecorationTarget{nullptr, &doc.Canvas};
}

void RequireDecoratedSize(int64_t width, int64_t height)
{
    // The sides are tested first, so the product is formed from sides already within the limit.
    if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels)
        throw Error("The decorated picture would be " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels; pictures of at most " + std::to_string(kMaxPictureSide) +
                    " pixels a side (and " + std::to_string(kMaxPicturePixels / 1000000) +
                    " megapixels) are supported. Make the picture or the decoration smaller.");
}

TFloatRect KeepScaleLocation(const TFloatRect& r, int oldW, int oldH, int newW, int newH)
{
    // A 200-pixel layer shown 100 wide has scale 0.5, so at 240 pixels it is shown 120 wide. The
    // old sizes must not be zero.
    const double sx = std::fabs(double(r.Right) - r.Left) / oldW, sy = std::fabs(double(r.Bottom) - r.Top) / oldH;
    return TFloatRect{r.Left, r.Top, float(r.Left + newW * sx), float(r.Top + newH * sy)};
}

void PutDecorated(TDocument& doc, const TDecorationTarget& target, TBitmap32 bitmap, const TFloatRect& location)
{
    if (target.Layer) {
        target.Layer->Bitmap = std::move(bitmap);
        target.Layer->Location = location;
        doc.Reselect(target.Layer);
    } else {
        // Compared before the move, which overwrites the old canvas size.
        const bool resized = bitmap.Width() != doc.Canvas.Width() || bitmap.Height() != doc.Canvas.Height();
        doc.Canvas = std::move(bitmap);
        if (resized)
            doc.CanvasSizeChanged();
    }
    doc.Changed();
}

} // namespace tessaria
