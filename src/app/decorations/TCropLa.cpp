/*
 * Lets the user choose a crop rectangle on a darkened copy of the selected bitmap layer, the
 * chosen part shown brighter, and then crops the layer. The rectangle is held in bitmap pixels, so
 * resizing the view does not change it. TCropView works in stages: SetPicture darkens the copy,
 * Fit scales it to the view, Compose brightens the chosen part, and paintEvent shows the result
 * with the handles. TCropLa::Run shows the dialog, fills the view and waits; accept carries out
 * the crop.
 */
#include "decorations/TCropLa.h"

#include "effects/PixelEffects.h"
#include "raster/Draw.h"
#include "view/QtBitmap.h"
#include "widgets/Messages.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace tessaria {

TCropView::TCropView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(480, 360);
    setCursor(Qt::CrossCursor);
}

void TCropView::SetPicture(const TBitmap32& picture)
{
    m_dark = picture;
    // An empty picture drops all three copies, which is how Run frees them.
    if (m_dark.Empty()) {
        m_fitted = TBitmap32();
        m_painted = TBitmap32();
        return;
    }
    m_dark.ResetAlpha(255);
    AdjustBrightness(m_dark, -130);
    // Sets the scale and origin that ToBitmap needs on the next line.
    Fit();
    // 64 x 64 bitmap pixels round the middle of the view.
    const QPointF c = ToBitmap(QPointF(width() / 2.0, height() / 2.0));
    m_rect = TFloatRect{float(c.x() - 32), float(c.y() - 32), float(c.x() + 32), float(c.y() + 32)};
    Compose();
}

void TCropView::SetRectangle(const TFloatRect& r)
{
    m_rect = r;
    Compose();
}

// The rectangle lives in bitmap pixels and the mouse in view pixels; these two convert between
// them.
QPointF TCropView::ToView(double x, double y) const { return m_origin + QPointF(x * m_scale, y * m_scale); }
QPointF TCropView::ToBitmap(QPointF p) const { return (p - m_origin) / m_scale; }

void TCropView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Fit();
    Compose();
}

void TCropView::Fit()
{
    if (m_dark.Empty() || width() <= 0 || height() <= 0)
        return;
    const double bw = m_dark.Width(), bh = m_dark.Height();
    // The tighter side decides, and 1.1 leaves a margin. A 1000 x 500 picture in a 480 x 360 view
    // gets 480 / 1000 / 1.1 = 0.436, so 436 x 218 pixels with the origin at 22, 71.
    m_scale = (bw / bh >= double(width()) / height() ? width() / bw : height() / bh) / 1.1;
    // A very thin picture still keeps one pixel.
    const int fw = std::max(1, int(std::lround(bw * m_scale))), fh = std::max(1, int(std::lround(bh * m_scale)));
    m_origin = QPointF((width() - fw) / 2.0, (height() - fh) / 2.0);
    // The view works on a copy at its own scale, so that dragging never touches the full picture.
    m_fitted.SetSize(fw, fh);
    StretchDraw(m_fitted, TDoubleRect{0, 0, double(fw), double(fh)}, m_dark,
                TDrawSettings{TStretchFilter::Linear, TDrawMode::Opaque, 255});
}

void TCropView::Compose()
{
    if (m_fitted.Empty())
        return;
    // Starts again from the unbrightened copy, otherwise each drag would brighten the part
    // further.
    m_painted = m_fitted;
    // The part under the rectangle, brightened as it is painted.
    const QPointF a = ToView(m_rect.Left, m_rect.Top) - m_origin, b = ToView(m_rect.Right, m_rect.Bottom) - m_origin;
    const TRect area = Intersect(TRect{int(std::floor(std::min(a.x(), b.x()))), int(std::floor(std::min(a.y(), b.y()))),
                                       int(std::ceil(std::max(a.x(), b.x()))), int(std::ceil(std::max(a.y(), b.y())))},
                                 m_painted.BoundsRect());
    if (!area.IsEmpty()) {
        // AdjustBrightness changes a whole bitmap, so the part is copied out, brightened and put
        // back.
        TBitmap32 inside(area.Width(), area.Height());
        Draw(inside, 0, 0, area, m_painted, TDrawSettings{});
        AdjustBrightness(inside, 200);
        Draw(m_painted, area.Left, area.Top, inside.BoundsRect(), inside, TDrawSettings{});
    }
    update();
}

void TCropView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(64, 64, 64));
    if (m_painted.Empty())
        return;
    p.drawImage(m_origin, ToQImage(m_painted, QImage::Format_RGB32));
    // The rubber band and its eight handles.
    const QRectF r(ToView(m_rect.Left, m_rect.Top), ToView(m_rect.Right, m_rect.Bottom));
    QPen dash(Qt::white, 1, Qt::DashLine);
    p.setPen(dash);
    p.drawRect(r.normalized());
    p.setPen(Qt::black);
    const QRectF n = r.normalized();
    for (const QPointF& h : {n.topLeft(), QPointF(n.center().x(), n.top()), n.topRight(), QPointF(n.right(), n.center().y()),
                             n.bottomRight(), QPointF(n.center().x(), n.bottom()), n.bottomLeft(), QPointF(n.left(), n.center().y())}) {
        p.fillRect(QRectF(h.x() - 3, h.y() - 3, 7, 7), Qt::white);
        p.drawRect(QRectF(h.x() - 3, h.y() - 3, 7, 7));
    }
}

// Gives 1 to 8 for the handles, clockwise from the top left, 9 for the inside and 0 for elsewhere.
// Handles are tested first, so they win over the inside; the reach is 4 view pixels at any scale.
// DragRectangle receives the same numbers.
int TCropView::HandleAt(QPointF p) const
{
    const QRectF n = QRectF(ToView(m_rect.Left, m_rect.Top), ToView(m_rect.Right, m_rect.Bottom)).normalized();
    const QPointF handles[] = {n.topLeft(), QPointF(n.center().x(), n.top()), n.topRight(), QPointF(n.right(), n.center().y()),
                               n.bottomRight(), QPointF(n.center().x(), n.bottom()), n.bottomLeft(), QPointF(n.left(), n.center().y())};
    for (int i = 0; i < 8; ++i)
        if (std::fabs(handles[i].x() - p.x()) <= 4 && std::fabs(handles[i].y() - p.y()) <= 4)
            return i + 1;
    return n.contains(p) ? 9 : 0;
}

void TCropView::mousePressEvent(QMouseEvent* event)
{
    m_handle = HandleAt(event->position());
    m_last = event->position();
}

void TCropView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_handle)
        return;
    // The step since the last event in bitmap pixels: 10 view pixels at a scale of 0.5 move the
    // edge by 20.
    const QPointF d = (event->position() - m_last) / m_scale;
    m_last = event->position();
    TFloatRect r = DragRectangle(m_rect, m_handle, d.x(), d.y());
    // Moving the whole rectangle, 9, keeps its proportions anyway.
    if (m_ratio > 0 && m_handle != 9)
        KeepCropRatio(r, m_ratio);
    SetRectangle(r);
}

void TCropView::mouseReleaseEvent(QMouseEvent*) { m_handle = 0; }

TCropLa::TCropLa(TDocument& doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Crop Layer"));
    auto* layout = new QVBoxLayout(this);
    m_view = new TCropView(this);
    layout->addWidget(m_view, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    row->addWidget(ok);
    row->addWidget(m_cancel);
    layout->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &TCropLa::accept);
    connect(m_cancel, &QPushButton::clicked, this, &TCropLa::reject);
    resize(640, 520);
}

// A ratio above zero locks the proportions and disables Cancel. Returns Rejected without showing
// anything when the selected layer is not a bitmap layer.
int TCropLa::Run(double lockedRatio)
{
    const TBitmapLayer* layer = AsBitmapLayer(m_doc.SelectedLayer());
    if (!layer)
        return QDialog::Rejected;
    m_ratio = lockedRatio;
    m_cancel->setEnabled(lockedRatio <= 0);
    m_view->SetLockedRatio(lockedRatio);
    show(); // laid out first, so the picture is fitted to the view's real size
    m_view->SetPicture(layer->Bitmap);
    // The starting square is brought to the locked ratio before the user sees it settle.
    if (lockedRatio > 0) {
        TFloatRect r = m_view->Rectangle();
        KeepCropRatio(r, lockedRatio);
        m_view->SetRectangle(r);
    }
    const int result = exec();
    m_view->SetPicture(TBitmap32()); // the view's copy is let go
    return result;
}

// Does nothing for another document or without a positive ratio.
void TCropLa::CropLocked(TDocument& doc, double ratio)
{
    if (&doc == &m_doc && ratio > 0)
        Run(ratio);
}

void TCropLa::accept()
{
    // If cropping fails, the message is shown and the dialog stays open with its rectangle, so the
    // user can change it and try again.
    try {
        CropLayer(m_doc, m_view->Rectangle(), m_ratio > 0);
    } catch (const std::exception& e) {
        ShowError(this, e);
        return;
    }
    QDialog::accept();
}

} // namespace tessaria
