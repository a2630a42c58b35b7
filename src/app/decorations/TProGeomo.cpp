/*
 * Shows a reduced copy of the selected layer, or of the canvas when no bitmap layer is selected,
 * and lets its four corners be dragged. Changes to the preview, the corners or the interpolation
 * end in the view's Redraw, which distorts the small copy into a kept picture; painting only
 * copies that picture and draws the outline and squares on top. The document is changed only in
 * accept(), which hands over the corners.
 */
#include "decorations/TProGeomo.h"

#include "decorations/TDecorationDialogs.h"
#include "raster/Draw.h"
#include "view/QtBitmap.h"
#include "widgets/DialogButtons.h"
#include "widgets/Messages.h"

#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace tessaria {

TPerspectiveView::TPerspectiveView(QWidget* parent) : QWidget(parent)
{
    setFixedSize(528, 313);
    setMouseTracking(false);
    // The outline's dashes move while nothing else happens.
    m_ants = new QTimer(this);
    m_ants->setInterval(60);
    connect(m_ants, &QTimer::timeout, this, [this] {
        // The dash pattern repeats every 4 units, so steps of 0.3 at 60 ms run through it in about
        // 13 ticks, or 0.8 s. update() repaints from the kept picture without distorting the
        // preview again.
        m_dashPhase -= 0.05 * 6;
        update();
    });
    m_ants->start();
}

void TPerspectiveView::SetPreview(TBitmap32 preview)
{
    m_preview = std::move(preview);
    Redraw();
}

void TPerspectiveView::SetCorners(const std::array<TFloatPoint, 4>& corners)
{
    m_corners = corners;
    Redraw();
}

void TPerspectiveView::SetBilinear(bool on)
{
    m_bilinear = on;
    Redraw();
}

void TPerspectiveView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Redraw();
}

void TPerspectiveView::Redraw()
{
    if (width() <= 0 || height() <= 0)
        return;
    // Reallocated only when the size differs, since a drag comes through here on every mouse move.
    if (m_picture.Width() != width() || m_picture.Height() != height())
        m_picture.SetSizeUninitialized(width(), height());
    DrawPerspectiveView(m_picture, m_preview, m_corners, m_bilinear);
    update();
}

void TPerspectiveView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, ToQImage(m_picture, QImage::Format_RGB32));
    // The outline P3 -> P0 -> P1 -> P2 -> P3: dashes of black, black, white, white.
    QPolygonF outline;
    // P3 stands at both ends to close the line; the half pixel moves it from a pixel's corner to
    // its centre.
    for (int i : {3, 0, 1, 2, 3})
        outline << QPointF(m_corners[size_t(i)].X + 0.5, m_corners[size_t(i)].Y + 0.5);
    QPen black(Qt::black, 1), white(Qt::white, 1);
    black.setDashPattern({2, 2});
    white.setDashPattern({2, 2});
    black.setDashOffset(m_dashPhase);
    // Shifted by half of the 4-unit cycle, so the white dashes fall into the gaps of the black
    // ones.
    white.setDashOffset(m_dashPhase + 2);
    p.setPen(black);
    p.drawPolyline(outline);
    p.setPen(white);
    p.drawPolyline(outline);
    for (const TFloatPoint& c : m_corners) {
        const int x = int(c.X), y = int(c.Y);
        // A corner at X 100.6 gives x = 100: black covers 97 to 103 and white 98 to 102, which
        // leaves a black rim one pixel wide.
        p.fillRect(QRect(x - 3, y - 3, 7, 7), Qt::black);
        p.fillRect(QRect(x - 2, y - 2, 5, 5), Qt::white);
    }
}

void TPerspectiveView::mousePressEvent(QMouseEvent* event)
{
    m_grabbed = GrabbedCorner(m_corners, event->position().x(), event->position().y());
    m_last = event->position();
}

void TPerspectiveView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_grabbed < 0)
        return;
    // Moving by the distance since the last event keeps the corner's offset from the pointer,
    // where setting it to the pointer would make it jump.
    const QPointF d = event->position() - m_last;
    m_last = event->position();
    for (int i = 0; i < 4; ++i)
        if (m_grabbed == 4 || m_grabbed == i) {
            m_corners[size_t(i)].X += d.x();
            m_corners[size_t(i)].Y += d.y();
        }
    Redraw();
}

void TPerspectiveView::mouseReleaseEvent(QMouseEvent*) { m_grabbed = -1; }

TProGeomo::TProGeomo(TDocument& doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Perspective Correction"));
    auto* layout = new QVBoxLayout(this);
    m_view = new TPerspectiveView(this);
    layout->addWidget(m_view, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    auto* reset = new QPushButton(QStringLiteral("Reset"), this);
    connect(reset, &QPushButton::clicked, this, &TProGeomo::Reset);
    row->addWidget(reset);
    m_bilinear = new QCheckBox(QStringLiteral("Bilinear interpolation"), this);
    // Ticked before the signal is connected; the view starts with bilinear on as well, so the two
    // agree.
    m_bilinear->setChecked(true);
    connect(m_bilinear, &QCheckBox::toggled, m_view, &TPerspectiveView::SetBilinear);
    row->addWidget(m_bilinear);
    auto* colours = new QVBoxLayout;
    auto* own = new QColorDialog(this);
    own->setOption(QColorDialog::DontUseNativeDialog);
    // One colour dialog is kept and reopened at the current colour; cancelling it hands back an
    // invalid QColor instead of a choice.
    m_background = AddColourRow(colours, QStringLiteral("Background..."), Qt::white, [own](QColor current) {
        own->setCurrentColor(current);
        return own->exec() == QDialog::Accepted ? own->currentColor() : QColor();
    });
    row->addLayout(colours);
    layout->addLayout(row);
    layout->addLayout(OkCancelRow(this));
}

void TProGeomo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const TBitmapLayer* layer = AsBitmapLayer(m_doc.SelectedLayer());
    const TBitmap32& target = layer ? layer->Bitmap : m_doc.Canvas;
    const TPreviewSize s = PerspectivePreviewSize(target.Width(), target.Height(), m_view->width(), m_view->height());
    TBitmap32 preview(s.Width, s.Height);
    StretchDraw(preview, TDoubleRect{0, 0, double(s.Width), double(s.Height)}, target,
                TDrawSettings{TStretchFilter::Linear, TDrawMode::Opaque, 255});
    // The preview has to be in place before Reset, which works out the corners from its size.
    m_view->SetPreview(std::move(preview));
    Reset();
}

void TProGeomo::Reset()
{
    m_view->SetCorners(PreviewCorners(m_view->Preview().Width(), m_view->Preview().Height()));
}

void TProGeomo::accept()
{
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The corners are in the view's pixels, so the preview's width goes with them to relate
        // them to the full-size target.
        ApplyPerspective(m_doc, m_view->Corners(), m_view->Preview().Width(), m_bilinear->isChecked(),
                         PanelColour(m_background));
        QApplication::restoreOverrideCursor();
    } catch (const std::exception& e) {
        // Restored before the message, which would otherwise appear under the wait cursor.
        // Returning here keeps the dialog open with the corners as dragged.
        QApplication::restoreOverrideCursor();
        ShowError(this, e);
        return;
    }
    QDialog::accept();
}

} // namespace tessaria
