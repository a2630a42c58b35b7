/*
 * Draws a source bitmap into a destination through an affine or projective 3x3 matrix, working
 * backwards: each destination pixel centre is mapped into the source and sampled there. The
 * transformation classes build forward matrices and invert them through InvertMatrix, and
 * Transform puts the inverse, the clipped source rectangle and the destination box into one job
 * that the row functions read. For each row RowSpan first narrows the pixel range, then the AVX2
 * version takes groups of four where it can, and the plain version finishes from where that
 * stopped. The two row versions must make identical decisions and weights, or a seam would show
 * where one hands over to the other.
 */
#include "raster/Transform.h"

#include "common/Cpu.h"
#include "common/Parallel.h"
#include "raster/BilinearVector.h"
#include "raster/Blend.h"
#include "raster/BlendVector.h"
#include "raster/Sampling.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace tessaria {

namespace {

TMatrix3 Identity() { return TMatrix3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

// Points are column vectors, so the product applies b first and a second. The result is built in a
// separate matrix, which lets a caller assign it back to one of the operands.
TMatrix3 Mul(const TMatrix3& a, const TMatrix3& b)
{
    TMatrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

// The division by w gives the perspective; with a bottom row of (0, 0, 1) w is 1 and changes
// nothing. A point with w = 0 comes out infinite or NaN, which Transform catches with isfinite on
// the corners.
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
    // sx and sy measure how far the quad is from a parallelogram. When both are zero, g and h stay
    // 0 and the map is affine. For (0,0),(2,0),(1,1),(0,1): sx = -1, sy = 0, den = -1, so g = 0
    // and h = 1; the unit corner (1,1) then gives (2/2, 2/2) = (1,1), as wanted.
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
    // The q[1] and q[3] terms scaled by g and h cancel the division by w at those corners: at
    // (1,0) w is 1 + g and the numerator is q[1] (1 + g).
    m[0] = {q[1].X - q[0].X + g * q[1].X, q[3].X - q[0].X + h * q[3].X, q[0].X};
    m[1] = {q[1].Y - q[0].Y + g * q[1].Y, q[3].Y - q[0].Y + h * q[3].Y, q[0].Y};
    m[2] = {g, h, 1};
    return m;
}

} // namespace

// Inverse by cofactors over the determinant. `out` is written only on success and must not be the
// same object as m, because elements of m are still read after the first ones of `out` are stored.
bool InvertMatrix(const TMatrix3& m, TMatrix3& out)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // The limit is absolute, not relative to the size of the elements: a scale of 1e-7 on both
    // axes has determinant 1e-14 and counts as singular. A NaN or infinite determinant is refused
    // here too.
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

// The new step is multiplied on the left, so it acts after those already collected. Translate(10,
// 0) then Scale(2, 2) takes x = 1 to 22; the opposite order takes it to 12.
void TAffineTransformation::Multiply(const TMatrix3& m) { m_matrix = Mul(m, m_matrix); }

void TAffineTransformation::Translate(double dx, double dy)
{
    Multiply(TMatrix3{{{1, 0, dx}, {0, 1, dy}, {0, 0, 1}}});
}

// Scales about the origin, so earlier translations are scaled as well. A zero factor makes the
// determinant 0, and IsValid then returns false.
void TAffineTransformation::Scale(double sx, double sy)
{
    Multiply(TMatrix3{{{sx, 0, 0}, {0, sy, 0}, {0, 0, 1}}});
}

// Turns about the origin, from positive x towards positive y, which looks clockwise where y grows
// downwards. To turn about another point, translate it to the origin first and back afterwards.
void TAffineTransformation::Rotate(double degrees)
{
    const double a = degrees * 3.14159265358979 / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    Multiply(TMatrix3{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}});
}

TFloatPoint TAffineTransformation::Transform(TFloatPoint p) const { return Apply(m_matrix, p); }

// A singular matrix yields all zeros rather than an error, so callers check IsValid first; both
// use the same InvertMatrix test and cannot disagree.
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

// The source's top-left, top-right, bottom-right and bottom-left go to Corners[0] to Corners[3] in
// that order. A source side of zero length gives a zero row instead of a division by zero, which
// makes the matrix singular and so not invertible.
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

// The matrix is rebuilt from the current fields on every call, so changes to the corners or the
// source rectangle take effect at once, at the cost of repeating the work per point.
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
    // Written with negated comparisons so that NaN coordinates fail along with empty and reversed
    // rectangles.
    if (!(SrcBottomRight.X > SrcTopLeft.X) || !(SrcBottomRight.Y > SrcTopLeft.Y))
        return false;
    TMatrix3 inv{};
    return InvertMatrix(ForwardMatrix(), inv);
}

namespace {

// Everything a row needs, filled once by Transform and passed to the row functions as const, so
// parallel tasks can share it.
struct TTransformJob {
    TBitmap32& dst;
    const TBitmap32& src;
    TMatrix3 m; // destination -> source
    double sl, st, sr, sb; // source rectangle (continuous)
    // Inclusive on all sides: ir and ib are the last column and row that may be read, unlike sr
    // and sb, which are exclusive.
    int il, it, ir, ib;    // its pixels
    TRect box;             // destination pixels that may be drawn
    bool nearest, blend;
    uint32_t master;
};

inline TColor32 SampleAt(const TTransformJob& j, double u, double v)
{
    if (j.nearest) {
        const int ix = std::clamp(static_cast<int>(std::floor(u)), j.il, j.ir);
        const int iy = std::clamp(static_cast<int>(std::floor(v)), j.it, j.ib);
        return j.src.Row(iy)[ix];
    }
    // Source position in 1/256 pixel, measured from pixel centres (hence - 0.5) and rounded to
    // nearest. For u = 3.25 this is floor(704.5) = 704: column 2 with wx = 192, so column 3 gets
    // 192/256 and column 2 the other 64/256.
    const auto fu = static_cast<int64_t>(std::floor((u - 0.5) * 256.0 + 0.5));
    const auto fv = static_cast<int64_t>(std::floor((v - 0.5) * 256.0 + 0.5));
    // The shift rounds towards minus infinity, which keeps the weights in 0..255 for negative
    // positions too. For u = 0.25, fu = -64 gives xu = -1 and wx = 192.
    const int64_t xu = fu >> 8, yv = fv >> 8;
    const auto wx = static_cast<uint32_t>(fu - xu * 256);
    const auto wy = static_cast<uint32_t>(fv - yv * 256);
    // Both neighbours are clamped to the source rectangle, so at its border they become the same
    // pixel and the edge colour is repeated instead of colours from beyond the rectangle bleeding
    // in.
    const int x0 = static_cast<int>(std::clamp<int64_t>(xu, j.il, j.ir));
    const int x1 = static_cast<int>(std::clamp<int64_t>(xu + 1, j.il, j.ir));
    const int y0 = static_cast<int>(std::clamp<int64_t>(yv, j.it, j.ib));
    const int y1 = static_cast<int>(std::clamp<int64_t>(yv + 1, j.it, j.ib));
    const TColor32* r0 = j.src.Row(y0);
    const TColor32* r1 = j.src.Row(y1);
    return Bilinear4(r0[x0], r0[x1], r1[x0], r1[x1], wx, wy);
}

// The rule, pixel by pixel: the centre maps back to (u, v); outside the source it is left alone.
void TransformRowPlain(const TTransformJob& j, int y, int first, int last)
{
    const TMatrix3& m = j.m;
    TColor32* out = j.dst.Row(y);
    const double py = y + 0.5;
    for (int x = first; x < last; ++x) {
        const double px = x + 0.5;
        const double w = m[2][0] * px + m[2][1] * py + m[2][2];
        if (w == 0)
            continue;
        const double u = (m[0][0] * px + m[0][1] * py + m[0][2]) / w;
        const double v = (m[1][0] * px + m[1][1] * py + m[1][2]) / w;
        // The negated form also skips NaN. The range is half open, matching the exclusive sr and
        // sb.
        if (!(u >= j.sl && u < j.sr && v >= j.st && v < j.sb))
            continue;
        const TColor32 s = SampleAt(j, u, v);
        out[x] = j.blend ? BlendPixel(s, out[x], j.master) : s;
    }
}

// Narrows [first, last) to the pixels of row y whose centres can map inside the source, with
// two pixels to spare on each side; the per-pixel test still decides. Along a row w is linear
// in x, so when it keeps one sign each bound is a linear inequality in x.
void RowSpan(const TTransformJob& j, int y, int& first, int& last)
{
    const TMatrix3& m = j.m;
    const double py = y + 0.5;
    const double wa = m[2][0], wb = m[2][1] * py + m[2][2];
    const double w0 = wa * (first + 0.5) + wb, w1 = wa * (last - 0.5) + wb;
    // Multiplying an inequality by w keeps its direction only while w keeps its sign. If w is zero
    // or differs in sign between the two end centres, the row is left at full width for the
    // per-pixel test.
    if (!(w0 > 0 && w1 > 0) && !(w0 < 0 && w1 < 0))
        return;
    const double sign = w0 > 0 ? 1 : -1;
    double lo = first, hi = last;
    // sign * ((a - bound * wa) x + (b - bound * wb)) >= 0 (or < 0 for the upper bounds).
    auto limit = [&](double a, double b, double bound, bool lower) {
        // u >= bound, multiplied by w, becomes (a - bound wa) x + (b - bound wb) >= 0; for
        // negative w the direction flips, which `sign` undoes.
        const double k = sign * (a - bound * wa), c = sign * (b - bound * wb);
        // lower: k x + c >= 0; upper: k x + c < 0, i.e. -k x - c > 0.
        const double kk = lower ? k : -k, cc = lower ? c : -c;
        // Without a slope the condition is the same for the whole row: it either empties the range
        // or does not limit it. Later calls only raise lo or lower hi, so an emptied range stays
        // empty.
        if (std::fabs(kk) < 1e-300) {
            if (cc < 0)
                hi = lo; // never inside
            return;
        }
        // Enlarging twice with u = 0.5 x and sr = 10, the upper bound has kk = -0.5 and cc = 10,
        // so x = 19.5 and hi becomes at most 23. The last pixel really inside is 19; the per-pixel
        // test rejects 20 to 22.
        const double x = -cc / kk - 0.5; // pixel index whose centre is at the root
        if (kk > 0)
            lo = std::max(lo, std::floor(x) - 2);
        else
            hi = std::min(hi, std::ceil(x) + 3);
    };
    const double ua = m[0][0], ub = m[0][1] * py + m[0][2];
    const double va = m[1][0], vb = m[1][1] * py + m[1][2];
    limit(ua, ub, j.sl, true);
    limit(ua, ub, j.sr, false);
    limit(va, vb, j.st, true);
    limit(va, vb, j.sb, false);
    // Decided in double, because a root can lie far outside the int range. After this check lo and
    // hi are within the original first and last, so the casts below fit.
    if (!(lo < hi)) {
        last = first;
        return;
    }
    first = static_cast<int>(std::max<double>(first, lo));
    last = static_cast<int>(std::min<double>(last, hi));
    if (last < first)
        last = first;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four pixels' source points at a time with AVX2, computed with exactly the plain version's
// operations (no fused multiply-add, same order), so every decision and weight is the same.
// Returns where the plain version takes over.
__attribute__((target("avx2"))) int TransformRowAvx2(const TTransformJob& j, int y, int first, int last)
{
    const TMatrix3& m = j.m;
    TColor32* out = j.dst.Row(y);
    const double py = y + 0.5;
    const __m256d m20 = _mm256_set1_pd(m[2][0]), m21py = _mm256_set1_pd(m[2][1] * py), m22 = _mm256_set1_pd(m[2][2]);
    const __m256d m00 = _mm256_set1_pd(m[0][0]), m01py = _mm256_set1_pd(m[0][1] * py), m02 = _mm256_set1_pd(m[0][2]);
    const __m256d m10 = _mm256_set1_pd(m[1][0]), m11py = _mm256_set1_pd(m[1][1] * py), m12 = _mm256_set1_pd(m[1][2]);
    const __m256d sl = _mm256_set1_pd(j.sl), sr = _mm256_set1_pd(j.sr), st = _mm256_set1_pd(j.st),
                  sb = _mm256_set1_pd(j.sb);
    const __m256d halfPd = _mm256_set1_pd(0.5), q8 = _mm256_set1_pd(256.0);
    const __m256d step = _mm256_set1_pd(4.0);
    const __m128i ilv = _mm_set1_epi32(j.il), irv = _mm_set1_epi32(j.ir), itv = _mm_set1_epi32(j.it),
                  ibv = _mm_set1_epi32(j.ib), one = _mm_set1_epi32(1), low8 = _mm_set1_epi32(255);
    const __m128i lastColumn = _mm_set1_epi32(j.src.Width() - 1), c256 = _mm_set1_epi32(256);
    const __m128i laneBits = _mm_setr_epi32(1, 2, 4, 8);
    if (!j.nearest && j.src.Width() < 2)
        return first; // the pair sampler needs two columns
    // Centres are multiples of one half, so adding 4 per group is exact and px stays equal to the
    // plain version's x + 0.5.
    __m256d px = _mm256_add_pd(_mm256_setr_pd(first, first + 1, first + 2, first + 3), halfPd);
    int x = first;
    alignas(16) int32_t xa[4], ya[4], yb[4];
    for (; x + 4 <= last; x += 4, px = _mm256_add_pd(px, step)) {
        const __m256d w = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m20, px), m21py), m22);
        const __m256d u = _mm256_div_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m00, px), m01py), m02), w);
        const __m256d v = _mm256_div_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m10, px), m11py), m12), w);
        // Ordered comparisons are false for NaN, and an infinite u or v fails one of the bounds.
        // Lanes with w = 0 therefore drop out here without the plain version's separate test.
        const __m256d inside =
            _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(u, sl, _CMP_GE_OQ), _mm256_cmp_pd(u, sr, _CMP_LT_OQ)),
                          _mm256_and_pd(_mm256_cmp_pd(v, st, _CMP_GE_OQ), _mm256_cmp_pd(v, sb, _CMP_LT_OQ)));
        const int mask = _mm256_movemask_pd(inside);
        if (mask == 0)
            continue;
        // Lanes outside may hold anything; they are converted but never used.
        if (j.nearest) {
            const __m128i iu = _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_and_pd(u, inside)));
            const __m128i iv = _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_and_pd(v, inside)));
            _mm_store_si128(reinterpret_cast<__m128i*>(xa), _mm_min_epi32(_mm_max_epi32(iu, ilv), irv));
            _mm_store_si128(reinterpret_cast<__m128i*>(ya), _mm_min_epi32(_mm_max_epi32(iv, itv), ibv));
            for (int k = 0; k < 4; ++k) {
                if (!(mask & (1 << k)))
                    continue;
                const TColor32 s = j.src.Row(ya[k])[xa[k]];
                out[x + k] = j.blend ? BlendPixel(s, out[x + k], j.master) : s;
            }
            continue;
        }
        // Lanes outside are set to zero before conversion. This matters because the loads below
        // read source pixels for all four lanes; zero converts to a small index that the clamps
        // bring into the source rectangle, whereas a huge or NaN value would not convert to a
        // usable one.
        const __m256d uu = _mm256_and_pd(u, inside), vv = _mm256_and_pd(v, inside);
        const __m128i fu = _mm256_cvttpd_epi32(
            _mm256_floor_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(uu, halfPd), q8), halfPd)));
        const __m128i fv = _mm256_cvttpd_epi32(
            _mm256_floor_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(vv, halfPd), q8), halfPd)));
        const __m128i xu = _mm_srai_epi32(fu, 8), yv = _mm_srai_epi32(fv, 8);
        const __m128i wx = _mm_and_si128(fu, low8), wy = _mm_and_si128(fv, low8);
        // Horizontal neighbours as a pair starting at p with weights (lo, 256 - lo). Where both
        // taps clamp to one pixel c the pair is (c, c + 1) with (256, 0), or (c - 1, c) with
        // (0, 256) at the bitmap's right edge: the same value, and both reads stay inside.
        const __m128i c = _mm_min_epi32(_mm_max_epi32(xu, ilv), irv);
        // True where xu >= il and xu + 1 <= ir, meaning both neighbours lie in the source
        // rectangle and need no clamping. AVX2 has only a signed greater-than here, so each side
        // is shifted by one.
        const __m128i inner = _mm_and_si128(_mm_cmpgt_epi32(_mm_add_epi32(xu, one), ilv),
                                            _mm_cmpgt_epi32(_mm_add_epi32(irv, one), _mm_add_epi32(xu, one)));
        const __m128i roomRight = _mm_cmpgt_epi32(lastColumn, c);
        // c - 1 is chosen only when c is the bitmap's last column, and the width check at the top
        // guarantees that a column exists before it.
        const __m128i p = _mm_blendv_epi8(_mm_blendv_epi8(_mm_sub_epi32(c, one), c, roomRight), xu, inner);
        const __m128i lo =
            _mm_blendv_epi8(_mm_and_si128(roomRight, c256), _mm_sub_epi32(c256, wx), inner);
        // Left weight in the low 16 bits, right weight in the high 16; they always add up to 256.
        // With wx = 192 the halves are 64 and 192.
        const __m128i pairW = _mm_or_si128(lo, _mm_slli_epi32(_mm_sub_epi32(c256, lo), 16));
        _mm_store_si128(reinterpret_cast<__m128i*>(xa), p);
        _mm_store_si128(reinterpret_cast<__m128i*>(ya), _mm_min_epi32(_mm_max_epi32(yv, itv), ibv));
        _mm_store_si128(reinterpret_cast<__m128i*>(yb), _mm_min_epi32(_mm_max_epi32(_mm_add_epi32(yv, one), itv), ibv));
        // The upper half is undefined after this cast, so the selector below may only use indices
        // 0 to 3.
        const __m256i pw256 = _mm256_castsi128_si256(pairW);
        const __m256i wy256 = _mm256_castsi128_si256(wy);
        __m256i two[2];
        for (int k = 0; k < 4; k += 2) {
            // Repeats one pixel's weights across a 128-bit half: for k = 2 the indices are
            // 2,2,2,2,3,3,3,3, so the lower half serves pixel 2 and the upper half pixel 3.
            const __m256i sel = _mm256_setr_epi32(k, k, k, k, k + 1, k + 1, k + 1, k + 1);
            two[k / 2] = BilinearTwoAvx2(LoadPairsAvx2(j.src.Row(ya[k]), xa[k], j.src.Row(ya[k + 1]), xa[k + 1]),
                                         LoadPairsAvx2(j.src.Row(yb[k]), xa[k], j.src.Row(yb[k + 1]), xa[k + 1]),
                                         _mm256_permutevar8x32_epi32(pw256, sel),
                                         _mm256_permutevar8x32_epi32(wy256, sel));
        }
        __m128i s4 = PackFourAvx2(two[0], two[1]);
        __m128i* target = reinterpret_cast<__m128i*>(out + x);
        const __m128i d4 = _mm_loadu_si128(target);
        if (j.blend)
            s4 = BlendFourSse41(s4, d4, j.master);
        // Spreads the four mask bits to full lanes: mask 5 selects lanes 0 and 2. The other lanes
        // are stored back with the value just loaded, which stays within [first, last) because
        // only whole groups reach this point.
        const __m128i mask4 = _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(mask), laneBits), laneBits);
        _mm_storeu_si128(target, _mm_blendv_epi8(d4, s4, mask4));
    }
    return x;
}
#endif

} // namespace

void Transform(TBitmap32& dst, const TBitmap32& src, const TTransformation& t)
{
    if (dst.Empty() || src.Empty() || !t.IsValid())
        return;
    // With a master alpha of 0 blending contributes nothing; in the other draw modes the pixels
    // are stored, so the value does not stop them.
    if (src.DrawMode == TDrawMode::Blend && src.MasterAlpha == 0)
        return;
    // Source rectangle limited to the bitmap; sampling never reads outside it.
    const double sl = std::max(0.0, t.SrcTopLeft.X), st = std::max(0.0, t.SrcTopLeft.Y);
    const double sr = std::min<double>(src.Width(), t.SrcBottomRight.X);
    const double sb = std::min<double>(src.Height(), t.SrcBottomRight.Y);
    if (!(sr > sl) || !(sb > st))
        return;
    // The first and last pixels the rectangle touches, even partly: sl = 2.5 and sr = 7.25 give
    // columns 2 to 7, while sr = 7 gives 6 as the last.
    const int il = static_cast<int>(std::floor(sl)), it = static_cast<int>(std::floor(st));
    const int ir = static_cast<int>(std::ceil(sr)) - 1, ib = static_cast<int>(std::ceil(sb)) - 1;

    // Destination bounding box of the mapped source rectangle.
    const TFloatPoint c[4] = {t.Transform({sl, st}), t.Transform({sr, st}), t.Transform({sr, sb}),
                              t.Transform({sl, sb})};
    double minX = c[0].X, maxX = c[0].X, minY = c[0].Y, maxY = c[0].Y;
    // A corner with w = 0 has no finite image, so no bounding box can be formed and nothing is
    // drawn.
    for (const auto& p : c) {
        if (!std::isfinite(p.X) || !std::isfinite(p.Y))
            return;
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    // The limits come before the casts so that a quad covering the bitmap and reaching far beyond
    // it still fits in int. The extra 1 leaves a spare column and row; Intersect then trims the
    // box to the bitmap.
    TRect box{static_cast<int>(std::floor(std::max(minX, -1.0))), static_cast<int>(std::floor(std::max(minY, -1.0))),
              static_cast<int>(std::ceil(std::min(maxX, 1e9))) + 1, static_cast<int>(std::ceil(std::min(maxY, 1e9))) + 1};
    box = Intersect(box, dst.BoundsRect());
    if (box.IsEmpty())
        return;

    // Plain aggregate initialisation: the values must follow the order of the fields, and swapping
    // two of the same type would still compile.
    TTransformJob job{dst, src, t.InverseMatrix(), sl, st, sr, sb, il, it, ir, ib, box,
                      src.StretchFilter == TStretchFilter::Nearest, src.DrawMode == TDrawMode::Blend,
                      src.MasterAlpha};
    const bool avx2 = UseAvx2();
    // begin and end are offsets from the top of the box, not bitmap rows. Each row writes only its
    // own pixels, so rows can be drawn in any order.
    ParallelFor(box.Height(), RowsPerTask(box.Width()), [&](int begin, int end) {
        for (int y = box.Top + begin; y < box.Top + end; ++y) {
            int first = box.Left, last = box.Right;
            RowSpan(job, y, first, last);
#if defined(__x86_64__) && defined(__GNUC__)
            // The returned position becomes the start for the plain version, so no pixel is
            // blended twice. For first = 3 and last = 13, two groups cover 3 to 10 and the plain
            // version draws 11 and 12.
            if (avx2)
                first = TransformRowAvx2(job, y, first, last);
#endif
            TransformRowPlain(job, y, first, last);
        }
    });
}

} // namespace tessaria
