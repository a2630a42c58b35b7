// Applying a collage template: slot rectangles, the centre crop, decoration backgrounds made
// transparent, the layout processings, the collage keys and their "no" rules, the page
// background, and the failures that keep earlier slots.
#include "codecs/Picture.h"
#include "common/Error.h"
#include "create/ApplyTemplate.h"
#include "decorations/Borders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace tessaria {
namespace {

namespace fs = std::filesystem;

// A data folder with a decoration, a cover and its mask, masks and a frame tile.
struct TDataFolder {
    // The process id keeps test processes that run side by side apart. Within one process the path
    // is the same for each TDataFolder: a second one alive at the same time rewrites the same
    // files, and whichever is destroyed first removes the folder for both. Finish every Apply
    // before any of them leaves scope.
    fs::path dir = fs::temp_directory_path() / ("tessaria_tpl_" + std::to_string(::getpid()));
    std::string App() const { return dir.string() + "/"; }
    TDataFolder()
    {
        // create_directories also makes the parents, so Covers and Cards need no entries of their
        // own.
        for (const char* d : {"Decor", "Covers/Masks", "Masks", "SFrames", "Cards/Nature"})
            fs::create_directories(dir / d);
        // A red star on white, with a near-white pixel.
        TBitmap32 decor(40, 30, Color32(255, 255, 255));
        // The star stays clear of the bottom row, so the pixel at (1, 29) is white and white is
        // the key colour.
        decor.FillRect(10, 10, 30, 20, Color32(200, 0, 0));
        // One step off the key colour in one channel: a match with even the smallest tolerance
        // would clear this pixel too.
        decor.SetPixel(5, 5, Color32(254, 255, 255));
        SaveBmp32((dir / "Decor/star.bmp").string(), decor);
        // The key colour is the pixel at (1, H - 1), not at (0, H - 1).
        TBitmap32 keyed(30, 20, Color32(90, 90, 90));
        // Black at (0, 19) and white at (1, 19) tell the two candidate key pixels apart. A key
        // read from the corner would clear the black and leave the white pixel at (15, 5)
        // standing.
        keyed.SetPixel(0, 19, Color32(0, 0, 0));
        keyed.SetPixel(1, 19, Color32(255, 255, 255));
        keyed.SetPixel(15, 5, Color32(255, 255, 255));
        SaveBmp32((dir / "Decor/keyed.bmp").string(), keyed);
        // Plain blue, so that a test can tell the cover's own pixels from those of a photo.
        SaveBmp32((dir / "Covers/c1.bmp").string(), TBitmap32(50, 50, Color32(0, 0, 200)));
        // Used for every mask here: columns 0 to 9 black, 10 to 19 white. Stretched over a 400
        // wide picture the seam falls near column 200, so tests sample at 10 and 390, far from any
        // smoothing between the halves.
        TBitmap32 half(20, 20, Color32(255, 255, 255));
        half.FillRect(0, 0, 10, 20, Color32(0, 0, 0));
        SaveBmp32((dir / "Covers/Masks/c1.bmp").string(), half);
        for (const char* m : {"_mask016.jpg", "M18.png", "M01.png"})
            SaveBmp32((dir / "Masks" / m).string(), half); // the loader goes by content, not name
        SaveBmp32((dir / "SFrames/f.bmp").string(), TBitmap32(16, 16, Color32(120, 80, 40)));
        SaveBmp32((dir / "Cards/Nature/bg.bmp").string(), TBitmap32(8, 8, Color32(0, 90, 0)));
    }
    // remove_all on a folder that is already gone does nothing, so two runs sharing the path can
    // both be destroyed.
    ~TDataFolder() { fs::remove_all(dir); }
};

// Photos named "w x h" are made in memory: each column x has red x mod 256 and green x / 256,
// blue the row mod 256.
TBitmap32 FakePhoto(const std::string& name)
{
    int w = 0, h = 0;
    // A name that does not start with two numbers is treated as a real path. This is how
    // "/nowhere/photo.jpg" reaches the picture loader and fails there.
    if (std::sscanf(name.c_str(), "%dx%d", &w, &h) != 2)
        return LoadPicture(name);
    TBitmap32 p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.SetPixel(x, y, Color32(x & 0xFF, x >> 8, y & 0xFF, 77));
    return p;
}

// One application of a template with its own document, settings and host. The Step callback holds
// this, so a TRun must stay at the address where it was built; code that hands one on does so
// through a pointer. The data folder is declared first and so outlives the document.
struct TRun {
    TDataFolder data;
    TDocument doc;
    TTemplateApplySettings settings;
    int steps = 0;
    int lastTotal = 0; // the total the last step gave
    TTemplateHost host;
    TRun(int w = 800, int h = 600)
    {
        doc.ResetCanvas(w, h, Color32(255, 255, 255));
        settings.AppFolder = data.App();
        // Checks the order of progress on every run, whatever else a test looks at: done must be
        // 1, 2, 3 and so on without gaps or repeats. The count is never reset, so a TRun is meant
        // for a single Apply.
        host.Step = [this](int done, int total) {
            ++steps;
            EXPECT_EQ(done, steps) << "the steps are counted one by one";
            lastTotal = total;
        };
    }
    // FakePhoto takes the place of the photo loader, so a photo list can hold sizes such as
    // "400x300" instead of files.
    void Apply(const std::string& text, const std::vector<std::string>& photos)
    {
        ApplyCollageTemplate(doc, ParseTemplate(text), photos, settings, host, FakePhoto);
    }
    TBitmapLayer* Layer(int i) { return AsBitmapLayer(doc.Layer(i)); }
};

TEST(ApplyTemplate, SlotRectanglesScaleFromThePageToTheCanvas)
{
    // The page is half the canvas in both directions, so 10, 20, 410, 320 becomes 20, 40, 820,
    // 640.
    const TTemplate t = ParseTemplate("[Main]\nx=800\ny=600\n[0]\nx0=10\ny0=20\nx1=410\ny1=320\n[1]\nx0=0\ny0=0\nx1=800\ny1=600\n");
    EXPECT_EQ(SlotRect(t, t.Slots[0], 1600, 1200), (TFloatRect{20, 40, 820, 640}));
    EXPECT_EQ(SlotRect(t, t.Slots[1], 1600, 1200), (TFloatRect{0, 0, 1600, 1200}));
    EXPECT_EQ(SlotRect(t, t.Slots[0], 800, 600), (TFloatRect{10, 20, 410, 320})) << "page = canvas: file coordinates";
    EXPECT_DOUBLE_EQ(SlotAspect({0, 0, 300, 200}), 1.5);
    EXPECT_DOUBLE_EQ(SlotAspect({0.5f, 0, 3.0f, 2.5f}), 2.0 / 2.0) << "2.5 and 2.5 round to 2";
    // The sides are rounded to whole pixels before the division, so the result is 1.6675 and not
    // 1.6667.
    EXPECT_DOUBLE_EQ(SlotAspect({0, 0, 2000.0f / 3, 400}), 667.0 / 400) << "666.67 rounds to 667, not 666";
    EXPECT_DOUBLE_EQ(SlotAspect({0, 0, 3.5f, 1}), 4.0) << "3.5: ties to even";

    TRun run(1600, 1200);
    // Both photos are 4:3, as are both slots, so the default crop has nothing to cut.
    run.Apply("[Main]\nx=800\ny=600\n[0]\nx0=10\ny0=20\nx1=410\ny1=320\n[1]\nx0=400\ny0=300\nx1=800\ny1=600\n",
              {"400x300", "800x600"});
    // The slots take indices 0 and 1 in template order and the selection frame comes after them,
    // which is why Layer(i) can be used as slot i.
    ASSERT_EQ(run.doc.LayerCount(), 3) << "two slots and the selection frame";
    EXPECT_EQ(run.Layer(0)->Location, (TFloatRect{20, 40, 820, 640}));
    EXPECT_EQ(run.Layer(1)->Location, (TFloatRect{800, 600, 1600, 1200}));
    EXPECT_TRUE(run.Layer(0)->Scaled && run.Layer(0)->Cropped);
    EXPECT_EQ(run.Layer(0)->Bitmap.StretchFilter, TStretchFilter::Linear);
    EXPECT_EQ(run.doc.SelectedLayer(), nullptr);
    EXPECT_EQ(run.steps, 4) << "two steps a slot";
    EXPECT_EQ(run.lastTotal, 4) << "the total is told with each step";
}

TEST(ApplyTemplate, AutoCropCutsPhotosToTheSlotFromTheirCentre)
{
    struct Case {
        std::string photo, slot;
        int w, h, fromX, fromY;
    };
    // Page and canvas are both 400 x 400, so slots keep their file size. A square slot takes 800 x
    // 800 out of 1200 x 800, starting at (1200 - 800) / 2 = 200. A 3:2 slot takes 600 x 400 out of
    // 600 x 900, starting at (900 - 400) / 2 = 250. The last photo is 3:2 already and stays whole.
    const Case cases[] = {
        {"1200x800", "x0=0\ny0=0\nx1=100\ny1=100", 800, 800, 200, 0},
        {"600x900", "x0=0\ny0=0\nx1=150\ny1=100", 600, 400, 0, 250},
        {"300x200", "x0=0\ny0=0\nx1=150\ny1=100", 300, 200, 0, 0},
    };
    for (const Case& c : cases) {
        TRun run(400, 400);
        run.Apply("[Main]\nx=400\ny=400\n[0]\n" + c.slot + "\n", {c.photo});
        const TBitmap32& b = run.Layer(0)->Bitmap;
        EXPECT_EQ(b.Width(), c.w) << c.photo;
        EXPECT_EQ(b.Height(), c.h) << c.photo;
        // The first pixel of the result names the source column and row it was cut from. The
        // three-argument Color32 is opaque, so the photo's alpha of 77 must be gone as well.
        EXPECT_EQ(b.Pixel(0, 0), Color32(c.fromX & 0xFF, c.fromX >> 8, c.fromY & 0xFF)) << "opaque, cut at the offset";
    }
    TRun keep(400, 400);
    keep.settings.Crop = TTemplateCrop::DontChange;
    keep.Apply("[Main]\nx=400\ny=400\n[0]\nx0=0\ny0=0\nx1=100\ny1=100\n", {"1200x800"});
    EXPECT_EQ(keep.Layer(0)->Bitmap.Width(), 1200) << "\"Don't change\" keeps the photo whole";
}

TEST(ApplyTemplate, DecorationLosesExactlyItsBackgroundColour)
{
    TRun run;
    run.Apply("[Main]\nx=800\ny=600\n[0]\nx0=0\ny0=0\nx1=400\ny1=300\ndecor=star.bmp\n", {kDecorationEntry});
    const TBitmap32& b = run.Layer(0)->Bitmap;
    ASSERT_EQ(b.Width(), 40) << "decorations are never cropped";
    // Only the alpha is cleared; the pixel keeps its white colour.
    EXPECT_EQ(b.Pixel(0, 0), Color32(255, 255, 255, 0));
    EXPECT_EQ(b.Pixel(5, 5), Color32(254, 255, 255, 255)) << "near-white stays";
    EXPECT_EQ(b.Pixel(15, 15), Color32(200, 0, 0, 255));
    EXPECT_EQ(run.doc.Undo.Kind, TUndoKind::Effect) << "the effect snapshot it records";

    TRun keyed;
    keyed.Apply("[Main]\nx=800\ny=600\n[0]\nx0=0\ny0=0\nx1=400\ny1=300\ndecor=keyed.bmp\n", {kDecorationEntry});
    const TBitmap32& k = keyed.Layer(0)->Bitmap;
    EXPECT_EQ(AlphaOf(k.Pixel(1, 19)), 0u) << "the key pixel goes";
    EXPECT_EQ(AlphaOf(k.Pixel(15, 5)), 0u) << "and every pixel of its colour";
    EXPECT_EQ(k.Pixel(0, 19), Color32(0, 0, 0)) << "the black corner stays opaque";
    EXPECT_EQ(k.Pixel(10, 10), Color32(90, 90, 90));
}

TEST(ApplyTemplate, LayoutProcessings)
{
    // The slot is 400 x 300 on a page the size of the canvas, and the photos used with it are 4:3,
    // so cropping changes nothing and each difference comes from the processing.
    const std::string tpl = "[Main]\nx=800\ny=600\n[0]\nx0=100\ny0=100\nx1=500\ny1=400\n";
    {
        TRun run;
        run.settings.Processing = TLayoutProcessing::HaloEffect;
        run.Apply(tpl, {"400x300"});
        EXPECT_EQ(run.doc.Canvas.Pixel(10, 10), Color32(0, 0, 0)) << "the canvas goes black";
        const TBitmap32& b = run.Layer(0)->Bitmap;
        EXPECT_GT(b.Width(), 400) << "the halo widens the picture";
        // The alpha is masked off, so this checks the halo's colour and not how opaque it is near
        // the edge.
        EXPECT_EQ(b.Pixel(b.Width() / 2, 2) & 0xFFFFFF, 0xFFFFFFu) << "white halo";
    }
    {
        TRun run;
        run.settings.Processing = TLayoutProcessing::ButtonEffect;
        run.Apply(tpl, {"1600x1200"});
        // The expected picture is made by hand in a second document with the same button settings
        // apart from Depth, so the comparison pins the depth that applying the template chooses
        // for a picture this wide.
        TDocument ref;
        ref.ResetCanvas(800, 600, 0);
        TBitmapLayer* l = ref.AddBitmapLayer();
        l->Bitmap = FakePhoto("1600x1200");
        // Bitmaps are compared with their alpha, so the reference must be made opaque as the
        // slot's photo is.
        l->Bitmap.ResetAlpha(255);
        ref.SelectLayer(l);
        TButtonSettings b = run.settings.Button;
        b.Depth = 3; // round(4800 / 1600)
        ApplyButtonEffect(ref, b);
        EXPECT_TRUE(run.Layer(0)->Bitmap == l->Bitmap);
    }
    // The mask files all hold the same half-black picture, so one expectation serves the three
    // processings: black gives alpha 0, white gives 255.
    for (TLayoutProcessing p : {TLayoutProcessing::BlurEdges, TLayoutProcessing::OvalShape, TLayoutProcessing::RoundCorners}) {
        TRun run;
        run.settings.Processing = p;
        run.Apply(tpl, {"400x300"});
        const TBitmap32& b = run.Layer(0)->Bitmap;
        EXPECT_EQ(AlphaOf(b.Pixel(10, 150)), 0u) << "the mask's black half";
        EXPECT_EQ(AlphaOf(b.Pixel(390, 150)), 255u);
    }
    {
        TRun run; // collage keys are ignored by layout templates
        run.Apply("[Main]\nx=800\ny=600\nback=gradient\ncolor1=clRed\ncolor2=clBlue\n[0]\nx0=0\ny0=0\nx1=400\ny1=300\n"
                  "shadow=yes\ncont=yes\n",
                  {"400x300"});
        EXPECT_EQ(run.Layer(0)->Bitmap.Width(), 400);
        EXPECT_EQ(run.doc.Canvas.Pixel(0, 0), Color32(255, 255, 255));
    }
}

TEST(ApplyTemplate, CollageKeysAndTheirNoRules)
{
    // Applies one collage slot with the given slot keys and, in the [Main] section, the given page
    // keys. The photo has the slot's size and is not cropped, so a bitmap that is no longer 400 x
    // 300 was resized by a key.
    auto collage = [](const std::string& keys, const std::string& main = "") {
        auto run = std::make_unique<TRun>();
        run->settings.Collage = true;
        run->settings.Crop = TTemplateCrop::DontChange;
        run->Apply("[Main]\nx=800\ny=600\n" + main + "\n[0]\nx0=0\ny0=0\nx1=400\ny1=300\n" + keys + "\n", {"400x300"});
        return run;
    };
    {
        auto run = collage("cont=yes");
        const TBitmap32& b = run->Layer(0)->Bitmap;
        for (int x = 0; x <= 4; ++x)
            EXPECT_EQ(b.Pixel(x, 150), Color32(255, 255, 255)) << x;
        // The photo's own pixel here is red 5, green 0, blue 150, so it cannot pass for the white
        // band.
        EXPECT_NE(b.Pixel(5, 150), Color32(255, 255, 255)) << "the band is 5 wide";
    }
    {
        // With these values every key leaves the photo alone, so the layer must equal the opaque
        // photo pixel for pixel. The next block shows that rotate=0 is not such a value.
        auto run = collage("geometry=100\nrotate=950\nshadow=no\noreol=no\nframe=no\nmask=no");
        EXPECT_TRUE(run->Layer(0)->Bitmap == [] { TBitmap32 p = FakePhoto("400x300"); p.ResetAlpha(255); return p; }());
    }
    {
        auto run = collage("rotate=0");
        EXPECT_EQ(AlphaOf(run->Layer(0)->Bitmap.Pixel(0, 0)), 0u) << "a turn by 0 still fades the edge";
    }
    {
        auto run = collage("shadow=No");
        EXPECT_GT(run->Layer(0)->Bitmap.Width(), 400) << "\"No\" is a value: the shadow is drawn";
        // 400 x 300 with the default 8: 432 x 332 shown 400 wide and 300 * 400 * 332 / (432 * 300)
        // high, so the photo keeps 4:3 (370.37 x 277.78).
        EXPECT_EQ(run->Layer(0)->Bitmap.Height(), 332);
        const TFloatRect r = run->Layer(0)->Location;
        EXPECT_EQ(r.Left, 0.0f);
        EXPECT_EQ(r.Top, 0.0f);
        EXPECT_EQ(r.Right, 400.0f);
        // The bottom is about 307.4, below the slot's own 300: the width is held to the slot and
        // the height follows the widened bitmap.
        EXPECT_NEAR(r.Bottom, 400.0 * 332 / 432, 1e-3) << "a shadowed slot is as tall as its photo needs";
    }
    {
        auto run = collage("cover=c1.bmp");
        const TBitmap32& b = run->Layer(0)->Bitmap;
        // The colour is the photo's at column 390, row 10, and not the cover's blue. Only the
        // alpha comes from the cover's side, through the mask of the same file name.
        EXPECT_EQ(b.Pixel(390, 10) & 0xFFFFFF, Color32(390 & 0xFF, 1, 10) & 0xFFFFFF) << "a photo slot";
        EXPECT_EQ(AlphaOf(b.Pixel(10, 10)), 0u) << "with the cover's mask";
    }
    {
        auto run = collage("frame=f.bmp");
        EXPECT_GT(run->Layer(0)->Bitmap.Width(), 400);
        EXPECT_EQ(run->Layer(0)->Location, (TFloatRect{0, 0, 400, 300})) << "placed on the slot whatever its size";
    }
    {
        auto run = collage("", "back=gradient\ncolor1=clRed\ncolor2=$00FF0000\nspegrad=10");
        // The expected values fix how colours are read: clRed arrives as Color32(0, 0, 255) and
        // $00FF0000 as Color32(255, 0, 0). The gradient runs from left to right and reaches both
        // end colours exactly in the first and last columns.
        EXPECT_EQ(run->doc.Canvas.Pixel(0, 300), Color32(0, 0, 255)) << "start colour, left";
        EXPECT_EQ(run->doc.Canvas.Pixel(799, 300), Color32(255, 0, 0)) << "end colour, right";
    }
    {
        auto run = collage("", "back=Gradient\ncolor1=clRed\ncolor2=clBlue");
        // "Gradient" matches no kind of background, so the white from ResetCanvas stays and no
        // error is raised.
        EXPECT_EQ(run->doc.Canvas.Pixel(0, 0), Color32(255, 255, 255)) << "case counts";
    }
    {
        // After C++ escaping the value is \Cards\Nature\bg.bmp: a path with backslashes and a
        // leading one, found under the data folder. The picture is one plain green, so the check
        // holds however it is fitted to the canvas.
        auto run = collage("", "back=ready\nspecial=\\Cards\\Nature\\bg.bmp");
        EXPECT_EQ(run->doc.Canvas.Pixel(400, 300), Color32(0, 90, 0));
    }
}

TEST(ApplyTemplate, FailuresRemoveTheSlotBeingBuiltAndKeepEarlierOnes)
{
    struct Case {
        std::string slot1, main;
        std::vector<std::string> photos;
        std::string message;
    };
    // The slot keys go into section [1] only, so slot 0 can be built in the cases without page
    // keys. The message counts slots from one, so index 1 is "slot 2". The cases with page keys
    // fail on the background instead.
    const Case cases[] = {
        {"", "", {"400x300", "/nowhere/photo.jpg"}, "photo.jpg"},
        {"", "", {"400x300"}, "No photo was chosen for slot 2"},
        {"decor=../x.bmp", "", {"400x300", kDecorationEntry}, "not a plain file name"},
        {"mask=/etc/passwd", "", {"400x300", "400x300"}, "not a plain file name"},
        {"", "back=gradient\ncolor1=pink\ncolor2=clRed", {"400x300", "400x300"}, "'pink' is not a valid colour"},
        {"", "back=ready\nspecial=..\\..\\x.bmp", {"400x300", "400x300"}, "not a picture of the backgrounds"},
    };
    for (const Case& c : cases) {
        TRun run;
        run.settings.Collage = true;
        const std::string text = "[Main]\nx=800\ny=600\n" + c.main +
                                 "\n[0]\nx0=0\ny0=0\nx1=400\ny1=300\n[1]\nx0=400\ny0=0\nx1=800\ny1=300\n" + c.slot1 + "\n";
        try {
            run.Apply(text, c.photos);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // UserLayerCount leaves out the selection frame. Cases that fail on the page background
        // are not held to a layer count.
        if (c.main.empty()) {
            EXPECT_EQ(run.doc.UserLayerCount(), 1) << c.message << ": slot 0 stays, slot 1 is gone";
        }
        // The selection must be cleared on the way out of a failure too, so no layer is left
        // selected.
        EXPECT_EQ(run.doc.SelectedLayer(), nullptr);
    }
    TRun none;
    // With the only section skipped, an empty photo list is no error, and not even a selection
    // frame is added.
    none.Apply("[Main]\nx=800\ny=600\n[0]\nx0=7777\ny0=0\nx1=400\ny1=300\n", {});
    EXPECT_EQ(none.doc.LayerCount(), 0) << "a 7777 section is absent";
}

} // namespace
} // namespace tessaria

namespace tessaria {
namespace {

// The crop dialog's locked mode, answered as the centre crop would cut.
class TCentreCropper : public ILockedCrop {
public:
    // Works on the selected layer, so the caller must have selected the photo's layer first. The
    // rectangle has whole-number edges, which float holds exactly at these sizes, so the cut
    // matches the automatic one to the pixel.
    void CropLocked(TDocument& doc, double ratio) override
    {
        ++Calls;
        const TBitmap32& b = AsBitmapLayer(doc.SelectedLayer())->Bitmap;
        const TRect r = CentreCropRect(b.Width(), b.Height(), ratio);
        CropLayer(doc, TFloatRect{float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)}, true);
    }
    int Calls = 0;
};

TEST(ApplyTemplate, SlotsMadeOnWorkersEqualSlotsMadeInTurn)
{
    // The keys are spread so that each slot goes through a different chain of effects, and the
    // last slot is a decoration with a shadow.
    const std::string text =
        "[Main]\nx=800\ny=600\nback=gradient\ncolor1=clNavy\ncolor2=clYellow\nspegrad=3\n"
        "[0]\nx0=0\ny0=0\nx1=300\ny1=300\nmask=M18.png\nframe=f.bmp\nshadow=yes\n"
        "[1]\nx0=300\ny0=0\nx1=800\ny1=300\ncont=yes\ngeometry=2\noreol=yes\n"
        "[2]\nx0=0\ny0=300\nx1=400\ny1=600\nrotate=-12\ncover=c1.bmp\n"
        "[3]\nx0=400\ny0=300\nx1=800\ny1=600\ndecor=star.bmp\nshadow=yes\n";
    // None of the photos fits its slot: 500x400 is cut to 400 x 400, 900x300 to 500 x 300 and
    // 300x600 to 300 x 225. The last leaves 375 rows to split above and below, an odd number, so
    // both runs must also round alike.
    const std::vector<std::string> photos{"500x400", "900x300", "300x600", kDecorationEntry};
    TRun workers;
    workers.settings.Collage = true;
    workers.Apply(text, photos);
    TRun inTurn;
    inTurn.settings.Collage = true;
    // Manual sends each photo slot through host.Crop. With the cropper making the centre cut, both
    // runs should differ only in how the slots are worked through.
    inTurn.settings.Crop = TTemplateCrop::Manual;
    TCentreCropper cropper;
    inTurn.host.Crop = &cropper;
    inTurn.Apply(text, photos);
    EXPECT_EQ(cropper.Calls, 3) << "photo slots only";
    ASSERT_EQ(workers.doc.LayerCount(), inTurn.doc.LayerCount());
    // The four slots only; the selection frame behind them is covered by the layer count.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(workers.Layer(i)->Bitmap == inTurn.Layer(i)->Bitmap) << i;
        EXPECT_EQ(workers.Layer(i)->Location, inTurn.Layer(i)->Location) << i;
    }
    EXPECT_TRUE(workers.doc.Canvas == inTurn.doc.Canvas);
    // The document keeps the snapshot of the last recorded effect, so this must come from the same
    // slot in both runs, whatever order the slots were finished in.
    EXPECT_EQ(workers.doc.Undo.Kind, inTurn.doc.Undo.Kind);
    EXPECT_EQ(workers.doc.Undo.LayerIndex, inTurn.doc.Undo.LayerIndex);
    EXPECT_TRUE(workers.doc.Undo.Bitmap == inTurn.doc.Undo.Bitmap);
    // Two steps for each of the four slots, the decoration included.
    EXPECT_EQ(workers.steps, 8);
    EXPECT_EQ(inTurn.steps, 8);
    EXPECT_EQ(workers.lastTotal, 8);
    EXPECT_EQ(inTurn.lastTotal, 8);
}

} // namespace
} // namespace tessaria

namespace tessaria {
namespace {

// Given photos fill the photo slots in turn, past decoration slots, the last one repeating.
TEST(ApplyTemplate, GivenPhotosFillThePhotoSlotsInTurn)
{
    // Slots 1, 3 and 4 have "no" decoration and take photos; "d.bmp" and "cover" both make a
    // decoration slot. PhotoSlotList moves to the next file only at a photo slot. FolderPhotoList
    // goes by slot index, so with files a and b slot 1 takes b, and a is never used because slot 0
    // is a decoration.
    TTemplate t;
    for (const char* decor : {"d.bmp", "no", "cover", "no", "no"}) {
        TTemplateSlot slot;
        slot.Decor = decor;
        t.Slots.push_back(slot);
    }
    const std::string D = kDecorationEntry;
    // With two files, slot 1 takes a, slot 3 takes b, and slot 4 repeats b because the files have
    // run out.
    const struct {
        std::vector<std::string> files, list;
    } cases[] = {
        {{"a"}, {D, "a", D, "a", "a"}},
        {{"a", "b"}, {D, "a", D, "b", "b"}},
        {{"a", "b", "c"}, {D, "a", D, "b", "c"}},
        {{"a", "b", "c", "d"}, {D, "a", D, "b", "c"}}, // one photo more than the slots: unused
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhotoSlotList(t, c.files, "the test"), c.list) << c.files.size();
    // With no file at all there is no last one to repeat, so the call must throw.
    EXPECT_THROW(PhotoSlotList(t, {}, "the test"), Error);
    // The folder rule counts every slot: slot 3 takes file 3 (or the last).
    EXPECT_EQ(FolderPhotoList(t, {"a", "b"}, "f"), (std::vector<std::string>{D, "b", D, "b", "b"}));
}

} // namespace
} // namespace tessaria
