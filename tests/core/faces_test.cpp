// Faces in photos: the face finder on drawn faces, the crop window that keeps them in view, and
// the auto collage and templates with "Keep faces in view".
#include "FaceUtil.h"
#include "TestUtil.h"
#include "codecs/Picture.h"
#include "create/ApplyTemplate.h"
#include "create/AutoCollage.h"
#include "create/Faces.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

namespace tessaria {
namespace {

using test::PhotoWithFaces;

bool Inside(const TRect& inner, const TRect& outer)
{
    return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
           inner.Bottom <= outer.Bottom;
}

#define REQUIRE_FACE_FINDER()                                                                                          \
    do {                                                                                                               \
        if (!TESSARIA_HAVE_FACES)                                                                                      \
            GTEST_SKIP() << "built without dlib";                                                                      \
        ASSERT_TRUE(FaceFinderAvailable()) << FaceFinderProblem();                                                     \
    } while (0)

// Each drawn face is found once, its box around the face's centre and about the face's size, in
// the photo's own pixels (each photo is looked at on a copy 1400 pixels on its long side, a small
// one enlarged at most twice).
TEST(Faces, FindsDrawnFacesWhereTheyAre)
{
    REQUIRE_FACE_FINDER();
    const struct {
        int w, h;
        std::vector<std::array<double, 3>> faces; // centre x, y and scale
    } cases[] = {
        {400, 400, {{200, 210, 1.0}}},
        {1001, 667, {{760, 260, 1.6}}},                    // looked at on an 800 x 533 copy
        {333, 517, {{160, 180, 0.9}}},                     // a portrait, face high up
        {900, 401, {{200, 200, 1.0}, {680, 210, 1.0}}},    // two people
        {2400, 1601, {{400, 1100, 3.0}}},                  // a camera-sized photo, face low left
        {1600, 800, {{1400, 400, 2.0}}},                   // the copy is 1400 x 700
        {1536, 1024, {{1330, 420, 0.6}}},                  // a face of about 96 pixels at the side
        {700, 467, {{200, 240, 0.3}}},                     // 48 pixels in a small photo, looked at twice as large
        {2800, 1400, {{600, 700, 1.3}}},                   // brought down by exactly 2
    };
    for (const auto& c : cases) {
        TBitmap32 photo(c.w, c.h);
        photo.Clear(Color32(80, 90, 100));
        for (const auto& f : c.faces)
            test::DrawFace(photo, f[0], f[1], f[2]);
        const std::vector<TFace> found = FindFaces(photo);
        ASSERT_EQ(found.size(), c.faces.size()) << c.w << "x" << c.h;
        for (const auto& f : c.faces) {
            bool hit = false;
            for (const TFace& d : found) {
                const double bw = d.Box.Width();
                if (f[0] > d.Box.Left && f[0] < d.Box.Right && f[1] > d.Box.Top && f[1] < d.Box.Bottom &&
                    bw > 80 * f[2] && bw < 320 * f[2])
                    hit = true;
                EXPECT_TRUE(Inside(d.Box, TRect{0, 0, c.w, c.h}));
                EXPECT_GE(d.Confidence, kMinFaceConfidence);
            }
            EXPECT_TRUE(hit) << c.w << "x" << c.h << " face at " << f[0] << "," << f[1];
        }
        for (size_t i = 1; i < found.size(); ++i)
            EXPECT_GE(found[i - 1].Confidence, found[i].Confidence);
    }
}

TEST(Faces, FindsNoFaceWhereThereIsNone)
{
    REQUIRE_FACE_FINDER();
    EXPECT_TRUE(FindFaces(test::RandomBitmap(640, 480, 7, false)).empty());
    TBitmap32 plain(801, 3);
    plain.Clear(Color32(200, 200, 200));
    EXPECT_TRUE(FindFaces(plain).empty());
    EXPECT_TRUE(FindFaces(TBitmap32(1, 1)).empty());
}

// The window keeps its size, stays inside the photo, shows the faces, and moves no further from
// where it was than it must.
TEST(Faces, CropWindowKeepsTheFacesInView)
{
    const struct {
        const char* what;
        int w, h;
        TRect crop;
        std::vector<TFace> faces;
        TRect expected;
    } cases[] = {
        {"no face: unchanged", 300, 100, {82, 0, 217, 100}, {}, {82, 0, 217, 100}},
        {"face at the left edge", 300, 100, {82, 0, 217, 100}, {{{10, 20, 60, 70}, 1.2}}, {10, 0, 145, 100}},
        {"face at the far left", 300, 100, {82, 0, 217, 100}, {{{0, 20, 40, 70}, 1.2}}, {0, 0, 135, 100}},
        {"face at the right", 300, 100, {82, 0, 217, 100}, {{{250, 10, 299, 60}, 0.9}}, {164, 0, 299, 100}},
        {"face touching the right edge", 301, 100, {83, 0, 218, 100}, {{{251, 10, 301, 60}, 0.9}}, {166, 0, 301, 100}},
        {"face already inside", 300, 100, {82, 0, 217, 100}, {{{100, 10, 150, 60}, 2.0}}, {82, 0, 217, 100}},
        {"tall photo, face at the top", 100, 333, {0, 117, 100, 217}, {{{30, 5, 70, 45}, 1.0}}, {0, 5, 100, 105}},
        {"tall photo, face at the foot", 100, 333, {0, 117, 100, 217}, {{{30, 290, 70, 333}, 1.0}}, {0, 233, 100, 333}},
        // Two faces too far apart for the window: the more confident one is shown.
        {"two faces, far apart", 400, 100, {150, 0, 250, 100}, {{{0, 0, 40, 40}, 0.5}, {{350, 0, 390, 40}, 1.5}},
         {290, 0, 390, 100}},
        // The same with the more confident face listed first: still that one.
        {"two faces, far apart, the confident one first", 400, 100, {150, 0, 250, 100},
         {{{0, 0, 40, 40}, 1.5}, {{350, 0, 390, 40}, 0.5}}, {0, 0, 100, 100}},
        // Far apart on a tall photo, the less confident one nearer the window.
        {"two faces, far apart, tall", 100, 400, {0, 150, 100, 250}, {{{0, 200, 40, 240}, 0.4}, {{10, 0, 50, 30}, 1.1}},
         {0, 0, 100, 100}},
        // Two faces that fit together.
        {"two faces together", 400, 100, {150, 0, 250, 100}, {{{20, 0, 60, 40}, 0.5}, {{90, 0, 110, 40}, 1.5}},
         {20, 0, 120, 100}},
        // A face wider than the window: centred on it (a .5 tie rounds up).
        {"face wider than the window", 400, 100, {150, 0, 250, 100}, {{{31, 0, 162, 100}, 1.0}}, {47, 0, 147, 100}},
        {"face wider, near the edge", 400, 100, {150, 0, 250, 100}, {{{0, 0, 150, 100}, 1.0}}, {25, 0, 125, 100}},
        {"whole photo window", 300, 200, {0, 0, 300, 200}, {{{10, 10, 50, 50}, 1.0}}, {0, 0, 300, 200}},
    };
    for (const auto& c : cases) {
        const TRect r = KeepFacesInCrop(c.w, c.h, c.crop, c.faces);
        EXPECT_EQ(r, c.expected) << c.what << ": " << r.Left << "," << r.Top << " " << r.Right << "," << r.Bottom;
        EXPECT_EQ(r.Width(), c.crop.Width()) << c.what;
        EXPECT_EQ(r.Height(), c.crop.Height()) << c.what;
        EXPECT_TRUE(Inside(r, TRect{0, 0, c.w, c.h})) << c.what;
    }
}

// A slot whose mask shows only an oval: the window moves until the face lies on the oval.
TEST(Faces, FacesGoWhereTheMaskShows)
{
    const auto oval = [](double fx, double fy) { return (fx - 0.5) * (fx - 0.5) + (fy - 0.5) * (fy - 0.5) <= 0.25; };
    const auto onOval = [&](const TRect& window, const TRect& box) {
        // The box's sample grid (7 x 7, cell centres) inside the oval of the window.
        for (int j = 0; j < 7; ++j)
            for (int i = 0; i < 7; ++i) {
                const double px = box.Left + (i + 0.5) * box.Width() / 7, py = box.Top + (j + 0.5) * box.Height() / 7;
                if (!oval((px - window.Left) / window.Width(), (py - window.Top) / window.Height()))
                    return false;
            }
        return true;
    };
    // 1000 x 600, a square slot (the centre window 200..800): a face at the top right is inside the
    // plain window, on its corner, where the oval does not show it.
    const TRect crop{200, 0, 800, 600};
    const std::vector<TFace> face{{{700, 100, 780, 180}, 1.0}};
    const TRect plain = KeepFacesInCrop(1000, 600, crop, face);
    EXPECT_EQ(plain, crop);
    EXPECT_FALSE(onOval(plain, face[0].Box));
    const TRect moved = KeepFacesInVisiblePart(1000, 600, crop, face, oval);
    EXPECT_TRUE(onOval(moved, face[0].Box)) << moved.Left;
    EXPECT_EQ(moved.Width(), 600);
    EXPECT_EQ(moved.Top, 0);
    EXPECT_GT(moved.Left, 200) << "moved right, towards the face";
    EXPECT_LE(moved.Right, 1000);
    // The nearest such place (in steps of 400 / 48 = 8): one step less does not show the face whole.
    EXPECT_FALSE(onOval(TRect{moved.Left - 8, 0, moved.Right - 8, 600}, face[0].Box)) << moved.Left;
    // No mask: the plain place; a face that shows already stays where it is.
    EXPECT_EQ(KeepFacesInVisiblePart(1000, 600, crop, face, nullptr), plain);
    const std::vector<TFace> middle{{{470, 270, 530, 330}, 1.0}};
    EXPECT_EQ(KeepFacesInVisiblePart(1000, 600, crop, middle, oval), crop);
    // A face the oval cannot show whole: as much of it as it can, with the window inside the photo.
    const std::vector<TFace> huge{{{0, 0, 1000, 600}, 1.0}};
    const TRect most = KeepFacesInVisiblePart(1000, 600, crop, huge, oval);
    EXPECT_GE(most.Left, 0);
    EXPECT_LE(most.Right, 1000);
}

// For every photo and cell shape, the auto collage's crop with faces contains the face found,
// has the centre crop's size, and is the centre crop when there is no face.
TEST(Faces, AutoCollageCropContainsTheFaceForEveryShape)
{
    REQUIRE_FACE_FINDER();
    const struct {
        int w, h;
        double fx, fy;
        double cellAspect;
    } cases[] = {
        {900, 300, 130, 150, 1.0},    // wide photo, face at the left, square cell
        {900, 301, 770, 150, 1.35},   // face at the right
        {300, 900, 150, 170, 1.0},    // tall photo, face high up
        {301, 900, 150, 730, 0.75},   // face low
        {640, 480, 500, 240, 0.5},    // a tall cell from a landscape photo
        {1203, 401, 1050, 200, 1.5},  // sizes that do not divide
    };
    for (const auto& c : cases) {
        const TBitmap32 photo = PhotoWithFaces(c.w, c.h, {{c.fx, c.fy, 0.9}});
        const std::vector<TFace> faces = FindFaces(photo);
        ASSERT_EQ(faces.size(), 1u) << c.w << "x" << c.h;
        const TRect centre = AutoCollageCrop(c.w, c.h, c.cellAspect);
        const TRect moved = KeepFacesInCrop(c.w, c.h, centre, faces);
        EXPECT_EQ(moved.Width(), centre.Width());
        EXPECT_EQ(moved.Height(), centre.Height());
        EXPECT_TRUE(Inside(faces[0].Box, moved)) << c.w << "x" << c.h;
        EXPECT_TRUE(Inside(moved, TRect{0, 0, c.w, c.h}));
        const TBitmap32 blank = PhotoWithFaces(c.w, c.h, {});
        EXPECT_EQ(KeepFacesInCrop(c.w, c.h, centre, FindFaces(blank)), centre);
    }
}

// A collage slot with an oval mask and "Keep faces in view": the face found lies on the part of
// the slot the oval shows (alpha of at least half at every sample of its box), not merely inside
// the slot's rectangle.
TEST(Faces, ATemplateSlotsMaskShowsTheFace)
{
    REQUIRE_FACE_FINDER();
    test::TempDir dir;
    std::filesystem::create_directories(dir.File("Masks"));
    TBitmap32 oval(200, 200, Color32(0, 0, 0));
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if ((x - 99.5) * (x - 99.5) + (y - 99.5) * (y - 99.5) <= 100.0 * 100.0)
                oval.SetPixel(x, y, Color32(255, 255, 255));
    SavePng24(dir.File("Masks/oval.png"), oval);
    TTemplate t;
    t.X = t.Y = 1000;
    TTemplateSlot slot;
    slot.X0 = slot.Y0 = 0;
    slot.X1 = slot.Y1 = 600;
    slot.Mask = "oval.png";
    t.Slots.push_back(slot);
    // A face high at the right of a 1000 x 600 photo: the square window from the centre (200..800)
    // holds it only in its corner.
    const TBitmap32 photo = PhotoWithFaces(1000, 600, {{830, 200, 0.8}});
    const std::vector<TFace> faces = FindFaces(photo);
    ASSERT_EQ(faces.size(), 1u);
    TTemplateApplySettings s;
    s.AppFolder = dir.Path().string() + "/";
    s.Collage = true;
    s.KeepFaces = true;
    TDocument doc;
    doc.ResetCanvas(1000, 1000, Color32(255, 255, 255));
    ApplyCollageTemplate(doc, t, {"face.png"}, s, TTemplateHost{}, [&](const std::string&) { return photo; });
    const TBitmapLayer* l = AsBitmapLayer(doc.Layer(0));
    ASSERT_NE(l, nullptr);
    const TBitmap32& b = l->Bitmap;
    ASSERT_EQ(b.Width(), 600);
    // Where the window was taken: the one column of the photo from which the layer's rows through
    // the face are copied.
    int at = -1, matches = 0;
    for (int x = 0; x <= 400; ++x) {
        bool same = true;
        for (const int y : {180, 210, 240})
            for (int i = 0; i < 600 && same; ++i)
                same = (b.Pixel(i, y) & 0xFFFFFFu) == (photo.Pixel(x + i, y) & 0xFFFFFFu);
        if (same)
            at = x, ++matches;
    }
    ASSERT_EQ(matches, 1);
    ASSERT_GE(at, 0);
    const TRect& f = faces[0].Box;
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 7; ++i) {
            const int px = int(f.Left + (i + 0.5) * f.Width() / 7) - at, py = int(f.Top + (j + 0.5) * f.Height() / 7);
            ASSERT_TRUE(px >= 0 && px < 600 && py >= 0 && py < 600) << px << "," << py;
            EXPECT_GE(AlphaOf(b.Pixel(px, py)), 128u) << "the face shows at " << px << "," << py << " (window at " << at << ")";
        }
}

// The auto collage with "Keep faces in view": each cell's picture is the photo cropped around its
// face (the same as fitting it by hand with the face found), unlike the centre crop.
TEST(Faces, AutoCollageKeepsFacesInItsCells)
{
    REQUIRE_FACE_FINDER();
    std::map<std::string, TBitmap32> photos;
    photos["a"] = PhotoWithFaces(900, 300, {{130, 150, 0.9}});
    photos["b"] = PhotoWithFaces(300, 900, {{150, 700, 0.9}});
    photos["c"] = PhotoWithFaces(900, 301, {{760, 150, 0.9}});
    const std::vector<std::string> files{"a", "b", "c"};
    auto loader = [&](const std::string& p) { return photos.at(p); };
    TAutoCollageSettings s;
    s.KeepFaces = true;
    TDocument doc;
    doc.ResetCanvas(1000, 1000, Color32(255, 255, 255));
    BuildAutoCollage(doc, files, s, 5, loader);
    TDocument plain;
    plain.ResetCanvas(1000, 1000, Color32(255, 255, 255));
    BuildAutoCollage(plain, files, TAutoCollageSettings{}, 5, loader);
    const TAutoCollageGrid g = AutoCollageGrid(1000, 1000, 3, s);
    ASSERT_EQ(doc.LayerCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const TBitmap32& photo = photos[files[size_t(i)]];
        const TBitmap32& got = AsBitmapLayer(doc.Layer(i))->Bitmap;
        const TBitmap32 want = FitPhotoToCell(photo, double(g.CellWidth) / g.CellHeight, got.Width(), got.Height(),
                                              FindFaces(photo));
        EXPECT_TRUE(got == want) << files[size_t(i)];
        EXPECT_FALSE(got == AsBitmapLayer(plain.Layer(i))->Bitmap) << files[size_t(i)];
    }
}

// The faces found in a file are remembered while the file stays as it was: the same file given
// another picture gives the faces found first. A file written again, with the same size in
// bytes (a BMP of the same dimensions) and a later time, is looked at again.
TEST(Faces, AFileWrittenAgainIsLookedAtAgain)
{
    REQUIRE_FACE_FINDER();
    ForgetFaces();
    test::TempDir dir;
    const std::string path = dir.File("photo.bmp");
    TBitmap32 face(400, 400);
    face.Clear(Color32(80, 90, 100));
    test::DrawFace(face, 200, 210, 1.0);
    const TBitmap32 blank(400, 400, Color32(80, 90, 100));
    SaveBmp32(path, face);
    const auto bytes = std::filesystem::file_size(path);
    const std::vector<TFace> first = FacesInPhoto(path, face);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(FacesInPhoto(path, blank), first) << "remembered: the file has not changed";
    SaveBmp32(path, blank);
    ASSERT_EQ(std::filesystem::file_size(path), bytes);
    // A time of change a second on, whatever the file system's clock steps are.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(1));
    EXPECT_TRUE(FacesInPhoto(path, blank).empty()) << "the file was written again";
    ForgetFaces();
}

} // namespace
} // namespace tessaria
