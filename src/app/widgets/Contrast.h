// Colour contrast as the WCAG measures it, for text the program colours itself.
#pragma once
#include <QtGui/QColor>

#include <algorithm>
#include <cmath>

namespace tessaria {

inline double RelativeLuminance(const QColor& c)
{
    const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// 1 (none) to 21 (black on white).
inline double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace tessaria
