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

inline QIcon ToIcon(const TBitmap32& b, QImage::Format format = QImage::Format_ARGB32)
{
    return QIcon(QPixmap::fromImage(ToQImage(b, format)));
}

} // namespace tessaria
