// Where a tool window goes so that it leaves the object it works on in sight.
#pragma once
#include <QtCore/QRect>

#include <algorithm>

namespace tessaria {

// The top-left corner for a window of `size` (its frame included) beside `avoid`, inside
// `screen`: to the right of it, else the left, below, above; the first side where the window fits
// without covering `avoid`, centred on it along that side and moved inside the screen. When no
// side is free the one covering the least of `avoid` wins. An empty `avoid` centres the window.
inline QPoint PlaceBeside(QSize size, const QRect& avoid, const QRect& screen, int gap = 12)
{
    auto inside = [&](QPoint p) {
        const int x = std::clamp(p.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
        const int y = std::clamp(p.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
        return QPoint(x, y);
    };
    if (avoid.isEmpty())
        return inside(screen.center() - QPoint(size.width() / 2, size.height() / 2));
    const QPoint centre = avoid.center();
    const QPoint candidates[] = {
        {avoid.right() + 1 + gap, centre.y() - size.height() / 2},
        {avoid.left() - gap - size.width(), centre.y() - size.height() / 2},
        {centre.x() - size.width() / 2, avoid.bottom() + 1 + gap},
        {centre.x() - size.width() / 2, avoid.top() - gap - size.height()},
    };
    QPoint best;
    long long bestCovered = -1;
    for (const QPoint& c : candidates) {
        const QPoint p = inside(c);
        const QRect covered = QRect(p, size) & avoid;
        const long long area = covered.isEmpty() ? 0 : 1LL * covered.width() * covered.height();
        if (area == 0)
            return p;
        if (bestCovered < 0 || area < bestCovered) {
            bestCovered = area;
            best = p;
        }
    }
    return best;
}

} // namespace tessaria
