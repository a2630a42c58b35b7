#include "create/Faces.h"

#include "common/Error.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

// Where the package installs the module, from the programs' folder.
#ifndef TESSARIA_FACES_INSTALLED
#define TESSARIA_FACES_INSTALLED "../lib/tessaria/tessaria-faces.so"
#endif

namespace tessaria {

namespace {

using TFindFaces = int (*)(const unsigned char*, int, int, int, int*, int);
constexpr int kSide = 1400; // the long side of the copy the faces are looked for on

std::string OwnFolder()
{
    // readlink writes no terminating zero, so the string is built from the returned length.
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string path(buf, size_t(n));
    // The trailing slash is kept because callers append a file name directly. Without any slash,
    // rfind gives npos, npos + 1 wraps to 0 and the result is empty.
    return path.substr(0, path.rfind('/') + 1);
}

// Whether a file is a whole 64-bit ELF object: every part its headers point at lies inside the
// file. dlopen maps a truncated module and dies of a bus error when it touches the missing end.
bool WholeElfFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 64)
        return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned char h[64];
    const bool headerRead = std::fread(h, 1, sizeof h, f) == sizeof h;
    const auto u16 = [&](int at) { return uint64_t(h[at]) | uint64_t(h[at + 1]) << 8; };
    const auto u64 = [](const unsigned char* p) {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = v << 8 | p[i];
        return v;
    };
    bool whole = headerRead && std::memcmp(h, "\x7f" "ELF", 4) == 0 && h[4] == 2 /* 64-bit */ && h[5] == 1 /* LE */;
    const uint64_t size = uint64_t(st.st_size);
    if (whole) {
        const uint64_t phoff = u64(h + 32), shoff = u64(h + 40);
        const uint64_t phentsize = u16(54), phnum = u16(56), shentsize = u16(58), shnum = u16(60);
        whole = phoff + phnum * phentsize <= size && shoff + shnum * shentsize <= size && phentsize >= 56;
        // Each segment the loader maps: its bytes in the file.
        for (uint64_t i = 0; whole && i < phnum; ++i) {
            unsigned char ph[56];
            whole = std::fseek(f, long(phoff + i * phentsize), SEEK_SET) == 0 && std::fread(ph, 1, sizeof ph, f) == sizeof ph;
            if (whole)
                whole = u64(ph + 8) + u64(ph + 32) <= size; // p_offset + p_filesz
        }
    }
    std::fclose(f);
    return whole;
}

struct TFaceFinder {
    TFindFaces Find = nullptr;
    std::string Problem;
};

const TFaceFinder& Finder()
{
    static const TFaceFinder finder = [] {
        TFaceFinder f;
        // Beside the program (a build tree), else where the package puts it.
        std::vector<std::string> places;
        if (const char* env = getenv("TESSARIA_FACES_MODULE"); env && *env)
            places.emplace_back(env);
        // The build for processors with AVX2 and FMA first, where this one has them.
        const std::string installed = OwnFolder() + TESSARIA_FACES_INSTALLED;
#if defined(__x86_64__)
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
            places.push_back(OwnFolder() + "tessaria-faces-avx2.so");
            places.push_back(installed.substr(0, installed.size() - 3) + "-avx2.so");
        }
#endif
        places.push_back(OwnFolder() + "tessaria-faces.so");
        places.push_back(installed);
        std::string tried;
        for (const std::string& p : places) {
            if (void* lib = WholeElfFile(p) ? dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr) {
                f.Find = reinterpret_cast<TFindFaces>(dlsym(lib, "tessaria_find_faces"));
                if (f.Find)
                    return f;
            }
            tried += (tried.empty() ? "" : ", ") + p;
        }
        f.Problem = "The face finder is not installed (looked for " + tried + ").";
        return f;
    }();
    return finder;
}

} // namespace

bool FaceFinderAvailable() { return Finder().Find != nullptr; }

std::string FaceFinderProblem() { return Finder().Problem; }

std::vector<TFace> FindFaces(const TBitmap32& photo)
{
    const TFaceFinder& finder = Finder();
    if (!finder.Find)
        throw Error(finder.Problem);
    const int w = photo.Width(), h = photo.Height();
    if (w <= 0 || h <= 0)
        return {};
    // The grey copy the detector looks at: kSide pixels on the long side (the detector finds
    // faces of 80 pixels and up there, about 6 % of the long side). A larger photo is brought
    // down, each pixel the mean of the block of the photo it covers (blocks of whole pixels, their
    // edges rounded down); a smaller one is enlarged up to twice, by linear interpolation, so that
    // its faces of 40 pixels and up are found too.
    const int longSide = std::max(w, h);
    const int target = std::min(kSide, 2 * longSide);
    const bool down = longSide > target;
    const int gw = std::max(1, int(int64_t(w) * target / longSide));
    const int gh = std::max(1, int(int64_t(h) * target / longSide));
    std::vector<int> xs(size_t(gw) + 1), ys(size_t(gh) + 1);
    for (int i = 0; i <= gw; ++i)
        xs[size_t(i)] = int(int64_t(i) * w / gw);
    for (int i = 0; i <= gh; ++i)
        ys[size_t(i)] = int(int64_t(i) * h / gh);
    std::vector<unsigned char> grey(size_t(gw) * gh);
    const auto luma = [](TColor32 c) { return RedOf(c) * 77 + GreenOf(c) * 150 + BlueOf(c) * 29; }; // x 256
    if (down) {
        std::vector<uint32_t> sums(static_cast<size_t>(gw), 0u);
        for (int gy = 0; gy < gh; ++gy) {
            std::fill(sums.begin(), sums.end(), 0u);
            for (int y = ys[size_t(gy)]; y < ys[size_t(gy) + 1]; ++y) {
                const TColor32* row = photo.Row(y);
                for (int gx = 0; gx < gw; ++gx) {
                    uint32_t sum = 0;
                    for (int x = xs[size_t(gx)]; x < xs[size_t(gx) + 1]; ++x)
                        sum += luma(row[x]);
                    sums[size_t(gx)] += sum;
                }
            }
            const uint32_t rows = uint32_t(ys[size_t(gy) + 1] - ys[size_t(gy)]);
            for (int gx = 0; gx < gw; ++gx) {
                const uint32_t n = rows * uint32_t(xs[size_t(gx) + 1] - xs[size_t(gx)]) * 256;
                grey[size_t(gy) * gw + gx] = static_cast<unsigned char>((sums[size_t(gx)] + n / 2) / n);
            }
        }
    } else {
        // Pixel centres to pixel centres, the four neighbours weighted by distance.
        const double kx = double(w) / gw, ky = double(h) / gh;
        for (int gy = 0; gy < gh; ++gy) {
            const double sy = std::clamp((gy + 0.5) * ky - 0.5, 0.0, double(h - 1));
            const int y0 = int(sy), y1 = std::min(y0 + 1, h - 1);
            const double fy = sy - y0;
            const TColor32 *r0 = photo.Row(y0), *r1 = photo.Row(y1);
            for (int gx = 0; gx < gw; ++gx) {
                const double sx = std::clamp((gx + 0.5) * kx - 0.5, 0.0, double(w - 1));
                const int x0 = int(sx), x1 = std::min(x0 + 1, w - 1);
                const double fx = sx - x0;
                const double v = (luma(r0[x0]) * (1 - fx) + luma(r0[x1]) * fx) * (1 - fy) +
                                 (luma(r1[x0]) * (1 - fx) + luma(r1[x1]) * fx) * fy;
                grey[size_t(gy) * gw + gx] = static_cast<unsigned char>(std::clamp(int(v / 256 + 0.5), 0, 255));
            }
        }
    }
    constexpr int kMaxFaces = 64;
    int raw[5 * kMaxFaces];
    const int found = finder.Find(grey.data(), gw, gh, gw, raw, kMaxFaces);
    if (found < 0)
        throw Error("The face finder failed on this photo.");
    std::vector<TFace> faces;
    for (int i = 0; i < std::min(found, kMaxFaces); ++i) {
        const int* r = raw + 5 * i;
        TFace f;
        f.Confidence = r[4] / 1000.0;
        if (f.Confidence < kMinFaceConfidence)
            continue;
        // Back to the photo's pixels: the copy's edges are where its blocks (or its pixels'
        // spans in the photo) begin.
        auto toX = [&](int x) { return x <= 0 ? 0 : x >= gw ? w : xs[size_t(x)]; };
        auto toY = [&](int y) { return y <= 0 ? 0 : y >= gh ? h : ys[size_t(y)]; };
        f.Box = Intersect(TRect{toX(r[0]), toY(r[1]), toX(r[2]), toY(r[3])}, TRect{0, 0, w, h});
        if (!f.Box.IsEmpty())
            faces.push_back(f);
    }
    std::stable_sort(faces.begin(), faces.end(),
                     [](const TFace& a, const TFace& b) { return a.Confidence > b.Confidence; });
    return faces;
}

namespace {
// The faces found so far, by path, file size, time of change and picture size.
using TFaceKey = std::tuple<std::string, long long, long long, long long, int, int>;
// Guards g_faces; every access below holds it.
std::mutex g_facesLock;
std::map<TFaceKey, std::vector<TFace>> g_faces;
} // namespace

void ForgetFaces()
{
    const std::lock_guard<std::mutex> hold(g_facesLock);
    g_faces.clear();
}

std::vector<TFace> FacesInPhoto(const std::string& path, const TBitmap32& photo)
{
    struct stat st {};
    const bool stated = !path.empty() && stat(path.c_str(), &st) == 0;
    // The picture size is part of the key because the boxes are in the pixels of the bitmap passed
    // in, which may differ for the same file.
    const TFaceKey key{path, stated ? (long long)st.st_size : -1, stated ? (long long)st.st_mtim.tv_sec : 0,
                       stated ? (long long)st.st_mtim.tv_nsec : 0, photo.Width(), photo.Height()};
    if (stated) {
        const std::lock_guard<std::mutex> hold(g_facesLock);
        if (auto it = g_faces.find(key); it != g_faces.end())
            return it->second;
    }
    // The search runs without the lock, so other threads are not held up by it. Two threads may
    // then search the same photo at once; emplace keeps the first result. If the search throws,
    // nothing is stored.
    std::vector<TFace> faces = FindFaces(photo);
    if (stated) {
        const std::lock_guard<std::mutex> hold(g_facesLock);
        // The whole cache is dropped when it has outgrown the limit, which bounds memory without
        // tracking use.
        if (g_faces.size() > 4096)
            g_faces.clear();
        g_faces.emplace(key, faces);
    }
    return faces;
}

namespace {
// Where a window of `size` along an axis of `length` starts so that [f0, f1) lies inside it, as
// close to `start` as possible; centred on [f0, f1) when that is longer than the window.
int PlaceAxis(int start, int size, int length, int f0, int f1)
{
    // lo is the first start whose window reaches f1, hi the last that neither cuts f0 nor leaves
    // the photo. With size 400, length 1000, start 300 and a face at 650 to 750, lo is 350 and hi
    // 600, so the window moves to 350.
    const int lo = std::max(0, f1 - size), hi = std::min(length - size, f0);
    if (lo <= hi)
        return std::clamp(start, lo, hi);
    // A face from 100 to 600 in a window of 400 gives (700 - 400) / 2 = 150, cutting 50 from both
    // ends.
    const int centred = int(std::floor((f0 + f1 - size) / 2.0 + 0.5));
    return std::clamp(centred, 0, std::max(0, length - size));
}

bool Fits(const TRect& box, const TRect& crop) { return box.Width() <= crop.Width() && box.Height() <= crop.Height(); }
} // namespace

TRect KeepFacesInCrop(int w, int h, const TRect& crop, const std::vector<TFace>& faces)
{
    if (faces.empty() || crop.IsEmpty())
        return crop;
    TRect all = faces.front().Box;
    for (const TFace& f : faces) {
        all.Left = std::min(all.Left, f.Box.Left);
        all.Top = std::min(all.Top, f.Box.Top);
        all.Right = std::max(all.Right, f.Box.Right);
        all.Bottom = std::max(all.Bottom, f.Box.Bottom);
    }
    const TFace& best = *std::max_element(faces.begin(), faces.end(), [](const TFace& a, const TFace& b) {
        return a.Confidence < b.Confidence;
    });
    // The choice is made for both axes together, but each is then placed by itself: a face too
    // tall for the window is centred vertically and may still fit whole across.
    const TRect target = Fits(all, crop) ? all : best.Box;
    const int left = PlaceAxis(crop.Left, crop.Width(), w, target.Left, target.Right);
    const int top = PlaceAxis(crop.Top, crop.Height(), h, target.Top, target.Bottom);
    return TRect{left, top, left + crop.Width(), top + crop.Height()};
}

TRect KeepFacesInVisiblePart(int w, int h, const TRect& crop, const std::vector<TFace>& faces,
                             const std::function<bool(double fx, double fy)>& visible)
{
    const TRect plain = KeepFacesInCrop(w, h, crop, faces);
    if (faces.empty() || crop.IsEmpty() || !visible)
        return plain;
    const int cw = crop.Width(), ch = crop.Height();
    // How the faces show with the window's top left at (x, y): faces shown whole, then the shown
    // share of all their sample points.
    constexpr int kSamples = 7;
    auto score = [&](int x, int y) {
        int whole = 0, shown = 0;
        for (const TFace& f : faces) {
            int mine = 0;
            for (int j = 0; j < kSamples; ++j)
                for (int i = 0; i < kSamples; ++i) {
                    const double px = f.Box.Left + (i + 0.5) * f.Box.Width() / kSamples;
                    const double py = f.Box.Top + (j + 0.5) * f.Box.Height() / kSamples;
                    const double fx = (px - x) / cw, fy = (py - y) / ch;
                    mine += fx >= 0 && fx < 1 && fy >= 0 && fy < 1 && visible(fx, fy);
                }
            whole += mine == kSamples * kSamples;
            shown += mine;
        }
        return std::pair<int, int>(whole, shown);
    };
    // Every place the window can take, in steps of about a 48th of the room it can move in, and
    // the plain place itself.
    const int roomX = std::max(0, w - cw), roomY = std::max(0, h - ch);
    const int stepX = std::max(1, roomX / 48), stepY = std::max(1, roomY / 48);
    TRect best = plain;
    std::pair<int, int> bestScore = score(plain.Left, plain.Top);
    long long bestDistance = 0;
    for (int y = 0; y <= roomY; y = y < roomY && y + stepY > roomY ? roomY : y + stepY)
        for (int x = 0; x <= roomX; x = x < roomX && x + stepX > roomX ? roomX : x + stepX) {
            const std::pair<int, int> sc = score(x, y);
            const long long d = 1LL * (x - plain.Left) * (x - plain.Left) + 1LL * (y - plain.Top) * (y - plain.Top);
            if (sc > bestScore || (sc == bestScore && d < bestDistance)) {
                bestScore = sc;
                bestDistance = d;
                best = TRect{x, y, x + cw, y + ch};
            }
            if (x == roomX)
                break;
        }
    return best;
}

} // namespace tessaria
