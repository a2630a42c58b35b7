// Vector shapes of the data pack, each in a unit box (0..1) scaled to the given rectangle.
#pragma once
#include <QtCore/QRectF>
#include <QtGui/QPainterPath>

namespace datagen {

QPainterPath Heart(const QRectF& r);
QPainterPath Star(const QRectF& r, int points, double inner);
QPainterPath Cloud(const QRectF& r);
QPainterPath Diamond(const QRectF& r);
QPainterPath RoundedRect(const QRectF& r, double radius);
QPainterPath Polygon(const QRectF& r, int sides, double rotationDeg);
QPainterPath Flower(const QRectF& r, int petals, double petalWidth);
QPainterPath Leaf(const QRectF& r);
QPainterPath Arch(const QRectF& r);
QPainterPath Scalloped(const QRectF& r, int scallops);
QPainterPath Puzzle(const QRectF& r);
QPainterPath Butterfly(const QRectF& r);
QPainterPath Bow(const QRectF& r);
QPainterPath Cross(const QRectF& r, double thickness);

} // namespace datagen
