/*
 * Turns metafile bytes into a bitmap in two steps: RenderMetafile gets SVG text from the helper,
 * then paints it with Qt and copies the pixels row by row. SVG that is empty, invalid or too large
 * gives an empty bitmap.
 */
#include "codecs/MetafileDecoder.h"

#include "codecs/MetafileProcess.h"
#include "widgets/AppFolder.h"

#include <QtCore/QByteArray>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <cstring>

namespace tessaria {

TBitmap32 RenderMetafile(std::span<const uint8_t> data, TPictureFormat format)
{
    const std::string text = ConvertMetafileInHelper(ProgramFolder() + "tessaria-metafile", data, format);
    const QByteArray svg(text.data(), static_cast<qsizetype>(text.size()));
    if (svg.isEmpty())
        return {};
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    QSize size = renderer.defaultSize();
    // An SVG with no usable default size is measured by its view box.
    if (size.isEmpty())
        size = renderer.viewBox().size();
    if (size.isEmpty())
        return {};
    size = size.boundedTo(QSize(kMaxPictureSide, kMaxPictureSide));
    // Widening before the multiplication keeps the product from overflowing int.
    if (int64_t(size.width()) * size.height() > kMaxPicturePixels)
        return {};
    // A metafile opens as an ordinary picture: white paper, fully opaque.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    TBitmap32 out(size.width(), size.height());
    for (int y = 0; y < size.height(); ++y) // Format_ARGB32 is TColor32's layout
        std::memcpy(out.Row(y), image.constScanLine(y), static_cast<size_t>(size.width()) * 4);
    out.ResetAlpha(255);
    return out;
}

void RegisterMetafileDecoder() { SetMetafileDecoder(RenderMetafile); }

} // namespace tessaria
