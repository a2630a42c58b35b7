/*
 * Supplies seeded, repeating noise, carries pictures between QImage and the core's bitmap, and
 * passes saving and blurring on to the core. A TileNoise fills its lattice once, and Fractal then
 * sums several scaled reads made through At. The save and blur helpers go through ToBitmap, and
 * Blurred comes back through ToImage.
 */
#include "Draw.h"

#include "codecs/Picture.h"
#include "effects/PixelEffects.h"

#include <cmath>
#include <cstring>

namespace datagen {

TileNoise::TileNoise(int cells, uint32_t seed) : m_cells(cells), m_values(static_cast<size_t>(cells) * cells)
{
    Rng rng(seed);
    for (double& v : m_values)
        v = rng.Uniform();
}

double TileNoise::At(double x, double y) const
{
    // The remainder of a negative number is negative in C++, so m_cells is added: with 8 cells, -1
    // becomes 7.
    const auto wrap = [this](int i) { return ((i % m_cells) + m_cells) % m_cells; };
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    double fx = x - x0, fy = y - y0;
    // Eases the fraction so that its slope is zero at lattice points and cell borders don't show;
    // 0.25 becomes about 0.156.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    auto v = [&](int i, int j) { return m_values[static_cast<size_t>(wrap(j)) * m_cells + wrap(i)]; };
    const double a = v(x0, y0) + (v(x0 + 1, y0) - v(x0, y0)) * fx;
    const double b = v(x0, y0 + 1) + (v(x0 + 1, y0 + 1) - v(x0, y0 + 1)) * fx;
    return a + (b - a) * fy;
}

double TileNoise::Fractal(double px, double py, int size, int octaves) const
{
    double sum = 0, amp = 1, norm = 0;
    // Lattice units per pixel: 8 cells over 512 pixels give 1/64.
    double freq = double(m_cells) / size;
    for (int o = 0; o < octaves; ++o) {
        // Each octave doubles the frequency; the lattice wraps at m_cells, so only frequencies
        // that divide the tile keep it seamless: scale coordinates by whole factors.
        sum += amp * At(px * freq * (1 << o), py * freq * (1 << o));
        norm += amp;
        amp *= 0.5;
    }
    // Three octaves weigh 1 + 0.5 + 0.25 = 1.75; dividing by that keeps the result in 0..1.
    return sum / norm;
}

QImage NewImage(int w, int h, QColor fill)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(fill);
    return img;
}

TBitmap32 ToBitmap(const QImage& in)
{
    // The row copy needs exactly four bytes a pixel, whatever format came in.
    const QImage img = in.convertToFormat(QImage::Format_ARGB32);
    TBitmap32 b(img.width(), img.height());
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(b.Row(y), img.constScanLine(y), static_cast<size_t>(img.width()) * 4);
    return b;
}

QImage ToImage(const TBitmap32& b)
{
    QImage img(b.Width(), b.Height(), QImage::Format_ARGB32);
    for (int y = 0; y < b.Height(); ++y)
        std::memcpy(img.scanLine(y), b.Row(y), static_cast<size_t>(b.Width()) * 4);
    return img;
}

void SavePng(const QImage& img, const std::string& path) { tessaria::SavePng24(path, ToBitmap(img)); }
void SaveJpg(const QImage& img, const std::string& path, int quality) { tessaria::SaveJpeg(path, ToBitmap(img), quality); }
void SaveBmp(const QImage& img, const std::string& path)
{
    TBitmap32 b = ToBitmap(img);
    b.ResetAlpha(255);
    tessaria::SaveBmp32(path, b);
}

QImage Blurred(const QImage& img, int level)
{
    TBitmap32 b = ToBitmap(img);
    tessaria::BlurBitmap(b, level);
    return ToImage(b);
}

QColor Mix(QColor a, QColor b, double t)
{
    // Alpha is not mixed: the result is opaque.
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

} // namespace datagen
