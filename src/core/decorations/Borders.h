// Simple borders (a main band of a colour or an ornament pattern, and a thin inner band) and
// the white contour band that templates draw round a picture.
#pragma once
#include "document/Document.h"

#include <string>

namespace tessaria {

struct TBorderSettings {
    int Width = 20;                    // main band, 1..1000 pixels
    int Inner = 3;                     // inner band, 0..Width - 1 pixels
    uint32_t MainColor = 14898176;     // Windows colour value (red 0, green 84, blue 227)
    uint32_t InnerColor = 0x00FFFFFFu; // white
    bool UseOrnament = false;
    std::string PatternFile;           // the ornament tiled over the main band (when used)
};

// The bordered picture: (W + 2w) x (H + 2w), the main band (colour, or the pattern tiled from
// the top left; a missing pattern leaves it transparent), the inner band round the picture, the
// picture at (w, w) (copied for the canvas, blended by its alpha for a layer).
TBitmap32 BorderedBitmap(const TBitmap32& target, const TBorderSettings& settings, bool copyTarget);
// Borders the selected content layer (its location grows by 2w to the right and down, and it is
// selected afresh) or, with none selected, the canvas. No undo snapshot.
void DrawSimpleBorder(TDocument& doc, const TBorderSettings& settings);

// Opaque white one-pixel outlines from the edge inwards, t + 1 of them with
// t = round((W + H) * fraction * 0.5).
void DrawContourFrame(TBitmap32& bitmap, double fraction);

} // namespace tessaria
