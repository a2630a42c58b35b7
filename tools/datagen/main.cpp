// tessaria_datagen OUTPUT_FOLDER [--sheets]
// Draws the data pack beside the executable: masks, frame tiles, border patterns, textures,
// ready backgrounds, album pages, clip art, covers, atmosphere pictures and their previews, and
// the perspective preset thumbnails, and the sample photographs. Every picture is drawn here from fixed seeds, so each build
// writes the same bytes. With --sheets it also writes one contact sheet per folder into
// OUTPUT_FOLDER/sheets for a look at the whole pack.
#include "Draw.h"
#include "Shapes.h"

#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "raster/Draw.h"
#include "raster/Transform.h"

#include <QtCore/QDir>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>
#include <QtGui/QLinearGradient>
#include <QtGui/QRadialGradient>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

using namespace datagen;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Set once in main, with a trailing slash, before the worker thread starts. Both threads then only
// read it, so it needs no lock.
std::string g_root;

// A data folder, emptied of the files an earlier run wrote there (pictures that this version
// no longer draws must not linger in the galleries).
std::string Folder(const char* name)
{
    const std::string f = g_root + name + "/";
    QDir dir(QString::fromStdString(f));
    // Creates the folder together with missing parents, so nested names such as Cards/Nature work
    // without a call for Cards.
    dir.mkpath(QStringLiteral("."));
    // Only files are listed, so subfolders stay: Covers empties Covers first and Covers/Masks
    // next. A step has to call this before its first write to the folder, because a later call
    // would delete what the step has just saved.
    for (const QString& old : dir.entryList(QDir::Files))
        dir.remove(old);
    return f;
}

// ---------------------------------------------------------------- masks
// Masks are drawn in a 400-unit square and written 2048 pixels across, so that the nearest
// stretch over a large photo shows no steps.
constexpr int kMaskSide = 2048;
// 2048 / 400 = 5.12 pixels for one drawing unit.
constexpr double kMaskScale = kMaskSide / 400.0;

QImage MaskCanvas() { return NewImage(kMaskSide, kMaskSide, Qt::black); }

// A painter on a mask canvas, in the 400-unit drawing space.
void BeginMask(QPainter& p, QImage& img)
{
    // The caller owns the painter and has to end it before the image is blurred or returned. The
    // scale also applies to pen widths, so the drawing code can think in the 400-unit square
    // throughout.
    p.begin(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kMaskScale, kMaskScale);
}

// Softened masks are blurred in the 400-unit space, where the blur's few passes keep white
// white, and smoothly enlarged again: a soft edge shows no steps however it is stretched.
QImage SoftMask(const QImage& img, int level)
{
    // The blur level counts in pixels of this smaller picture. At the full 2048 pixels the same
    // level would soften an edge about five times less in proportion to the mask.
    const QImage small = img.scaled(400, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return Blurred(small, level).scaled(kMaskSide, kMaskSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Fills the path in white on black with a smooth edge. A soften level above 0 sends the result
// through SoftMask, which also rescales the picture; with 0 the full-size drawing is returned as
// it is.
QImage ShapeMask(const QPainterPath& path, int soften = 0)
{
    QImage img = MaskCanvas();
    QPainter p;
    BeginMask(p, img);
    p.fillPath(path, Qt::white);
    p.end();
    return soften > 0 ? SoftMask(img, soften) : img;
}

// Walks the four sides of a square and pushes each step in or out by a random distance. One
// generator runs through all four sides, so the seed fixes the whole outline.
QImage TornMask(uint32_t seed)
{
    Rng rng(seed);
    QPainterPath path;
    const QRectF r(20, 20, 360, 360);
    const int n = 60;
    // Adds one side as 61 points from a to b. Only the first point of the first side starts the
    // contour; the other sides go on with lineTo, so the four pieces form one closed shape.
    auto edge = [&](QPointF a, QPointF b, bool first) {
        for (int i = 0; i <= n; ++i) {
            const double t = double(i) / n;
            QPointF pt = a + (b - a) * t;
            // The side turned by a quarter: for the top side (360, 0) this is (0, 360). Divided by
            // its length it becomes a unit step across the side, so the jitter is up to 9 units
            // whatever the side's length.
            const QPointF normal(-(b - a).y(), (b - a).x());
            const double len = std::hypot(normal.x(), normal.y());
            pt += normal / len * rng.Uniform(-9, 9);
            if (first && i == 0)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
    };
    // The sides have to follow one another around the square, each beginning at the corner where
    // the previous one ended. The square starts at 20, so a jitter of 9 stays inside the canvas.
    edge(r.topLeft(), r.topRight(), true);
    edge(r.topRight(), r.bottomRight(), false);
    edge(r.bottomRight(), r.bottomLeft(), false);
    edge(r.bottomLeft(), r.topLeft(), false);
    path.closeSubpath();
    return ShapeMask(path, 1);
}

// Lays 26 wide, slightly wavy strokes under one another. Their ends start and stop at random
// places, which gives the mask ragged left and right edges.
QImage BrushMask(uint32_t seed)
{
    Rng rng(seed);
    QImage img = MaskCanvas();
    QPainter p;
    BeginMask(p, img);
    for (int i = 0; i < 26; ++i) {
        // Strokes lie 12.5 units apart, from 40 to 352.5. Pens are 14 to 22 units wide, so
        // neighbours mostly overlap and only the random bends can leave thin gaps.
        const double y = 40 + i * 12.5;
        QPainterPath stroke;
        stroke.moveTo(rng.Uniform(10, 60), y + rng.Uniform(-4, 4));
        stroke.cubicTo(140, y + rng.Uniform(-8, 8), 260, y + rng.Uniform(-8, 8), rng.Uniform(340, 390), y + rng.Uniform(-4, 4));
        // White with an alpha of 200 to 255 over black leaves single strokes a little grey, and
        // they grow brighter where two overlap.
        p.setPen(QPen(QColor(255, 255, 255, rng.Int(200, 255)), rng.Uniform(14, 22), Qt::SolidLine, Qt::RoundCap));
        p.drawPath(stroke);
    }
    p.end();
    return SoftMask(img, 1);
}

QImage FilmMask()
{
    QImage img = MaskCanvas();
    QPainter p;
    BeginMask(p, img);
    p.fillRect(QRectF(0, 0, 400, 400), Qt::white);
    // The two black bands are 46 units high and leave a white picture area between 46 and 354.
    p.fillRect(QRectF(0, 0, 400, 46), Qt::black);
    p.fillRect(QRectF(0, 354, 400, 46), Qt::black);
    for (int i = 0; i < 12; ++i) {
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        // Twelve holes with a pitch of 33 run from 8 to 389 units. The holes of the lower band sit
        // 12 units below its top, just as in the upper one.
        p.drawRoundedRect(QRectF(8 + i * 33, 12, 18, 22), 3, 3);
        p.drawRoundedRect(QRectF(8 + i * 33, 366, 18, 22), 3, 3);
    }
    p.end();
    return img;
}

QImage VignetteMask()
{
    QImage img = MaskCanvas();
    QPainter p;
    BeginMask(p, img);
    // The radius 283 is just over half the square's diagonal (200 * 1.414 = 282.8), so black is
    // reached in the corners. The middle of a side lies at 200 / 283 = 0.71 of the radius and
    // keeps a little over half of the white.
    QRadialGradient g(QPointF(200, 200), 283);
    g.setColorAt(0.0, Qt::white);
    g.setColorAt(0.45, Qt::white);
    g.setColorAt(1.0, Qt::black);
    p.fillRect(QRectF(0, 0, 400, 400), g);
    p.end();
    return img;
}

void Masks()
{
    // CollageSlots writes several of these file names into the templates, so a renamed or removed
    // mask has to be changed in its table as well.
    const std::string f = Folder("Masks");
    const QRectF box(20, 20, 360, 360);
    SavePng(ShapeMask(RoundedRect(box, 0.12)), f + "M01.png");
    SavePng(ShapeMask(Heart(box)), f + "M02.png");
    SavePng(ShapeMask(Star(box, 5, 0.45)), f + "M03.png");
    QPainterPath circle;
    circle.addEllipse(QRectF(25, 25, 350, 350));
    SavePng(ShapeMask(circle), f + "M04.png");
    SavePng(ShapeMask(Cloud(box)), f + "M05.png");
    SavePng(ShapeMask(Diamond(box)), f + "M06.png");
    SavePng(TornMask(6), f + "M07.png");
    SavePng(BrushMask(7), f + "M08.png");
    SavePng(ShapeMask(Arch(box)), f + "M09.png");
    SavePng(FilmMask(), f + "M10.png");
    SavePng(ShapeMask(Puzzle(box)), f + "M11.png");
    SavePng(VignetteMask(), f + "M12.png");
    SavePng(ShapeMask(Polygon(box, 6, 0)), f + "M13.png");
    // A turn of 22.5 degrees lets the octagon rest on a flat side instead of a corner.
    SavePng(ShapeMask(Polygon(box, 8, 22.5)), f + "M14.png");
    SavePng(ShapeMask(Scalloped(box, 7)), f + "M15.png");
    SavePng(ShapeMask(Flower(box, 6, 0.14)), f + "M16.png");
    SavePng(ShapeMask(Cross(box, 0.42)), f + "M17.png");
    QPainterPath oval;
    oval.addEllipse(QRectF(15, 40, 370, 320));
    SavePng(ShapeMask(oval), f + "M18.png");
    SavePng(ShapeMask(Butterfly(box), 1), f + "M19.png");
    SavePng(ShapeMask(Star(box, 8, 0.7)), f + "M20.png");
    SavePng(ShapeMask(Leaf(box)), f + "M21.png");
    QPainterPath softOval;
    softOval.addEllipse(QRectF(40, 40, 320, 320));
    SavePng(ShapeMask(softOval, 12), f + "M22.png");
    // A radius of 0.5 uses up the whole side, so the rounded square becomes a full ellipse.
    SavePng(ShapeMask(RoundedRect(QRectF(8, 8, 384, 384), 0.5)), f + "M23.png");
    SavePng(ShapeMask(Polygon(box, 3, 0)), f + "M24.png");
    SaveJpg(ShapeMask(RoundedRect(QRectF(45, 45, 310, 310), 0.04), 10), f + "_mask016.jpg", 95);
}

// ---------------------------------------------------------------- textures
using PixelFn = std::function<QColor(double x, double y)>;

// Calls fn once for each pixel, row by row, with the whole-number pixel position. Nothing is
// smoothed here: callers that need antialiasing average several samples inside fn, as Frames does.
QImage Field(int w, int h, const PixelFn& fn)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        // An ARGB32 row holds one QRgb for each pixel, so colours can be stored directly instead
        // of through setPixel.
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = fn(x, y).rgba();
    }
    return img;
}

QColor Shade(QColor base, double k)
{
    // Factors above 1 are allowed and need the clamp: 246 / 255 * 1.1 would be 1.06. The result is
    // opaque, as alpha is not passed on.
    return QColor::fromRgbF(std::clamp(base.redF() * k, 0.0f + 0.0, 1.0), std::clamp(base.greenF() * k, 0.0, 1.0),
                            std::clamp(base.blueF() * k, 0.0, 1.0));
}

void Textures()
{
    const std::string f = Folder("Textures");
    const int S = 512;
    // The materials below capture these lattices by reference. That works because the list is used
    // up by the loop at the end of this same function.
    TileNoise fine(64, 11), coarse(8, 12), mid(16, 13), grain(128, 14);
    struct Tex {
        const char* name;
        PixelFn fn;
    };
    const Tex list[] = {
        {"01.jpg", [&](double x, double y) { // warm paper
             // Fractal takes pixels and the tile size, while At takes lattice units, so the
             // divisor sets the grain size. With 128 cells, x / 4 returns to its start after
             // exactly 512 pixels, the width of the tile.
             const double n = 0.9 + 0.06 * coarse.Fractal(x, y, S, 3) + 0.05 * grain.At(x / 4, y / 4);
             return Shade(QColor(246, 240, 226), n);
         }},
        {"02.jpg", [&](double x, double y) { // canvas weave
             // With a period of 4 pixels the sine takes the values 0, 1, 0 and -1 on whole pixels.
             // The product therefore switches between raised and sunken points like crossing
             // threads.
             const double wv = 0.5 + 0.5 * std::sin(x * 2 * kPi / 4) * std::sin(y * 2 * kPi / 4);
             return Shade(QColor(226, 218, 200), 0.88 + 0.08 * wv + 0.05 * fine.At(x / 8, y / 8));
         }},
        {"03.jpg", [&](double x, double y) { // linen
             // One noise cell covers 4 by 64 pixels, which stretches it into a thread. The second
             // read swaps the directions, and its offset of 40 takes it from another part of the
             // lattice, so the two sets of threads don't mirror each other.
             const double h = grain.At(x / 4, y / 64), v = grain.At(x / 64 + 40, y / 4);
             return Shade(QColor(222, 214, 196), 0.86 + 0.1 * h + 0.08 * v);
         }},
        {"04.jpg", [&](double x, double y) { // parchment
             const double n = coarse.Fractal(x, y, S, 4);
             // The power holds back the dark colour: a middle noise value of 0.5 becomes about
             // 0.22, so only the high spots turn brown.
             return Mix(QColor(238, 222, 182), QColor(196, 160, 110), std::pow(n, 2.2));
         }},
        {"05.jpg", [&](double x, double y) { // marble: thin grey veins through a soft white stone
             // Diagonal waves, bent by up to 2.6 radians of noise so that they don't run straight.
             const double t = std::sin((x + y) * 2 * kPi / S * 2 + 2.6 * mid.Fractal(x, y, S, 4));
             // Largest where the wave crosses zero and falling quickly beside it: at t = 0.2 it is
             // 0.8 to the 14th power, about 0.04. That keeps the veins thin.
             const double vein = std::pow(1 - std::fabs(t), 14);
             const QColor stone = Mix(QColor(246, 245, 242), QColor(226, 224, 222), coarse.Fractal(x, y, S, 3));
             return Mix(stone, QColor(120, 122, 130), vein * 0.75);
         }},
        {"06.jpg", [&](double x, double y) { // wood
             // Twelve rings fit the tile's height, and the noise shifts each by up to 4 radians,
             // which bends the straight bands into grain.
             const double ring = std::sin((y * 2 * kPi / S * 12) + 4 * mid.Fractal(x, y, S, 3));
             // The ring contributes 0.1 to 0.9 and the noise up to 0.1 more, so the mix stays
             // within the two browns.
             return Mix(QColor(181, 126, 76), QColor(128, 80, 42), 0.5 + 0.5 * ring * 0.8 + 0.1 * grain.At(x / 2, y / 16));
         }},
        {"07.jpg", [&](double x, double y) { // cork
             const double s = grain.At(x / 3, y / 3);
             // Noise above 0.72 becomes a nearly solid dark fleck. Below that, the finer lattice
             // adds only a light mottling.
             return Mix(QColor(206, 160, 110), QColor(120, 82, 50), s > 0.72 ? 0.9 : 0.25 * fine.At(x / 6, y / 6));
         }},
        {"08.jpg", [&](double x, double y) { // denim twill
             // The value depends on x + y alone, which gives diagonal lines that repeat every 8
             // pixels.
             const double tw = 0.5 + 0.5 * std::sin((x + y) * 2 * kPi / 8);
             return Mix(QColor(58, 84, 130), QColor(118, 146, 190), 0.35 * tw + 0.25 * grain.At(x / 3, y / 3));
         }},
        {"09.jpg", [&](double x, double y) { // kraft paper
             const double fib = grain.At(x / 2, y / 24);
             return Shade(QColor(196, 156, 108), 0.9 + 0.12 * fib + 0.05 * coarse.Fractal(x, y, S, 2));
         }},
        {"10.jpg", [&](double x, double y) { // slate
             const double l = mid.Fractal(x, y * 0.5, S, 4);
             return Mix(QColor(70, 76, 84), QColor(110, 118, 126), l);
         }},
        {"11.jpg", [&](double x, double y) { // leather
             // The distance from the middle value is zero along the lines where the noise crosses
             // 0.5. These lines form the dark creases between brighter cells.
             const double cell = std::fabs(fine.At(x / 6, y / 6) - 0.5) * 2;
             return Shade(QColor(122, 66, 38), 0.8 + 0.25 * cell);
         }},
        {"12.jpg", [&](double x, double y) { // sand
             return Shade(QColor(224, 200, 152), 0.85 + 0.15 * grain.At(x / 1.5, y / 1.5) + 0.05 * coarse.At(x / 64, y / 64));
         }},
        {"13.jpg", [&](double x, double y) { // watercolour wash
             const double n = coarse.Fractal(x, y, S, 5);
             return Mix(QColor(214, 232, 246), QColor(246, 222, 232), n);
         }},
        {"14.jpg", [&](double x, double y) { // felt
             return Shade(QColor(92, 132, 96), 0.85 + 0.2 * grain.At(x / 2, y / 2) * fine.At(x / 16, y / 16));
         }},
    };
    // All pictures are computed here, while the lattices captured above are still alive.
    for (const Tex& t : list)
        SaveJpg(Field(S, S, t.fn), f + t.name, 90);
}

// ---------------------------------------------------------------- border patterns
void Patterns()
{
    const std::string f = Folder("Patterns");
    const QColor palette[][2] = {{QColor(150, 30, 40), QColor(240, 210, 120)},  {QColor(30, 60, 120), QColor(220, 230, 250)},
                                 {QColor(20, 90, 60), QColor(230, 220, 170)},   {QColor(80, 50, 30), QColor(230, 190, 120)},
                                 {QColor(40, 40, 40), QColor(210, 170, 80)},    {QColor(120, 40, 110), QColor(250, 220, 240)},
                                 {QColor(200, 110, 30), QColor(255, 245, 220)}, {QColor(60, 110, 140), QColor(250, 250, 250)}};
    // The colours repeat every 8 numbers and the motifs every 10, so a pair of both returns only
    // after 40. All 38 patterns therefore differ.
    for (int i = 1; i <= 38; ++i) {
        const QColor bg = palette[i % 8][0], fg = palette[i % 8][1];
        QImage img = NewImage(32, 32, bg);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(fg, 2));
        p.setBrush(fg);
        switch (i % 10) {
        case 0: p.drawEllipse(QPointF(16, 16), 5, 5); break;
        // Lines that touch the tile's edges at the same height or column carry on into the next
        // tile when the pattern is repeated.
        case 1: p.drawLine(0, 16, 32, 16); p.drawLine(16, 0, 16, 32); break;
        case 2: p.drawPath(Diamond(QRectF(6, 6, 20, 20))); break;
        // k % 2 and k / 2 place the four dots at 8 and 24 in both directions, 16 pixels apart also
        // across the tile's border.
        case 3: for (int k = 0; k < 4; ++k) p.drawEllipse(QPointF(8 + (k % 2) * 16, 8 + (k / 2) * 16), 3, 3); break;
        // The wave leaves and enters the tile at height 16 with the same slope, so repeated tiles
        // join without a kink. The brush is switched off because the open curve would otherwise be
        // filled.
        case 4: { QPainterPath w; w.moveTo(0, 16); w.cubicTo(8, 6, 24, 26, 32, 16); p.setBrush(Qt::NoBrush); p.drawPath(w); break; }
        case 5: p.drawPath(Star(QRectF(6, 6, 20, 20), 5, 0.45)); break;
        case 6: p.setBrush(Qt::NoBrush); p.drawRect(QRectF(6, 6, 20, 20)); p.drawEllipse(QPointF(16, 16), 4, 4); break;
        case 7: p.drawLine(0, 32, 16, 0); p.drawLine(16, 0, 32, 32); break;
        case 8: p.drawPath(Flower(QRectF(4, 4, 24, 24), 4, 0.12)); break;
        default: p.drawPath(Heart(QRectF(7, 7, 18, 18))); break;
        }
        // The painter has to let go of the image before it is read for saving.
        p.end();
        SaveBmp(img, f + "pat" + std::to_string(i) + ".bmp");
    }
}

// ---------------------------------------------------------------- frame tiles
// A tile is a piece of the frame's top side: the outer edge at its top row (t = 0), the inner
// edge at its bottom row (t = 1), x along the side (the tile repeats every kFrameTile pixels).
// Each material is a moulding: a height profile across the band lit from the top left, so that
// slopes facing the light are bright and the others dark, with the material's own detail
// (grain, beads, brushing, fibres) on top. Drawn at 3 x 3 samples a pixel.
constexpr int kFrameTile = 128;

// The light a profile of height h gets at t: its slope against a light from above.
double Lit(const std::function<double(double)>& h, double t)
{
    // Measures the slope from two heights a small step to each side, held inside 0..1. A level
    // stretch gives 0.78; a slope of -1 gives 1.0 and a slope of 2 gives 0.34. The clamp covers
    // profiles with steep edges.
    const double e = 0.004, slope = (h(std::min(1.0, t + e)) - h(std::max(0.0, t - e))) / (2 * e);
    return std::clamp(0.78 - 0.22 * slope, 0.25, 1.45);
}

// A colour ramp through dark, base and highlight for a light value 0.25..1.45.
QColor Ramp(QColor dark, QColor base, QColor light, double v)
{
    // 0.25 gives the dark colour, 0.8 the base and 1.45 the highlight; 0.525 lies halfway from
    // dark to base. Callers multiply the light by their own detail and may leave that range, so
    // both halves are clamped.
    return v < 0.8 ? Mix(dark, base, std::clamp((v - 0.25) / 0.55, 0.0, 1.0))
                   : Mix(base, light, std::clamp((v - 0.8) / 0.65, 0.0, 1.0));
}

void Frames()
{
    const std::string f = Folder("SFrames");
    // Profiles get x in pixels but t as a share of the band. Multiplying t by T brings both to the
    // same scale, so that noise and round details aren't squashed.
    const double T = kFrameTile;
    TileNoise grain(32, 21), fibre(64, 22), vein(8, 23), fine(128, 24);
    // It is zero outside its span, so several ridges can simply be added to form one moulding.
    auto bump = [](double t, double a, double b) { // a rounded ridge between a and b, 0..1
        if (t <= a || t >= b)
            return 0.0;
        return std::sin((t - a) / (b - a) * kPi);
    };
    struct Profile {
        const char* name;
        std::function<QColor(double x, double t)> fn;
    };
    const Profile list[] = {
        {"01.bmp", [&](double x, double t) { // walnut: a rounded moulding with a fine lip, long grain
             // Each profile defines its height as a function of u rather than as one value,
             // because Lit has to read it at neighbouring places to find the slope.
             auto h = [&](double u) { return 0.6 * bump(u, 0.0, 0.78) + 0.25 * bump(u, 0.8, 0.97); };
             // 40 radians across the band make a little over six rings, and the noise bends them
             // by up to 6 radians, about one ring.
             const double rings = 0.5 + 0.5 * std::sin(t * 40 + 6 * grain.Fractal(x, t * 24, kFrameTile, 3));
             const double g = 0.82 + 0.14 * rings + 0.06 * fine.At(x, t * 4);
             return Ramp(QColor(52, 28, 14), QColor(132, 80, 42), QColor(214, 158, 100), Lit(h, t) * g);
         }},
        {"02.bmp", [&](double x, double t) { // carved gilt: bead row, cove, leaf band, inner fillet
             // Distance from the centre of the nearest bead, as a share of its 8-pixel radius: 0
             // in the middle, 1 at the rim. Beads repeat every 16 pixels, so eight of them fill a
             // tile exactly.
             const double bead = std::hypot(std::fmod(x, 16) - 8, (t - 0.1) * T) / 8;
             auto h = [&](double u) {
                 // The sine varies the height of the leaf band along x with a period of 32 pixels,
                 // and u * 9 slants the leaves. Four periods fit the tile.
                 double v = 0.8 * bump(u, 0.2, 0.45) + 0.5 * bump(u, 0.5, 0.86) * (0.7 + 0.3 * std::sin(x * 2 * kPi / 32 + u * 9));
                 return v + 0.3 * bump(u, 0.9, 1.0);
             };
             double v = Lit(h, t);
             // The bead row replaces the light of the moulding. A bead fades from 1.25 in its
             // middle to 0.7 at the rim, with a small highlight up and to the left, and the gaps
             // between beads get a dark 0.35.
             if (t < 0.18)
                 v = bead < 1 ? 1.25 - 0.55 * bead + 0.25 * std::max(0.0, 1 - std::hypot(std::fmod(x, 16) - 6, (t - 0.07) * T) / 3)
                              : 0.35;
             v *= 0.94 + 0.08 * fine.At(x / 2, t * 8);
             return Ramp(QColor(92, 60, 18), QColor(206, 160, 62), QColor(255, 238, 170), v);
         }},
        {"03.bmp", [&](double x, double t) { // brushed silver with a crisp ridge
             // Both slopes meet at the same height, 0.35 * 1.4 = 0.49, so the profile has a sharp
             // bend but no jump. A jump would make the measured slope shoot up and show as a line.
             auto h = [&](double u) { return u < 0.35 ? u * 1.4 : 0.49 - (u - 0.35) * 0.5 + 0.15 * bump(u, 0.82, 0.95); };
             // The noise changes slowly along x and quickly across the band, which reads as
             // brushing along the side.
             const double brush = 0.9 + 0.12 * fibre.At(x / 16, t * 48);
             return Ramp(QColor(70, 74, 80), QColor(176, 180, 188), QColor(250, 252, 255), Lit(h, t) * brush);
         }},
        {"04.bmp", [&](double x, double t) { // black lacquer, a gloss band and a gold fillet
             // The gold fillet returns early, so the lacquer's height and gloss don't affect it.
             if (t > 0.74 && t < 0.82) {
                 // Brightest at t = 0.765 with 1.25, then falling by 0.22 for each hundredth: at t
                 // = 0.74 about 0.7 is left. Values below the ramp's range end as its dark colour.
                 const double v = 1.25 - 2.2 * std::abs(t - 0.765) * 10 + 0.05 * fine.At(x / 2, 1);
                 return Ramp(QColor(120, 84, 24), QColor(210, 168, 70), QColor(255, 236, 160), v);
             }
             auto h = [&](double u) { return 0.7 * bump(u, 0.0, 0.72) + 0.2 * bump(u, 0.82, 1.0); };
             // A bell-shaped streak around t = 0.18. It is added after the shading, so it shines
             // through even where the lacquer is nearly black.
             const double gloss = std::exp(-std::pow((t - 0.18) / 0.05, 2)) * 0.9;
             return Ramp(QColor(8, 8, 10), QColor(34, 34, 40), QColor(190, 190, 200), Lit(h, t) * 0.85 + gloss);
         }},
        {"05.bmp", [&](double x, double t) { // bamboo: a round cane with nodes and fibres
             const double phase = std::fmod(x, 64);
             // The second term is the node of the next 64-pixel cell seen from this one. Without
             // it the dark ring would break off at the cell's border, as the node sits only 2
             // pixels behind it.
             const double node = std::exp(-std::pow((phase - 2) / 2.5, 2)) + std::exp(-std::pow((phase - 66) / 2.5, 2));
             // Half a circle across the band. The max keeps the root's argument from dropping
             // below zero at the edges.
             auto h = [&](double u) { return std::sqrt(std::max(0.0, 1 - std::pow((u - 0.5) / 0.5, 2))); };
             // The node darkens the cane as a factor and then gives back a little light in the
             // middle of the band, so that the ring looks raised.
             const double v = Lit(h, t) * (0.95 + 0.08 * fibre.At(x / 8, t * 64)) * (1 - 0.35 * node) + 0.25 * node * bump(t, 0.1, 0.9);
             return Ramp(QColor(96, 80, 30), QColor(202, 182, 106), QColor(250, 240, 190), v);
         }},
        {"06.bmp", [&](double x, double t) { // pewter: hammered metal
             // The hammer marks are part of the height and not of the colour, so Lit shades their
             // slopes like the moulding itself.
             auto h = [&](double u) { return 0.5 * bump(u, 0.0, 1.0) + 0.05 * grain.Fractal(x, u * T, kFrameTile, 2); };
             return Ramp(QColor(60, 60, 58), QColor(146, 144, 138), QColor(232, 230, 224), Lit(h, t) * (0.9 + 0.15 * grain.Fractal(x * 2, t * T * 2, kFrameTile, 3)));
         }},
        {"07.bmp", [&](double x, double t) { // rope: twisted strands, shaded round
             // Adding t * 28 slants the strands. They repeat every 16 pixels, which divides the
             // tile's 128, so the rope runs on from tile to tile; 256 is a multiple of 16 and
             // leaves the phase as it is.
             const double strand = std::fmod(x + t * 28 + 256, 16) / 16;
             // One sine rounds each strand and the other rounds the whole rope. Their product is
             // bright only where both face the viewer.
             const double round = std::sin(strand * kPi), body = std::sin(std::clamp(t, 0.0, 1.0) * kPi);
             const double v = 0.35 + 0.9 * round * body + 0.08 * fibre.At(x / 4, t * 32) - 0.2 * (1 - body);
             return Ramp(QColor(70, 52, 28), QColor(190, 156, 100), QColor(250, 232, 190), v);
         }},
        {"08.bmp", [&](double x, double t) { // white photo card: paper fibres, a faint inner shadow
             // The shadow begins at t = 0.9 and grows with the square of the distance, up to 0.09
             // at the inner edge.
             const double paper = 0.985 + 0.02 * fibre.Fractal(x, t * T, kFrameTile, 3) - 0.09 * std::pow(std::max(0.0, t - 0.9) / 0.1, 2);
             return Shade(QColor(250, 249, 244), paper);
         }},
        {"09.bmp", [&](double x, double t) { // burgundy leather with a white-core bevel cut
             // The inner tenth is the cut edge of the mat, without pores or profile. It darkens
             // from full brightness to 0.92 towards the picture.
             if (t > 0.9)
                 return Shade(QColor(244, 238, 226), 0.92 + 0.08 * (1 - (t - 0.9) / 0.1));
             auto h = [&](double u) { return 0.4 * bump(u, 0.0, 0.9); };
             const double pores = 0.93 + 0.1 * grain.Fractal(x * 4, t * T * 4, kFrameTile, 2);
             return Ramp(QColor(60, 8, 16), QColor(140, 30, 44), QColor(220, 110, 120), Lit(h, t) * pores);
         }},
        {"10.bmp", [&](double x, double t) { // malachite: banded green stone, polished
             const double n = vein.Fractal(x, t * T, kFrameTile, 2);
             // The 40th power thins the wave into lines: 0.9 is already down to about 0.015. The
             // noise n bends the bands.
             const double veins = std::pow(std::abs(std::sin((x / T + 0.3 * t + n * 2) * 2 * kPi)), 40);
             auto h = [&](double u) { return 0.5 * bump(u, 0.0, 1.0); };
             const QColor stone = Mix(QColor(34, 84, 62), QColor(210, 230, 214), 0.8 * veins);
             return Shade(stone, Lit(h, t) * (0.92 + 0.12 * n));
         }},
        {"11.bmp", [&](double x, double t) { // ivory mat with two fine ink lines
             const bool ink = (t > 0.22 && t < 0.27) || (t > 0.72 && t < 0.77);
             const double paper = 0.985 + 0.02 * fibre.Fractal(x, t * T, kFrameTile, 3);
             return ink ? Shade(QColor(58, 54, 50), paper) : Shade(QColor(240, 234, 222), paper);
         }},
        {"12.bmp", [&](double x, double t) { // a string of pearls on dark velvet
             // Position relative to the centre of a 32-pixel cell, so four pearls fill a tile. The
             // radius of 15 leaves a pixel free on either side.
             const double dx = std::fmod(x, 32) - 16, dy = (t - 0.5) * T;
             const double d = std::hypot(dx, dy) / 15;
             if (d >= 1) {
                 // Outside the pearls only velvet is drawn, darkened by a shadow that lies 3
                 // pixels to the right and 4 down from each pearl.
                 const double shadow = std::max(0.0, 1 - std::hypot(dx - 3, dy - 4) / 19);
                 return Shade(QColor(62, 40, 58), 0.85 + 0.15 * fibre.At(x / 2, t * 32) - 0.45 * shadow);
             }
             const double highlight = std::exp(-std::pow(std::hypot(dx + 5, dy + 5) / 3.5, 2));
             const QColor pearl = Mix(QColor(232, 222, 218), QColor(248, 242, 250), 0.5 + 0.5 * std::sin(x / 5));
             // The pearl dims with the square of the distance, from 1.04 in the middle to 0.62 at
             // the rim, which makes the disc look round. The highlight is mixed in last so that
             // the shading doesn't dull it.
             return Mix(Shade(pearl, 1.04 - 0.42 * d * d), Qt::white, 0.85 * highlight);
         }},
    };
    constexpr int kSamples = 3;
    // Each profile is called nine times for one pixel and the colours are averaged, as the sharp
    // edges of beads and fillets would look jagged with a single sample.
    for (const Profile& pr : list)
        SaveBmp(Field(kFrameTile, kFrameTile,
                      [&](double x, double y) {
                          double r = 0, g = 0, b = 0;
                          for (int sy = 0; sy < kSamples; ++sy)
                              for (int sx = 0; sx < kSamples; ++sx) {
                                  // Samples lie in the middle of each third of a pixel, at 1/6,
                                  // 1/2 and 5/6. Dividing by T turns the row into the 0..1
                                  // position across the band, which therefore doesn't quite reach
                                  // either end.
                                  const QColor c = pr.fn(x + (sx + 0.5) / kSamples, (y + (sy + 0.5) / kSamples) / T);
                                  r += c.redF();
                                  g += c.greenF();
                                  b += c.blueF();
                              }
                          const double n = kSamples * kSamples;
                          return QColor::fromRgbF(float(r / n), float(g / n), float(b / n));
                      }),
                f + pr.name);
}

// ---------------------------------------------------------------- backgrounds
void Sky(QPainter& p, const QRect& r, QColor top, QColor bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

void Glow(QPainter& p, QPointF c, double radius, QColor color)
{
    QRadialGradient g(c, radius);
    QColor a = color;
    g.setColorAt(0, a);
    // The outer stop keeps the colour and only loses its alpha, so the glow fades into whatever
    // lies below without a visible rim.
    a.setAlpha(0);
    g.setColorAt(1, a);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, radius, radius);
}

// Returns a closed shape: a wavy ridge above, the bottom corners below. The seed fixes the two
// wave lengths and the starting phase.
QPainterPath Hills(int w, int h, double base, double amp, uint32_t seed)
{
    Rng rng(seed);
    QPainterPath path;
    path.moveTo(0, h);
    const double f1 = rng.Uniform(1, 2), f2 = rng.Uniform(2.5, 4), ph = rng.Uniform(0, 6);
    // y grows downwards, so the wave is subtracted to raise the hills. The weights 0.6 and 0.4 add
    // up to 1, which keeps the ridge within amp of base.
    for (int x = 0; x <= w; x += 8)
        path.lineTo(x, base - amp * (0.6 * std::sin(x * f1 * kPi / w + ph) + 0.4 * std::sin(x * f2 * kPi / w)));
    path.lineTo(w, h);
    path.closeSubpath();
    return path;
}

// Cards are drawn in a space 1600 units wide (any height), so one design serves the full-size
// card, the covers, the samples and the small previews alike. Indexes 4 and up take the design
// of index % 4 in shifted hues.
QColor Vary(QColor c, int index)
{
    // The first four indexes keep the designed colours unchanged.
    if (index < 4)
        return c;
    static const int shifts[] = {18, -18, 36, -36, 54, -54};
    // Qt reports a hue of -1 for greys. Zero is used instead; with no saturation the hue doesn't
    // change the colour.
    const int hue = c.hsvHue() < 0 ? 0 : c.hsvHue();
    // 360 is added before the remainder because a shift may be negative: hue 10 with a shift of
    // -54 gives 316.
    return QColor::fromHsv((hue + shifts[(index - 4) % 6] + 360) % 360, c.hsvSaturation(), c.value(), c.alpha());
}

// Draws one background at whatever size is asked for. The kind picks the family of designs,
// variant % 4 the design, and the full variant also the hue shift and the random seed. The same
// arguments therefore give the same picture, and a smaller size gives the same design scaled down.
QImage Card(int kind, int variant, int pixelW = 3600, int pixelH = 2400)
{
    QImage img = NewImage(pixelW, pixelH, Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The width alone sets the scale. 3600 pixels give 2.25, and the height in drawing units is
    // then 2400 / 2.25, rounded to 1067.
    const double k = pixelW / 1600.0;
    p.scale(k, k);
    const int w = 1600, h = static_cast<int>(std::lround(pixelH / k));
    const int index = variant % 4;
    auto V = [variant](QColor c) { return Vary(c, variant); };
    // Each kind has ten seeds to itself, enough for the variants 0 to 9 that Cards uses. More
    // variants would begin to share seeds with the next kind.
    Rng rng(1000 + kind * 10 + variant);
    const QRect r(0, 0, w, h);
    switch (kind) {
    case 0: { // nature
        const QColor skies[][2] = {{QColor(120, 180, 236), QColor(236, 244, 250)}, {QColor(248, 170, 110), QColor(255, 230, 190)},
                                   {QColor(80, 150, 200), QColor(200, 230, 240)}, {QColor(150, 190, 170), QColor(236, 244, 226)}};
        Sky(p, r, V(skies[index][0]), V(skies[index][1]));
        // Only the sunset design has a sun. It is drawn before the hills so that they can cover
        // it.
        if (index == 1)
            Glow(p, QPointF(w * 0.7, h * 0.45), h * 0.35, QColor(255, 240, 200, 230));
        const QColor hills[][3] = {{QColor(120, 170, 90), QColor(80, 140, 70), QColor(50, 110, 60)},
                                   {QColor(170, 110, 90), QColor(120, 80, 80), QColor(80, 50, 60)},
                                   {QColor(70, 130, 170), QColor(50, 100, 150), QColor(30, 70, 120)},
                                   {QColor(150, 180, 110), QColor(110, 150, 80), QColor(80, 120, 60)}};
        // Each range of hills fades into the haze of the sky at its top (nearer ranges less) and
        // darkens a little towards its foot; a soft band of mist lies on its ridge.
        for (int l = 0; l < 3; ++l) {
            // The ranges go from far to near: their base lines sink from 0.62 to 0.82 of the
            // height and their waves flatten from 0.08 to 0.05. Nearer ones are painted over
            // farther ones, so the order of the loop matters.
            const double base = h * (0.62 + 0.1 * l), amp = h * (0.08 - 0.015 * l);
            const QColor hill = V(hills[index][l]), haze = V(skies[index][1]);
            QLinearGradient g(0, base - 1.6 * amp, 0, h);
            // The share of haze is 0.45, 0.33 and 0.21 from the farthest range to the nearest.
            g.setColorAt(0, Mix(hill, haze, 0.45 - 0.12 * l));
            g.setColorAt(0.35, hill);
            g.setColorAt(1, Mix(hill, QColor(0, 0, 0), 0.18));
            // The seed differs for every variant and range, so ridges neither run parallel nor
            // repeat on another card.
            p.fillPath(Hills(w, h, base, amp, 50 + variant * 3 + l), g);
            QLinearGradient mist(0, base - 2.2 * amp, 0, base + 0.4 * amp);
            // One colour is reused for all three stops and only its alpha changes. The mist has
            // the tint of the lower sky and thins from 70 to 30 for nearer hills.
            QColor m = haze;
            m.setAlpha(0);
            mist.setColorAt(0, m);
            m.setAlpha(70 - 20 * l);
            mist.setColorAt(0.7, m);
            m.setAlpha(0);
            mist.setColorAt(1, m);
            p.fillRect(QRectF(0, base - 2.2 * amp, w, 2.6 * amp), mist);
        }
        break;
    }
    case 1: { // fantasy
        const QColor deep[] = {QColor(20, 16, 50), QColor(10, 30, 50), QColor(40, 12, 50), QColor(14, 24, 40)};
        Sky(p, r, V(deep[index]), V(Mix(deep[index], QColor(120, 60, 140), 0.6)));
        // Small white dots of random size and strength. Glows come afterwards and tint the stars
        // that lie under them.
        for (int i = 0; i < 400; ++i) {
            const double s = rng.Uniform(0.5, 2.2);
            p.setBrush(QColor(255, 255, 255, rng.Int(80, 230)));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(rng.Uniform(0, w), rng.Uniform(0, h)), s, s);
        }
        const QColor glows[] = {QColor(120, 200, 255, 90), QColor(80, 255, 180, 80), QColor(255, 120, 220, 90), QColor(255, 200, 120, 80)};
        for (int i = 0; i < 6; ++i)
            Glow(p, QPointF(rng.Uniform(0, w), rng.Uniform(0, h * 0.8)), rng.Uniform(150, 420), V(glows[(index + i) % 4]));
        break;
    }
    case 2: { // holiday
        const QColor bgs[][2] = {{QColor(200, 30, 50), QColor(120, 10, 30)}, {QColor(20, 60, 110), QColor(10, 30, 60)},
                                 {QColor(255, 220, 230), QColor(250, 180, 200)}, {QColor(30, 110, 70), QColor(10, 60, 40)}};
        QRadialGradient g(r.center(), w * 0.7);
        g.setColorAt(0, V(bgs[index][0]));
        g.setColorAt(1, V(bgs[index][1]));
        p.fillRect(r, g);
        for (int i = 0; i < 90; ++i) {
            const double s = rng.Uniform(18, 60);
            // Boxes may begin 20 units outside the card and run over the far edges, so the pattern
            // looks cut from a larger one.
            const QRectF box(rng.Uniform(-20, w), rng.Uniform(-20, h), s, s);
            QColor c = index == 2 ? QColor(255, 255, 255, rng.Int(90, 200)) : QColor(255, 230, 160, rng.Int(70, 190));
            if (index == 1)
                c = QColor(255, 255, 255, rng.Int(80, 200));
            // The index decides the motif: hearts on the pink design, six-pointed stars on the
            // blue one and five-pointed stars on the other two.
            p.fillPath(index == 2 ? Heart(box) : (index == 1 ? Star(box, 6, 0.4) : Star(box, 5, 0.45)), c);
        }
        break;
    }
    case 3: { // abstract
        const QColor a[] = {QColor(250, 120, 60), QColor(60, 150, 220), QColor(140, 70, 200), QColor(40, 180, 150)};
        Sky(p, r, V(a[index]), V(Mix(a[index], QColor(255, 255, 255), 0.6)));
        for (int i = 0; i < 14; ++i) {
            QPainterPath wave;
            // Each wave fills everything from its crest to the bottom. The layers add up
            // downwards, so fourteen of them at an alpha of 18 turn the lowest part about 64
            // percent white.
            const double y0 = h * (i / 14.0), amp = rng.Uniform(30, 120), ph = rng.Uniform(0, 6);
            wave.moveTo(0, h);
            for (int x = 0; x <= w; x += 10)
                wave.lineTo(x, y0 + amp * std::sin(x * 2 * kPi / w * 1.3 + ph));
            wave.lineTo(w, h);
            wave.closeSubpath();
            p.fillPath(wave, QColor(255, 255, 255, 18));
        }
        for (int i = 0; i < 30; ++i)
            Glow(p, QPointF(rng.Uniform(0, w), rng.Uniform(0, h)), rng.Uniform(30, 140), QColor(255, 255, 255, 60));
        break;
    }
    default: { // simple
        const QColor a[][2] = {{QColor(250, 246, 238), QColor(232, 222, 206)}, {QColor(238, 244, 250), QColor(206, 222, 238)},
                               {QColor(246, 238, 246), QColor(226, 206, 226)}, {QColor(240, 248, 240), QColor(210, 230, 210)}};
        QRadialGradient g(r.center(), w * 0.75);
        g.setColorAt(0, V(a[index][0]));
        g.setColorAt(1, V(a[index][1]));
        p.fillRect(r, g);
        // The two frame lines are darker shades of the card's own edge colour. Their widths are in
        // drawing units, so they shrink along with the picture in previews.
        p.setPen(QPen(V(Mix(a[index][1], Qt::black, 0.25)), 6));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(40, 40, w - 80, h - 80));
        p.setPen(QPen(V(Mix(a[index][1], Qt::black, 0.15)), 2));
        p.drawRect(QRectF(60, 60, w - 120, h - 120));
        break;
    }
    }
    p.end();
    return img;
}

void Cards()
{
    // The order has to match the kinds in Card: position 0 is nature, 4 is the plain design.
    // CollageSlots names files in Abstro and Simple, so these two folder names are used there too.
    const char* folders[] = {"Cards/Nature", "Cards/Fantasy", "Cards/Holiday", "Cards/Abstro", "Cards/Simple"};
    for (int k = 0; k < 5; ++k) {
        const std::string f = Folder(folders[k]);
        // Numbers 01 to 04 show the four designs as they are, and 05 to 10 repeat them in shifted
        // hues.
        for (int i = 0; i < 10; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%02d.jpg", i + 1);
            SaveJpg(Card(k, i), f + name, 90);
        }
    }
}

// ---------------------------------------------------------------- album pages
// Album pages are drawn in a space 900 units high (1200 wide, or 600 for a half spread) and
// written 2250 pixels high.
QImage AlbumPage(int index, bool half)
{
    // Pixels per drawing unit: 900 * 2.5 = 2250 rows, with 3000 columns for a full page and 1500
    // for a half spread.
    constexpr double k = 2.5;
    const int w = half ? 600 : 1200, h = 900;
    // One paper and one ink for each of the twelve pages. The index goes in unchecked, so more
    // pages need more entries in both tables.
    const QColor papers[] = {QColor(244, 236, 220), QColor(226, 236, 244), QColor(240, 230, 238), QColor(236, 242, 228),
                             QColor(248, 240, 226), QColor(232, 228, 244), QColor(242, 236, 230), QColor(228, 240, 236),
                             QColor(246, 232, 226), QColor(234, 240, 246), QColor(244, 242, 226), QColor(236, 230, 240)};
    const QColor inks[] = {QColor(140, 90, 50), QColor(60, 90, 140), QColor(140, 70, 110), QColor(70, 120, 70),
                           QColor(170, 110, 60), QColor(90, 80, 150), QColor(120, 100, 80), QColor(60, 120, 110),
                           QColor(160, 70, 60), QColor(50, 100, 130), QColor(130, 120, 40), QColor(110, 70, 130)};
    // The lambda owns its noise, seeded by the page number. Dividing by k puts the paper's texture
    // in drawing units, so its size on the page doesn't depend on the output resolution. The shade
    // varies between 0.94 and 1.
    QImage img = Field(static_cast<int>(w * k), static_cast<int>(h * k), [&, tn = TileNoise(16, 70 + index)](double x, double y) {
        return Shade(papers[index], 0.94 + 0.06 * tn.Fractal(x / k, y / k, 512, 3));
    });
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(k, k);
    const QColor ink = inks[index];
    // Corner ornaments; a half spread decorates its outer (right) edge, so it mirrors cleanly.
    auto corner = [&](QPointF c, double sx, double sy) {
        // Save and restore keep the shift and the mirroring local to one corner.
        p.save();
        p.translate(c);
        // Factors of -1 mirror the ornament, so a single drawing made for the top left serves all
        // four corners.
        p.scale(sx, sy);
        QPainterPath swirl;
        swirl.moveTo(0, 120);
        swirl.cubicTo(0, 40, 40, 0, 120, 0);
        swirl.moveTo(14, 120);
        swirl.cubicTo(14, 54, 54, 14, 120, 14);
        p.setPen(QPen(ink, 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(swirl);
        p.fillPath(Flower(QRectF(-6, -6, 44, 44), 5, 0.13), ink);
        p.restore();
    };
    const double m = 30;
    if (!half) {
        corner(QPointF(m, m), 1, 1);
        corner(QPointF(w - m, m), -1, 1);
        corner(QPointF(m, h - m), 1, -1);
        corner(QPointF(w - m, h - m), -1, -1);
        p.setPen(QPen(ink, 2));
        // The frame lies 50 units inside the page on every side, so it runs through the corner
        // ornaments.
        p.drawRect(QRectF(m + 20, m + 20, w - 2 * m - 40, h - 2 * m - 40));
    } else {
        corner(QPointF(w - m, m), -1, 1);
        corner(QPointF(w - m, h - m), -1, -1);
        p.setPen(QPen(ink, 2));
        // The horizontal lines start at x = 0, without a margin, so that they run on across the
        // spine into a mirrored page beside this one.
        p.drawLine(QPointF(0, m + 20), QPointF(w - m - 20, m + 20));
        p.drawLine(QPointF(w - m - 20, m + 20), QPointF(w - m - 20, h - m - 20));
        p.drawLine(QPointF(0, h - m - 20), QPointF(w - m - 20, h - m - 20));
        // The spine: a soft shadow at the inner (left) edge.
        QLinearGradient g(0, 0, 60, 0);
        g.setColorAt(0, QColor(0, 0, 0, 60));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(QRectF(0, 0, 60, h), g);
    }
    p.end();
    return img;
}

void Albums()
{
    const std::string f = Folder("Albums");
    char name[16];
    for (int i = 0; i < 12; ++i) {
        std::snprintf(name, sizeof name, "%02d.jpg", i + 1);
        // The first three pages are full pages and the other nine half spreads. The album
        // backgrounds named in CollageSlots stay within the first three.
        SaveJpg(AlbumPage(i, i >= 3), f + name, 90);
    }
}

// ---------------------------------------------------------------- clip art
// Clip art loses exactly its key colour (white) when added, so an antialiased edge blended
// towards white would stay as a pale fringe. Each picture is drawn at a few samples a pixel on
// transparency; a pixel belongs to the shape when at least half of it is covered and then takes
// the average colour of the shape alone, otherwise it is pure white. White inside a shape is
// nudged off the key colour so that it stays.
constexpr int kClipSamples = 4;

// Shrinks by the whole factor n and returns only opaque pixels. The input has to be premultiplied,
// as the colour sums rely on it; with n = 1 nothing is shrunk and only the edges are hardened.
QImage HardEdgedOnWhite(const QImage& big, int n)
{
    const int w = big.width() / n, h = big.height() / n;
    QImage out(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int a = 0, r = 0, g = 0, b = 0;
            for (int sy = 0; sy < n; ++sy) {
                // Goes to the sample row first and then to the block's first column, so the inner
                // loop reads n neighbouring samples.
                const auto* src = reinterpret_cast<const QRgb*>(big.constScanLine(y * n + sy)) + x * n;
                for (int sx = 0; sx < n; ++sx) {
                    a += qAlpha(src[sx]);
                    r += qRed(src[sx]); // premultiplied: sums weigh each sample by its coverage
                    g += qGreen(src[sx]);
                    b += qBlue(src[sx]);
                }
            }
            // With n = 4 a fully covered block adds up to 16 * 255 = 4080, so a pixel needs an
            // alpha sum of at least 2040 to belong to the shape. With n = 1 it needs an alpha of
            // at least 128.
            if (a * 2 < 255 * n * n) {
                dst[x] = qRgb(255, 255, 255);
                continue;
            }
            // Divides the premultiplied sum by the coverage to get the shape's own colour: eight
            // opaque samples with red 200 give 1600 * 255 / 2040 = 200. Half of a is added for
            // rounding. a can't be zero here, because such blocks were turned white above.
            auto avg = [a](int c) { return std::min(255, (c * 255 + a / 2) / a); };
            QRgb c = qRgb(avg(r), avg(g), avg(b));
            if (c == qRgb(255, 255, 255))
                c = qRgb(254, 254, 254);
            dst[x] = c;
        }
    }
    return out;
}

// The colour emoji font's pictures (Noto Color Emoji, free to use and redistribute): each one
// cropped to its own outline and scaled into a 512-pixel square with a margin, on the white key
// with hard edges. Returns the names written (none when the font is not installed).
constexpr int kEmojiSide = 512;

// Takes the folder that Decor has already emptied and must not call Folder on it again. The
// returned names tell Decor which pictures it no longer has to draw.
std::vector<std::string> EmojiClipArt(const std::string& folder)
{
    static const char* const kFontFiles[] = {"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
                                             "/usr/share/fonts/noto/NotoColorEmoji.ttf"};
    QString family;
    for (const char* file : kFontFiles) {
        // Qt returns -1 when the file is missing or can't be used. The first file that yields a
        // family name ends the search.
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty()) {
            family = QFontDatabase::applicationFontFamilies(id).first();
            break;
        }
    }
    if (family.isEmpty()) {
        std::fprintf(stderr, "datagen: no Noto Color Emoji font (fonts-noto-color-emoji); drawing the clip art instead\n");
        // An empty list makes Decor draw its whole set, so a missing font is reported but doesn't
        // stop the run.
        return {};
    }
    struct Emoji {
        const char* name;
        std::u32string text;
    };
    // Names shared with Decor's own list have to match it letter for letter, since they are
    // compared as text. 09 is left out, which is why the corner swirl is still drawn. The text is
    // stored as 32-bit characters because most of these code points don't fit into 16 bits.
    const Emoji list[] = {
        {"01 rose.png", U"\U0001F339"},          {"02 heart.png", U"\u2764\uFE0F"},
        {"03 star.png", U"\u2B50"},              {"04 butterfly.png", U"\U0001F98B"},
        {"05 bow.png", U"\U0001F380"},           {"06 leaf.png", U"\U0001F33F"},
        {"07 sun.png", U"\u2600\uFE0F"},         {"08 balloons.png", U"\U0001F388"},
        {"10 clover.png", U"\U0001F340"},        {"11 daisy.png", U"\U0001F33C"},
        {"12 snowflake.png", U"\u2744\uFE0F"},   {"13 crown.png", U"\U0001F451"},
        {"14 cloud.png", U"\u2601\uFE0F"},       {"15 hearts.png", U"\U0001F495"},
        {"16 ribbon.png", U"\U0001F397\uFE0F"}, {"17 tulip.png", U"\U0001F337"},
        {"18 gift.png", U"\U0001F381"},          {"19 moon.png", U"\U0001F319"},
        {"20 sparkles.png", U"\u2728"},          {"21 sunflower.png", U"\U0001F33B"},
        {"22 blossom.png", U"\U0001F338"},       {"23 hibiscus.png", U"\U0001F33A"},
        {"24 bouquet.png", U"\U0001F490"},       {"25 maple leaf.png", U"\U0001F341"},
        {"26 autumn leaves.png", U"\U0001F342"}, {"27 rainbow.png", U"\U0001F308"},
        {"28 glowing star.png", U"\U0001F31F"},  {"29 sparkling heart.png", U"\U0001F496"},
        {"30 heart with ribbon.png", U"\U0001F49D"}, {"31 birthday cake.png", U"\U0001F382"},
        {"32 party popper.png", U"\U0001F389"},  {"33 confetti.png", U"\U0001F38A"},
        {"34 ladybird.png", U"\U0001F41E"},      {"35 bee.png", U"\U0001F41D"},
        {"36 dove.png", U"\U0001F54A\uFE0F"},    {"37 teddy bear.png", U"\U0001F9F8"},
        {"38 ring.png", U"\U0001F48D"},          {"39 christmas tree.png", U"\U0001F384"},
        {"40 shell.png", U"\U0001F41A"},         {"41 strawberry.png", U"\U0001F353"},
    };
    QFont font(family);
    font.setPixelSize(109); // the size of the font's own bitmaps: drawn one to one
    std::vector<std::string> written;
    for (const Emoji& e : list) {
        // The canvas is nearly twice the font size, which leaves room for the glyph to sit
        // anywhere around the centre without being cut.
        QImage glyph(200, 200, QImage::Format_ARGB32_Premultiplied);
        glyph.fill(Qt::transparent);
        QPainter p(&glyph);
        p.setFont(font);
        p.drawText(glyph.rect(), Qt::AlignCenter, QString::fromStdU32String(e.text));
        p.end();
        // The picture's own outline: the rows and columns with any coverage.
        QRect box;
        // Grows the box by every pixel with an alpha above 8, so faint smoothing at the rim
        // doesn't count. An empty QRect joined with a pixel becomes just that pixel.
        for (int y = 0; y < glyph.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(glyph.constScanLine(y));
            for (int x = 0; x < glyph.width(); ++x)
                if (qAlpha(row[x]) > 8)
                    box |= QRect(x, y, 1, 1);
        }
        // Catches glyphs that left nothing or next to nothing on the canvas. The name isn't
        // recorded then, so Decor still draws its own version if it has one.
        if (box.width() < 16 || box.height() < 16) {
            std::fprintf(stderr, "datagen: the emoji font has no picture for %s\n", e.name);
            continue;
        }
        // 512 less a margin of 24 on both sides leaves 464.
        const double room = kEmojiSide - 2 * 24.0;
        // The smaller factor keeps the proportions: an outline of 100 by 116 is scaled by 4, not
        // 4.64, and becomes 400 by 464, set at 56 and 24.
        const double scale = std::min(room / box.width(), room / box.height());
        const QSizeF size(box.width() * scale, box.height() * scale);
        QImage big(kEmojiSide, kEmojiSide, QImage::Format_ARGB32_Premultiplied);
        big.fill(Qt::transparent);
        QPainter q(&big);
        q.setRenderHint(QPainter::SmoothPixmapTransform);
        q.drawImage(QRectF(QPointF((kEmojiSide - size.width()) / 2, (kEmojiSide - size.height()) / 2), size), glyph, box);
        q.end();
        // There is one sample for each output pixel here, so a pixel of the smoothly enlarged
        // glyph is kept when its own alpha is at least 128.
        SavePng(HardEdgedOnWhite(big, 1), folder + e.name);
        written.push_back(e.name);
    }
    return written;
}

// Fills the clip art folder in two passes: first the pictures from the emoji font, then a drawn
// shape for each name the font didn't supply. Templates reads some of these files later for its
// previews.
void Decor()
{
    const std::string f = Folder("Decor");
    struct Art {
        const char* name;
        std::function<void(QPainter&, const QRectF&)> draw;
    };
    // The gradient runs from corner to corner of the path's own bounds, so small and large shapes
    // both show the full range of colour. The outline is the end colour darkened by 30 percent.
    // Pen and brush stay set on the painter afterwards.
    auto fillGrad = [](QPainter& p, const QPainterPath& path, QColor a, QColor b) {
        const QRectF br = path.boundingRect();
        QLinearGradient g(br.topLeft(), br.bottomRight());
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        p.setPen(QPen(Mix(b, Qt::black, 0.3), 2));
        p.setBrush(g);
        p.drawPath(path);
    };
    // Each entry draws into a box of 256 units. The fixed offsets below are meant for that size,
    // so another box would need them changed.
    const Art list[] = {
        {"01 rose.png", [&](QPainter& p, const QRectF& r) {
             fillGrad(p, Flower(r.adjusted(10, 10, -10, -10), 8, 0.12), QColor(255, 120, 150), QColor(200, 30, 70));
             // A smaller flower inside the first gives the inner petals; the paint order puts it
             // on top.
             fillGrad(p, Flower(r.adjusted(60, 60, -60, -60), 6, 0.13), QColor(255, 170, 190), QColor(220, 60, 100));
         }},
        {"02 heart.png", [&](QPainter& p, const QRectF& r) { fillGrad(p, Heart(r.adjusted(10, 10, -10, -10)), QColor(255, 90, 110), QColor(180, 10, 40)); }},
        {"03 star.png", [&](QPainter& p, const QRectF& r) { fillGrad(p, Star(r.adjusted(8, 8, -8, -8), 5, 0.45), QColor(255, 236, 120), QColor(230, 160, 20)); }},
        {"04 butterfly.png", [&](QPainter& p, const QRectF& r) { fillGrad(p, Butterfly(r.adjusted(8, 20, -8, -20)), QColor(120, 200, 255), QColor(90, 60, 200)); }},
        {"05 bow.png", [&](QPainter& p, const QRectF& r) { fillGrad(p, Bow(r.adjusted(8, 20, -8, -8)), QColor(255, 120, 180), QColor(200, 20, 100)); }},
        {"06 leaf.png", [&](QPainter& p, const QRectF& r) {
             fillGrad(p, Leaf(r.adjusted(50, 8, -50, -8)), QColor(150, 220, 90), QColor(40, 130, 50));
             p.setPen(QPen(QColor(30, 100, 40), 3));
             p.drawLine(QPointF(r.center().x(), r.top() + 20), QPointF(r.center().x(), r.bottom() - 10));
         }},
        {"07 sun.png", [&](QPainter& p, const QRectF& r) {
             fillGrad(p, Star(r.adjusted(4, 4, -4, -4), 16, 0.7), QColor(255, 220, 90), QColor(250, 140, 20));
             QPainterPath c;
             c.addEllipse(r.center(), r.width() * 0.26, r.height() * 0.26);
             fillGrad(p, c, QColor(255, 250, 170), QColor(255, 190, 40));
         }},
        {"08 balloons.png", [&](QPainter& p, const QRectF& r) {
             const QColor cs[][2] = {{QColor(255, 110, 110), QColor(200, 20, 40)}, {QColor(120, 180, 255), QColor(30, 80, 200)},
                                     {QColor(255, 230, 110), QColor(220, 160, 10)}};
             for (int i = 0; i < 3; ++i) {
                 // The balloons stand at 0.3, 0.5 and 0.7 of the width, the middle one slightly
                 // lower. All strings end at one point near the bottom.
                 const QPointF c(r.left() + r.width() * (0.3 + 0.2 * i), r.top() + r.height() * (0.3 + 0.08 * (i % 2)));
                 p.setPen(QPen(QColor(90, 90, 90), 2));
                 // The string is drawn before its balloon, which then hides the upper end.
                 p.drawLine(c + QPointF(0, 60), QPointF(r.center().x(), r.bottom() - 10));
                 QPainterPath b;
                 b.addEllipse(c, 48, 60);
                 fillGrad(p, b, cs[i][0], cs[i][1]);
             }
         }},
        {"09 corner.png", [&](QPainter& p, const QRectF& r) {
             QPainterPath swirl;
             swirl.moveTo(r.left() + 10, r.bottom() - 10);
             swirl.cubicTo(r.left() + 10, r.top() + 60, r.left() + 60, r.top() + 10, r.right() - 10, r.top() + 10);
             p.setPen(QPen(QColor(160, 110, 40), 8, Qt::SolidLine, Qt::RoundCap));
             p.drawPath(swirl);
             fillGrad(p, Flower(QRectF(r.left() + 10, r.top() + 10, 90, 90), 6, 0.13), QColor(240, 200, 110), QColor(170, 110, 30));
         }},
        {"10 clover.png", [&](QPainter& p, const QRectF& r) { fillGrad(p, Flower(r.adjusted(20, 20, -20, -20), 4, 0.16), QColor(150, 230, 120), QColor(40, 140, 60)); }},
        {"11 daisy.png", [&](QPainter& p, const QRectF& r) {
             // The white of the petals would equal the key colour, but HardEdgedOnWhite moves such
             // pixels to 254.
             fillGrad(p, Flower(r.adjusted(6, 6, -6, -6), 12, 0.07), QColor(255, 255, 255), QColor(200, 200, 210));
             QPainterPath c;
             c.addEllipse(r.center(), r.width() * 0.13, r.height() * 0.13);
             fillGrad(p, c, QColor(255, 220, 80), QColor(230, 150, 20));
         }},
        {"12 snowflake.png", [&](QPainter& p, const QRectF& r) {
             p.setPen(QPen(QColor(90, 160, 230), 8, Qt::SolidLine, Qt::RoundCap));
             for (int i = 0; i < 6; ++i) {
                 const double a = i * kPi / 3;
                 // The six arms are 60 degrees apart and reach 0.42 of the width. Two side
                 // branches of 30 units leave each arm at 60 percent of its length, turned by 0.6
                 // radians to either side.
                 const QPointF c = r.center(), tip = c + QPointF(std::cos(a), std::sin(a)) * r.width() * 0.42;
                 p.drawLine(c, tip);
                 const QPointF mid = c + (tip - c) * 0.6;
                 p.drawLine(mid, mid + QPointF(std::cos(a + 0.6), std::sin(a + 0.6)) * 30);
                 p.drawLine(mid, mid + QPointF(std::cos(a - 0.6), std::sin(a - 0.6)) * 30);
             }
         }},
        {"13 crown.png", [&](QPainter& p, const QRectF& r) {
             QPainterPath c;
             c.moveTo(r.left() + 20, r.bottom() - 40);
             c.lineTo(r.left() + 20, r.top() + 60);
             c.lineTo(r.left() + r.width() * 0.3, r.top() + 120);
             c.lineTo(r.center().x(), r.top() + 30);
             c.lineTo(r.left() + r.width() * 0.7, r.top() + 120);
             c.lineTo(r.right() - 20, r.top() + 60);
             c.lineTo(r.right() - 20, r.bottom() - 40);
             c.closeSubpath();
             fillGrad(p, c, QColor(255, 230, 120), QColor(200, 140, 20));
         }},
        {"14 cloud.png", [&](QPainter& p, const QRectF& r) { fillGrad(p, Cloud(r.adjusted(0, 20, 0, -20)), QColor(255, 255, 255), QColor(170, 200, 230)); }},
        {"15 hearts.png", [&](QPainter& p, const QRectF& r) {
             fillGrad(p, Heart(QRectF(r.left() + 10, r.top() + 40, 150, 140)), QColor(255, 140, 170), QColor(210, 40, 90));
             fillGrad(p, Heart(QRectF(r.left() + 100, r.top() + 80, 130, 120)), QColor(255, 90, 110), QColor(180, 10, 40));
         }},
        {"16 ribbon.png", [&](QPainter& p, const QRectF& r) {
             QPainterPath band;
             band.moveTo(r.left() + 10, r.top() + 90);
             band.cubicTo(r.left() + 80, r.top() + 40, r.right() - 80, r.top() + 140, r.right() - 10, r.top() + 90);
             band.lineTo(r.right() - 10, r.top() + 150);
             band.cubicTo(r.right() - 80, r.top() + 200, r.left() + 80, r.top() + 100, r.left() + 10, r.top() + 150);
             band.closeSubpath();
             fillGrad(p, band, QColor(120, 200, 255), QColor(20, 90, 180));
         }},
        {"17 tulip.png", [&](QPainter& p, const QRectF& r) {
             p.setPen(QPen(QColor(40, 130, 50), 8));
             p.drawLine(QPointF(r.center().x(), r.center().y()), QPointF(r.center().x(), r.bottom() - 6));
             QPainterPath cup;
             cup.moveTo(r.left() + 60, r.top() + 40);
             cup.lineTo(r.left() + 90, r.top() + 80);
             cup.lineTo(r.center().x(), r.top() + 30);
             cup.lineTo(r.right() - 90, r.top() + 80);
             cup.lineTo(r.right() - 60, r.top() + 40);
             // Closes the cup with a single curve from the right tip under the flower back to the
             // starting point at the left.
             cup.cubicTo(r.right() - 50, r.center().y() + 20, r.left() + 50, r.center().y() + 20, r.left() + 60, r.top() + 40);
             fillGrad(p, cup, QColor(255, 150, 90), QColor(220, 40, 40));
         }},
        {"18 gift.png", [&](QPainter& p, const QRectF& r) {
             QPainterPath box;
             box.addRect(QRectF(r.left() + 30, r.top() + 90, r.width() - 60, r.height() - 110));
             // The order builds up the gift: the box, then the band across it, then the bow, which
             // covers the band's upper end.
             fillGrad(p, box, QColor(120, 200, 140), QColor(30, 120, 70));
             p.fillRect(QRectF(r.center().x() - 12, r.top() + 90, 24, r.height() - 110), QColor(230, 40, 60));
             fillGrad(p, Bow(QRectF(r.left() + 50, r.top() + 20, r.width() - 100, 100)), QColor(255, 110, 130), QColor(200, 20, 50));
         }},
        {"19 moon.png", [&](QPainter& p, const QRectF& r) {
             QPainterPath moon;
             moon.addEllipse(r.adjusted(20, 20, -20, -20));
             QPainterPath bite;
             // The bite is a circle of the moon's own size, moved 60 units to the right and 20 up.
             // What is left is a crescent open to the right.
             bite.addEllipse(r.adjusted(80, 0, 40, -40));
             fillGrad(p, moon.subtracted(bite), QColor(255, 246, 180), QColor(230, 190, 60));
         }},
        {"20 sparkles.png", [&](QPainter& p, const QRectF& r) {
             // The generator belongs to this picture alone, so changes to other clip art don't
             // move the sparkles.
             Rng rng(20);
             for (int i = 0; i < 9; ++i) {
                 const double s = rng.Uniform(30, 80);
                 // The size is subtracted from the right and bottom limits so that every star lies
                 // wholly inside the picture.
                 fillGrad(p, Star(QRectF(rng.Uniform(r.left(), r.right() - s), rng.Uniform(r.top(), r.bottom() - s), s, s), 4, 0.25),
                          QColor(255, 250, 200), QColor(240, 180, 40));
             }
         }},
    };
    // With the colour emoji font the clip art comes from its pictures; a shape below is drawn
    // only where the font has none (the corner swirl) or when the font is not installed.
    const std::vector<std::string> fromFont = EmojiClipArt(f);
    for (const Art& a : list) {
        // The name is the only link between the two lists.
        if (std::find(fromFont.begin(), fromFont.end(), a.name) != fromFont.end())
            continue;
        // 256 * 4 = 1024 samples a side, which HardEdgedOnWhite turns into a picture of 256
        // pixels. The canvas has to be premultiplied for its sums.
        QImage big(256 * kClipSamples, 256 * kClipSamples, QImage::Format_ARGB32_Premultiplied);
        big.fill(Qt::transparent);
        QPainter p(&big);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(kClipSamples, kClipSamples);
        a.draw(p, QRectF(0, 0, 256, 256));
        p.end();
        SavePng(HardEdgedOnWhite(big, kClipSamples), f + a.name);
    }
}

// ---------------------------------------------------------------- covers
void Covers()
{
    // Both folders are emptied before the loop, since each pass writes one file into either of
    // them.
    const std::string f = Folder("Covers");
    const std::string fm = Folder("Covers/Masks");
    for (int i = 0; i < 4; ++i) {
        QImage cover = Card(i % 5, (i + 1) % 4, 800, 600);
        // The mask has the size of the cover, so the same window path marks the same place in both
        // pictures.
        QImage mask = NewImage(800, 600, Qt::black);
        QPainter pm(&mask);
        pm.setRenderHint(QPainter::Antialiasing);
        QPainterPath window;
        switch (i) {
        case 0: window = RoundedRect(QRectF(160, 100, 480, 400), 0.08); break;
        case 1: window.addEllipse(QRectF(200, 90, 400, 420)); break;
        case 2: window = Heart(QRectF(220, 80, 360, 440)); break;
        default: window = Arch(QRectF(230, 70, 340, 460)); break;
        }
        pm.fillPath(window, Qt::white);
        pm.end();
        QPainter pc(&cover);
        pc.setRenderHint(QPainter::Antialiasing);
        // On the cover the window is only hinted at, with a light outline and a faint white fill.
        // The mask carries the exact opening in solid white.
        pc.setPen(QPen(QColor(255, 255, 255, 220), 12));
        pc.setBrush(QColor(255, 255, 255, 60));
        pc.drawPath(window);
        pc.end();
        SaveJpg(cover, f + "0" + std::to_string(i + 1) + ".jpg", 90);
        // The mask carries the cover's own name: templates name both by one value.
        SaveJpg(mask, fm + "0" + std::to_string(i + 1) + ".jpg", 95);
    }
}

// ---------------------------------------------------------------- atmosphere
QImage Atmosphere(int kind)
{
    const int w = 800, h = 600;
    QImage img = NewImage(w, h, Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Colours are added to what is already there, so overlapping lights get brighter instead of
    // covering each other. This needs the black start, which contributes nothing.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    Rng rng(300 + kind);
    switch (kind) {
    case 0: Glow(p, QPointF(w * 0.75, h * 0.2), 420, QColor(255, 230, 170)); break;                  // warm glow
    case 1: Glow(p, QPointF(w * 0.2, h * 0.15), 380, QColor(170, 210, 255)); break;                  // cool glow
    case 2:                                                                                          // rays
        for (int i = 0; i < 14; ++i) {
            QPainterPath ray;
            // Fourteen thin triangles fan out from the top left corner. They start 0.09 radians
            // apart and are 0.035 wide, so dark gaps remain; their length of 1200 is more than the
            // picture's diagonal of 1000.
            const double a = -0.2 + i * 0.09;
            ray.moveTo(0, 0);
            ray.lineTo(std::cos(a) * 1200, std::sin(a) * 1200);
            ray.lineTo(std::cos(a + 0.035) * 1200, std::sin(a + 0.035) * 1200);
            ray.closeSubpath();
            p.fillPath(ray, QColor(255, 240, 200, 60));
        }
        break;
    case 3: // bokeh
        for (int i = 0; i < 40; ++i)
            Glow(p, QPointF(rng.Uniform(0, w), rng.Uniform(0, h)), rng.Uniform(20, 70),
                 QColor::fromHsv(rng.Int(20, 60), 120, 255, rng.Int(90, 200)));
        break;
    case 4: // haze
        for (int i = 0; i < 8; ++i)
            Glow(p, QPointF(rng.Uniform(0, w), h * 0.8), rng.Uniform(200, 400), QColor(200, 200, 210, 70));
        break;
    case 5: // streaks
        for (int i = 0; i < 12; ++i) {
            p.setPen(QPen(QColor(255, 220, 180, rng.Int(60, 150)), rng.Uniform(2, 8), Qt::SolidLine, Qt::RoundCap));
            const double y = rng.Uniform(0, h);
            // The streaks begin and end 50 pixels outside the picture, which hides their round
            // ends. They rise by 100 to 300 pixels towards the right.
            p.drawLine(QPointF(-50, y), QPointF(w + 50, y - rng.Uniform(100, 300)));
        }
        break;
    case 6: // sparkle field
        for (int i = 0; i < 120; ++i)
            Glow(p, QPointF(rng.Uniform(0, w), rng.Uniform(0, h)), rng.Uniform(4, 16), QColor(255, 255, 240, 220));
        break;
    case 7: // rainbow arc
        for (int i = 0; i < 7; ++i) {
            // The hue goes from 0 to 270 in steps of 45. Each arc lies 16 pixels inside the
            // previous one and the pen is 16 wide, so the bands touch without gaps.
            p.setPen(QPen(QColor::fromHsv(i * 45, 200, 180, 90), 16));
            p.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, hence the factors: the arc starts at
            // 20 degrees and spans 140.
            p.drawArc(QRectF(-200 + i * 16, 150 + i * 16, w + 400 - i * 32, 900 - i * 32), 20 * 16, 140 * 16);
        }
        break;
    default: // corner flare
        Glow(p, QPointF(w, h), 500, QColor(255, 160, 80));
        // The two small spots lie on the line from the bright corner to the opposite one, at 0.6
        // and 0.4 of both sides, like reflections in a lens.
        Glow(p, QPointF(w * 0.6, h * 0.6), 60, QColor(255, 220, 160));
        Glow(p, QPointF(w * 0.4, h * 0.4), 30, QColor(200, 230, 255));
        break;
    }
    p.end();
    // A light blur at the end softens the hard edges of rays, streaks and arcs.
    return Blurred(img, 2);
}

void Plasma()
{
    const std::string f = Folder("Plasma");
    const std::string pv = Folder("Prewe");
    // The position in this list is the kind passed to Atmosphere, and the preview gets that number
    // plus one: kind 3 is saved as 002.jpg and shown in 04.jpg. Reordering the names would pair
    // previews with other pictures.
    const char* files[] = {"03.jpg", "01.jpg", "05.jpg", "002.jpg", "007.jpg", "06.jpg", "s001.jpg", "s002.jpg", "s003.jpg"};
    for (int n = 0; n < 9; ++n) {
        const QImage img = Atmosphere(n);
        SaveJpg(img, f + files[n], 90);
        // Previews named so that listing by name gives the numbering order; shown over a photo-like card.
        QImage preview = Card(0, n % 4, 160, 140);
        QPainter p(&preview);
        // With the Screen mode black leaves the card as it is and lighter parts brighten it.
        p.setCompositionMode(QPainter::CompositionMode_Screen);
        // The 800 by 600 picture is stretched to the preview's 160 by 140, so its proportions
        // change slightly.
        p.drawImage(preview.rect(), img);
        p.end();
        SaveJpg(preview, pv + "0" + std::to_string(n + 1) + ".jpg", 90);
    }
}

// ---------------------------------------------------------------- perspective previews
void Captions()
{
    const std::string f = Folder("Captions");
    // Each row holds four corners as x, y pairs in the order top left, top right, bottom right,
    // bottom left. The first row pulls in both top corners, which makes the picture seem to lean
    // back.
    const double presets[8][8] = {{0.15, 0, 0.85, 0, 1, 1, 0, 1},       {0, 0, 1, 0, 0.85, 1, 0.15, 1},
                                  {0, 0, 1, 0.15, 1, 1, 0, 0.85},       {0, 0, 0.88, 0.15, 0.88, 0.85, 0, 1},
                                  {0.06, 0.15, 0.94, 0, 0.94, 0.85, 0.06, 1}, {0.2, 0.15, 0.8, 0, 1, 1, 0, 0.85},
                                  {0.12, 0.15, 1, 0, 1, 1, 0.12, 0.85},  {0, 0, 1, 0.1, 0.7, 1, 0.15, 0.75}};
    const tessaria::TBitmap32 sample = ToBitmap(Card(0, 0, 100, 100));
    for (int i = 0; i < 8; ++i) {
        // Starts opaque white, 10 pixels wider on each side than the 100-pixel sample.
        tessaria::TBitmap32 out(120, 120, 0xFFFFFFFFu);
        // A fresh copy for every preset, so that the drawing settings below don't touch the shared
        // sample.
        tessaria::TBitmap32 src = sample;
        src.StretchFilter = tessaria::TStretchFilter::Linear;
        src.DrawMode = tessaria::TDrawMode::Blend;
        tessaria::TProjectiveTransformation t;
        // The source rectangle has to cover the whole 100 by 100 sample, as its corners are the
        // ones moved to the preset's positions.
        t.SetSrcRect(0, 0, 100, 100);
        // Fractions become pixels inside the margin: 0.15 gives 10 + 15 = 25.
        for (int k = 0; k < 4; ++k)
            t.Corners[static_cast<size_t>(k)] = tessaria::TFloatPoint{10 + presets[i][2 * k] * 100, 10 + presets[i][2 * k + 1] * 100};
        tessaria::Transform(out, src, t);
        SavePng(ToImage(out), f + std::to_string(i) + ".png");
    }
}

// ---------------------------------------------------------------- sample photographs
// Real photographs to try the program with: the nature photographs of Debian's mate-backgrounds
// package (GPL-2+), scaled to at most 2000 pixels; drawn pictures when the package is missing.
void Samples()
{
    const std::string f = Folder("Samples");
    const QString source = QStringLiteral("/usr/share/backgrounds/mate/nature");
    // Sorted by name, so the order doesn't depend on the file system. A missing folder simply
    // gives an empty list, which leads to the drawn pictures.
    const QStringList photos = QDir(source).entryList({"*.jpg"}, QDir::Files, QDir::Name);
    std::string readme;
    if (!photos.isEmpty()) {
        for (const QString& name : photos) {
            const tessaria::TBitmap32 b = tessaria::LoadThumbnail((source + '/' + name).toStdString(), 2000, 2000);
            // The photographs are read and encoded again rather than copied, and they keep their
            // file names.
            tessaria::SaveJpeg(f + name.toStdString(), b, 90);
        }
        readme = "These photographs come from the Debian package mate-backgrounds (folder\n"
                 "/usr/share/backgrounds/mate/nature), licensed GPL-2+; see\n"
                 "/usr/share/doc/mate-backgrounds/copyright for their authors.\n";
    } else {
        // The kinds repeat after 5 pictures and the variants after 4, so a pair comes back only
        // after 20 and the twelve samples are all different.
        for (int i = 0; i < 12; ++i)
            SaveJpg(Card(i % 5, i % 4, 1600, 1200), f + "sample" + std::to_string(i + 1) + ".jpg", 90);
        readme = "Drawn stand-ins: install the Debian package mate-backgrounds for real photographs.\n";
    }
    // The text is handed over as a view of its bytes, so readme has to live until the call
    // returns. Both branches fill it, so the note always tells where the pictures came from.
    tessaria::WriteFileAtomically(f + "README.txt", std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(readme.data()), readme.size()));
}

// ---------------------------------------------------------------- the program's icon
// Three photos laid over one another on a blue tile; written as SVG and rendered from it to the
// sizes desktops ask for.
const char* const kIconSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <defs>
    <linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#4a8fe0"/>
      <stop offset="1" stop-color="#1f4f8f"/>
    </linearGradient>
    <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#7cc7ff"/>
      <stop offset="1" stop-color="#e6f6ff"/>
    </linearGradient>
  </defs>
  <rect x="8" y="8" width="240" height="240" rx="46" fill="url(#tile)"/>
  <g transform="rotate(-14 96 104)">
    <rect x="40" y="62" width="118" height="94" rx="5" fill="#000" opacity="0.25" transform="translate(4 5)"/>
    <rect x="40" y="62" width="118" height="94" rx="5" fill="#ffffff"/>
    <rect x="48" y="70" width="102" height="70" fill="#f29e4c"/>
    <circle cx="124" cy="92" r="11" fill="#ffe49a"/>
  </g>
  <g transform="rotate(11 168 110)">
    <rect x="106" y="64" width="118" height="94" rx="5" fill="#000" opacity="0.25" transform="translate(4 5)"/>
    <rect x="106" y="64" width="118" height="94" rx="5" fill="#ffffff"/>
    <rect x="114" y="72" width="102" height="70" fill="#5cb56a"/>
    <path d="M114 142 L146 104 L166 126 L182 112 L216 142 Z" fill="#2f7a47"/>
  </g>
  <g transform="rotate(-3 128 172)">
    <rect x="58" y="116" width="140" height="110" rx="5" fill="#000" opacity="0.3" transform="translate(4 6)"/>
    <rect x="58" y="116" width="140" height="110" rx="5" fill="#ffffff"/>
    <rect x="67" y="125" width="122" height="82" fill="url(#sky)"/>
    <path d="M67 207 L106 158 L130 186 L150 166 L189 207 Z" fill="#2e6f9e"/>
    <circle cx="166" cy="146" r="10" fill="#ffd54f"/>
  </g>
</svg>
)svg";

void Icons()
{
    const std::string f = Folder("Icons");
    const std::string svg = kIconSvg;
    // The file gets the same text that the renderer below reads, so the vector icon and the pixel
    // sizes can't drift apart.
    tessaria::WriteFileAtomically(f + "tessaria.svg", std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(svg.data()), svg.size()));
    QSvgRenderer renderer{QByteArray(kIconSvg)};
    // Each size is rendered from the vectors anew rather than shrunk from a larger picture, which
    // keeps the small ones crisp.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the tile's rounded corners leave some of them
        // uncovered.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, size, size));
        p.end();
        // Qt writes these files itself, with the alpha channel that the corners around the tile
        // need.
        image.save(QString::fromStdString(f + "tessaria-" + std::to_string(size) + ".png"), "PNG");
    }
}

// ---------------------------------------------------------------- templates
struct SlotSpec {
    double x0, y0, x1, y1; // unit coordinates
    std::string extra;     // further "key=value" lines
    // "no" marks a photo slot and "x" a cover; other values name a file in the Decor folder.
    // Templates decides by this field how to write and how to draw the slot.
    std::string decor = "no";
};

// Splits the unit square into equal cells, with the same gap between them and along the border.
// Slots come row by row from the top left, and that order becomes their numbering in the template.
std::vector<SlotSpec> GridSlots(int cols, int rows, double gap = 0.03)
{
    std::vector<SlotSpec> out;
    // There is one gap more than there are columns. Two columns with 0.03 give (1 - 0.09) / 2 =
    // 0.455, so the slots span 0.03 to 0.485 and 0.515 to 0.97.
    const double w = (1 - gap * (cols + 1)) / cols, h = (1 - gap * (rows + 1)) / rows;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            out.push_back({gap + c * (w + gap), gap + r * (h + gap), gap + c * (w + gap) + w, gap + r * (h + gap) + h, ""});
    return out;
}

// Gives the slot rectangles for one of twelve arrangements; the default covers number 11. Callers
// should go through CleanLayout, because number 4 contains a rectangle that is too small to hold a
// picture.
std::vector<SlotSpec> Layout(int n)
{
    switch (n) {
    case 0: return {{0.08, 0.08, 0.92, 0.92, ""}};
    case 1: return GridSlots(2, 1);
    case 2: return {{0.03, 0.03, 0.64, 0.97, ""}, {0.67, 0.03, 0.97, 0.485, ""}, {0.67, 0.515, 0.97, 0.97, ""}};
    case 3: return GridSlots(2, 2);
    case 4: return {{0.03, 0.03, 0.64, 0.97, ""}, {0.67, 0.03, 0.97, 0.33, ""}, {0.67, 0.35, 0.97, 0.65, ""},
                    {0.67, 0.67, 0.97, 0.97, ""}, {0.03, 0.03, 0.03 + 0.0001, 0.03 + 0.0001, ""}};
    case 5: return GridSlots(3, 2);
    case 6: {
        auto v = GridSlots(3, 2);
        // Added last, so it lies above the grid when the slots are drawn in order.
        v.push_back({0.35, 0.3, 0.65, 0.7, ""}); // an overlapping centre photo
        return v;
    }
    case 7: return GridSlots(4, 2);
    case 8: return GridSlots(3, 3);
    case 9: {
        auto v = GridSlots(4, 2);
        // Placed first, so the large photo becomes slot 0 and the grid is drawn over it. The small
        // one added at the end lies on top of both.
        v.insert(v.begin(), {0.25, 0.2, 0.75, 0.8, ""});
        v.push_back({0.4, 0.05, 0.6, 0.25, ""});
        return v;
    }
    case 10: { // mosaic
        return {{0.03, 0.03, 0.48, 0.48, ""}, {0.51, 0.03, 0.97, 0.3, ""}, {0.51, 0.33, 0.73, 0.48, ""},
                {0.76, 0.33, 0.97, 0.48, ""}, {0.03, 0.51, 0.3, 0.97, ""}, {0.33, 0.51, 0.64, 0.73, ""},
                {0.33, 0.76, 0.64, 0.97, ""}, {0.67, 0.51, 0.97, 0.73, ""}, {0.67, 0.76, 0.82, 0.97, ""},
                {0.84, 0.76, 0.97, 0.97, ""}};
    }
    default: return GridSlots(4, 3);
    }
}

std::vector<SlotSpec> CleanLayout(int n)
{
    // The helper rectangle in layout 4 is 0.0001 wide and falls under the limit of 0.05. The
    // narrowest real slot, 0.13 in the mosaic, stays well above it.
    auto v = Layout(n);
    // Drop degenerate helper rectangles.
    v.erase(std::remove_if(v.begin(), v.end(), [](const SlotSpec& s) { return s.x1 - s.x0 < 0.05; }), v.end());
    return v;
}

// Dresses a plain layout up as a collage. The remainders of n choose the styling, the decoration,
// the cover and the background separately, so the templates combine them differently. back,
// special and main are outputs, but a branch sets only those it needs, so the caller has to fill
// in defaults first.
std::vector<SlotSpec> CollageSlots(int n, std::string& back, std::string& special, std::string& main)
{
    std::vector<SlotSpec> v = CleanLayout(n % 12);
    // Indexed by n itself, so n has to stay below 12. The names here and in the two tables below
    // have to exist in the folders Masks, SFrames and Decor.
    const char* masks[] = {"M01.png", "M18.png", "M02.png", "M22.png", "M16.png", "M05.png", "M09.png", "M15.png", "M23.png", "M07.png", "M21.png", "M13.png"};
    const char* frames[] = {"01.bmp", "02.bmp", "04.bmp", "08.bmp", "03.bmp", "07.bmp"};
    const char* decors[] = {"01 rose.png", "07 sun.png", "05 bow.png", "03 star.png", "04 butterfly.png", "11 daisy.png"};
    for (size_t i = 0; i < v.size(); ++i) {
        std::string& e = v[i].extra;
        // All photos of one template share a style, while details vary with the slot number:
        // template 7 uses style 1 and begins with frames[1], then frames[2] and so on.
        switch (n % 6) {
        case 0: e += "mask=" + std::string(masks[n]) + "\r\nshadow=yes\r\n"; break;
        case 1: e += "frame=" + std::string(frames[(n + i) % 6]) + "\r\n"; break;
        // Tilts the photos in turn by -5 and 6 degrees.
        case 2: e += "cont=yes\r\nrotate=" + std::to_string(int(i % 2 ? 6 : -5)) + "\r\nshadow=yes\r\n"; break;
        case 3: e += "mask=" + std::string(masks[n]) + "\r\noreol=yes\r\n"; break;
        case 4: e += "geometry=" + std::to_string(int(i % 8)) + "\r\nshadow=yes\r\n"; break;
        // The angles go through -4, 0 and 4. i is unsigned, so the subtraction wraps around for
        // the first of them, and the cast to int brings back -4.
        default: e += "frame=08.bmp\r\nrotate=" + std::to_string(int((i % 3) * 4 - 4)) + "\r\nshadow=yes\r\n"; break;
        }
    }
    // Decoration slots, and a cover on some templates.
    v.push_back({0.82, 0.78, 0.97, 0.97, "", decors[n % 6]});
    // Done after the styling loop, so the cover gets its own line and no mask or frame. It is put
    // in front, which makes it section 0 and moves the photos up by one.
    if (n % 4 == 1) {
        SlotSpec cover{0.3, 0.25, 0.7, 0.75, "", "x"};
        cover.extra = "cover=0" + std::to_string(n % 4 + 1) + ".jpg\r\n";
        v.insert(v.begin(), cover);
    }
    switch (n % 3) {
    case 0:
        back = "ready";
        // The path is written with backslashes and starts at the pack's root. For n = 3 it is
        // \Cards\Simple\04.jpg, a file that Cards writes.
        special = std::string("\\Cards\\") + (n % 2 ? "Simple" : "Abstro") + "\\0" + std::to_string(n % 4 + 1) + ".jpg";
        break;
    case 1:
        back = "gradient";
        // The hexadecimal colour has blue in front: E3, 54 and 00 are blue 227, green 84 and red
        // 0, the same colour as QColor(0, 84, 227) in the preview. special keeps the caller's
        // value here, as a gradient needs no file.
        main = "color1=$00E35400\r\ncolor2=clWhite\r\nspegrad=" + std::to_string((n * 5) % 24) + "\r\n";
        break;
    default:
        back = "album";
        special = "\\Albums\\0" + std::to_string(n % 3 + 1) + ".jpg";
        break;
    }
    return v;
}

// Writes 48 templates, each with a small preview: plain and collage, upright and wide, twelve of
// each. Previews load finished cards, album pages and clip art from the pack, so this may run only
// after the steps that write them.
void Templates()
{
    const std::string coverRoot = g_root;
    for (bool collage : {false, true}) {
        for (bool book : {false, true}) {
            const std::string kind = collage ? "Decos" : "Compos";
            const std::string orient = book ? "Book" : "Album";
            const std::string tf = Folder(("Templates/" + kind + "/" + orient).c_str());
            const std::string pf = Folder((kind + "/" + orient).c_str());
            // Slots are kept in unit coordinates, so one layout serves both orientations and
            // simply stretches with the page.
            const int W = book ? 1200 : 1600, H = book ? 1600 : 1200;
            for (int n = 0; n < 12; ++n) {
                // These defaults count: "no" in special means that no such line is written, and
                // CollageSlots leaves it like that for gradients.
                std::string back = "no", special = "no", mainExtra;
                std::vector<SlotSpec> specs = collage ? CollageSlots(n, back, special, mainExtra) : CleanLayout(n);
                // The text is put together by hand with CR LF line ends. The pieces that
                // CollageSlots supplies end in the same way, so they can be appended as they are.
                std::string ini = "[Main]\r\nx=" + std::to_string(W) + "\r\ny=" + std::to_string(H) + "\r\n";
                if (collage) {
                    ini += "back=" + back + "\r\n";
                    if (special != "no")
                        ini += "special=" + special + "\r\n";
                    ini += mainExtra;
                }
                for (size_t i = 0; i < specs.size(); ++i) {
                    const SlotSpec& sl = specs[i];
                    // The sections are numbered from 0 in the order of the slots, so the order in
                    // the list is part of the template.
                    ini += '[';
                    ini += std::to_string(i);
                    ini += "]\r\n";
                    // Unit coordinates become whole page pixels, with fractions cut off: 0.08 of a
                    // width of 1600 is written as 128.
                    ini += "x0=" + std::to_string(int(sl.x0 * W)) + "\r\ny0=" + std::to_string(int(sl.y0 * H)) + "\r\n";
                    ini += "x1=" + std::to_string(int(sl.x1 * W)) + "\r\ny1=" + std::to_string(int(sl.y1 * H)) + "\r\n";
                    // The marker x is written out as the word cover; the cover's file name follows
                    // in the slot's extra lines. Photo slots get no decor line.
                    if (sl.decor != "no")
                        ini += "decor=" + (sl.decor == "x" ? std::string("cover") : sl.decor) + "\r\n";
                    ini += sl.extra;
                }
                tessaria::WriteFileAtomically(tf + std::to_string(n) + ".ini",
                                              std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(ini.data()), ini.size()));
                // The preview, drawn from the same slots.
                const int pw = book ? 120 : 160, ph = book ? 160 : 120;
                QImage prev = NewImage(pw, ph, Qt::white);
                if (collage) {
                    if (back == "gradient") {
                        QLinearGradient g(0, 0, pw, ph);
                        g.setColorAt(0, Qt::white);
                        g.setColorAt(1, QColor(0, 84, 227));
                        QPainter gp(&prev);
                        gp.fillRect(prev.rect(), g);
                    } else {
                        // The template's path is turned back into one that can be opened here:
                        // slashes are swapped, and the first character is dropped because g_root
                        // already ends with one.
                        std::string rel = special;
                        std::replace(rel.begin(), rel.end(), '\\', '/');
                        const QImage bg = ToImage(tessaria::LoadThumbnail(g_root + rel.substr(1), 400, 400));
                        // This painter lives only in its block. Qt allows one active painter for
                        // an image, so it has to be gone before p starts on prev below.
                        QPainter bp(&prev);
                        bp.setRenderHint(QPainter::SmoothPixmapTransform);
                        bp.drawImage(prev.rect(), bg);
                    }
                }
                QPainter p(&prev);
                p.setRenderHint(QPainter::Antialiasing);
                // Slots are painted in the order of the template, so overlapping ones cover each
                // other by their position in the list.
                for (const SlotSpec& sl : specs) {
                    const QRectF r(sl.x0 * pw, sl.y0 * ph, (sl.x1 - sl.x0) * pw, (sl.y1 - sl.y0) * ph);
                    // Clip art shows its real picture, stretched to the slot. Covers are drawn
                    // like photos, with the plain placeholder below.
                    if (sl.decor != "no" && sl.decor != "x") {
                        const QImage d = ToImage(tessaria::LoadThumbnail(g_root + "Decor/" + sl.decor, 64, 64));
                        p.drawImage(r, d);
                        continue;
                    }
                    // The placeholder goes from sky blue to green, a hint of a landscape photo.
                    QLinearGradient g(r.topLeft(), r.bottomLeft());
                    g.setColorAt(0, QColor(170, 200, 230));
                    g.setColorAt(1, QColor(120, 160, 110));
                    p.setPen(QPen(QColor(90, 90, 90), 1));
                    p.setBrush(g);
                    p.drawRect(r);
                }
                p.end();
                char name[16];
                // Previews have two digits while the templates don't: 3.ini belongs to 03.png.
                std::snprintf(name, sizeof name, "%02d.png", n);
                SavePng(prev, pf + name);
            }
        }
    }
}

// ---------------------------------------------------------------- contact sheets
void Sheets()
{
    // The sheets go into a folder of their own, which is not in the list below and so never
    // appears on a sheet itself.
    const std::string out = Folder("sheets");
    const char* folders[] = {"Masks", "Textures", "Patterns", "SFrames", "Cards/Nature", "Cards/Fantasy", "Cards/Holiday",
                             "Cards/Abstro", "Cards/Simple", "Albums", "Decor", "Covers", "Covers/Masks", "Plasma", "Prewe",
                             "Captions", "Compos/Album", "Compos/Book", "Decos/Album", "Decos/Book"};
    for (const char* folder : folders) {
        QDir dir(QString::fromStdString(g_root + folder));
        const QStringList files = dir.entryList({"*.png", "*.jpg", "*.bmp"}, QDir::Files, QDir::Name);
        const int cols = 6, cell = 150;
        // Rounds up to full rows: 38 patterns in 6 columns need 7. At least one row is kept, since
        // an empty folder would otherwise give an image without height.
        const int rows = std::max(1, (static_cast<int>(files.size()) + cols - 1) / cols);
        QImage sheet = NewImage(cols * cell, rows * (cell + 16), QColor(200, 200, 200));
        QPainter p(&sheet);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < files.size(); ++i) {
            // Pictures are fitted into 142 pixels, which leaves a margin of at least 4 around each
            // in its 150-pixel cell.
            const tessaria::TBitmap32 b =
                tessaria::LoadThumbnail((g_root + folder + "/" + files[i].toStdString()), cell - 8, cell - 8);
            const QImage img = ToImage(b);
            // Every row is 16 pixels higher than the cell, to make room for the file name under
            // the picture.
            const int x = (i % cols) * cell, y = (i / cols) * (cell + 16);
            p.drawImage(x + (cell - img.width()) / 2, y + (cell - img.height()) / 2, img);
            p.drawText(QRect(x, y + cell, cell, 16), Qt::AlignCenter, files[i]);
        }
        p.end();
        std::string name = folder;
        // Folder names may contain a slash, which would point into a subfolder: Cards/Nature is
        // saved as Cards_Nature.png.
        std::replace(name.begin(), name.end(), '/', '_');
        SavePng(sheet, out + name + ".png");
    }
}

} // namespace

// Returns 0 on success, 1 when a step fails and 2 when the folder argument is missing. Drawing
// runs on two threads, then the templates and, if asked for, the sheets follow on the main thread.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tessaria_datagen OUTPUT_FOLDER [--sheets]\n");
        return 2;
    }
    // Has to be set before the application object is created, as Qt picks its platform plugin
    // there. With offscreen the tool needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts and text drawing in Qt need this object, so it has to exist before the first step and
    // outlive the last.
    QGuiApplication app(argc, argv);
    g_root = argv[1];
    // Folder and the loading code put names directly behind g_root, so the separator has to be
    // part of it.
    if (g_root.back() != '/')
        g_root += '/';
    try {
        // Two independent halves of the pack on the machine's two cores; the templates read
        // the cards and pages, so they come last.
        using Step = std::pair<const char*, void (*)()>;
        // Steps in one list run in order; the two lists run side by side. A step may go here only
        // if it reads no files written by the other list. Covers, plasma and captions call Card
        // directly, so they don't depend on saved cards.
        const std::vector<Step> first = {{"cards", Cards}, {"decor", Decor}, {"covers", Covers}, {"plasma", Plasma}};
        const std::vector<Step> second = {{"masks", Masks},       {"albums", Albums}, {"textures", Textures},
                                          {"patterns", Patterns}, {"frames", Frames}, {"captions", Captions},
                                          {"samples", Samples},   {"icons", Icons}};
        auto run = [](const std::vector<Step>& steps) {
            for (const auto& [name, step] : steps) {
                const auto t0 = std::chrono::steady_clock::now();
                step();
                // Timing goes to the error stream and only when this environment variable is set,
                // whatever its value.
                if (std::getenv("TESSARIA_DATAGEN_TIMES"))
                    std::fprintf(stderr, "%s: %.2f s\n", name,
                                 std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            }
        };
        // Written by the worker and read only after join, which is what makes it correct without a
        // lock.
        std::exception_ptr failure;
        std::thread other([&] {
            // An exception that left the thread's function would end the whole program, so it is
            // stored and thrown again on the main thread.
            try {
                run(first);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        try {
            run(second);
        } catch (...) {
            // The worker has to be joined before the exception goes on: destroying a thread that
            // is still joinable calls std::terminate, and the worker uses locals of this block by
            // reference.
            other.join();
            throw;
        }
        other.join();
        if (failure)
            std::rethrow_exception(failure);
        // Starts only when both halves have finished without an error, because the previews load
        // their files.
        run({{"templates", Templates}});
        // The switch is recognised only as the second argument. The sheets come last since they
        // list what all the other steps have written.
        if (argc > 2 && std::string(argv[2]) == "--sheets")
            Sheets();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessaria_datagen: %s\n", e.what());
        return 1;
    }
    return 0;
}
