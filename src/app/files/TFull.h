// Full screen preview: the flattened collage centred on black, scaled to fit the screen.
#pragma once
#include <QtGui/QImage>
#include <QtWidgets/QDialog>

namespace tessaria {

class TFull : public QDialog {
    Q_OBJECT
public:
    explicit TFull(QWidget* parent = nullptr);
    void SetPicture(QImage picture);
    // Where the picture is drawn in the window.
    QRectF PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage m_picture;
};

} // namespace tessaria
