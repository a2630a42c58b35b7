/*
 * Shows the document's canvas in a scrolling viewport and turns mouse, wheel and key input into
 * selection, drags, zooms and nudges. Painting, hit tests and coordinate conversion share one
 * mapping: the document's scale plus an origin computed from the scroll bars, so Relayout must
 * follow a change of scale or canvas size. A paint renders into a reused buffer, draws the
 * selection frame over it and starts an idle timer, which then fills the render cache for the next
 * wheel zooms. A drag lives from press to release in m_dragHandle and the values saved at the
 * press.
 */
#include "view/TImgView32.h"

#include "document/Render.h"
#include "document/Zoom.h"
#include "edit/LayerCommands.h"

#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace tessaria {

namespace {
// An arrow key pressed within this time of the last successful nudge continues the same run of
// nudges.
constexpr qint64 kNudgeRunMs = 1000;
constexpr int kMostLayersPreparedAhead = 500;
} // namespace

namespace {
constexpr double kHandleSize = 7; // screen pixels, odd so it centres on the corner
// How long the view waits after a repaint before it makes the next zoom steps' copies (ms).
constexpr int kIdleBeforePreparing = 300;
}

TImgView32::TImgView32(TDocument& doc, QWidget* parent) : QAbstractScrollArea(parent), m_doc(doc)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not erase the viewport before a paint, so paintEvent has to cover all of it; the
    // full-size image does that.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // over the frame's handles.
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_prepareTimer = new QTimer(this);
    m_prepareTimer->setSingleShot(true);
    connect(m_prepareTimer, &QTimer::timeout, this, &TImgView32::PrepareNextZoomSteps);
}

void TImgView32::SetChess(bool chess)
{
    m_chess = chess;
    viewport()->update();
}

void TImgView32::SetBackgroundColor(QColor c)
{
    m_color = c;
    viewport()->update();
}

// Gives the canvas's top-left corner in logical viewport pixels, each axis on its own. A 400-unit
// canvas at scale 0.5 is 200 pixels wide; in a 501-pixel view it starts at floor(301 / 2) = 150.
// One wider than the view and scrolled by 120 starts at -120.
QPointF TImgView32::OriginFor(double s, int scrollX, int scrollY) const
{
    const double cw = m_doc.Canvas.Width() * s, ch = m_doc.Canvas.Height() * s;
    const QSize vs = viewport()->size();
    // A canvas smaller than the view is centred; a larger one scrolls.
    const double x = cw < vs.width() ? std::floor((vs.width() - cw) / 2) : -scrollX;
    const double y = ch < vs.height() ? std::floor((vs.height() - ch) / 2) : -scrollY;
    return {x, y};
}

QPointF TImgView32::CanvasOrigin() const
{
    return OriginFor(m_doc.Scale(), horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// Predicts the origin after a zoom to s without touching the scroll bars. For a 2000-unit canvas
// at 0.5 in a 600-pixel view the bar's maximum is 400, so a bar now at 700 would be pulled back
// and the origin is -400. It must stay in step with Relayout, or the copies made ahead are for the
// wrong position.
QPointF TImgView32::OriginAt(double s) const
{
    // As Relayout would set the scroll ranges, and the bars keep their values within them.
    const QSize vs = viewport()->size();
    const int maxX = std::max(0, static_cast<int>(std::ceil(m_doc.Canvas.Width() * s)) - vs.width());
    const int maxY = std::max(0, static_cast<int>(std::ceil(m_doc.Canvas.Height() * s)) - vs.height());
    return OriginFor(s, std::min(horizontalScrollBar()->value(), maxX), std::min(verticalScrollBar()->value(), maxY));
}

// Works as a small state machine over m_prepareStep: 0 begins a round, 1 prepares one wheel step
// in, 2 one step out, 3 means done. The timer calls it again and again until the round ends; a
// repaint sets it back to 0.
void TImgView32::PrepareNextZoomSteps()
{
    if (!m_doc.HasDocument() || m_doc.Canvas.Empty())
        return;
    // Copies made ahead serve a wheel step over a few large pictures; over thousands of layers
    // each copy would plan the whole frame again. Such a view draws each zoom when it comes.
    if (m_doc.LayerCount() > kMostLayersPreparedAhead)
        return;
    const double s = m_doc.Scale();
    if (m_prepareStep == 0) {
        // A repaint at an unchanged scale, such as after a scroll, skips this and starts a new
        // round without forgetting the earlier copies.
        if (s != m_preparedScale)
            m_renderCache.ForgetPrepared();
        m_preparedScale = s;
        m_renderCache.StartPreparing();
        m_prepareStep = 1;
    }
    // Kept copies for three zooms stay within a generous bound; beyond it nothing is made ahead.
    constexpr size_t kBudget = size_t(512) << 20;
    const double dpr = viewport()->devicePixelRatioF();
    const QSize ds = DeviceSize(viewport()->size(), dpr);
    while (m_prepareStep <= 2) {
        // Checked before each copy is made, so the total can pass the bound by the last one.
        // Leaving the loop still ends the round below.
        if (m_renderCache.Bytes() > kBudget)
            break;
        // The same WheelStep on the same float scale as in wheelEvent, so the zoom prepared is the
        // one the wheel will ask for. The origin below is rounded as RenderInto rounds it, for the
        // same reason.
        const double target = WheelStep(static_cast<float>(s), m_prepareStep == 2);
        const QPointF o = OriginAt(target);
        // One copy per step, so input and repaints come first.
        if (!PrepareView(m_doc, ds.width(), ds.height(), target * dpr, std::round(o.x() * dpr),
                         std::round(o.y() * dpr), m_renderCache, 1)) {
            // A zero timeout goes back through the event loop; m_prepareStep is unchanged, so the
            // next call resumes this zoom.
            m_prepareTimer->start(0);
            return;
        }
        ++m_prepareStep;
    }
    m_renderCache.FinishPreparing();
    m_prepareStep = 3;
}

// Takes logical viewport pixels: with the origin at 150 and scale 0.5, x = 250 gives (250 - 150) /
// 0.5 = 200. Points off the canvas are not clamped and may come out negative or beyond its size.
// The scale must not be zero.
QPointF TImgView32::ScreenToCanvas(QPointF p) const
{
    const QPointF o = CanvasOrigin();
    return {(p.x() - o.x()) / m_doc.Scale(), (p.y() - o.y()) / m_doc.Scale()};
}

QPointF TImgView32::CanvasToScreen(QPointF p) const
{
    const QPointF o = CanvasOrigin();
    return {p.x() * m_doc.Scale() + o.x(), p.y() * m_doc.Scale() + o.y()};
}

// Intersects the canvas with the viewport and returns the top-left and bottom-right corners. A
// centred canvas gives its own edges; a scrolled one is cut at the view's edges.
std::pair<QPointF, QPointF> TImgView32::VisibleCanvasOnScreen() const
{
    const QSize vs = viewport()->size();
    const QPointF o = CanvasOrigin();
    const double s = m_doc.Scale();
    const double l = std::max(0.0, o.x()), t = std::max(0.0, o.y());
    const double r = std::min<double>(vs.width(), o.x() + m_doc.Canvas.Width() * s);
    const double b = std::min<double>(vs.height(), o.y() + m_doc.Canvas.Height() * s);
    return {QPointF(l, t), QPointF(r, b)};
}

// The middle of the part of the canvas that shows, in canvas units. At scale 1, scrolled by 300 in
// a 600-pixel view, the middle is screen x = 300, which is canvas x = 600.
QPointF TImgView32::ViewCentreInCanvas() const
{
    const auto [lt, rb] = VisibleCanvasOnScreen();
    return ScreenToCanvas((lt + rb) / 2);
}

TFloatRect TImgView32::VisibleCanvas() const
{
    const auto [lt, rb] = VisibleCanvasOnScreen();
    const QPointF a = ScreenToCanvas(lt), b = ScreenToCanvas(rb);
    return TFloatRect{float(a.x()), float(a.y()), float(b.x()), float(b.y())};
}

// Sets the scroll ranges from the scaled canvas, rounded up so that a last partial pixel can still
// be reached: 1001 units at 0.5 count as 501 pixels. setRange also pulls a bar's value back into
// the new range.
void TImgView32::Relayout()
{
    const double s = m_doc.Scale();
    const QSize vs = viewport()->size();
    const int cw = static_cast<int>(std::ceil(m_doc.Canvas.Width() * s));
    const int ch = static_cast<int>(std::ceil(m_doc.Canvas.Height() * s));
    horizontalScrollBar()->setPageStep(vs.width());
    verticalScrollBar()->setPageStep(vs.height());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, std::max(0, cw - vs.width()));
    verticalScrollBar()->setRange(0, std::max(0, ch - vs.height()));
    viewport()->update();
}

void TImgView32::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
}

// The origin is read from the bars at each paint, so a full repaint replaces moving the old pixels
// and the offsets are not needed.
void TImgView32::scrollContentsBy(int, int) { viewport()->update(); }

QRectF TImgView32::ScreenRectOf(const TFloatRect& r) const
{
    const QPointF a = CanvasToScreen(QPointF(r.Left, r.Top));
    const QPointF b = CanvasToScreen(QPointF(r.Right, r.Bottom));
    return QRectF(a, b).normalized();
}

// Returns global screen coordinates, clipped to the viewport, or a null rectangle when no layer is
// selected or the selected one is scrolled out of sight.
QRect TImgView32::SelectedLayerOnScreen() const
{
    const TPositionedLayer* layer = m_doc.SelectedLayer();
    if (!layer)
        return QRect();
    const QRect onView = ScreenRectOf(layer->Location).toAlignedRect() & viewport()->rect();
    return onView.isEmpty() ? QRect() : QRect(viewport()->mapToGlobal(onView.topLeft()), onView.size());
}

// Used for both the painted buffer and the copies made ahead, so their sizes agree: 803 logical
// pixels at a ratio of 1.5 are 1204.5, rounded to 1205.
QSize TImgView32::DeviceSize(QSize logical, double dpr)
{
    return QSize(int(std::lround(logical.width() * dpr)), int(std::lround(logical.height() * dpr)));
}

void TImgView32::RenderInto(TBitmap32& buffer, double dpr) const
{
    if (m_chess) {
        const QPoint g = viewport()->mapToGlobal(QPoint(0, 0));
        FillChessBoard(buffer, int(std::lround(g.x() * dpr)), int(std::lround(g.y() * dpr)));
    } else {
        // Alpha is forced to opaque; any transparency in m_color is ignored.
        buffer.Clear(0xFF000000u | (uint32_t(m_color.red()) << 16) | (uint32_t(m_color.green()) << 8) |
                     uint32_t(m_color.blue()));
    }
    const QPointF o = CanvasOrigin();
    // The origin is rounded to a whole device pixel: 151 at a ratio of 1.5 is 226.5 and becomes
    // 227.
    RenderView(m_doc, buffer, m_doc.Scale() * dpr, std::round(o.x() * dpr), std::round(o.y() * dpr), &m_renderCache);
}

// Renders what the view shows, but without the selection frame and handles, which only paintEvent
// draws. It uses its own buffer and leaves m_buffer alone.
QImage TImgView32::Snapshot()
{
    const double dpr = viewport()->devicePixelRatioF();
    const QSize ds = DeviceSize(viewport()->size(), dpr);
    TBitmap32 buffer(ds.width(), ds.height());
    RenderInto(buffer, dpr);
    QImage img(reinterpret_cast<const uchar*>(buffer.Bits()), ds.width(), ds.height(), ds.width() * 4,
               QImage::Format_RGB32);
    // The first image only borrows the local buffer's memory, which is gone on return, so a deep
    // copy is handed out.
    QImage copy = img.copy();
    copy.setDevicePixelRatio(dpr);
    return copy;
}

// The tables give each handle's place as a fraction of the frame; entry 0 is a filler, as handles
// count from 1. For a frame at (10, 20) sized 100 by 60, handle 4 is centred on (110, 50) and its
// square starts at (106.5, 46.5).
QRectF TImgView32::HandleRect(const QRectF& f, int handle) const
{
    // 1 top-left, 2 top, 3 top-right, 4 right, 5 bottom-right, 6 bottom, 7 bottom-left, 8 left.
    static const double fx[9] = {0, 0, 0.5, 1, 1, 1, 0.5, 0, 0};
    static const double fy[9] = {0, 0, 0, 0, 0.5, 1, 1, 1, 0.5};
    const QPointF c(f.left() + f.width() * fx[handle], f.top() + f.height() * fy[handle]);
    return QRectF(c.x() - kHandleSize / 2, c.y() - kHandleSize / 2, kHandleSize, kHandleSize);
}

void TImgView32::paintEvent(QPaintEvent*)
{
    const QSize vs = viewport()->size();
    if (vs.isEmpty())
        return;
    // Rendered at the screen's device pixels, so photos stay sharp on a scaled desktop; the
    // zoom keeps its meaning in the desktop's (logical) pixels.
    const double dpr = viewport()->devicePixelRatioF();
    const QSize ds = DeviceSize(vs, dpr);
    if (m_buffer.Width() != ds.width() || m_buffer.Height() != ds.height())
        m_buffer.SetSize(ds.width(), ds.height());
    RenderInto(m_buffer, dpr);
    // The widget shows the compositor's buffer without copying it.
    QImage img(reinterpret_cast<const uchar*>(m_buffer.Bits()), ds.width(), ds.height(), ds.width() * 4,
               QImage::Format_RGB32);
    // Makes the device-sized image cover its logical size when drawn at (0, 0).
    img.setDevicePixelRatio(dpr);
    QPainter p(viewport());
    p.drawImage(0, 0, img);
    // What shows may have changed: a new round of making copies ahead once the view is idle.
    m_prepareStep = 0;
    // Starting a running timer restarts its wait, so steady scrolling or dragging keeps putting
    // the preparation off.
    m_prepareTimer->start(kIdleBeforePreparing);
    const TRubberbandLayer* frame = m_doc.SelectionFrame();
    if (frame && frame->Visible && frame->ChildLayer) {
        const QRectF f = ScreenRectOf(frame->Location);
        QPen dash(Qt::black, 1, Qt::DashLine);
        p.setPen(QPen(Qt::white, 1));
        // A solid white line under the black dashes keeps the frame visible on both dark and light
        // pictures. The rectangle is one pixel smaller because a one-pixel pen draws its right and
        // bottom lines just outside it.
        p.drawRect(f.adjusted(0, 0, -1, -1));
        p.setPen(dash);
        p.drawRect(f.adjusted(0, 0, -1, -1));
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        for (int h = 1; h <= 8; ++h)
            p.drawRect(HandleRect(f, h));
    }
}

// Searches from the highest index down, so the last of several overlapping layers wins. The test
// uses the layer's rectangle, so a see-through part of a picture counts as a hit too.
TPositionedLayer* TImgView32::LayerAt(QPointF pt) const
{
    for (int i = m_doc.LayerCount() - 1; i >= 0; --i) {
        TPositionedLayer* l = m_doc.Layer(i);
        if (!l->Visible || !l->MouseEvents || l == m_doc.SelectionFrame())
            continue;
        if (ScreenRectOf(l->Location).contains(pt))
            return l;
    }
    return nullptr;
}

// Returns 0 for a miss, 1 to 8 for a handle and 9 for the inside. Handles come first since they
// overlap the inside, and each is grown by one pixel a side, making a 9-pixel target. On a tiny
// frame with overlapping handles the lowest number wins.
int TImgView32::FrameHitTest(QPointF pt) const
{
    const TRubberbandLayer* frame = m_doc.SelectionFrame();
    if (!frame || !frame->Visible || !frame->ChildLayer)
        return 0;
    const QRectF f = ScreenRectOf(frame->Location);
    for (int h = 1; h <= 8; ++h)
        if (HandleRect(f, h).adjusted(-1, -1, 1, 1).contains(pt))
            return h;
    return f.contains(pt) ? 9 : 0;
}

void TImgView32::mousePressEvent(QMouseEvent* event)
{
    m_sinceNudge.invalidate(); // a click ends a run of nudges
    setFocus(Qt::MouseFocusReason);
    const QPointF pt = event->position();
    TPositionedLayer* pressed = nullptr;
    if (event->button() == Qt::LeftButton) {
        // The frame is tried before the layers, so a press inside it drags the selected layer even
        // where another layer lies on top.
        const int hit = FrameHitTest(pt);
        if (hit) {
            pressed = m_doc.SelectionFrame();
            m_dragHandle = hit;
            m_dragRecorded = false;
            m_dragStart = pt;
            m_dragStartLocation = m_doc.SelectionFrame()->Location;
        } else if ((pressed = LayerAt(pt))) {
            m_doc.LayerMouseDown(pressed);
            m_dragHandle = 9; // a press on a layer can drag it straight away
            m_dragRecorded = false;
            m_dragStart = pt;
            m_dragStartLocation = pressed->Location;
        }
    } else if (event->button() == Qt::RightButton) {
        // The right button may select a layer but never sets m_dragHandle, so it cannot begin a
        // drag.
        pressed = FrameHitTest(pt) ? m_doc.SelectionFrame() : LayerAt(pt);
        if (pressed && pressed != m_doc.SelectionFrame())
            m_doc.LayerMouseDown(pressed);
    }
    emit MouseDown(event, pressed);
}

void TImgView32::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click presses as a click does (selecting, starting a drag).
    mousePressEvent(event);
    // The layer is looked up after the press has been handled, so listeners are told of it with
    // the selection already made.
    if (event->button() == Qt::LeftButton)
        if (TPositionedLayer* layer = LayerAt(event->position()))
            emit LayerDoubleClicked(layer);
}

void TImgView32::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pt = event->position();
    if (!(event->buttons() & Qt::LeftButton) || !m_dragHandle) {
        static const Qt::CursorShape shapes[10] = {Qt::ArrowCursor,    Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                   Qt::SizeBDiagCursor, Qt::SizeHorCursor,   Qt::SizeFDiagCursor,
                                                   Qt::SizeVerCursor,   Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                                   Qt::SizeAllCursor};
        viewport()->setCursor(shapes[FrameHitTest(pt)]);
        return;
    }
    TRubberbandLayer* frame = m_doc.SelectionFrame();
    // The selection can vanish in mid-drag; the move is then ignored.
    if (!frame || !frame->ChildLayer)
        return;
    const double s = m_doc.Scale();
    const float dx = static_cast<float>((pt.x() - m_dragStart.x()) / s);
    const float dy = static_cast<float>((pt.y() - m_dragStart.y()) / s);
    // Each move starts again from the rectangle saved at the press, so rounding does not add up
    // and a size held at the minimum follows the pointer again when it comes back. At scale 0.5,
    // 30 screen pixels move it by 60 units.
    TFloatRect r = m_dragStartLocation;
    const int h = m_dragHandle;
    if (h == 9) {
        r.Left += dx;
        r.Right += dx;
        r.Top += dy;
        r.Bottom += dy;
    } else {
        // The dragged edge stops at the minimum size while the opposite one stays put. With Left
        // 100, Right 200, MinWidth 10 and dx 150, Left becomes min(250, 190) = 190. A corner
        // handle matches one horizontal and one vertical test.
        if (h == 1 || h == 7 || h == 8)
            r.Left = std::min(r.Left + dx, r.Right - frame->MinWidth);
        if (h == 3 || h == 4 || h == 5)
            r.Right = std::max(r.Right + dx, r.Left + frame->MinWidth);
        if (h == 1 || h == 2 || h == 3)
            r.Top = std::min(r.Top + dy, r.Bottom - frame->MinHeight);
        if (h == 5 || h == 6 || h == 7)
            r.Bottom = std::max(r.Bottom + dy, r.Top + frame->MinHeight);
    }
    // Emitted before the drag is applied, so listeners get the frame's location from before this
    // move along with the wanted one.
    emit FrameDragged(frame->Location, r, h, event->modifiers());
    DragSelectedLayer(m_doc, r, m_dragRecorded);
}

void TImgView32::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragHandle) {
        // Cleared before the signal, so its listeners already find the drag over. The signal also
        // follows a plain click on a layer, with no movement.
        m_dragHandle = 0;
        emit FrameDragFinished();
    }
}

void TImgView32::wheelEvent(QWheelEvent* event)
{
    if (!m_doc.HasDocument())
        return;
    // Qt reports 120 for a usual wheel notch: -240 gives two steps in, and a delta below 120
    // either way gives none.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0)
        return;
    float s = m_doc.Scale();
    // A positive delta is the wheel turned away from the user: zoom out by 1.1 a step.
    for (int i = 0; i < std::abs(steps); ++i)
        s = WheelStep(s, steps > 0);
    m_doc.SetScale(s);
    // Needs the new scale, so it comes after SetScale; listeners of WheelScaled then find the
    // scroll ranges up to date.
    Relayout();
    emit WheelScaled();
    event->accept();
}

void TImgView32::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        emit DeletePressed();
        return;
    }
    // The arrow keys move the selected content layer by one canvas unit, ten with Shift; with
    // nothing to move they scroll the view as usual.
    const int key = event->key();
    // Arrows are not taken as nudges during a drag, since the next mouse move would set the
    // position from the drag's start and lose the nudge.
    if ((key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && m_dragHandle == 0) {
        const float step = (event->modifiers() & Qt::ShiftModifier) ? 10.0f : 1.0f;
        const float dx = key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0;
        const float dy = key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0;
        // Presses 400 ms apart stay in one run; a pause of 1000 ms or more, or a mouse press,
        // begins a new one.
        m_nudges.Open = m_sinceNudge.isValid() && m_sinceNudge.elapsed() < kNudgeRunMs;
        if (NudgeSelectedLayer(m_doc, dx, dy, &m_nudges)) {
            // Restarted by each successful nudge, so a run lasts as long as the key keeps
            // repeating.
            m_sinceNudge.start();
            return;
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TImgView32::contextMenuEvent(QContextMenuEvent* event) { emit ContextRequested(event->globalPos()); }

} // namespace tessaria
