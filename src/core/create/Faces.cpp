#include "create/Faces.h"

#include "common/Error.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#ifndef TESSARIA_FACES_INSTALLED
#define TESSARIA_FACES_INSTALLED "/usr/lib/tessaria/tessaria-faces.so"
#endif

namespace tessaria {

namespace {

using TFindFaces = int (*)(const unsigned char*, int, int, int, int*, int);

std::string OwnFolder()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string path(buf, size_t(n));
    return path.substr(0, path.rfind('/') + 1);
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
        places.push_back(OwnFolder() + "tessaria-faces.so");
        places.emplace_back(TESSARIA_FACES_INSTALLED);
        std::string tried;
        for (const std::string& p : places) {
            if (void* lib = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL)) {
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
    // A grey copy, each pixel the mean of a k x k block, at most 800 pixels on the long side.
    const int k = std::max(1, (std::max(w, h) + 799) / 800);
    const int gw = std::max(1, w / k), gh = std::max(1, h / k);
    std::vector<unsigned char> grey(size_t(gw) * gh);
    for (int gy = 0; gy < gh; ++gy) {
        const int y0 = gy * k, y1 = std::min(h, y0 + k);
        for (int gx = 0; gx < gw; ++gx) {
            const int x0 = gx * k, x1 = std::min(w, x0 + k);
            uint32_t sum = 0;
            for (int y = y0; y < y1; ++y) {
                const TColor32* row = photo.Row(y);
                for (int x = x0; x < x1; ++x) {
                    const TColor32 c = row[x];
                    sum += (RedOf(c) * 77 + GreenOf(c) * 150 + BlueOf(c) * 29) >> 8;
                }
            }
            const uint32_t n = uint32_t((y1 - y0) * (x1 - x0));
            grey[size_t(gy) * gw + gx] = static_cast<unsigned char>((sum + n / 2) / n);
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
        f.Box = Intersect(TRect{r[0] * k, r[1] * k, r[2] * k, r[3] * k}, TRect{0, 0, w, h});
        if (!f.Box.IsEmpty())
            faces.push_back(f);
    }
    std::stable_sort(faces.begin(), faces.end(),
                     [](const TFace& a, const TFace& b) { return a.Confidence > b.Confidence; });
    return faces;
}

std::vector<TFace> FacesInPhoto(const std::string& path, const TBitmap32& photo)
{
    using TKey = std::tuple<std::string, long long, long long, long long, int, int>;
    static std::mutex lock;
    static std::map<TKey, std::vector<TFace>> known;
    struct stat st {};
    const bool stated = !path.empty() && stat(path.c_str(), &st) == 0;
    const TKey key{path, stated ? (long long)st.st_size : -1, stated ? (long long)st.st_mtim.tv_sec : 0,
                   stated ? (long long)st.st_mtim.tv_nsec : 0, photo.Width(), photo.Height()};
    if (stated) {
        const std::lock_guard<std::mutex> hold(lock);
        if (auto it = known.find(key); it != known.end())
            return it->second;
    }
    std::vector<TFace> faces = FindFaces(photo);
    if (stated) {
        const std::lock_guard<std::mutex> hold(lock);
        if (known.size() > 4096)
            known.clear();
        known.emplace(key, faces);
    }
    return faces;
}

namespace {
// Where a window of `size` along an axis of `length` starts so that [f0, f1) lies inside it, as
// close to `start` as possible; centred on [f0, f1) when that is longer than the window.
int PlaceAxis(int start, int size, int length, int f0, int f1)
{
    const int lo = std::max(0, f1 - size), hi = std::min(length - size, f0);
    if (lo <= hi)
        return std::clamp(start, lo, hi);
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
    const TRect target = Fits(all, crop) ? all : best.Box;
    const int left = PlaceAxis(crop.Left, crop.Width(), w, target.Left, target.Right);
    const int top = PlaceAxis(crop.Top, crop.Height(), h, target.Top, target.Bottom);
    return TRect{left, top, left + crop.Width(), top + crop.Height()};
}

} // namespace tessaria
