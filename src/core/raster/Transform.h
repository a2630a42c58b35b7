// Affine and projective (four-corner) transformations, and drawing a bitmap through one.
// Destination pixel centres are mapped back into the source rectangle; pixels whose centre
// maps outside it are left untouched (docs/SAMPLING.md).
#pragma once
#include "raster/Bitmap32.h"

#include <array>

namespace tessaria {

struct TFloatPoint {
    double X = 0, Y = 0;
};

// A 3x3 matrix acting on column vectors (x, y, 1).
using TMatrix3 = std::array<std::array<double, 3>, 3>;

class TTransformation {
public:
    virtual ~TTransformation() = default;
    // The part of the source bitmap that is mapped (continuous coordinates).
    TFloatPoint SrcTopLeft{0, 0};
    TFloatPoint SrcBottomRight{0, 0};
    void SetSrcRect(double left, double top, double right, double bottom)
    {
        SrcTopLeft = {left, top};
        SrcBottomRight = {right, bottom};
    }
    // Source point -> destination point.
    virtual TFloatPoint Transform(TFloatPoint p) const = 0;
    // The matrix that maps destination points back to source points (homogeneous).
    virtual TMatrix3 InverseMatrix() const = 0;
    // Whether the transformation can be inverted at all (a collapsed quad cannot).
    virtual bool IsValid() const = 0;
};

// Built as a sequence of steps applied to source points, like a drawing program's
// "translate, then rotate, then translate".
class TAffineTransformation : public TTransformation {
public:
    TAffineTransformation() { Clear(); }
    void Clear();
    void Translate(double dx, double dy);
    void Scale(double sx, double sy);
    // Turns by `degrees` about the origin: x' = x cos a - y sin a, y' = x sin a + y cos a.
    // With y pointing down the screen, a positive angle turns clockwise.
    void Rotate(double degrees);
    const TMatrix3& Matrix() const { return m_matrix; }
    TFloatPoint Transform(TFloatPoint p) const override;
    TMatrix3 InverseMatrix() const override;
    bool IsValid() const override;

private:
    void Multiply(const TMatrix3& m); // m_matrix = m * m_matrix
    TMatrix3 m_matrix{};
};

// Maps the source rectangle's corners (left, top), (right, top), (right, bottom), (left, bottom)
// onto Corners[0..3].
class TProjectiveTransformation : public TTransformation {
public:
    std::array<TFloatPoint, 4> Corners{};
    TFloatPoint Transform(TFloatPoint p) const override;
    TMatrix3 InverseMatrix() const override;
    bool IsValid() const override;
    // Source -> destination matrix.
    TMatrix3 ForwardMatrix() const;
};

// Draws `src` through `t` into `dst`, by src's stretch filter (Nearest: nearest, otherwise
// bilinear), draw mode and master alpha.
void Transform(TBitmap32& dst, const TBitmap32& src, const TTransformation& t);

// Inverse of a 3x3 matrix; false when it is singular.
bool InvertMatrix(const TMatrix3& m, TMatrix3& out);

} // namespace tessaria
