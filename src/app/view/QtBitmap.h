// Bitmaps handed to Qt: a deep copy as a QImage (ARGB32 keeps the alpha, RGB32 shows the
// picture opaque), or as an icon.
#pragma once
#include "raster/Bitmap32.h"

#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

namespace tessaria {

inline QImage ToQImage(const TBitmap32& b, QImage::Format format = QImage::Format_ARGB32)
{
    return QImage(reinterpret_cast<const uchar*>(b.Bits()), b.Width(), b.Height(), b.Width() * 4, format).copy();
}

// `dpr`: how many device pixels the picture has per logical pixel (a thumbnail made at the
// screen's device pixel ratio stays sharp on a scaled desktop).
inline QIcon ToIcon(const TBitmap32& b, QImage::Format format = QImage::Format_ARGB32, double dpr = 1.0)
{
    QPixmap px = QPixmap::fromImage(ToQImage(b, format));
    px.setDevicePixelRatio(dpr);
    return QIcon(px);
}

} // namespace tessaria
