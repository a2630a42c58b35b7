/*
 * Keeps width, height and memory size consistent while one is edited, and resamples a document's
 * canvas to a chosen size. Activate stores the canvas size and ratio that the setters work from,
 * so it comes first; each setter then clamps its input and derives the other numbers. ResizeImage
 * is independent of the model and takes its dimensions as arguments.
 */
#include "effects/ImageSize.h"

#include "history/History.h"
#include "raster/Draw.h"
#include "raster/Rounding.h"

#include <algorithm>
#include <cmath>

namespace tessaria {

namespace {
int Clamp(int v, int hi) { return std::clamp(v, 1, hi); }
} // namespace

void TImageSizeModel::Activate(int w, int h)
{
    m_canvasW = w;
    m_canvasH = h;
    if (w > 0 && h > 0)
        m_ratio = double(w) / h;
    m_width = Clamp(w, 10000);
    m_height = Clamp(h, 10000);
    m_size = Clamp(RoundEven(double(w) * h * 4 / 1024), 32000);
}

// Four bytes per pixel, in units of 1024 bytes: 800 x 600 gives 1875.
void TImageSizeModel::UpdateSize() { m_size = Clamp(RoundEven(double(m_width) * m_height * 4 / 1024), 32000); }

void TImageSizeModel::SetWidth(int w)
{
    m_width = Clamp(w, 10000);
    // A zero ratio means no non-empty canvas has been seen yet, so there is nothing to divide by.
    if (m_ratio != 0 && KeepProportions)
        m_height = Clamp(RoundEven(m_width / m_ratio), 10000);
    UpdateSize();
}

void TImageSizeModel::SetHeight(int h)
{
    m_height = Clamp(h, 10000);
    if (m_ratio != 0 && KeepProportions)
        m_width = Clamp(RoundEven(m_height * m_ratio), 10000);
    UpdateSize();
}

void TImageSizeModel::SetSize(int kb)
{
    m_size = Clamp(kb, 32000);
    if (m_canvasW <= 0 || m_canvasH <= 0)
        return;
    // Area grows with the square of the side, hence the root: an 800 x 600 canvas (1875) set to
    // 7500 gives f = 0.5 and 1600 x 1200.
    const double f = std::sqrt((double(m_canvasW) * m_canvasH * 4 / 1024) / m_size);
    m_width = Clamp(RoundEven(m_canvasW / f), 10000);
    m_height = Clamp(RoundEven(m_canvasH / f), 10000);
}

int ImageSizeDecimals(TSizeUnit unit)
{
    // A print is rarely whole inches: hundredths here, where New Project keeps whole ones.
    return unit == TSizeUnit::Inches ? 2 : SizeUnitDecimals(unit);
}

double ImageSizeNumber(int pixels, TSizeUnit unit, int dpi)
{
    if (unit == TSizeUnit::Pixels)
        return pixels;
    const double scale = std::pow(10.0, ImageSizeDecimals(unit));
    return std::nearbyint(pixels * UnitsPerInch(unit) / std::max(dpi, 1) * scale) / scale;
}

void ResizeImage(TDocument& doc, int width, int height, TStretchFilter method)
{
    RecordSizeUndo(doc);
    if (width == doc.Canvas.Width() && height == doc.Canvas.Height())
        return;
    // Taken before the canvas is replaced, since the layers need old size over new: 800 to 400
    // gives 2.
    const double sx = double(doc.Canvas.Width()) / width, sy = double(doc.Canvas.Height()) / height;
    TBitmap32 n;
    n.SetSizeUninitialized(width, height);
    StretchDraw(n, TDoubleRect{0, 0, double(width), double(height)}, doc.Canvas,
                TDrawSettings{method, TDrawMode::Opaque, 255});
    n.DrawMode = doc.Canvas.DrawMode;
    n.StretchFilter = doc.Canvas.StretchFilter;
    doc.Canvas = std::move(n);
    RescaleLayerLocations(doc, sx, sy);
    doc.CanvasSizeChanged();
    doc.Changed();
}

} // namespace tessaria
