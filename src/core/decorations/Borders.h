// Simple borders (a main band of a colour or an ornament pattern, and a thin inner band) and
// the white contour band that templates draw round a picture.
#pragma once
#include "common/Setting.h"
#include "document/Document.h"

#include <memory>
#include <string>

namespace tessaria {

inline constexpr TIntSetting kBorderWidth{"Main border width", 1, 1000, 20}; // pixels
inline constexpr TIntSetting kBorderInner{"Inner border width", 0, 19, 3};   // pixels, at most Width - 1

struct TBorderSettings {
    int Width = kBorderWidth.Default;
    int Inner = kBorderInner.Default;
    uint32_t MainColor = 14898176;     // Windows colour value (red 0, green 84, blue 227)
    uint32_t InnerColor = 0x00FFFFFFu; // white
    bool UseOrnament = false;
    std::string PatternFile;           // the ornament tiled over the main band (when used)
    std::shared_ptr<const TBitmap32> Pattern; // the ornament already read (PatternFile is then not read)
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
