/*
 * Builds closed outlines from fractions of a rectangle, so one design fits a box of whatever size
 * or proportion. P turns a fraction pair into a point, and the functions either trace one contour
 * through such points or lay simple pieces over one another. Shapes made of overlapping pieces use
 * winding fill and are then simplified into a single outline, so that a pen drawn along the path
 * doesn't show the inner borders.
 */
#include "Shapes.h"

#include <QtGui/QTransform>

#include <cmath>

namespace datagen {

namespace {
constexpr double kPi = 3.14159265358979323846;
// Fractions may leave 0..1: Heart uses -0.05 and 1.05 for control points, which pull the curve
// without lying on it.
QPointF P(const QRectF& r, double x, double y) { return {r.left() + x * r.width(), r.top() + y * r.height()}; }
} // namespace

QPainterPath Heart(const QRectF& r)
{
    QPainterPath p;
    p.moveTo(P(r, 0.5, 0.95));
    p.cubicTo(P(r, 0.1, 0.65), P(r, -0.05, 0.3), P(r, 0.25, 0.12));
    p.cubicTo(P(r, 0.4, 0.04), P(r, 0.5, 0.18), P(r, 0.5, 0.25));
    p.cubicTo(P(r, 0.5, 0.18), P(r, 0.6, 0.04), P(r, 0.75, 0.12));
    p.cubicTo(P(r, 1.05, 0.3), P(r, 0.9, 0.65), P(r, 0.5, 0.95));
    p.closeSubpath();
    return p;
}

QPainterPath Star(const QRectF& r, int points, double inner)
{
    QPainterPath p;
    for (int i = 0; i < points * 2; ++i) {
        // Starts at the top, since y grows downwards and -90 degrees points up. Five points give
        // ten corners 36 degrees apart.
        const double a = -kPi / 2 + i * kPi / points;
        // Even corners are tips on the box's edge; odd ones are notches at the share inner of that
        // radius.
        const double rad = (i % 2 == 0) ? 0.5 : 0.5 * inner;
        const QPointF pt = P(r, 0.5 + rad * std::cos(a), 0.5 + rad * std::sin(a));
        if (i == 0)
            p.moveTo(pt);
        else
            p.lineTo(pt);
    }
    p.closeSubpath();
    return p;
}

QPainterPath Cloud(const QRectF& r)
{
    QPainterPath p;
    // With the default odd-even rule, places covered by two ellipses would turn into holes.
    p.setFillRule(Qt::WindingFill);
    const double c[][3] = {{0.3, 0.55, 0.22}, {0.5, 0.42, 0.28}, {0.7, 0.55, 0.22}, {0.42, 0.66, 0.2}, {0.6, 0.66, 0.2},
                           {0.2, 0.66, 0.14}, {0.82, 0.66, 0.13}};
    for (const auto& e : c)
        p.addEllipse(P(r, e[0], e[1]), e[2] * r.width(), e[2] * r.height());
    return p.simplified();
}

QPainterPath Diamond(const QRectF& r)
{
    QPainterPath p;
    p.moveTo(P(r, 0.5, 0.02));
    p.lineTo(P(r, 0.98, 0.5));
    p.lineTo(P(r, 0.5, 0.98));
    p.lineTo(P(r, 0.02, 0.5));
    p.closeSubpath();
    return p;
}

QPainterPath RoundedRect(const QRectF& r, double radius)
{
    QPainterPath p;
    p.addRoundedRect(r, radius * r.width(), radius * r.height());
    return p;
}

QPainterPath Polygon(const QRectF& r, int sides, double rot)
{
    QPainterPath p;
    for (int i = 0; i < sides; ++i) {
        // With rot 0 a corner points up. Eight sides and rot 22.5 put corners at -112.5 and -67.5
        // degrees, which gives a flat top.
        const double a = (rot - 90) * kPi / 180 + i * 2 * kPi / sides;
        const QPointF pt = P(r, 0.5 + 0.48 * std::cos(a), 0.5 + 0.48 * std::sin(a));
        if (i == 0)
            p.moveTo(pt);
        else
            p.lineTo(pt);
    }
    p.closeSubpath();
    return p;
}

QPainterPath Flower(const QRectF& r, int petals, double petalWidth)
{
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    const QPointF c = r.center();
    for (int i = 0; i < petals; ++i) {
        QPainterPath petal;
        // The petal is built around the origin and reaches from 0.04 to 0.50 of the height above
        // it, so its tip touches the box's edge.
        petal.addEllipse(QPointF(0, -0.27 * r.height()), petalWidth * r.width(), 0.23 * r.height());
        // Qt applies the last call first to a point: the petal is turned about the origin, then
        // moved to the centre.
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(360.0 * i / petals);
        p.addPath(t.map(petal));
    }
    p.addEllipse(c, 0.12 * r.width(), 0.12 * r.height());
    return p.simplified();
}

QPainterPath Leaf(const QRectF& r)
{
    QPainterPath p;
    p.moveTo(P(r, 0.5, 0.02));
    p.cubicTo(P(r, 0.95, 0.25), P(r, 0.9, 0.75), P(r, 0.5, 0.98));
    p.cubicTo(P(r, 0.1, 0.75), P(r, 0.05, 0.25), P(r, 0.5, 0.02));
    p.closeSubpath();
    return p;
}

QPainterPath Arch(const QRectF& r)
{
    QPainterPath p;
    p.moveTo(P(r, 0.05, 0.98));
    p.lineTo(P(r, 0.05, 0.45));
    // The arc's box is centred at y = 0.45, where the left side ended, so the clockwise half turn
    // joins both sides without a step.
    p.arcTo(QRectF(P(r, 0.05, 0.02), P(r, 0.95, 0.88)), 180, -180);
    p.lineTo(P(r, 0.95, 0.98));
    p.closeSubpath();
    return p;
}

QPainterPath Scalloped(const QRectF& r, int n)
{
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    p.addRect(r.adjusted(r.width() * 0.06, r.height() * 0.06, -r.width() * 0.06, -r.height() * 0.06));
    // Radii are half the spacing, so neighbouring scallops just touch: with n = 7 the spacing is
    // 0.126 and the radius 0.063.
    const double rx = r.width() * 0.88 / n / 2, ry = r.height() * 0.88 / n / 2;
    for (int i = 0; i < n; ++i) {
        const double t = 0.06 + (i + 0.5) * 0.88 / n;
        p.addEllipse(P(r, t, 0.06), rx, ry);
        p.addEllipse(P(r, t, 0.94), rx, ry);
        p.addEllipse(P(r, 0.06, t), rx, ry);
        p.addEllipse(P(r, 0.94, t), rx, ry);
    }
    return p.simplified();
}

QPainterPath Puzzle(const QRectF& r)
{
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    p.addRect(QRectF(P(r, 0.15, 0.15), P(r, 0.85, 0.85)));
    p.addEllipse(P(r, 0.5, 0.1), 0.11 * r.width(), 0.1 * r.height());
    p.addEllipse(P(r, 0.9, 0.5), 0.1 * r.width(), 0.11 * r.height());
    // The notches are cut after the body and its knobs are merged; added to the same path they
    // would fill instead.
    QPainterPath holes;
    holes.addEllipse(P(r, 0.5, 0.86), 0.11 * r.width(), 0.1 * r.height());
    holes.addEllipse(P(r, 0.16, 0.5), 0.1 * r.width(), 0.11 * r.height());
    return p.simplified().subtracted(holes);
}

QPainterPath Butterfly(const QRectF& r)
{
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    p.addEllipse(P(r, 0.3, 0.35), 0.22 * r.width(), 0.25 * r.height());
    p.addEllipse(P(r, 0.7, 0.35), 0.22 * r.width(), 0.25 * r.height());
    p.addEllipse(P(r, 0.33, 0.7), 0.15 * r.width(), 0.17 * r.height());
    p.addEllipse(P(r, 0.67, 0.7), 0.15 * r.width(), 0.17 * r.height());
    p.addEllipse(P(r, 0.5, 0.52), 0.04 * r.width(), 0.3 * r.height());
    return p.simplified();
}

QPainterPath Bow(const QRectF& r)
{
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    QPainterPath left;
    left.moveTo(P(r, 0.5, 0.45));
    left.cubicTo(P(r, 0.3, 0.1), P(r, 0.0, 0.15), P(r, 0.05, 0.45));
    left.cubicTo(P(r, 0.1, 0.7), P(r, 0.3, 0.75), P(r, 0.5, 0.5));
    p.addPath(left);
    // Mirrors the left loop about the box's middle: x becomes 2 * left + width - x, so with left
    // 100 and width 50, 110 becomes 140.
    p.addPath(QTransform(-1, 0, 0, 1, r.left() * 2 + r.width(), 0).map(left));
    QPainterPath tails;
    tails.moveTo(P(r, 0.47, 0.5));
    tails.lineTo(P(r, 0.3, 0.95));
    tails.lineTo(P(r, 0.4, 0.9));
    tails.lineTo(P(r, 0.5, 0.55));
    tails.lineTo(P(r, 0.6, 0.9));
    tails.lineTo(P(r, 0.7, 0.95));
    tails.lineTo(P(r, 0.53, 0.5));
    tails.closeSubpath();
    p.addPath(tails);
    p.addEllipse(P(r, 0.5, 0.48), 0.07 * r.width(), 0.08 * r.height());
    return p.simplified();
}

QPainterPath Cross(const QRectF& r, double t)
{
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    // The thickness is a share of the box: 0.42 gives a bar from 0.29 to 0.71.
    p.addRect(QRectF(P(r, 0.5 - t / 2, 0.05), P(r, 0.5 + t / 2, 0.95)));
    p.addRect(QRectF(P(r, 0.05, 0.5 - t / 2), P(r, 0.95, 0.5 + t / 2)));
    return p.simplified();
}

} // namespace datagen
