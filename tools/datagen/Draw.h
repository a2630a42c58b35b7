// Drawing helpers of the data-pack generator: tileable noise, conversions to the core's
// bitmap, saving through the core's writers, and a seeded random source.
#pragma once
#include "raster/Bitmap32.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cstdint>
#include <random>
#include <string>

namespace datagen {

using tessaria::TBitmap32;

// A seeded random source; the same seed gives the same data pack.
class Rng {
public:
    explicit Rng(uint32_t seed) : m_gen(seed) {}
    double Uniform(double lo = 0, double hi = 1) { return std::uniform_real_distribution<double>(lo, hi)(m_gen); }
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_gen); }

private:
    std::mt19937 m_gen;
};

// Value noise on a periodic lattice of `cells` cells across `size` pixels: tiles seamlessly.
class TileNoise {
public:
    TileNoise(int cells, uint32_t seed);
    // x, y in lattice units (wrap at `cells`); result 0..1.
    double At(double x, double y) const;
    // Sum of octaves over a square of `size` pixels, 0..1.
    double Fractal(double px, double py, int size, int octaves) const;

private:
    int m_cells;
    std::vector<double> m_values;
};

QImage NewImage(int w, int h, QColor fill);
TBitmap32 ToBitmap(const QImage& img);
QImage ToImage(const TBitmap32& b);
void SavePng(const QImage& img, const std::string& path);
void SaveJpg(const QImage& img, const std::string& path, int quality = 90);
void SaveBmp(const QImage& img, const std::string& path);
// Gaussian-looking blur (the core's split blur), alpha kept opaque.
QImage Blurred(const QImage& img, int level);
QColor Mix(QColor a, QColor b, double t);

} // namespace datagen
