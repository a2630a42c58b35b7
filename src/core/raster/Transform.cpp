#include "raster/Transform.h"

#include "raster/Blend.h"
#include "raster/Sampling.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessaria {

namespace {

TMatrix3 Identity() { return TMatrix3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

TMatrix3 Mul(const TMatrix3& a, const TMatrix3& b)
{
    TMatrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

TFloatPoint Apply(const TMatrix3& m, TFloatPoint p)
{
    const double w = m[2][0] * p.X + m[2][1] * p.Y + m[2][2];
    return {(m[0][0] * p.X + m[0][1] * p.Y + m[0][2]) / w, (m[1][0] * p.X + m[1][1] * p.Y + m[1][2]) / w};
}

// Unit square (0,0),(1,0),(1,1),(0,1) -> quad q (Heckbert's square-to-quad).
TMatrix3 SquareToQuad(const std::array<TFloatPoint, 4>& q)
{
    const double dx1 = q[1].X - q[2].X, dx2 = q[3].X - q[2].X;
    const double dy1 = q[1].Y - q[2].Y, dy2 = q[3].Y - q[2].Y;
    const double sx = q[0].X - q[1].X + q[2].X - q[3].X;
    const double sy = q[0].Y - q[1].Y + q[2].Y - q[3].Y;
    double g = 0, h = 0;
    if (sx != 0 || sy != 0) {
        const double den = dx1 * dy2 - dx2 * dy1;
        if (den != 0) {
            g = (sx * dy2 - dx2 * sy) / den;
            h = (dx1 * sy - sx * dy1) / den;
        }
    }
    TMatrix3 m{};
    m[0] = {q[1].X - q[0].X + g * q[1].X, q[3].X - q[0].X + h * q[3].X, q[0].X};
    m[1] = {q[1].Y - q[0].Y + g * q[1].Y, q[3].Y - q[0].Y + h * q[3].Y, q[0].Y};
    m[2] = {g, h, 1};
    return m;
}

} // namespace

bool InvertMatrix(const TMatrix3& m, TMatrix3& out)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        return false;
    const double id = 1.0 / det;
    out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * id;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * id;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * id;
    out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * id;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * id;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * id;
    out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * id;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * id;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * id;
    return true;
}

void TAffineTransformation::Clear() { m_matrix = Identity(); }

void TAffineTransformation::Multiply(const TMatrix3& m) { m_matrix = Mul(m, m_matrix); }

void TAffineTransformation::Translate(double dx, double dy)
{
    Multiply(TMatrix3{{{1, 0, dx}, {0, 1, dy}, {0, 0, 1}}});
}

void TAffineTransformation::Scale(double sx, double sy)
{
    Multiply(TMatrix3{{{sx, 0, 0}, {0, sy, 0}, {0, 0, 1}}});
}

void TAffineTransformation::Rotate(double degrees)
{
    const double a = degrees * 3.14159265358979 / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    Multiply(TMatrix3{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}});
}

TFloatPoint TAffineTransformation::Transform(TFloatPoint p) const { return Apply(m_matrix, p); }

TMatrix3 TAffineTransformation::InverseMatrix() const
{
    TMatrix3 inv{};
    if (!InvertMatrix(m_matrix, inv))
        return TMatrix3{};
    return inv;
}

bool TAffineTransformation::IsValid() const
{
    TMatrix3 inv{};
    return InvertMatrix(m_matrix, inv);
}

TMatrix3 TProjectiveTransformation::ForwardMatrix() const
{
    const double w = SrcBottomRight.X - SrcTopLeft.X;
    const double h = SrcBottomRight.Y - SrcTopLeft.Y;
    // Source rectangle -> unit square, then unit square -> quad.
    const TMatrix3 toUnit{{{w != 0 ? 1.0 / w : 0, 0, w != 0 ? -SrcTopLeft.X / w : 0},
                           {0, h != 0 ? 1.0 / h : 0, h != 0 ? -SrcTopLeft.Y / h : 0},
                           {0, 0, 1}}};
    return Mul(SquareToQuad(Corners), toUnit);
}

TFloatPoint TProjectiveTransformation::Transform(TFloatPoint p) const { return Apply(ForwardMatrix(), p); }

TMatrix3 TProjectiveTransformation::InverseMatrix() const
{
    TMatrix3 inv{};
    if (!InvertMatrix(ForwardMatrix(), inv))
        return TMatrix3{};
    return inv;
}

bool TProjectiveTransformation::IsValid() const
{
    if (!(SrcBottomRight.X > SrcTopLeft.X) || !(SrcBottomRight.Y > SrcTopLeft.Y))
        return false;
    TMatrix3 inv{};
    return InvertMatrix(ForwardMatrix(), inv);
}

void Transform(TBitmap32& dst, const TBitmap32& src, const TTransformation& t)
{
    if (dst.Empty() || src.Empty() || !t.IsValid())
        return;
    if (src.DrawMode == TDrawMode::Blend && src.MasterAlpha == 0)
        return;
    // Source rectangle limited to the bitmap; sampling never reads outside it.
    const double sl = std::max(0.0, t.SrcTopLeft.X), st = std::max(0.0, t.SrcTopLeft.Y);
    const double sr = std::min<double>(src.Width(), t.SrcBottomRight.X);
    const double sb = std::min<double>(src.Height(), t.SrcBottomRight.Y);
    if (!(sr > sl) || !(sb > st))
        return;
    const int il = static_cast<int>(std::floor(sl)), it = static_cast<int>(std::floor(st));
    const int ir = static_cast<int>(std::ceil(sr)) - 1, ib = static_cast<int>(std::ceil(sb)) - 1;

    // Destination bounding box of the mapped source rectangle.
    const TFloatPoint c[4] = {t.Transform({sl, st}), t.Transform({sr, st}), t.Transform({sr, sb}),
                              t.Transform({sl, sb})};
    double minX = c[0].X, maxX = c[0].X, minY = c[0].Y, maxY = c[0].Y;
    for (const auto& p : c) {
        if (!std::isfinite(p.X) || !std::isfinite(p.Y))
            return;
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    TRect box{static_cast<int>(std::floor(std::max(minX, -1.0))), static_cast<int>(std::floor(std::max(minY, -1.0))),
              static_cast<int>(std::ceil(std::min(maxX, 1e9))) + 1, static_cast<int>(std::ceil(std::min(maxY, 1e9))) + 1};
    box = Intersect(box, dst.BoundsRect());
    if (box.IsEmpty())
        return;

    const TMatrix3 m = t.InverseMatrix();
    const bool nearest = src.StretchFilter == TStretchFilter::Nearest;
    const bool blend = src.DrawMode == TDrawMode::Blend;
    const uint32_t master = src.MasterAlpha;
    for (int y = box.Top; y < box.Bottom; ++y) {
        TColor32* out = dst.Row(y);
        const double py = y + 0.5;
        for (int x = box.Left; x < box.Right; ++x) {
            const double px = x + 0.5;
            const double w = m[2][0] * px + m[2][1] * py + m[2][2];
            if (w == 0)
                continue;
            const double u = (m[0][0] * px + m[0][1] * py + m[0][2]) / w;
            const double v = (m[1][0] * px + m[1][1] * py + m[1][2]) / w;
            if (!(u >= sl && u < sr && v >= st && v < sb))
                continue;
            TColor32 s;
            if (nearest) {
                const int ix = std::clamp(static_cast<int>(std::floor(u)), il, ir);
                const int iy = std::clamp(static_cast<int>(std::floor(v)), it, ib);
                s = src.Row(iy)[ix];
            } else {
                const auto fu = static_cast<int64_t>(std::floor((u - 0.5) * 256.0 + 0.5));
                const auto fv = static_cast<int64_t>(std::floor((v - 0.5) * 256.0 + 0.5));
                const int64_t xu = fu >> 8, yv = fv >> 8;
                const auto wx = static_cast<uint32_t>(fu - xu * 256);
                const auto wy = static_cast<uint32_t>(fv - yv * 256);
                const int x0 = static_cast<int>(std::clamp<int64_t>(xu, il, ir));
                const int x1 = static_cast<int>(std::clamp<int64_t>(xu + 1, il, ir));
                const int y0 = static_cast<int>(std::clamp<int64_t>(yv, it, ib));
                const int y1 = static_cast<int>(std::clamp<int64_t>(yv + 1, it, ib));
                const TColor32* r0 = src.Row(y0);
                const TColor32* r1 = src.Row(y1);
                s = Bilinear4(r0[x0], r0[x1], r1[x0], r1[x1], wx, wy);
            }
            out[x] = blend ? BlendPixel(s, out[x], master) : s;
        }
    }
}

} // namespace tessaria
