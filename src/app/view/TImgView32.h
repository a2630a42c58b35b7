// The zoomable, scrollable canvas view: shows the compositor's buffer over the chess board
// or a colour fixed to the screen, and the selection frame with its eight handles.
#pragma once
#include "document/Document.h"
#include "document/Render.h"
#include "edit/LayerCommands.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QColor>
#include <QtWidgets/QAbstractScrollArea>

#include <utility>

namespace tessaria {

class TImgView32 : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TImgView32(TDocument& doc, QWidget* parent = nullptr);

    // View background: the chess board, or a solid colour.
    void SetChess(bool chess);
    bool Chess() const { return m_chess; }
    void SetBackgroundColor(QColor c);
    QColor BackgroundColor() const { return m_color; }

    // Screen position of canvas pixel (0, 0) inside the viewport.
    QPointF CanvasOrigin() const;
    QPointF ScreenToCanvas(QPointF p) const;
    QPointF CanvasToScreen(QPointF p) const;
    // The centre of the visible part of the canvas area, in canvas coordinates.
    QPointF ViewCentreInCanvas() const;
    // The visible part of the canvas, in canvas coordinates.
    TFloatRect VisibleCanvas() const;
    // The visible part of the selected layer in global screen coordinates (empty: none).
    QRect SelectedLayerOnScreen() const;
    // Size of the viewport (the view's client area).
    QSize ClientSize() const { return viewport()->size(); }

    // Recomputes the scroll ranges after a change of scale or canvas size, and repaints.
    void Relayout();
    // The rendered viewport as the user sees it (background, canvas, layers, markers), at the
    // screen's device pixels (its devicePixelRatio tells how many a logical pixel holds).
    QImage Snapshot();

    // The scaled layer pictures kept between repaints (and made ahead for the next zoom steps).
    const TRenderCache& RenderCache() const { return m_renderCache; }

    // Hit test: the topmost layer with mouse events under a viewport point, or null.
    TPositionedLayer* LayerAt(QPointF viewportPoint) const;
    // Which handle of the frame lies under the point: 0 none, 1..8 handles, 9 inside.
    int FrameHitTest(QPointF viewportPoint) const;

signals:
    // A mouse press on the view, after the pressed layer (if any) was selected.
    void MouseDown(QMouseEvent* event, tessaria::TPositionedLayer* layer);
    // The selection frame was dragged: old and proposed location, the handle (1..8, 9 = move).
    void FrameDragged(tessaria::TFloatRect oldLocation, tessaria::TFloatRect& newLocation, int handle,
                      Qt::KeyboardModifiers modifiers);
    void FrameDragFinished();
    void WheelScaled();
    void DeletePressed();
    void ContextRequested(QPoint globalPos);
    // A double click with the left button on a layer (after the press selected it).
    void LayerDoubleClicked(tessaria::TPositionedLayer* layer);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The top left and bottom right of the visible part of the canvas on screen (viewport
    // coordinates).
    std::pair<QPointF, QPointF> VisibleCanvasOnScreen() const;
    void RenderInto(TBitmap32& buffer, double dpr) const;
    // Where canvas pixel (0, 0) is on screen at `scale` with the scroll bars at these values.
    QPointF OriginFor(double scale, int scrollX, int scrollY) const;
    // Where canvas pixel (0, 0) would be on screen at `scale` with the scroll bars as they are
    // (their values clamped to the ranges that scale gives).
    QPointF OriginAt(double scale) const;
    // One idle step of making the scaled copies for the next zoom steps in and out.
    void PrepareNextZoomSteps();
    static QSize DeviceSize(QSize logical, double dpr);
    QRectF ScreenRectOf(const TFloatRect& r) const;
    QRectF HandleRect(const QRectF& frame, int handle) const;

    TDocument& m_doc;
    // Scaled layer pictures kept between repaints (a drag redraws only the moving layer).
    mutable TRenderCache m_renderCache;
    // Makes the next zoom steps' copies once the view has been idle for a moment.
    QTimer* m_prepareTimer = nullptr;
    double m_preparedScale = 0; // the scale the copies made ahead were made around
    int m_prepareStep = 0;      // 0: a new round; 1: zoom in; 2: zoom out; 3: done
    bool m_chess = true;
    QColor m_color = QColor(128, 128, 128);
    TBitmap32 m_buffer;
    // Drag state of the frame.
    int m_dragHandle = 0;
    bool m_dragRecorded = false; // the drag has recorded its undo snapshot
    QPointF m_dragStart;
    TFloatRect m_dragStartLocation;
    // Arrow-key nudges less than a second apart make one undo step.
    TNudgeRun m_nudges;
    QElapsedTimer m_sinceNudge;
};

} // namespace tessaria
