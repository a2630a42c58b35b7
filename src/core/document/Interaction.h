// Rules of working on the canvas with the mouse: how a resize of the selection frame is
// shaped (symmetric with Ctrl, kept proportions, crop ratios).
#pragma once
#include "raster/Bitmap32.h"

#include <optional>
#include <string>

namespace tessaria {

// The items of the canvas cut panel's proportion list, in order.
inline constexpr const char* kCropItems[] = {"Free", "Square", "Golden Mean", "Cinema 16:9", "Photo 10 x 15",
                                              "Photo 15 x 21"};
// width / height of a proportion item (nothing for "Free" or an unknown item).
std::optional<double> CropRatio(int item, bool portrait);

// Frame handles: 1 top-left, 2 top, 3 top-right, 4 right, 5 bottom-right, 6 bottom,
// 7 bottom-left, 8 left; 9 is a move of the whole frame.
inline constexpr int kHandleMove = 9;

struct TResizeContext {
    int Handle = kHandleMove;
    bool Ctrl = false;
    // Whether any key or mouse button is down (the rules act only then).
    bool AnyDown = true;
    // "Keep Proportions" ticked and a content layer selected: its bitmap's size.
    bool KeepProportions = false;
    int BitmapWidth = 0, BitmapHeight = 0;
    // The canvas cut panel is visible, with this ratio (nothing for "Free").
    bool CropPanel = false;
    std::optional<double> Ratio;
};

// Shapes a proposed new frame location during a resize; returns true when the rules acted
// (the caller then marks the document changed). A plain move is left alone.
bool SelectionFrameResizing(const TFloatRect& oldLocation, TFloatRect& newLocation, const TResizeContext& c);

// The cut rectangle's size as panel 1 of the status bar shows it: |round(left - right)| "x"
// round(bottom - top).
std::string CropSizeText(const TFloatRect& r);

} // namespace tessaria
