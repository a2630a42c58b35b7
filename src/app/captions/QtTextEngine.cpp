/*
 * Turns a caption string into a size and an 8-bit coverage map with Qt's painter. Measure() and
 * Rasterise() share ToQFont() and the fixed 96 dpi images, so the box that is measured is the box
 * that is drawn, whatever the screen's resolution.
 */
#include "captions/QtTextEngine.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace tessaria {

namespace {

// 96 / 0.0254 is 3779.5, rounded because QImage takes whole dots per metre.
constexpr int kDotsPerMeter96 = 3780; // 96 dots per inch

QImage ImageAt96(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.setDotsPerMeterX(kDotsPerMeter96);
    image.setDotsPerMeterY(kDotsPerMeter96);
    return image;
}

} // namespace

QFont TQtTextEngine::ToQFont(const TCaptionFont& f)
{
    QFont font(QString::fromStdString(f.Name));
    // Qt refuses point sizes of zero or less, so these become 1.
    font.setPointSize(f.Size > 0 ? f.Size : 1);
    font.setBold(f.Bold);
    font.setItalic(f.Italic);
    font.setUnderline(f.Underline);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    font.setKerning(true);
    return font;
}

TTextExtent TQtTextEngine::Measure(const TCaptionFont& f, const std::string& text)
{
    const QImage device = ImageAt96(1, 1);
    const QFontMetrics m(ToQFont(f), &device);
    return {m.horizontalAdvance(QString::fromStdString(text)), m.height()};
}

TCoverage TQtTextEngine::Rasterise(const TCaptionFont& f, const std::string& text)
{
    const QString s = QString::fromStdString(text);
    const QFont font = ToQFont(f);
    const TTextExtent e = Measure(f, text);
    TCoverage c;
    c.Width = e.Width;
    c.Height = e.Height;
    // Empty text has no advance width and ends here with an empty map.
    if (c.Width <= 0 || c.Height <= 0) {
        c.Width = c.Height = 0;
        return c;
    }
    QImage image = ImageAt96(c.Width, c.Height);
    image.fill(Qt::black);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setFont(font);
        p.setPen(Qt::white);
        // drawText() takes the baseline, so the ascent puts the top of the line at row 0.
        p.drawText(QPointF(0, QFontMetrics(font, &image).ascent()), s);
    }
    c.Values.resize(size_t(c.Width) * c.Height);
    for (int y = 0; y < c.Height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < c.Width; ++x)
            c.Values[size_t(y) * c.Width + x] = static_cast<uint8_t>(qBlue(row[x]));
    }
    return c;
}

} // namespace tessaria
