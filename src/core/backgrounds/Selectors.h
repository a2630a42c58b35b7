// Selector layers (a large plain layer under the photos) and clip art pictures.
#pragma once
#include "document/Document.h"

namespace tessaria {

enum class TSelectorFill { SolidColor, GradientHorizontal, GradientVertical };

// The selector for a W x H canvas: bitmap (W - round(W / 10)) x (H - round(H / 10)), located at
// (m, m, W - m, H - m) with m = round(bitmap width / 30).
void SelectorGeometry(int canvasWidth, int canvasHeight, int& bitmapWidth, int& bitmapHeight, TFloatRect& location);
// The selector's picture for a W x H canvas (SelectorGeometry's size), filled as asked.
TBitmap32 SelectorBitmap(int canvasWidth, int canvasHeight, TSelectorFill fill, uint32_t solid, uint32_t start, uint32_t end);
// Adds a selector at the bottom of the list and selects it. Colours are Windows colour values:
// `solid` for a solid (or to-be-textured) selector, `start`/`end` for the gradients.
TBitmapLayer* AddSelectorLayer(TDocument& doc, TSelectorFill fill, uint32_t solid, uint32_t start, uint32_t end);

// Every pixel of the selected content layer equal to `color` (all 32 bits) gets alpha 0, every
// other alpha 255; records the effect snapshot first.
void MakeColorTransparent(TDocument& doc, TColor32 color);
// A clip art picture as a new top layer at its own size, a little inside the canvas's top-left
// corner; its background colour (sampled at (1, h - 1)) becomes transparent. Selected.
TBitmapLayer* AddClipArt(TDocument& doc, TBitmap32 picture);

} // namespace tessaria
