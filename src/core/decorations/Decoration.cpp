#include "decorations/Decoration.h"

#include "codecs/Picture.h"
#include "common/Error.h"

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
    if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels)
        throw Error("The decorated picture would be " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels; pictures of at most " + std::to_string(kMaxPictureSide) +
                    " pixels a side (and " + std::to_string(kMaxPicturePixels / 1000000) +
                    " megapixels) are supported. Make the picture or the decoration smaller.");
}

void PutDecorated(TDocument& doc, const TDecorationTarget& target, TBitmap32 bitmap, const TFloatRect& location)
{
    if (target.Layer) {
        target.Layer->Bitmap = std::move(bitmap);
        target.Layer->Location = location;
        doc.Reselect(target.Layer);
    } else {
        const bool resized = bitmap.Width() != doc.Canvas.Width() || bitmap.Height() != doc.Canvas.Height();
        doc.Canvas = std::move(bitmap);
        if (resized)
            doc.CanvasSizeChanged();
    }
    doc.Changed();
}

} // namespace tessaria
