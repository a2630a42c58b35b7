// A colour button: its face shows the colour and, when clicked, asks the owner to take it up;
// the arrow beside it opens a palette that only changes the button's colour.
#pragma once
#include <QtGui/QColor>
#include <QtWidgets/QToolButton>

namespace tessaria {

class TColorButton : public QToolButton {
    Q_OBJECT
public:
    TColorButton(QColor colour, QWidget* parent = nullptr);
    QColor Color() const { return m_colour; }
    void SetColor(QColor colour);
    // The sixteen basic colours the palette offers, then "Other..." for any colour.
    static const QList<QColor>& Palette();

signals:
    // The face was clicked.
    void FaceClicked();

private:
    void Paint();
    QColor m_colour;
};

} // namespace tessaria
