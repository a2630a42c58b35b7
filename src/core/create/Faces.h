// Faces in photos, so that crops keep them in view: the frontal faces found in a photo (by the
// face finder module, opened the first time it is needed), kept per file for the session, and a
// crop window moved so that it shows them.
#pragma once
#include "raster/Bitmap32.h"

#include <functional>
#include <string>
#include <vector>

namespace tessaria {

struct TFace {
    TRect Box;             // in the photo's pixels
    double Confidence = 0; // the detector's score (0 and up; above 1 is a clear face)
    friend bool operator==(const TFace&, const TFace&) = default;
};

// Whether faces can be found (the face finder module is installed and opens).
bool FaceFinderAvailable();
// Where the face finder was looked for when it is not available (for a message).
std::string FaceFinderProblem();
// The frontal faces in a photo, looked for on a grey copy 1400 pixels on its long side (a larger
// photo brought down, a smaller one enlarged up to twice), which finds faces of about 6 % of the
// long side and up, and of 40 pixels in a photo of 700 or fewer; boxes in the photo's own pixels,
// inside it, most confident first. Detections scored below
// kMinFaceConfidence are left out. Throws Error when the face finder is not available.
inline constexpr double kMinFaceConfidence = 0.2;
std::vector<TFace> FindFaces(const TBitmap32& photo);
// FindFaces, remembered for the session by the file's path, size and time of change (so each
// photo is looked at once however often it is placed).
std::vector<TFace> FacesInPhoto(const std::string& path, const TBitmap32& photo);
// Forgets the faces remembered so far (each photo is looked at again).
void ForgetFaces();

// The crop `crop` of a w x h photo (a window of the size the crop rule gives, placed at the centre) moved so
// that it shows the faces: the box around all faces lies inside it, as close to where it was as
// possible; when that box cannot fit, the most confident face's box; when even that cannot fit,
// the window is centred on that face. Kept inside the photo. No faces: `crop` unchanged.
TRect KeepFacesInCrop(int w, int h, const TRect& crop, const std::vector<TFace>& faces);
// As KeepFacesInCrop, for a window of which only part will show (a slot with a mask): `visible`
// says whether the point at (fx, fy), fractions 0..1 of the window's width and height, shows.
// The window is placed where the most faces show whole, then where the most of them shows (each
// face's box sampled evenly), and among those as close to KeepFacesInCrop's place as it can be.
TRect KeepFacesInVisiblePart(int w, int h, const TRect& crop, const std::vector<TFace>& faces,
                             const std::function<bool(double fx, double fy)>& visible);

} // namespace tessaria
