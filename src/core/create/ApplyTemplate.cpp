/*
 * Turns a template's slots into layers of a document, in slot order. SlotPicture loads each slot's
 * picture and DecorateSlot crops and decorates it, either in the target document when the user
 * crops by hand, or on a worker thread in a small document whose finished bitmap is moved over.
 * ApplyCollageTemplate changes the target document on the calling thread and puts each layer on
 * the rectangle SlotRect gives. The slots are scaled to the canvas as it stands when applying
 * begins, so a page made with CreatePage has to come first. The photo list runs parallel to the
 * slots, decoration slots included: entry k belongs to slot k.
 */
#include "create/ApplyTemplate.h"

#include "backgrounds/Gradients.h"
#include "backgrounds/Selectors.h"
#include "codecs/Picture.h"
#include "common/Error.h"
#include "common/Parallel.h"
#include "decorations/Borders.h"
#include "decorations/Masks.h"
#include "files/Settings.h"
#include "history/History.h"
#include "history/Steps.h"
#include "raster/Draw.h"
#include "raster/Rounding.h"

#include <cmath>
#include <future>

namespace tessaria {

namespace {

// Slots in work at once, counting the one being placed: while slot k is awaited, only k and k + 1
// hold pictures, which bounds the memory used.
constexpr int kLoadAhead = 2;

// A file named by the template under one of its folders; refused unless it is a plain name.
std::string DataFile(const std::string& appFolder, const std::string& folder, const std::string& name,
                     const char* key)
{
    if (!IsPlainFileName(name))
        throw Error("The template's \"" + std::string(key) + "\" value \"" + name +
                    "\" is not a plain file name; the template cannot be used.");
    // Plain concatenation: both folders have to end with '/'.
    return appFolder + folder + name;
}

uint32_t TemplateColor(const std::string& text, const char* key)
{
    // The key serves the message only, so that the user can find the bad value in the template.
    const std::optional<uint32_t> c = StringToColor(text);
    if (!c)
        throw Error("'" + text + "' is not a valid colour value (template key \"" + key + "\").");
    return ResolveSystemColor(*c);
}

// The page background of a collage template; false when "back" asks for none.
bool DrawPageBackground(TDocument& doc, const TTemplate& t, const TTemplateApplySettings& s, const TTemplateHost& host)
{
    if (t.Back == "ready" || t.Back == "album") {
        const std::string rel = SpecialPath(t.Special);
        if (rel.empty())
            throw Error("The template's background \"" + t.Special + "\" is not a picture of the backgrounds folders.");
        const TBitmap32 picture = LoadPicture(s.AppFolder + rel);
        // Stretched over the whole canvas whatever the picture's proportions are.
        StretchDraw(doc.Canvas, TDoubleRect{0, 0, double(doc.Canvas.Width()), double(doc.Canvas.Height())}, picture,
                    TDrawSettings{TStretchFilter::Nearest, TDrawMode::Opaque, 255});
        // Transparency that came with the picture is dropped here, so the page is opaque under the
        // layers.
        doc.Canvas.ResetAlpha(255);
        doc.Changed();
        return true;
    }
    if (t.Back == "gradient") {
        // The order is crossed: "color1" is the gradient's end and "color2" its start. Both are
        // parsed before anything is drawn or reported, so a bad colour leaves the canvas as it
        // was.
        const uint32_t end = TemplateColor(t.Color1, "color1"), start = TemplateColor(t.Color2, "color2");
        if (host.GradientChosen)
            host.GradientChosen(t.Spegrad, start, end);
        RenderBackgroundGradient(doc.Canvas, t.Spegrad, start, end);
        doc.Changed();
        return true;
    }
    // The caller asks again at the next slot after a false, which costs only these comparisons.
    return false;
}

} // namespace

// Scales each axis by itself, so a canvas with other proportions than the template's page
// stretches the slots. On a page 1000 wide and a canvas 3000 wide, a slot from 100 to 500 runs
// from 300 to 1500. The template's X and Y must not be zero; ApplyCollageTemplate checks that
// before calling.
TFloatRect SlotRect(const TTemplate& t, const TTemplateSlot& s, int cw, int ch)
{
    const double X = t.X, Y = t.Y;
    return TFloatRect{float(s.X0 * double(cw) / X), float(s.Y0 * double(ch) / Y), float(s.X1 * double(cw) / X),
                      float(s.Y1 * double(ch) / Y)};
}

// Measured in whole pixels: 300.4 x 199.6 gives 300 / 200 = 1.5. A slot whose height rounds to 0
// gives infinity or NaN, which DecorateSlot tests for before it crops.
double SlotAspect(const TFloatRect& r)
{
    const int w = std::abs(RoundEven(double(r.Left) - r.Right)), h = std::abs(RoundEven(double(r.Top) - r.Bottom));
    return double(w) / double(h);
}

namespace {

// The picture of slot k, as loaded: opaque, blended, linear.
TBitmap32 SlotPicture(const TTemplateSlot& slot, int k, const std::vector<std::string>& photos,
                      const TTemplateApplySettings& s, const TPhotoLoader& loader)
{
    TBitmap32 picture;
    if (!slot.IsPhoto()) {
        // A decoration slot with a cover takes the cover's picture, and its decor name is not
        // read.
        picture = slot.Cover != "no" ? LoadPicture(DataFile(s.AppFolder, "Covers/", slot.Cover, "cover"))
                                     : LoadPicture(DataFile(s.AppFolder, "Decor/", slot.Decor, "decor"));
    } else {
        // A list too short, a blank entry or the decoration word in a photo slot is refused here,
        // before the loader sees it.
        if (size_t(k) >= photos.size() || photos[size_t(k)].empty() || photos[size_t(k)] == kDecorationEntry)
            throw Error("No photo was chosen for slot " + std::to_string(k + 1) + " of the template.");
        picture = loader(photos[size_t(k)]);
    }
    // Later steps read pixels at the picture's edges, so an empty picture must not get past this
    // point.
    if (picture.Empty())
        throw Error("The picture for slot " + std::to_string(k + 1) + " has no pixels.");
    picture.ResetAlpha(255);
    picture.DrawMode = TDrawMode::Blend;
    picture.StretchFilter = TStretchFilter::Linear;
    return picture;
}

// The file a photo slot's picture comes from (empty for a decoration slot).
std::string SlotPhotoPath(const TTemplateSlot& slot, int k, const std::vector<std::string>& photos)
{
    return slot.IsPhoto() && k >= 0 && size_t(k) < photos.size() ? photos[size_t(k)] : std::string();
}

// The mask whose light part is what shows of a photo slot: a collage slot's cover (applied last,
// it replaces the mask) or mask, a layout's processing mask; empty when none.
std::string SlotMaskPath(const TTemplateSlot& slot, const TTemplateApplySettings& s)
{
    // The choices and file names here have to match the masks DecorateSlot applies, or faces would
    // be moved to a part that another mask then hides.
    if (s.Collage) {
        if (slot.Cover != "no")
            return DataFile(s.AppFolder, "Covers/Masks/", slot.Cover, "cover");
        if (slot.Mask != "no")
            return DataFile(s.AppFolder, "Masks/", slot.Mask, "mask");
        return {};
    }
    switch (s.Processing) {
    case TLayoutProcessing::BlurEdges: return s.AppFolder + "Masks/_mask016.jpg";
    case TLayoutProcessing::OvalShape: return s.AppFolder + "Masks/M18.png";
    case TLayoutProcessing::RoundCorners: return s.AppFolder + "Masks/M01.png";
    default: return {};
    }
}

// Every step of a slot that works on its own layer only: the crop, the decoration's background,
// the layout processing and the collage keys (the page background and the black canvas of
// "Halo Effect" are the caller's). `layer` is in `work` and gets selected. Returns how much
// taller than the slot the layer is placed so that a shadowed photo keeps its proportions.
double DecorateSlot(TDocument& work, TBitmapLayer* layer, const TTemplateSlot& slot, double aspect,
                  const TTemplateApplySettings& s, ILockedCrop* manualCrop, const std::string& photoPath)
{
    // A slot without a usable proportion keeps its picture uncropped instead of failing.
    const bool usableAspect = std::isfinite(aspect) && aspect > 0;
    if (s.Crop == TTemplateCrop::AutoCentre && slot.IsPhoto() && usableAspect) {
        const TBitmap32& b = layer->Bitmap;
        // The largest centred window of the slot's proportion: a 3000 x 2000 photo in a square
        // slot keeps 2000 x 2000, starting 500 from the left.
        TRect crop = CentreCropRect(b.Width(), b.Height(), aspect);
        if (s.KeepFaces) {
            const std::vector<TFace> faces = FacesInPhoto(photoPath, b);
            // A slot with a mask shows only the mask's light part: the faces go there.
            const std::string maskPath = SlotMaskPath(slot, s);
            if (!faces.empty() && !maskPath.empty()) {
                const TBitmap32 mask = LoadMaskPicture(maskPath);
                crop = KeepFacesInVisiblePart(b.Width(), b.Height(), crop, faces, [&mask](double fx, double fy) {
                    // The point comes as fractions, so the mask may have another size than the
                    // slot. A fraction of 1 would land one past the last column or row, hence the
                    // clamp.
                    const int x = std::clamp(int(fx * mask.Width()), 0, mask.Width() - 1);
                    const int y = std::clamp(int(fy * mask.Height()), 0, mask.Height() - 1);
                    return MaskIntensity(mask.Pixel(x, y)) >= 128;
                });
            } else {
                crop = KeepFacesInCrop(b.Width(), b.Height(), crop, faces);
            }
        }
        // Cut into a separate bitmap first, because b refers to the very bitmap that is replaced
        // below.
        TBitmap32 cut = CroppedBitmap(b, crop);
        cut.DrawMode = TDrawMode::Blend;
        layer->Bitmap = std::move(cut);
    }
    // Several steps below receive just the document, so the selection tells them which layer to
    // work on.
    work.SelectLayer(layer);
    if (!slot.IsPhoto()) {
        const TBitmap32& b = layer->Bitmap;
        // A pixel of the bottom row gives the decoration's background colour: column 1, or column
        // 0 when the picture is one pixel wide.
        MakeColorTransparent(work, b.Pixel(std::min(1, b.Width() - 1), b.Height() - 1));
    }
    // Worker threads pass a null manualCrop, so the user is asked on the calling thread only. With
    // no crop handler the photo stays whole.
    if (s.Crop == TTemplateCrop::Manual && slot.IsPhoto() && manualCrop && usableAspect)
        manualCrop->CropLocked(work, aspect);

    // A layout slot gets one processing at most and returns; its mask, frame, shadow and other
    // collage keys are not looked at.
    if (!s.Collage) {
        switch (s.Processing) {
        case TLayoutProcessing::BlurEdges:
            ApplyMaskBitmap(LoadMaskPicture(s.AppFolder + "Masks/_mask016.jpg"), layer->Bitmap);
            break;
        case TLayoutProcessing::OvalShape:
            ApplyMaskBitmap(LoadMaskPicture(s.AppFolder + "Masks/M18.png"), layer->Bitmap);
            break;
        case TLayoutProcessing::RoundCorners:
            ApplyMaskBitmap(LoadMaskPicture(s.AppFolder + "Masks/M01.png"), layer->Bitmap);
            break;
        case TLayoutProcessing::HaloEffect:
            DrawLayerHalo(work, s.Halo, 0x00FFFFFFu, false);
            break;
        case TLayoutProcessing::ButtonEffect: {
            // A copy, because the settings are shared by the slots while the depth follows this
            // slot's width after cropping.
            TButtonSettings b = s.Button;
            b.Depth = ButtonDepthFor(layer->Bitmap.Width());
            ApplyButtonEffect(work, b);
            break;
        }
        case TLayoutProcessing::No:
            break;
        }
        return 1.0;
    }
    // The collage keys build on each other's result, so their order is part of the look: masks
    // shape the picture, the frame and contour go round it, then it is bent and turned, and shadow
    // and halo follow the final outline. The word "no" skips a step.
    if (slot.Mask != "no")
        ApplyMaskBitmap(LoadMaskPicture(DataFile(s.AppFolder, "Masks/", slot.Mask, "mask")), layer->Bitmap);
    if (slot.Cover != "no")
        ApplyMaskBitmap(LoadMaskPicture(DataFile(s.AppFolder, "Covers/Masks/", slot.Cover, "cover")), layer->Bitmap);
    if (slot.Frame != "no")
        BuildFrameFromFile(work, DataFile(s.AppFolder, "SFrames/", slot.Frame, "frame"), s.Frame);
    if (slot.Cont != "no")
        DrawContourFrame(layer->Bitmap, 0.01);
    // 100 here and 950 for the rotation are the values that leave the step out.
    if (slot.Geometry != 100)
        ApplyGeometryPreset(work, slot.Geometry, s.GeometryRoundMask);
    if (slot.Rotate != 950)
        RotateLayerFree(work, slot.Rotate, s.RotateBilinear);
    double heightFactor = 1.0;
    if (slot.Shadow != "no") {
        // Taken before the shadow is drawn, while the bitmap still has the size of the picture
        // alone.
        heightFactor = ShadowHeightFactor(layer->Bitmap.Width(), layer->Bitmap.Height(), s.Shadow);
        DrawLayerShadow(work, s.Shadow);
    }
    if (slot.Oreol != "no")
        DrawLayerHalo(work, s.Halo, s.OreolColor, true);
    return heightFactor;
}

// A slot made on a worker thread, in a document of its own.
struct TMadeSlot {
    TBitmap32 Bitmap;
    TSnapshot Undo; // the snapshot its steps recorded (Kind None when none)
    double HeightFactor = 1.0;
};

} // namespace

void ApplyCollageTemplate(TDocument& doc, const TTemplate& t, const std::vector<std::string>& photos,
                          const TTemplateApplySettings& s, const TTemplateHost& host, const TPhotoLoader& loader)
{
    // A template without slots leaves the document untouched, page background included.
    if (t.Slots.empty())
        return;
    if (t.X <= 0 || t.Y <= 0)
        throw Error("The template's page size " + std::to_string(t.X) + " x " + std::to_string(t.Y) +
                    " is not valid; the template cannot be used.");
    const int n = int(t.Slots.size());
    const int cw = doc.Canvas.Width(), ch = doc.Canvas.Height();
    int done = 0;
    // Counts two steps a slot: with 3 slots the calls run from 1 of 6 to 6 of 6. It runs on the
    // calling thread, so the host may touch its window.
    auto step = [&] {
        ++done;
        if (host.Step)
            host.Step(done, 2 * n);
    };
    // "Crop manually" asks the user slot by slot, so those slots are made here in turn; otherwise
    // each slot is loaded and decorated on a worker thread in a document of its own (the steps
    // touch the slot's own layer only) and the finished layers are put in place in order.
    const bool inTurn = s.Crop == TTemplateCrop::Manual;
    // When slots are made in turn these futures stay invalid and launch does nothing.
    std::vector<std::future<TMadeSlot>> jobs(static_cast<size_t>(n));
    int launched = 0;
    // Starts the slots up to and including upTo that are not started yet; launched only grows, so
    // no slot is started twice.
    auto launch = [&](int upTo) {
        for (; !inTurn && launched < n && launched <= upTo; ++launched) {
            const int k = launched;
            // k is copied because it changes with the loop; the template, photos, settings and
            // loader are shared by reference. Two jobs can overlap, so the loader has to bear
            // calls from two threads at once.
            jobs[size_t(k)] = std::async(std::launch::async, [&t, &photos, &s, &loader, k, cw, ch] {
                const TSerialScope serial; // the jobs side by side keep the cores busy
                TDocument work;
                // The slot's steps do not need a real page. Its proportion is therefore worked out
                // from cw and ch, the target canvas, and not from this one.
                work.ResetCanvas(1, 1, Color32(255, 255, 255));
                TBitmapLayer* layer = work.AddBitmapLayer();
                const TTemplateSlot& slot = t.Slots[size_t(k)];
                layer->Bitmap = SlotPicture(slot, k, photos, s, loader);
                layer->Cropped = true;
                const double factor = DecorateSlot(work, layer, slot, SlotAspect(SlotRect(t, slot, cw, ch)), s, nullptr,
                                                   SlotPhotoPath(slot, k, photos));
                work.SelectLayer(nullptr);
                TMadeSlot made;
                made.Bitmap = std::move(layer->Bitmap);
                made.HeightFactor = factor;
                if (work.Undo.Kind != TUndoKind::None)
                    made.Undo = std::move(work.Undo);
                return made;
            });
        }
    };
    // When a slot fails, the next one's job may still be running on references to this call's
    // arguments, so leaving the function waits for it. Futures already read with get are no longer
    // valid and are passed over; wait does not rethrow, so a second failure stays silent.
    struct TWaitAll {
        std::vector<std::future<TMadeSlot>>& f;
        ~TWaitAll()
        {
            for (auto& x : f)
                if (x.valid())
                    x.wait();
        }
    } waitAll{jobs};

    bool backgroundDrawn = false;
    for (int k = 0; k < n; ++k) {
        // Slot k and the one after it: k = 0 starts slots 0 and 1, k = 1 adds slot 2.
        launch(k + kLoadAhead - 1);
        const TTemplateSlot& slot = t.Slots[size_t(k)];
        const TFloatRect R = SlotRect(t, slot, cw, ch);
        doc.RemoveToolRectangle();
        // Added before its picture is ready, so the layers stack in slot order; the catch below
        // takes it out again on failure.
        TBitmapLayer* layer = doc.AddBitmapLayer();
        double heightFactor = 1.0;
        try {
            if (inTurn) {
                layer->Bitmap = SlotPicture(slot, k, photos, s, loader);
                layer->Cropped = true;
                doc.Changed();
                step();
                heightFactor = DecorateSlot(doc, layer, slot, SlotAspect(R), s, host.Crop, SlotPhotoPath(slot, k, photos));
            } else {
                TMadeSlot made = jobs[size_t(k)].get(); // rethrows the slot's Error
                layer->Bitmap = std::move(made.Bitmap);
                heightFactor = made.HeightFactor;
                layer->Cropped = true;
                doc.Changed();
                step();
                doc.SelectLayer(layer);
                // The snapshot was recorded in the job's document, where this layer stood alone,
                // so it is adopted with the layer's index in the target document.
                if (made.Undo.Kind != TUndoKind::None)
                    AdoptUndoSnapshot(doc, std::move(made.Undo), doc.IndexOf(layer));
            }
            // Canvas changes wait until the slot's picture is made: if the first slot fails, the
            // page keeps its old background.
            if (!s.Collage && s.Processing == TLayoutProcessing::HaloEffect)
                doc.Canvas.Clear(Color32(0, 0, 0));
            // The page background is the same for every slot: drawn once.
            if (s.Collage && !backgroundDrawn)
                backgroundDrawn = DrawPageBackground(doc, t, s, host);
            doc.SelectLayer(nullptr);
            layer->Location = R;
            // Only the bottom edge moves: a slot from 100 to 500 with a factor of 1.1 ends at 540,
            // and its width and top stay.
            layer->Location.Bottom = float(double(R.Top) + (double(R.Bottom) - R.Top) * heightFactor);
            layer->Scaled = true;
            doc.Changed();
        } catch (...) {
            // Deleted only if the document still holds it. A background already drawn stays, like
            // the earlier layers.
            if (doc.IndexOf(layer) >= 0)
                doc.DeleteLayer(layer);
            doc.SelectLayer(nullptr);
            doc.Changed();
            throw;
        }
        // Outside the try block: an exception from the host's progress call here leaves the
        // finished layer in place.
        step();
    }
}

void CollagePageSize(int index, bool portrait, int& width, int& height)
{
    // An index out of range takes the nearest entry: -1 gives the first size, 99 the last. Index 8
    // in portrait gives 2480 x 3508.
    const TCollageSize& c = kCollageSizes[std::clamp(index, 0, int(std::size(kCollageSizes)) - 1)];
    width = portrait ? c.Height : c.Width;
    height = portrait ? c.Width : c.Height;
}

void CreatePage(TDocument& doc, int index, bool portrait)
{
    int w = 0, h = 0;
    CollagePageSize(index, portrait, w, h);
    doc.ResetCanvas(w, h, Color32(255, 255, 255));
    // The snapshots belong to the document just replaced and could not be restored into the blank
    // page.
    ClearHistory(doc);
}

std::string TemplatePreviewFolder(const std::string& appFolder, bool collage, bool portrait)
{
    // The result has no closing '/', unlike the application folder passed in.
    return appFolder + (collage ? "Decos/" : "Compos/") + (portrait ? "Book" : "Album");
}

// Files are matched by slot number, so a decoration slot uses up a file: for photo, decoration,
// photo and files a, b, c the list is a, "Decoration", c. PhotoSlotList gives a, "Decoration", b
// for the same input.
std::vector<std::string> FolderPhotoList(const TTemplate& t, const std::vector<std::string>& files,
                                         const std::string& folder)
{
    if (files.empty())
        throw Error("The folder \"" + folder + "\" has no photos (*.bmp, *.jpg, *.jpeg).");
    std::vector<std::string> list;
    for (size_t i = 0; i < t.Slots.size(); ++i)
        list.push_back(t.Slots[i].IsPhoto() ? files[std::min(i, files.size() - 1)] : std::string(kDecorationEntry));
    return list;
}

std::vector<std::string> PhotoSlotList(const TTemplate& t, const std::vector<std::string>& files,
                                       const std::string& what)
{
    if (files.empty())
        throw Error("There are no photos for " + what + ".");
    std::vector<std::string> list;
    size_t next = 0;
    for (const TTemplateSlot& slot : t.Slots) {
        if (!slot.IsPhoto()) {
            list.emplace_back(kDecorationEntry);
            continue;
        }
        // next counts photo slots alone and may run past the files; the last file is then
        // repeated, so three photo slots with files a and b take a, b, b.
        list.push_back(files[std::min(next, files.size() - 1)]);
        ++next;
    }
    return list;
}

} // namespace tessaria
