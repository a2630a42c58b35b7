#include "create/AutoCollage.h"

#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "common/Parallel.h"
#include "decorations/Geometry.h"
#include "edit/LayerCommands.h"
#include "files/Settings.h"
#include "history/Steps.h"
#include "raster/Draw.h"
#include "raster/Random.h"
#include "raster/Rounding.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>

namespace tessaria {

namespace {

// Photos loaded ahead of the one being placed.
constexpr int kLoadAhead = 2;

// Whole-number square root, rounded down, for n of 0 or more: 10 gives 3 and 16 gives 4. The two
// loops correct the floating-point estimate, so exact squares are recognised reliably by the
// callers that test a * a == n.
int IntSqrt(int n)
{
    int a = static_cast<int>(std::sqrt(double(n)));
    while (a * a > n)
        --a;
    while ((a + 1) * (a + 1) <= n)
        ++a;
    return a;
}

} // namespace

// An amplitude is left as it was when its switch is turned off, so turning the shift or the angle
// on again later brings back the earlier value. Rows, ShapeMask, Density and KeepFaces are outside
// the presets and keep their values.
void ApplyAutoCollagePreset(int index, TAutoCollageSettings& s)
{
    switch (index) {
    case 0: s.CanvasPole = 20, s.PhotoPole = 20, s.RandPos = false, s.RandAngle = false; break;
    case 1: s.CanvasPole = 30, s.PhotoPole = 80, s.RandPos = false, s.RandAngle = false; break;
    case 2: s.CanvasPole = 5, s.PhotoPole = 5, s.RandPos = false, s.RandAngle = false; break;
    case 3: s.CanvasPole = 20, s.PhotoPole = 20, s.RandPos = true, s.PosAmp = 25, s.RandAngle = false; break;
    case 4: s.CanvasPole = 20, s.PhotoPole = 20, s.RandPos = true, s.PosAmp = 25, s.RandAngle = true, s.AngleAmp = 25; break;
    case 5: s.CanvasPole = 1, s.PhotoPole = 20, s.RandPos = true, s.PosAmp = 45, s.RandAngle = true, s.AngleAmp = 50; break;
    default: break;
    }
}

TRecommendation AutoCollageRecommendation(int n)
{
    if (n < 3)
        return {"Not enough photos. Add few files please", false, false};
    const int a = IntSqrt(n);
    if (a * a == n)
        return {"OK! You can create collage", true, true};
    // r photos are over the square below and d are short of the next one. With n = 11, r = 2 and d
    // = 5, so removing is advised; with n = 14, r = 5 and d = 2, so adding is. The sum r + d is 2a
    // + 1, an odd number, so the two can't tie.
    const int r = n - a * a, d = (a + 1) * (a + 1) - n;
    if (r < d)
        return {"We recommend TO REMOVE " + std::to_string(r) + " PHOTOS (or add " + std::to_string(d) + " photos)",
                true, false};
    return {"We recommend TO ADD " + std::to_string(d) + " PHOTOS (or remove " + std::to_string(r) + " photos)", true,
            false};
}

TAutoCollageGrid AutoCollageGrid(int W, int H, int n, const TAutoCollageSettings& s)
{
    // The margin grows with the random amplitudes to leave room for shifted and turned photos.
    // CanvasPole 20, PosAmp 25 and AngleAmp 25 give 0.02 + 0.025 + 0.0125 = 0.0575, or 115 pixels
    // on a canvas 2000 wide.
    double f = s.CanvasPole / 1000.0;
    if (s.RandPos)
        f += s.PosAmp / 1000.0;
    if (s.RandAngle)
        f += s.AngleAmp / 2000.0;
    TAutoCollageGrid g;
    // The margin comes from the width and is used on all four sides, so on a wide, low canvas the
    // cell height can fall to zero or below. AutoCollageFitProblem has to be asked before the
    // cells are used.
    g.Margin = RoundEven(W * f);
    const int a = IntSqrt(std::max(n, 0));
    // A count that is no square takes the next larger grid and leaves the last cells empty: 9
    // photos give 3 x 3, 10 give 4 x 4. With no photos the result is raised to one cell, which
    // keeps the divisions below defined.
    g.Cells = a * a == n ? a : a + 1;
    if (g.Cells < 1)
        g.Cells = 1;
    g.CellWidth = RoundEven(double(W - 2 * g.Margin) / g.Cells);
    g.CellHeight = RoundEven(double(H - 2 * g.Margin) / g.Cells);
    // The gap is an inset on every side of a cell, so neighbours stand two gaps apart. It is taken
    // from the cell width for both directions: a cell 320 wide with PhotoPole 20 gets 6 pixels.
    g.Gap = RoundEven(s.PhotoPole / 1000.0 * g.CellWidth);
    return g;
}

TRect AutoCollageCell(const TAutoCollageGrid& g, int i, int t)
{
    // Cells are filled row by row from the top left. With 3 cells a side, i = 5 is row 1, column
    // 2; for a cell width of 320, margin 20 and gap 6 it runs from x = 666 to 974 before the shift
    // t.
    const int r = i / g.Cells, q = i - r * g.Cells;
    return TRect{q * g.CellWidth + g.Margin + g.Gap + t, r * g.CellHeight + g.Margin + g.Gap + t,
                 q * g.CellWidth + g.Margin + g.CellWidth - g.Gap + t, r * g.CellHeight + g.Margin + g.CellHeight - g.Gap + t};
}

std::vector<TRect> AutoCollageRows(int W, int H, const std::vector<double>& aspects, const TAutoCollageSettings& s)
{
    const int n = int(aspects.size());
    if (n == 0 || W < 1 || H < 1)
        return {};
    // Margins and gaps as the grid would have them for n photos (rows take no random shifts or
    // turns, so no room is left for them).
    TAutoCollageSettings still = s;
    still.RandPos = still.RandAngle = false;
    const TAutoCollageGrid grid = AutoCollageGrid(W, H, n, still);
    const double m = grid.Margin, g = 2.0 * grid.Gap;
    const double roomW = W - 2 * m, roomH = H - 2 * m;
    if (roomW < 1 || roomH < 1)
        return {};
    std::vector<double> a(aspects);
    for (double& x : a)
        x = std::isfinite(x) && x > 0 ? std::clamp(x, 0.01, 100.0) : 1.0;
    double total = 0;
    for (const double x : a)
        total += x;
    // k rows: consecutive runs whose proportions add up to about total / k each.
    auto split = [&](int k) {
        std::vector<int> starts{0};
        double sum = 0;
        for (int i = 0; i < n && int(starts.size()) < k; ++i) {
            sum += a[size_t(i)];
            const double target = total * double(starts.size()) / k;
            // Break after i when that comes nearer the target than going on would.
            if (i + 1 < n && (sum >= target || std::abs(sum - target) < std::abs(sum + a[size_t(i + 1)] - target)) &&
                n - (i + 1) >= k - int(starts.size()))
                starts.push_back(i + 1);
        }
        starts.push_back(n);
        return starts;
    };
    struct TLayout {
        std::vector<int> starts;
        std::vector<double> heights;
        double height = 0;
    };
    auto layout = [&](int k) {
        TLayout l;
        l.starts = split(k);
        const int rows = int(l.starts.size()) - 1;
        double common = 0;
        for (int r = 0; r < rows; ++r) {
            double sum = 0;
            for (int i = l.starts[size_t(r)]; i < l.starts[size_t(r) + 1]; ++i)
                sum += a[size_t(i)];
            const int count = l.starts[size_t(r) + 1] - l.starts[size_t(r)];
            l.heights.push_back(std::max(0.0, roomW - g * (count - 1)) / sum);
        }
        // A short last row is not taller than the rows above it.
        if (rows > 1) {
            for (int r = 0; r + 1 < rows; ++r)
                common += l.heights[size_t(r)];
            common /= rows - 1;
            l.heights.back() = std::min(l.heights.back(), common);
        }
        for (const double h : l.heights)
            l.height += h;
        l.height += g * (rows - 1);
        return l;
    };
    // The share of the room the photos cover: a stack too high for it is made smaller (by
    // roomH / height both ways), one that fits spans the width.
    auto covered = [&](const TLayout& l) {
        const double k = l.height > roomH ? roomH / l.height : 1.0;
        double area = 0;
        for (size_t r = 0; r + 1 < l.starts.size(); ++r)
            for (int i = l.starts[r]; i < l.starts[r + 1]; ++i)
                area += a[size_t(i)] * l.heights[r] * l.heights[r];
        return area * k * k / (roomW * roomH);
    };
    TLayout best;
    double bestShare = -1;
    for (int k = 1; k <= n; ++k) {
        TLayout l = layout(k);
        const double share = covered(l);
        if (share > bestShare + 1e-12) {
            best = std::move(l);
            bestShare = share;
        }
    }
    const double scale = best.height > roomH ? roomH / best.height : 1.0;
    // Whole pixels: each row's height is rounded first and each photo's width taken from it, so a
    // photo's proportion is off by at most a pixel of its width; a full row's widths are then
    // evened out a pixel at a time (where rounding erred most) to end exactly at the margin.
    const int gap = RoundEven(g * scale);
    const int left0 = RoundEven(m), right0 = W - RoundEven(m);
    std::vector<TRect> out(static_cast<size_t>(n));
    const int rows = int(best.starts.size()) - 1;
    std::vector<int> heights;
    int stack = 0;
    for (int r = 0; r < rows; ++r) {
        heights.push_back(std::max(1, RoundEven(best.heights[size_t(r)] * scale)));
        stack += heights.back() + (r ? gap : 0);
    }
    int y = RoundEven(m + (roomH - stack) / 2.0);
    for (int r = 0; r < rows; ++r) {
        const int h = heights[size_t(r)];
        const int first = best.starts[size_t(r)], end = best.starts[size_t(r) + 1], count = end - first;
        std::vector<int> widths;
        int sum = gap * (count - 1);
        for (int i = first; i < end; ++i) {
            widths.push_back(std::max(1, RoundEven(a[size_t(i)] * h)));
            sum += widths.back();
        }
        const int room = right0 - left0;
        const bool full = scale == 1.0 && (r + 1 < rows || std::abs(sum - room) <= count);
        if (full) {
            int diff = room - sum;
            while (diff != 0) {
                // The photo whose width is furthest from its proportion in the needed direction.
                int pick = 0;
                double worst = -1e9;
                for (int k = 0; k < count; ++k) {
                    const double err = (a[size_t(first + k)] * h - widths[size_t(k)]) * (diff > 0 ? 1 : -1);
                    if (err > worst && widths[size_t(k)] + (diff > 0 ? 1 : -1) >= 1) {
                        worst = err;
                        pick = k;
                    }
                }
                widths[size_t(pick)] += diff > 0 ? 1 : -1;
                diff += diff > 0 ? -1 : 1;
            }
            sum = room;
        }
        int x = full ? left0 : left0 + (room - sum) / 2;
        for (int k = 0; k < count; ++k) {
            out[size_t(first + k)] = TRect{x, y, x + widths[size_t(k)], y + h};
            x += widths[size_t(k)] + gap;
        }
        y += h + gap;
    }
    return out;
}

std::vector<TRect> AutoCollageShapeCells(int W, int H, const TBitmap32& mask, int cells, const TAutoCollageSettings& s,
                                         int atLeast)
{
    if (W < 1 || H < 1 || mask.Empty() || cells < 1)
        return {};
    const int m = RoundEven(W * s.CanvasPole / 1000.0);
    const int roomW = W - 2 * m, roomH = H - 2 * m;
    if (roomW < 2 || roomH < 2)
        return {};
    const int MW = mask.Width(), MH = mask.Height();
    auto light = [&](int x, int y) {
        const TColor32 c = mask.Pixel(std::clamp(x, 0, MW - 1), std::clamp(y, 0, MH - 1));
        return RedOf(c) * 299 + GreenOf(c) * 587 + BlueOf(c) * 114 >= 128 * 1000;
    };
    // The mask picture laid over the canvas whole, its proportions kept and centred: fitted into
    // the room within the margins, so that a heart stays a heart and the shape sits where the
    // picture has it. A cell's centre must be white there, and also where the picture is fitted
    // to the whole canvas or stretched over it, so that it lies on the white however the mask is
    // laid over the canvas.
    struct TLay {
        double scaleX, scaleY, ox, oy;
    };
    const double fit = std::min(double(roomW) / MW, double(roomH) / MH);
    const double whole = std::min(double(W) / MW, double(H) / MH);
    const TLay lays[] = {{fit, fit, m + (roomW - MW * fit) / 2, m + (roomH - MH * fit) / 2},
                         {whole, whole, (W - MW * whole) / 2, (H - MH * whole) / 2},
                         {double(W) / MW, double(H) / MH, 0, 0}};
    auto white = [&](double x, double y) {
        for (const TLay& l : lays) {
            const double mx = (x - l.ox) / l.scaleX, my = (y - l.oy) / l.scaleY;
            if (mx < 0 || my < 0 || mx >= MW || my >= MH || !light(int(mx), int(my)))
                return false;
        }
        return true;
    };
    // The white part's box on the canvas (first laying): the cells are centred on it.
    int bx0 = MW, by0 = MH, bx1 = 0, by1 = 0;
    for (int y = 0; y < MH; ++y) {
        const TColor32* row = mask.Row(y);
        for (int x = 0; x < MW; ++x)
            if (RedOf(row[x]) * 299 + GreenOf(row[x]) * 587 + BlueOf(row[x]) * 114 >= 128 * 1000) {
                bx0 = std::min(bx0, x), bx1 = std::max(bx1, x + 1);
                by0 = std::min(by0, y), by1 = std::max(by1, y + 1);
            }
    }
    if (bx1 <= bx0 || by1 <= by0)
        return {};
    const double cx = lays[0].ox + (bx0 + bx1) / 2.0 * fit, cy = lays[0].oy + (by0 + by1) / 2.0 * fit;
    // The cells of side `side` on a grid centred on the white, inside the room, whose centres are
    // white.
    auto layout = [&](int side) {
        std::vector<TRect> out;
        const int gap = RoundEven(s.PhotoPole / 1000.0 * side);
        if (side - 2 * gap < 1)
            return out;
        // As many whole cells as span the white's box, centred on it; the grid goes on from there
        // over the room. Whole pixels: one rounded origin, steps of the side.
        const double spanX = (bx1 - bx0) * fit, spanY = (by1 - by0) * fit;
        const int nx = std::max(1, int(spanX / side)), ny = std::max(1, int(spanY / side));
        const int x0 = RoundEven(cx - nx * side / 2.0), y0 = RoundEven(cy - ny * side / 2.0);
        const int kx0 = int(std::floor(double(m - x0) / side)), kx1 = int(std::ceil(double(W - m - x0) / side));
        const int ky0 = int(std::floor(double(m - y0) / side)), ky1 = int(std::ceil(double(H - m - y0) / side));
        for (int ky = ky0; ky <= ky1; ++ky)
            for (int kx = kx0; kx <= kx1; ++kx) {
                const int x = x0 + kx * side, y = y0 + ky * side;
                if (x < m || y < m || x + side > W - m || y + side > H - m)
                    continue;
                if (white(x + side / 2.0, y + side / 2.0))
                    out.push_back(TRect{x + gap, y + gap, x + side - gap, y + side - gap});
            }
        return out;
    };
    // The side whose count comes nearest the cells asked for (the larger side on a tie), among
    // those that give every photo a cell (`atLeast`) when any does.
    std::vector<TRect> best;
    int bestMiss = -1;
    bool bestEnough = false;
    for (int side = std::min(roomW, roomH); side >= 4; side = side > 64 ? side - std::max(1, side / 32) : side - 1) {
        std::vector<TRect> l = layout(side);
        if (l.empty())
            continue;
        const bool enough = int(l.size()) >= atLeast;
        const int miss = std::abs(int(l.size()) - cells);
        if (bestMiss < 0 || (enough && !bestEnough) || (enough == bestEnough && miss < bestMiss) ||
            (!enough && !bestEnough && l.size() > best.size())) {
            bestMiss = miss;
            bestEnough = enough;
            best = std::move(l);
        }
        if (bestEnough && int(best.size()) >= 4 * cells)
            break;
    }
    return best;
}

namespace {
// The data pack's masks by the shapes they show.
constexpr std::pair<const char*, const char*> kShapeWords[] = {
    {"M01", "rounded square"}, {"M02", "heart"},      {"M03", "star"},        {"M04", "circle"},
    {"M05", "cloud"},          {"M06", "diamond"},    {"M07", "torn"},        {"M08", "brush"},
    {"M09", "arch"},           {"M10", "film"},       {"M11", "puzzle"},      {"M12", "vignette"},
    {"M13", "hexagon"},        {"M14", "octagon"},    {"M15", "scalloped"},   {"M16", "flower"},
    {"M17", "cross"},          {"M18", "oval"},       {"M19", "butterfly"},   {"M20", "burst"},
    {"M21", "leaf"},           {"M22", "soft circle"}, {"M23", "rounded"},    {"M24", "triangle"},
};

std::string LowerAscii(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

std::string ShapeWord(const std::string& maskName)
{
    const std::string stem = LowerAscii(std::filesystem::path(maskName).stem().string());
    for (const auto& [file, word] : kShapeWords)
        if (LowerAscii(file) == stem)
            return word;
    return {};
}

std::string FindShapeMask(const std::string& appFolder, const std::string& name)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (name.empty())
        return {};
    if (fs::is_regular_file(name, ec))
        return name;
    if (name.find('/') != std::string::npos)
        return {}; // a path that names nothing
    const fs::path folder = fs::path(appFolder) / "Masks";
    std::string wanted = LowerAscii(name);
    for (char& c : wanted)
        if (c == '-' || c == '_')
            c = ' ';
    for (const auto& [file, word] : kShapeWords)
        if (wanted == word) {
            wanted = LowerAscii(file);
            break;
        }
    std::vector<fs::path> pictures;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file(ec))
            pictures.push_back(e.path());
    std::sort(pictures.begin(), pictures.end());
    for (const fs::path& p : pictures)
        if (LowerAscii(p.filename().string()) == wanted || LowerAscii(p.stem().string()) == wanted)
            return p.string();
    return {};
}

std::pair<int, int> PhotoSize(const std::string& path)
{
    // A JPEG's size and orientation stand in its first segments: the first megabyte is read, not
    // the photo (it is read whole once, when it is placed).
    std::vector<uint8_t> head(size_t(1) << 20);
    {
        std::ifstream in(path, std::ios::binary);
        in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
        // Cuts the buffer to the bytes really read, so that the header functions don't take the
        // zero filling for file content. A file that can't be opened leaves it empty.
        head.resize(size_t(std::max<std::streamsize>(0, in.gcount())));
    }
    int w = 0, h = 0;
    if (DetectPictureFormat(head) == TPictureFormat::Jpeg && JpegDimensions(head, w, h) && w > 0 && h > 0) {
        // EXIF orientations 5 to 8 include a quarter turn, so the stored width is the height as
        // seen: 4000 x 3000 with orientation 6 is reported as 3000 x 4000.
        if (JpegExifOrientation(head) >= 5)
            std::swap(w, h);
        return {w, h};
    }
    // Also reached by a JPEG whose size isn't found in the part read; the whole picture is then
    // decoded just to measure it.
    const TBitmap32 b = LoadPicture(path);
    return {b.Width(), b.Height()};
}

std::string AutoCollageFitProblem(int W, int H, int n, const TAutoCollageSettings& s)
{
    // All cells have the same size, so the first one, unshifted, answers for the whole grid.
    const TRect cell = AutoCollageCell(AutoCollageGrid(W, H, n, s), 0, 0);
    if (cell.Width() >= 1 && cell.Height() >= 1)
        return {};
    return "The canvas (" + std::to_string(W) + " x " + std::to_string(H) + ") is too small for " + std::to_string(n) +
           " photos with these spacings. Choose smaller spacings or a larger canvas.";
}

std::vector<TFloatRect> PhotoGridPlaces(const TFloatRect& area, const std::vector<std::pair<int, int>>& sizes)
{
    const int n = int(sizes.size());
    // The grid is worked out in whole pixels from a corner at 0, 0; the area's own corner is added
    // when the centres are computed.
    const int W = RoundEven(double(area.Right) - area.Left), H = RoundEven(double(area.Bottom) - area.Top);
    if (n == 0 || W < 1 || H < 1 || !AutoCollageFitProblem(W, H, n, TAutoCollageSettings{}).empty())
        return {};
    const TAutoCollageGrid g = AutoCollageGrid(W, H, n, TAutoCollageSettings{});
    std::vector<TFloatRect> out;
    for (int i = 0; i < n; ++i) {
        const TRect cell = AutoCollageCell(g, i, 0);
        const auto [w, h] = sizes[size_t(i)];
        // The smaller ratio shows the whole photo: 4000 x 3000 in a cell of 308 x 228 is scaled by
        // 0.076 to 304 x 228. An unknown size gives 0, which the next line turns into a place of
        // one pixel at the cell's centre.
        const double s = (w > 0 && h > 0) ? std::min(double(cell.Width()) / w, double(cell.Height()) / h) : 0;
        const double fw = std::max(1.0, w * s), fh = std::max(1.0, h * s);
        const double cx = area.Left + (cell.Left + cell.Right) / 2.0, cy = area.Top + (cell.Top + cell.Bottom) / 2.0;
        out.push_back(TFloatRect{float(cx - fw / 2), float(cy - fh / 2), float(cx + fw / 2), float(cy + fh / 2)});
    }
    return out;
}

TRect CentreCropRect(int w, int h, double aspect)
{
    int cw = w, ch = h;
    // A photo wider than the proportion loses its sides: 400 x 300 at proportion 1 becomes 300 x
    // 300 starting at x = 50. The limits keep the crop at least a pixel wide and inside the photo,
    // whatever rounding does.
    if (h > 0 && double(w) / h >= aspect)
        cw = std::clamp(RoundEven(aspect * h), 1, std::max(w, 1));
    else if (aspect > 0)
        ch = std::clamp(RoundEven(w / aspect), 1, std::max(h, 1));
    const int left = RoundEven(std::abs(w - cw) / 2.0), top = RoundEven(std::abs(h - ch) / 2.0);
    return TRect{left, top, left + cw, top + ch};
}

// Besides the pixels, the drawing properties are carried over, so the crop is drawn in the same
// way as its source.
TBitmap32 CroppedBitmap(const TBitmap32& src, const TRect& r)
{
    TBitmap32 out(r.Width(), r.Height());
    Draw(out, 0, 0, r, src, TDrawSettings{});
    out.MasterAlpha = src.MasterAlpha;
    out.StretchFilter = src.StretchFilter;
    out.DrawMode = src.DrawMode;
    return out;
}

TRect AutoCollageCrop(int w, int h, double cellAspect)
{
    // The difference is between the proportions themselves, not a percentage. A 1.5 photo in a
    // 1.33 cell stays whole and FitPhotoToCell stretches it slightly, while a 1.78 photo is
    // cropped. h must not be 0; FitPhotoToCell turns away empty photos first.
    const double p = double(w) / h;
    if (std::abs(p - cellAspect) > 0.2)
        return CentreCropRect(w, h, cellAspect);
    return TRect{0, 0, w, h};
}

TBitmap32 FitPhotoToCell(TBitmap32 photo, double cellAspect, int width, int height, const std::vector<TFace>& faces)
{
    if (photo.Empty())
        throw Error("The photo has no pixels.");
    photo.ResetAlpha(255);
    // The face step receives the finished centre crop and may move it, so it comes after the crop
    // is chosen and before any pixels are cut.
    const TRect crop = KeepFacesInCrop(photo.Width(), photo.Height(),
                                       AutoCollageCrop(photo.Width(), photo.Height(), cellAspect), faces);
    if (crop.Width() != photo.Width() || crop.Height() != photo.Height())
        photo = CroppedBitmap(photo, crop);
    TBitmap32 out(width, height);
    StretchDraw(out, TDoubleRect{0, 0, double(width), double(height)}, photo,
                TDrawSettings{TStretchFilter::Linear, TDrawMode::Opaque, 255});
    out.DrawMode = TDrawMode::Blend;
    out.StretchFilter = TStretchFilter::Linear;
    return out;
}

TBitmapLayer* AddAutoCollagePhoto(TDocument& doc, TBitmap32 photo, double cx, double cy)
{
    return AddPhotoLayerUnselected(doc, std::move(photo), cx, cy);
}

namespace {
// A layer whose w0 x h0 bitmap was just turned into a box of `size`: it keeps its centre (signed
// differences, whether the box grows or shrinks) and is selected afresh.
void KeepCentreAfterTurn(TDocument& doc, TBitmapLayer* layer, int w0, int h0, const TTurnedSize& size)
{
    const TFloatRect r = layer->Location;
    // Half the growth is taken off each side: a layer 100 wide at 50 that becomes 140 wide moves
    // to 30 and still has its centre at 100. This relies on the layer being shown at its bitmap's
    // size, w0 x h0, as the builder places it.
    const float left = r.Left - (size.Width - float(w0)) / 2, top = r.Top - (size.Height - float(h0)) / 2;
    layer->Location = TFloatRect{left, top, left + size.Width, top + size.Height};
    doc.Changed();
    doc.Reselect(layer);
}
} // namespace

void RotateSelectedLayer(TDocument& doc, int degrees)
{
    TBitmapLayer* layer = AsBitmapLayer(doc.SelectedLayer());
    if (!layer || layer->Bitmap.Empty())
        return;
    // The old size is read before the call below replaces the bitmap, as the centre can't be kept
    // without it.
    const int w0 = layer->Bitmap.Width(), h0 = layer->Bitmap.Height();
    KeepCentreAfterTurn(doc, layer, w0, h0, RotateBitmapFree(layer->Bitmap, degrees, true));
}

// ---------------------------------------------------------------------------- the builder
struct TAutoCollageBuilder::TJob {
    // Both versions are kept because a photo is first placed unturned and swapped for its turned
    // copy in Finish.
    struct TResult {
        TBitmap32 Fitted;
        TBitmap32 Turned; // empty when the photo is not turned
    };
    std::future<TResult> Picture;
};

// Flips the same bits of any seed, so the angles start from a different seed than the shifts yet
// follow from it. Changing the constant changes the angles of every collage rebuilt from a known
// seed.
uint64_t AutoCollageAngleSeed(uint64_t seed) { return seed ^ 0x9E3779B97F4A7C15ull; }

TAutoCollageBuilder::TAutoCollageBuilder(TDocument& doc, std::vector<std::string> files, const TAutoCollageSettings& s,
                                         uint64_t seed, TPhotoLoader loader, TPhotoSizer sizes)
    : m_doc(doc), m_files(std::move(files)), m_settings(s), m_seed(seed), m_loader(std::move(loader))
{
    const int n = Count();
    if (n < 3)
        throw Error("An auto collage needs at least 3 photos.");
    const std::string tooSmall = AutoCollageFitProblem(doc.Canvas.Width(), doc.Canvas.Height(), n, m_settings);
    if (!tooSmall.empty())
        throw Error(tooSmall);
    m_grid = AutoCollageGrid(doc.Canvas.Width(), doc.Canvas.Height(), n, m_settings);
    if (!m_settings.ShapeMask.empty()) {
        // A collage in a shape: the photos, repeating, over the cells inside the mask's white.
        const TBitmap32 mask = LoadPicture(m_settings.ShapeMask);
        const int density = std::clamp(m_settings.Density, 1, 4);
        m_rects = AutoCollageShapeCells(doc.Canvas.Width(), doc.Canvas.Height(), mask, n * density, m_settings, n);
        if (m_rects.empty())
            throw Error("The shape " + m_settings.ShapeMask + " leaves no cell for a photo on this canvas.");
        m_leftOut = std::max(0, n - int(m_rects.size()));
        std::vector<std::string> repeated;
        for (size_t i = 0; i < m_rects.size(); ++i)
            repeated.push_back(m_files[i % m_files.size()]);
        m_files = std::move(repeated);
        m_aspects.assign(m_rects.size(), 1.0); // square cells: each photo cropped to a square
    } else if (m_settings.Rows) {
        // Whole photos in rows: each photo's place from its own proportion, known before loading.
        const TPhotoSizer sizer = sizes ? sizes : PhotoSize;
        for (const std::string& f : m_files) {
            const auto [w, h] = sizer(f);
            m_aspects.push_back(w > 0 && h > 0 ? double(w) / h : 1.0);
        }
        m_rects = AutoCollageRows(doc.Canvas.Width(), doc.Canvas.Height(), m_aspects, m_settings);
        if (m_rects.empty())
            throw Error("The canvas (" + std::to_string(doc.Canvas.Width()) + " x " + std::to_string(doc.Canvas.Height()) +
                        ") is too small for the photos in rows.");
    }
    // The angles are the second sequence of the random generator; drawn now, so that each
    // photo can be turned on a worker thread as soon as it is loaded.
    const int placed = Count(); // a shape repeats the photos over its cells
    m_angles.assign(size_t(placed), 0);
    if (m_settings.RandAngle && !m_settings.Rows) {
        RandSeed(AutoCollageAngleSeed(m_seed));
        for (int i = 1; i < placed; ++i)
            m_angles[size_t(i)] = m_settings.AngleAmp - Random(2 * m_settings.AngleAmp);
    }
    m_turned.resize(size_t(placed));
    Launch();
}

TAutoCollageBuilder::~TAutoCollageBuilder()
{
    // Waits without fetching the result, so an error stored by a loader isn't thrown out of the
    // destructor.
    for (auto& job : m_jobs)
        if (job->Picture.valid())
            job->Picture.wait();
}

// Keeps the number of jobs started at most kLoadAhead past m_next, which also limits how many
// decoded photos are held in memory. The constructor starts photos 0 and 1, and each placement
// makes room for one more.
void TAutoCollageBuilder::Launch()
{
    const TRect gridCell = AutoCollageCell(m_grid, 0, 0);
    while (m_launched < Count() && m_launched < m_next + kLoadAhead) {
        // The grid's cells are all alike; a row's place has the photo's own proportion.
        const bool rows = !m_rects.empty();
        // m_rects is filled for shapes too, so both arrangements take this branch; in a shape the
        // proportion is 1.
        const TRect cell = rows ? m_rects[size_t(m_launched)] : gridCell;
        const int w = cell.Width(), h = cell.Height();
        // The grid's proportion is that of the cell before the gaps. A 320 x 240 cell gives 1.33
        // although the picture itself, with gaps of 6, is 308 x 228.
        const double aspect = rows ? m_aspects[size_t(m_launched)] : double(m_grid.CellWidth) / m_grid.CellHeight;
        auto job = std::make_unique<TJob>();
        const bool turn = m_settings.RandAngle && m_launched > 0;
        const int angle = m_angles[size_t(m_launched)];
        // Faces matter only where the photo is cropped (not in rows).
        const bool faces = m_settings.KeepFaces && (m_rects.empty() || !m_settings.ShapeMask.empty());
        // Everything is captured by value, so a job touches none of the builder's members and
        // needs no lock. Several jobs run at once, so the loader has to stand being called from
        // different threads at the same time.
        job->Picture = std::async(std::launch::async, [loader = m_loader, path = m_files[size_t(m_launched)], aspect, w,
                                                       h, turn, angle, faces] {
            const TSerialScope serial; // the jobs side by side keep the cores busy
            TJob::TResult r;
            TBitmap32 photo = loader(path);
            const std::vector<TFace> found = faces ? FacesInPhoto(path, photo) : std::vector<TFace>{};
            r.Fitted = FitPhotoToCell(std::move(photo), aspect, w, h, found);
            if (turn) {
                r.Turned = r.Fitted;
                RotateBitmapFree(r.Turned, angle, true);
            }
            return r;
        });
        m_jobs.push_back(std::move(job));
        ++m_launched;
    }
}

// Also true when no job is left. A job that ended with an error counts as ready, and PlaceNext
// then throws it without waiting.
bool TAutoCollageBuilder::NextReady() const
{
    return m_jobs.empty() ||
           m_jobs.front()->Picture.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void TAutoCollageBuilder::Start()
{
    m_doc.ClearLayers();
    m_doc.Changed();
    // The constructor may have used the generator for the angles, so it is seeded again here; the
    // shifts are then the same with or without random angles. Other draws between this and the
    // last PlaceNext would change them.
    RandSeed(m_seed);
}

void TAutoCollageBuilder::PlaceNext()
{
    if (AllPlaced())
        return;
    std::unique_ptr<TJob> job = std::move(m_jobs.front());
    m_jobs.erase(m_jobs.begin());
    const int i = m_next++;
    TJob::TResult picture = job->Picture.get(); // rethrows the loader's Error
    Launch();
    m_turned[size_t(i)] = std::move(picture.Turned);
    TBitmapLayer* l = AddAutoCollagePhoto(m_doc, std::move(picture.Fitted), m_doc.Canvas.Width() / 2.0,
                                          m_doc.Canvas.Height() / 2.0);
    int t = 0;
    const bool rows = !m_rects.empty();
    if (m_settings.RandPos && !m_settings.Rows) {
        const int v = RoundEven(m_settings.PosAmp / 100.0 * (rows ? m_rects[size_t(i)].Width() : m_grid.CellWidth));
        t = v - Random(2 * v);
    }
    const TRect r = rows ? TRect{m_rects[size_t(i)].Left + t, m_rects[size_t(i)].Top + t, m_rects[size_t(i)].Right + t,
                                 m_rects[size_t(i)].Bottom + t}
                         : AutoCollageCell(m_grid, i, t);
    l->Location = TFloatRect{float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)};
    m_doc.Changed();
}

void TAutoCollageBuilder::Finish(const std::function<void()>& between)
{
    m_doc.SelectLayer(nullptr);
    // A collage leaves no undo step of its own inner work (the layer list it replaced is gone).
    struct TForgetSteps {
        TDocument& doc;
        ~TForgetSteps() { ClearHistory(doc); }
    } forget{m_doc};
    if (!m_settings.RandAngle || m_settings.Rows)
        return; // rows keep their photos straight
    for (int i = 1; i < std::min(Placed(), m_doc.LayerCount()); ++i) {
        TBitmapLayer* l = AsBitmapLayer(m_doc.Layer(i));
        if (!l)
            continue;
        m_doc.SelectLayer(l);
        TBitmap32& turned = m_turned[size_t(i)];
        if (turned.Empty()) {
            RotateSelectedLayer(m_doc, m_angles[size_t(i)]);
        } else {
            // What RotateSelectedLayer gives, made ahead on a worker thread.
            const int w0 = l->Bitmap.Width(), h0 = l->Bitmap.Height();
            l->Bitmap = std::move(turned);
            KeepCentreAfterTurn(m_doc, l, w0, h0, TurnedSize(w0, h0, m_angles[size_t(i)]));
        }
        if (between)
            between();
    }
}

void BuildAutoCollage(TDocument& doc, const std::vector<std::string>& files, const TAutoCollageSettings& s,
                      uint64_t seed, TPhotoLoader loader, TPhotoSizer sizes)
{
    // The constructor does its checks before Start clears the layers, so a canvas that is too
    // small or too few photos leave the document as it was.
    TAutoCollageBuilder b(doc, files, s, seed, std::move(loader), std::move(sizes));
    b.Start();
    while (!b.AllPlaced())
        b.PlaceNext();
    b.Finish();
}

std::vector<std::string> ReadFavoriteFolders(const std::string& path) { return ReadListFile(path); }

void WriteFavoriteFolders(const std::string& path, const std::vector<std::string>& folders)
{
    const std::string text = JoinLinesCrLf(folders);
    // The span refers to the bytes of text without copying them, so text has to live until the
    // write is done.
    WriteFileAtomically(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

} // namespace tessaria
