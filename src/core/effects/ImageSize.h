// "Image Size": the three linked numbers (width, height, memory size) and the resampling of the
// whole collage, whose layers keep their bitmaps and follow with their locations.
#pragma once
#include "common/Units.h"
#include "document/Document.h"

namespace tessaria {

class TImageSizeModel {
public:
    // On activation: the canvas size; SizeRatio is kept when the canvas is empty.
    void Activate(int canvasWidth, int canvasHeight);
    void SetWidth(int w);
    void SetHeight(int h);
    void SetSize(int kb);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Size() const { return m_size; }
    double SizeRatio() const { return m_ratio; }
    bool KeepProportions = true;

private:
    void UpdateSize();
    int m_canvasW = 0, m_canvasH = 0;
    int m_width = 1, m_height = 1, m_size = 1;
    double m_ratio = 0;
};

// The size in other units at a resolution: a pixel count as a number of `unit` rounded to the
// decimals it is shown with (whole pixels, inches to 0.01, centimetres and millimetres to 0.1).
int ImageSizeDecimals(TSizeUnit unit);
double ImageSizeNumber(int pixels, TSizeUnit unit, int dpi);

// Resamples the canvas to width x height (Nearest, Linear or Cubic) after recording the "size"
// snapshot; layer locations are divided by the scale, each side rounded.
void ResizeImage(TDocument& doc, int width, int height, TStretchFilter method);

} // namespace tessaria
