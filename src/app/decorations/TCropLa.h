// "Crop Layer": the layer's picture darkened in a view of its own, with a bright crop
// rectangle moved and sized by its handles; OK keeps the part under it. In the locked mode
// (templates) the rectangle keeps a cell's proportions and Cancel is disabled.
#pragma once
#include "decorations/Geometry.h"

#include <QtWidgets/QDialog>

class QPushButton;

namespace tessaria {

// The dialog's view: the fitted, darkened picture and the crop rectangle in bitmap pixels.
class TCropView : public QWidget {
    Q_OBJECT
public:
    explicit TCropView(QWidget* parent = nullptr);
    // A new picture (darkened here) and a fresh 64 x 64 rectangle in the middle.
    void SetPicture(const TBitmap32& picture);
    const TFloatRect& Rectangle() const { return m_rect; }
    void SetRectangle(const TFloatRect& r);
    // 0: resize freely; otherwise width / height kept while a handle is dragged.
    void SetLockedRatio(double ratio) { m_ratio = ratio; }
    double Scale() const { return m_scale; }
    // Bitmap pixel -> view point, and back.
    QPointF ToView(double x, double y) const;
    QPointF ToBitmap(QPointF p) const;
    // The picture as last painted (dark outside the rectangle, brightened inside).
    const TBitmap32& Painted() const { return m_painted; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Fit();
    void Compose();
    int HandleAt(QPointF p) const;
    TBitmap32 m_dark;   // the darkened picture, full size
    TBitmap32 m_fitted; // the darkened picture at view scale
    TBitmap32 m_painted;
    double m_scale = 1;
    QPointF m_origin;
    TFloatRect m_rect;
    double m_ratio = 0;
    int m_handle = 0;
    QPointF m_last;
};

class TCropLa : public QDialog, public ILockedCrop {
    Q_OBJECT
public:
    // Templates' "Crop manually": the locked mode on the selected layer.
    void CropLocked(TDocument& doc, double ratio) override;
    TCropLa(TDocument& doc, QWidget* parent = nullptr);
    TCropView* View() const { return m_view; }
    QPushButton* CancelButton() const { return m_cancel; }
    // Shows the dialog; `lockedRatio` > 0 is the template cell's width / height (Cancel disabled).
    int Run(double lockedRatio = 0);
    void accept() override;

private:
    TDocument& m_doc;
    TCropView* m_view;
    QPushButton* m_cancel;
    double m_ratio = 0;
};

} // namespace tessaria
