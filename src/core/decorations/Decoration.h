// What the layer decorations share: the target they work on (the selected content layer, or
// the canvas), the size check every growing decoration makes before it allocates, and putting
// a decorated bitmap back into the document.
#pragma once
#include "document/Document.h"

#include <cstdint>
#include <string>

namespace tessaria {

// The picture a decoration works on: the selected content layer's bitmap, or the canvas.
struct TDecorationTarget {
    TBitmapLayer* Layer = nullptr; // null: the canvas
    TBitmap32* Bitmap = nullptr;
};
// Throws Error for a layer whose location a damaged file left unusable.
TDecorationTarget DecorationTarget(TDocument& doc);

// Throws Error naming the size when a decoration would make a picture wider or higher than the
// codecs' limit, or larger than the pixel limit; called before anything is allocated.
void RequireDecoratedSize(int64_t width, int64_t height);

// A layer's location after its bitmap went from oldW x oldH to newW x newH pixels: the top-left
// corner and the display scale (|location width| / oldW, |location height| / oldH) kept, so it
// grows or shrinks to the right and down.
TFloatRect KeepScaleLocation(const TFloatRect& r, int oldW, int oldH, int newW, int newH);

// Puts a grown bitmap into the target: a layer takes it (with the given location) and is
// selected afresh so that the selection frame fits; the canvas takes it and reports its size.
void PutDecorated(TDocument& doc, const TDecorationTarget& target, TBitmap32 bitmap, const TFloatRect& location);

} // namespace tessaria
