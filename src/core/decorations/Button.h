// The button effect: nested one-pixel rectangles along the edges, light on the top and left and
// dark on the bottom and right, fading inwards (or turning at the middle for a relief).
#pragma once
#include "common/Setting.h"
#include "document/Document.h"

namespace tessaria {

inline constexpr TIntSetting kButtonWidth{"Width", 1, 9, 2}; // the band as a share of the width
inline constexpr TIntSetting kButtonDepth{"Depth", 1, 16, 2};

struct TButtonSettings {
    int WidthPercent = kButtonWidth.Default;
    int Depth = kButtonDepth.Default;
    bool Relief = false;  // "Relief contour"
};

// The depth a target of this width gets: round(4800 / width), held to 1..16.
int ButtonDepthFor(int width);
// The band's width in rings: round(percent * (width / 100)).
int ButtonRings(int width, int percent);

// One ring: for contrast > 0 white at opacity min(255, c * 512 div 100) along row y1 and
// column x1, black at opacity min(255, c * 255 div 100) along row y2 - 1 and column x2 - 1
// (colours swapped for c < 0, nothing for 0); each pixel blended, clipped to the bitmap.
void RaisedRectangle(TBitmap32& bitmap, int x1, int y1, int x2, int y2, int contrast);
// The rings on a bitmap: ring b gets contrast round((n - k * b) * G / 2), k = 2 with the relief.
void DrawButtonRings(TBitmap32& bitmap, const TButtonSettings& settings);
// As templates use it: the rings without the relief, on the selected content layer (nothing
// without one). No undo snapshot.
void ApplyButtonEffect(TDocument& doc, const TButtonSettings& settings);
// As the dialog draws: on the selected layer, or the canvas, with the relief setting.
void DrawButtonEffect(TDocument& doc, const TButtonSettings& settings);

} // namespace tessaria
