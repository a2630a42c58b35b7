// Changing a layer's geometry: free rotation, cropping a layer, cutting the canvas, and the
// perspective distortions (ready presets and dragged corners).
#pragma once
#include "document/Document.h"
#include "raster/Transform.h"

#include <array>
#include <optional>
#include <string>

namespace tessaria {

// The turned bitmap's unrounded size (newW, newH), in single precision as the turn computes it.
struct TTurnedSize {
    float Width = 0, Height = 0;
};
// The size a bitmap of w x h takes when turned by `degrees`.
TTurnedSize TurnedSize(int w, int h, int degrees);
// Turns the bitmap by `degrees` (clockwise on screen) into its bounding box: corners outside
// the picture transparent, the outer two pixels of the picture faded through the alpha; the
// sampling (bilinear or nearest) stays the bitmap's own. Returns the unrounded new size.
// Throws Error when the result would exceed the picture limits.
TTurnedSize RotateBitmapFree(TBitmap32& bitmap, int degrees, bool bilinear);
// Templates: turns the selected content layer's bitmap; the location is left to the caller.
// No undo snapshot. Nothing without a selected layer.
void RotateLayerFree(TDocument& doc, int degrees, bool bilinear);
// The rotation dialog's: the layer resampled to its displayed size, turned, and grown right
// and down from its top-left corner; selected afresh. No undo snapshot.
void RotateLayerShown(TDocument& doc, int degrees, bool bilinear);
// The angle the rotation box accepts, or the message for one outside -180...180.
inline constexpr const char* kRotationRangeMessage = "Значения могут лежать в диапазоне от -180 до 180 градусов.";
// The same in English, shown beneath it.
inline constexpr const char* kRotationRangeMessageEnglish = "The angle can be from -180 to 180 degrees.";

// "Crop Layer": keeps the part of the selected layer's bitmap under `rect` (bitmap pixels, held
// inside the bitmap). `locked` (templates): no undo snapshot and the location stays; otherwise
// a geometry snapshot and the kept part keeps its scale and the layer's top-left corner.
// A rectangle wholly outside the picture, or one that rounds to no pixels, is refused with
// Error and changes nothing.
void CropLayer(TDocument& doc, TFloatRect rect, bool locked);
// "Cut Canvas" OK: the canvas becomes its part under `rect` (held inside the canvas), the cut
// rectangle is removed, every layer but the selection frame moves by (-left, -top) and bitmap
// layers are clipped at the canvas edges; a crop snapshot with the offset. Refusals as above.
void CutCanvas(TDocument& doc, TFloatRect rect);

// What template application needs of the window for "Crop manually": the crop dialog in its
// locked mode for the selected layer, its rectangle kept at `ratio` (width / height), ending in
// CropLayer(doc, rect, true). The app implements it; tests may stand in for it.
class ILockedCrop {
public:
    virtual ~ILockedCrop() = default;
    virtual void CropLocked(TDocument& doc, double ratio) = 0;
};

// The locked crop: while a handle is dragged the rectangle keeps the cell's proportions,
// Bottom = Top + round(|Right - Left| / ratio).
void KeepCropRatio(TFloatRect& r, double ratio);
// A rectangle dragged by one of its handles (1 top-left, 2 top, 3 top-right, 4 right,
// 5 bottom-right, 6 bottom, 7 bottom-left, 8 left; 9 moves it) by (dx, dy).
TFloatRect DragRectangle(const TFloatRect& r, int handle, double dx, double dy);

// "Cut Canvas": a fresh canvas cut rectangle (tag 4, 64 x 64 round (cx, cy)), selected; any
// other tool rectangle is removed first.
TToolRectangle* PlaceCutRectangle(TDocument& doc, double cx, double cy);
// The proportion list changed: with a ratio, the cut rectangle's bottom follows its width
// (Bottom = Top + round(|Right - Left| / ratio)) and the selection frame is attached again.
void FitCutRectangle(TDocument& doc, std::optional<double> ratio);

// The eight ready distortions: the corners P0..P3 of preset `index` (0...7) for a W x H source.
std::array<TFloatPoint, 4> GeometryPresetCorners(int index, int width, int height);
// Distorts the selected content layer (or, with none selected, the canvas) by preset `index`,
// recording its own snapshot; with `roundCornersMask` not empty the picture is masked with it
// first. An index outside 0...7 does nothing.
void ApplyGeometryPreset(TDocument& doc, int index, const std::string& roundCornersMask);

// The "Perspective Correction" preview: the target fitted to the view less 50 pixels across
// (or down, for a target taller than the view's shape), proportions kept.
struct TPreviewSize {
    int Width = 0, Height = 0;
};
TPreviewSize PerspectivePreviewSize(int targetWidth, int targetHeight, int viewWidth, int viewHeight);
// The corners of an undistorted preview of w x h: (0, 0), (w - 1, 0), (w - 1, h - 1), (0, h - 1).
std::array<TFloatPoint, 4> PreviewCorners(int w, int h);
// Which corner a press at (x, y) grabs: the first within 2 pixels in both directions, or 4 for
// all of them together.
int GrabbedCorner(const std::array<TFloatPoint, 4>& corners, double x, double y);
// The preview drawn as the dialog shows it: a 16 x 16 checkerboard (white where bit 4 of x
// differs from bit 4 of y, grey 127 elsewhere) with the preview blended through the corners.
void DrawPerspectiveView(TBitmap32& view, const TBitmap32& preview, const std::array<TFloatPoint, 4>& corners,
                         bool bilinear);

// The "Perspective Correction" result: corners dragged on a preview `previewWidth` pixels wide,
// scaled back to the target; the result is their bounding box. A layer's result starts
// transparent, the canvas's filled with `backgroundWin` (a Windows colour). Records its own
// snapshot. Corners that collapse the picture (to a line, a point or no pixels) are refused.
void ApplyPerspective(TDocument& doc, const std::array<TFloatPoint, 4>& previewCorners, int previewWidth,
                      bool bilinear, uint32_t backgroundWin);

} // namespace tessaria
