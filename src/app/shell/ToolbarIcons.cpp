/*
 * Draws the toolbar's pictures in code, so that they are sharp at whatever size is asked for.
 * ToolbarIcon wraps a name in an icon engine; when Qt wants a picture, the engine's paint and
 * pixmap both go through scaledPixmap, which looks in a cache and otherwise has Draw paint the
 * named picture. Draw works on a grid of 48 by 48 units and the engine scales the painter to the
 * real size. Names are matched exactly, and an unknown one gives an empty, transparent picture.
 */
#include "shell/ToolbarIcons.h"

#include <QtCore/QHash>
#include <QtGui/QIconEngine>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>

#include <algorithm>
#include <cmath>

namespace tessaria {

namespace {

// A sheet with its top right corner folded, 10 units each way, so the rectangle must be larger
// than that. For a rectangle from x 20 to 42 the cut starts at 32. It leaves its own pen and brush
// in the painter, so callers set theirs again before drawing on.
void Page(QPainter& p, QRectF r, QColor tint)
{
    QPainterPath page;
    page.moveTo(r.topLeft());
    page.lineTo(r.right() - 10, r.top());
    page.lineTo(r.right(), r.top() + 10);
    page.lineTo(r.bottomRight());
    page.lineTo(r.bottomLeft());
    page.closeSubpath();
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, tint);
    p.setPen(QPen(QColor(90, 100, 120), 1.5));
    p.setBrush(g);
    p.drawPath(page);
    p.drawLine(QPointF(r.right() - 10, r.top()), QPointF(r.right() - 10, r.top() + 10));
    p.drawLine(QPointF(r.right() - 10, r.top() + 10), QPointF(r.right(), r.top() + 10));
}

// The gradient runs between fixed points of the grid, not relative to the shape it fills, so
// callers pass the rectangle of the shape itself to get the full range of colour.
QLinearGradient Vertical(QRectF r, QColor top, QColor bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// Each picture is built from back to front, later shapes covering earlier ones, so the order of
// the calls matters. Coordinates must stay within 0 to 48, pen width included, or the edge is cut
// off.
void Draw(QPainter& p, const QString& name)
{
    const QPen outline(QColor(60, 70, 90), 1.5);
    if (name == "Blank") {
        Page(p, QRectF(10, 5, 28, 38), QColor(220, 228, 240));
    } else if (name == "Templates") {
        p.setPen(outline);
        p.setBrush(Vertical(QRectF(4, 8, 40, 32), QColor(250, 250, 252), QColor(220, 226, 236)));
        p.drawRoundedRect(QRectF(4, 8, 40, 32), 3, 3);
        const QColor tiles[] = {QColor(240, 120, 110), QColor(110, 170, 230), QColor(120, 200, 140), QColor(250, 200, 90)};
        const QRectF rects[] = {QRectF(8, 12, 18, 14), QRectF(28, 12, 12, 9), QRectF(28, 23, 12, 13), QRectF(8, 28, 18, 8)};
        // Colours and rectangles are paired by index, so both arrays must keep the same length as
        // the loop.
        for (int i = 0; i < 4; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(tiles[i]);
            p.drawRect(rects[i]);
        }
    } else if (name == "Open") {
        p.setPen(outline);
        p.setBrush(Vertical(QRectF(4, 10, 40, 30), QColor(250, 210, 110), QColor(220, 160, 50)));
        QPainterPath back;
        back.moveTo(4, 40);
        back.lineTo(4, 12);
        back.lineTo(16, 12);
        back.lineTo(20, 16);
        back.lineTo(40, 16);
        back.lineTo(40, 40);
        back.closeSubpath();
        p.drawPath(back);
        QPainterPath front;
        front.moveTo(4, 40);
        front.lineTo(10, 22);
        front.lineTo(46, 22);
        front.lineTo(40, 40);
        front.closeSubpath();
        p.setBrush(Vertical(QRectF(4, 22, 42, 18), QColor(255, 228, 150), QColor(235, 180, 70)));
        p.drawPath(front);
    } else if (name == "Save") {
        p.setPen(outline);
        p.setBrush(Vertical(QRectF(6, 6, 36, 36), QColor(90, 130, 200), QColor(40, 70, 140)));
        p.drawRoundedRect(QRectF(6, 6, 36, 36), 4, 4);
        p.setBrush(QColor(245, 246, 250));
        p.drawRect(QRectF(12, 6, 24, 14));
        p.setBrush(QColor(200, 205, 215));
        p.drawRect(QRectF(14, 28, 20, 14));
        p.setBrush(QColor(40, 70, 140));
        p.drawRect(QRectF(28, 9, 5, 8));
    } else if (name == "Print") {
        p.setPen(outline);
        Page(p, QRectF(13, 4, 22, 18), QColor(236, 240, 246));
        // Page has changed the pen, so the outline is set again. The sheet reaches down to y 22
        // and the body starts at 18, which hides the sheet's lower end.
        p.setPen(outline);
        p.setBrush(Vertical(QRectF(4, 18, 40, 18), QColor(200, 206, 216), QColor(140, 148, 162)));
        p.drawRoundedRect(QRectF(4, 18, 40, 18), 4, 4);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(12, 30, 24, 14));
        p.setBrush(QColor(90, 200, 110));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(38, 24), 2, 2);
    } else if (name == "Copy") {
        Page(p, QRectF(6, 4, 24, 30), QColor(226, 232, 242));
        Page(p, QRectF(18, 14, 24, 30), QColor(210, 222, 240));
    } else if (name == "Paste") {
        p.setPen(outline);
        p.setBrush(Vertical(QRectF(8, 8, 30, 36), QColor(210, 160, 100), QColor(160, 110, 60)));
        p.drawRoundedRect(QRectF(8, 8, 30, 36), 3, 3);
        p.setBrush(QColor(200, 205, 215));
        p.drawRoundedRect(QRectF(16, 4, 14, 8), 2, 2);
        Page(p, QRectF(20, 18, 22, 26), QColor(226, 232, 242));
    } else if (name == "Preview") {
        p.setPen(outline);
        p.setBrush(Vertical(QRectF(4, 8, 40, 28), QColor(80, 90, 110), QColor(30, 36, 50)));
        p.drawRoundedRect(QRectF(4, 8, 40, 28), 3, 3);
        p.setBrush(Vertical(QRectF(8, 12, 32, 20), QColor(120, 190, 250), QColor(90, 160, 90)));
        p.drawRect(QRectF(8, 12, 32, 20));
        p.setBrush(QColor(120, 126, 140));
        p.drawRect(QRectF(20, 36, 8, 5));
        p.drawRect(QRectF(14, 41, 20, 3));
    } else if (name == "Help") {
        p.setPen(outline);
        // The centre of the gradient lies up and left of the circle's own centre at 24, 24, which
        // gives the ball its highlight.
        QRadialGradient g(QPointF(20, 18), 26);
        g.setColorAt(0, QColor(120, 180, 250));
        g.setColorAt(1, QColor(40, 90, 180));
        p.setBrush(g);
        p.drawEllipse(QRectF(5, 5, 38, 38));
        QFont f;
        // Set in pixels, which here are grid units, so the sign grows with the picture and does
        // not depend on the screen's resolution.
        f.setPixelSize(28);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(5, 5, 38, 38), Qt::AlignCenter, QStringLiteral("?"));
    }
}

} // namespace

namespace {

// Draws the picture at the size asked for, when it is first shown (not when the window is made),
// and keeps each size it drew. Disabled pictures are the style's greyed version.
class TToolbarIconEngine : public QIconEngine {
public:
    explicit TToolbarIconEngine(QString name) : m_name(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The device's pixel ratio is passed on, so a dense screen gets a picture with more pixels
        // instead of an enlarged one. Without a device the ratio is taken as 1.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = scaledPixmap(rect.size(), mode, state, dpr);
        painter->drawPixmap(rect, pm);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // The shorter side counts, as the pictures are square. A size of 24 by 24 at scale 1.5
        // gives 36 pixels and a drawing scale of 36 / 48 = 0.75. The lower limit of 1 keeps the
        // pixmap valid for an empty size.
        const int side = std::max(1, static_cast<int>(std::lround(std::min(size.width(), size.height()) * scale)));
        // The 36 pixel picture is kept as "36/0", its greyed version as "36/1". Modes other than
        // Disabled share the normal picture.
        const QString key = QStringLiteral("%1/%2").arg(side).arg(mode == QIcon::Disabled ? 1 : 0);
        if (const auto it = m_made.constFind(key); it != m_made.constEnd())
            return *it;
        QPixmap pm(side, side);
        // A new pixmap has undefined contents, so it is cleared before drawing.
        pm.fill(Qt::transparent);
        {
            // The block ends the painter before the pixmap is handed to the style or copied; a
            // pixmap should not be used elsewhere while it is being painted on.
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.scale(side / 48.0, side / 48.0);
            Draw(p, m_name);
        }
        if (mode == QIcon::Disabled) {
            QStyleOption option;
            option.palette = QApplication::palette();
            pm = QApplication::style()->generatedIconPixmap(QIcon::Disabled, pm, &option);
        }
        // Set after the drawing. Set earlier, it would make the painter scale by the ratio on top
        // of the scaling above.
        pm.setDevicePixelRatio(scale);
        m_made.insert(key, pm);
        return pm;
    }

    // Tells the caller about the square shape: a request for 32 by 24 is answered with 24 by 24.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return QSize(side, side);
    }

    // The copy takes the name and starts with an empty cache, redrawing its pictures as they are
    // needed.
    QIconEngine* clone() const override { return new TToolbarIconEngine(m_name); }
    QString key() const override { return QStringLiteral("TToolbarIconEngine"); }

private:
    QString m_name;
    QHash<QString, QPixmap> m_made;
};

} // namespace

// The icon takes ownership of the engine, so nobody here deletes it. Nothing is drawn yet.
QIcon ToolbarIcon(const QString& name) { return QIcon(new TToolbarIconEngine(name)); }

} // namespace tessaria
