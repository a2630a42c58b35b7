// "Perspective Correction": the target's preview on a checkerboard, its four corners dragged
// one at a time (or all together), then applied to the layer or the canvas on OK.
#pragma once
#include "decorations/Geometry.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QFrame;
class QTimer;

namespace tessaria {

class TPerspectiveView;

class TProGeomo : public QDialog {
    Q_OBJECT
public:
    TProGeomo(TDocument& doc, QWidget* parent = nullptr);
    TPerspectiveView* View() const { return m_view; }
    QCheckBox* Bilinear() const { return m_bilinear; }
    QFrame* Background() const { return m_background; }
    void Reset();
    void accept() override; // "OK"

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDocument& m_doc;
    TPerspectiveView* m_view;
    QCheckBox* m_bilinear;
    QFrame* m_background;
};

// The dialog's drawing surface: the distorted preview, the moving dashed outline and the
// corner squares; presses and drags move the corners.
class TPerspectiveView : public QWidget {
    Q_OBJECT
public:
    explicit TPerspectiveView(QWidget* parent = nullptr);
    void SetPreview(TBitmap32 preview);
    const TBitmap32& Preview() const { return m_preview; }
    const std::array<TFloatPoint, 4>& Corners() const { return m_corners; }
    void SetCorners(const std::array<TFloatPoint, 4>& corners);
    void SetBilinear(bool on);
    // The picture under the overlay, as last drawn.
    const TBitmap32& Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Redraw();
    TBitmap32 m_preview, m_picture;
    std::array<TFloatPoint, 4> m_corners{};
    bool m_bilinear = true;
    int m_grabbed = -1; // -1 none, 0..3 a corner, 4 all
    QPointF m_last;
    double m_dashPhase = 0;
    QTimer* m_ants;
};

} // namespace tessaria
