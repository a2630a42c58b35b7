// The face finder, a module of its own that the program opens when faces are first asked for:
// dlib's HOG frontal face detector on an 8-bit grey picture.
#include <dlib/image_processing/frontal_face_detector.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

extern const unsigned char kFaceModel[];
extern const std::size_t kFaceModelSize;

namespace {

// A grey picture the detector reads in place (the image interface dlib's scanners take).
struct TGreyView {
    const unsigned char* Pixels;
    long Width, Height, Stride;
};

const dlib::frontal_face_detector* Prototype()
{
    static dlib::frontal_face_detector* detector = [] {
        auto* d = new dlib::frontal_face_detector;
        try {
            std::istringstream in(std::string(reinterpret_cast<const char*>(kFaceModel), kFaceModelSize));
            dlib::deserialize(*d, in);
        } catch (const std::exception&) {
            *d = dlib::get_frontal_face_detector();
        }
        return d;
    }();
    return detector;
}

} // namespace

namespace dlib {
template <>
struct image_traits<TGreyView> {
    typedef unsigned char pixel_type;
};
} // namespace dlib

namespace {
// Found by argument-dependent lookup from dlib's templates.
long num_rows(const TGreyView& v) { return v.Height; }
long num_columns(const TGreyView& v) { return v.Width; }
const void* image_data(const TGreyView& v) { return v.Pixels; }
long width_step(const TGreyView& v) { return v.Stride; }
} // namespace

// Finds the frontal faces in a grey w x h picture (rows `stride` bytes apart). Writes up to `max`
// faces as five ints each: left, top, right and bottom (exclusive) in the picture's pixels, and
// the detector's confidence in thousandths. Returns the number of faces found (which may exceed
// `max`), or -1 when the detector failed.
extern "C" __attribute__((visibility("default"))) int tessaria_find_faces(const unsigned char* grey, int w, int h,
                                                                         int stride, int* out, int max)
{
    if (!grey || w <= 0 || h <= 0 || stride < w || (max > 0 && !out))
        return -1;
    try {
        // The detector keeps scratch space while it scans: one copy a thread.
        thread_local dlib::frontal_face_detector detector = *Prototype();
        const TGreyView view{grey, w, h, stride};
        std::vector<dlib::rect_detection> found;
        detector(view, found, 0.0);
        int n = 0;
        for (const dlib::rect_detection& d : found) {
            if (n < max) {
                int* o = out + 5 * n;
                o[0] = int(d.rect.left());
                o[1] = int(d.rect.top());
                o[2] = int(d.rect.right()) + 1;
                o[3] = int(d.rect.bottom()) + 1;
                o[4] = int(d.detection_confidence * 1000.0);
            }
            ++n;
        }
        return n;
    } catch (...) {
        return -1;
    }
}
