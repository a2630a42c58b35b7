/*
 * Turns a proportion choice into a ratio, reshapes a dragged frame in place and formats its size;
 * the functions share no state, so a ratio reaches the resize only through its context.
 */
#include "document/Interaction.h"

#include "raster/Rounding.h"

#include <cmath>

namespace tessaria {

std::optional<double> CropRatio(int item, bool portrait)
{
    static const double landscape[] = {0, 1.0, 1.618, 1.778, 1.5, 1.4};
    static const double upright[] = {0, 1.0, 0.6180469715698393, 0.562429696287964, 0.6666666666666666,
                                     0.7142857142857143};
    // Item 0 ("Free") leaves here, so the leading zeros in both tables only keep the indexes
    // aligned.
    if (item <= 0 || item >= 6)
        return std::nullopt;
    return portrait ? upright[item] : landscape[item];
}

bool SelectionFrameResizing(const TFloatRect& old, TFloatRect& r, const TResizeContext& c)
{
    if (c.Handle == kHandleMove || c.Handle < 1 || c.Handle > 8 || !c.AnyDown)
        return false;
    const int h = c.Handle;
    if (c.Ctrl) {
        const double cx = (double(old.Left) + old.Right) / 2, cy = (double(old.Top) + old.Bottom) / 2;
        double hw = (double(old.Right) - old.Left) / 2, hh = (double(old.Bottom) - old.Top) / 2;
        // The dragged side's distance from the old centre becomes the half-width: for 0..100,
        // dragging the right side to 120 gives 70, hence -20..120.
        if (h == 1 || h == 7 || h == 8)
            hw = cx - r.Left;
        if (h == 3 || h == 4 || h == 5)
            hw = r.Right - cx;
        if (h == 1 || h == 2 || h == 3)
            hh = cy - r.Top;
        if (h == 5 || h == 6 || h == 7)
            hh = r.Bottom - cy;
        // A side dragged past the centre gives a negative half-size; this keeps the frame at least
        // 4 units across.
        hw = std::max(hw, 2.0);
        hh = std::max(hh, 2.0);
        r = TFloatRect{float(cx - hw), float(cy - hh), float(cx + hw), float(cy + hh)};
    }
    if (c.KeepProportions && c.BitmapWidth > 0 && c.BitmapHeight > 0) {
        const double aspect = double(c.BitmapWidth) / c.BitmapHeight;
        r.Bottom = r.Top + float(RoundEven(std::fabs(double(r.Right) - r.Left) / aspect));
    }
    // Runs last, so the crop ratio overrides the bitmap's proportions; width 300 at 1.5 gives
    // height 200.
    if (c.CropPanel && c.Ratio && *c.Ratio > 0)
        r.Bottom = r.Top + float(RoundEven(std::fabs(double(r.Right) - r.Left) / *c.Ratio));
    return true;
}

std::string CropSizeText(const TFloatRect& r)
{
    return std::to_string(std::abs(RoundEven(double(r.Left) - r.Right))) + "x" +
           std::to_string(RoundEven(double(r.Bottom) - r.Top));
}

} // namespace tessaria
