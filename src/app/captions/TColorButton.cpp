/*
 * Draws a tool button whose icon is a colour swatch and builds its drop-down once, in the
 * constructor: sixteen swatches and a button for Qt's colour dialog. Each choice goes through
 * SetColor(), which stores the colour and redraws the icon but emits nothing; an owner is told
 * only by FaceClicked() and then reads Color().
 */
#include "captions/TColorButton.h"

#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidgetAction>

namespace tessaria {

const QList<QColor>& TColorButton::Palette()
{
    static const QList<QColor> colours{
        QColor(0, 0, 0),       QColor(128, 0, 0),   QColor(0, 128, 0),   QColor(128, 128, 0),
        QColor(0, 0, 128),     QColor(128, 0, 128), QColor(0, 128, 128), QColor(128, 128, 128),
        QColor(192, 192, 192), QColor(255, 0, 0),   QColor(0, 255, 0),   QColor(255, 255, 0),
        QColor(0, 0, 255),     QColor(255, 0, 255), QColor(0, 255, 255), QColor(255, 255, 255)};
    return colours;
}

TColorButton::TColorButton(QColor colour, QWidget* parent) : QToolButton(parent), m_colour(colour)
{
    setPopupMode(QToolButton::MenuButtonPopup);
    setIconSize(QSize(28, 16));
    auto* menu = new QMenu(this);
    auto* grid = new QWidget(menu);
    auto* layout = new QGridLayout(grid);
    layout->setSpacing(2);
    layout->setContentsMargins(4, 4, 4, 4);
    for (int i = 0; i < Palette().size(); ++i) {
        const QColor c = Palette()[i];
        auto* swatch = new QToolButton(grid);
        swatch->setObjectName(QStringLiteral("Swatch%1").arg(i));
        swatch->setAutoRaise(true);
        QPixmap px(16, 16);
        px.fill(c);
        swatch->setIcon(QIcon(px));
        swatch->setToolTip(c.name());
        // The swatches are plain widgets inside a QWidgetAction, so a click on one does not close
        // the menu by itself.
        connect(swatch, &QToolButton::clicked, this, [this, menu, c] {
            SetColor(c);
            menu->close();
        });
        // Four to a row: swatch 9, red, lands in row 2, column 1.
        layout->addWidget(swatch, i / 4, i % 4);
    }
    auto* other = new QPushButton(tr("Other..."), grid);
    connect(other, &QPushButton::clicked, this, [this, menu] {
        menu->close();
        const QColor c = QColorDialog::getColor(m_colour, this);
        // Cancelling the dialog returns an invalid colour, which keeps the old one.
        if (c.isValid())
            SetColor(c);
    });
    layout->addWidget(other, 4, 0, 1, 4);
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(grid);
    menu->addAction(action);
    setMenu(menu);
    // With MenuButtonPopup the arrow opens the menu without emitting clicked(), so only the face
    // gets here.
    connect(this, &QToolButton::clicked, this, &TColorButton::FaceClicked);
    Paint();
}

void TColorButton::SetColor(QColor colour)
{
    m_colour = colour;
    Paint();
}

void TColorButton::Paint()
{
    QPixmap px(iconSize());
    px.fill(m_colour);
    QPainter p(&px);
    p.setPen(QColor(96, 96, 96));
    // A one-pixel pen reaches one pixel past the rectangle's size; without the -1 the right and
    // bottom edges would fall outside the icon.
    p.drawRect(px.rect().adjusted(0, 0, -1, -1));
    p.end();
    setIcon(QIcon(px));
    setToolTip(tr("%1 — click to use this colour; the arrow chooses another").arg(m_colour.name()));
}

} // namespace tessaria
