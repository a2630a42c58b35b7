/*
 * Shows one picture on a black full screen, scaled to fit, and closes on Escape or on a click on
 * the picture.
 */
#include "files/TFull.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>

namespace tessaria {

TFull::TFull(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint)
{
    setWindowState(Qt::WindowFullScreen);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TFull::SetPicture(QImage picture)
{
    m_picture = std::move(picture);
    update();
}

QRectF TFull::PictureRect() const
{
    if (m_picture.isNull())
        return {};
    // 4000 x 3000 on 1920 x 1080 takes min(0.48, 0.36), giving 1440 x 1080 at x = 240; a smaller
    // picture is enlarged.
    const double k = std::min(double(width()) / m_picture.width(), double(height()) / m_picture.height());
    const double w = m_picture.width() * k, h = m_picture.height() * k;
    return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
}

void TFull::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // WA_OpaquePaintEvent stops Qt from clearing the window, so the whole area has to be filled
    // here.
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_picture.isNull())
        p.drawImage(PictureRect(), m_picture);
}

void TFull::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        accept();
}

void TFull::mousePressEvent(QMouseEvent* event)
{
    // Without a picture the rectangle is empty and contains no point, which leaves Escape.
    if (PictureRect().contains(event->position()))
        accept();
}

} // namespace tessaria
