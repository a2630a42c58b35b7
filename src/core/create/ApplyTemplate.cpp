#include "create/ApplyTemplate.h"

#include "backgrounds/Gradients.h"
#include "codecs/Picture.h"
#include "common/Error.h"
#include "decorations/Borders.h"
#include "decorations/Masks.h"
#include "files/Settings.h"
#include "history/History.h"
#include "raster/Draw.h"
#include "raster/Rounding.h"

#include <cmath>
#include <future>

namespace tessaria {

namespace {

constexpr int kLoadAhead = 2;

// A file named by the template under one of its folders; refused unless it is a plain name.
std::string DataFile(const std::string& appFolder, const std::string& folder, const std::string& name,
                     const char* key)
{
    if (!IsPlainFileName(name))
        throw Error("The template's \"" + std::string(key) + "\" value \"" + name +
                    "\" is not a plain file name; the template cannot be used.");
    return appFolder + folder + name;
}

TBitmap32 LoadOrThrow(const std::string& path)
{
    return LoadPicture(path); // throws Error naming the file
}

uint32_t TemplateColor(const std::string& text, const char* key)
{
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
        const TBitmap32 picture = LoadOrThrow(s.AppFolder + rel);
        StretchDraw(doc.Canvas, TDoubleRect{0, 0, double(doc.Canvas.Width()), double(doc.Canvas.Height())}, picture,
                    TDrawSettings{TStretchFilter::Nearest, TDrawMode::Opaque, 255});
        doc.Canvas.ResetAlpha(255);
        doc.Changed();
        return true;
    }
    if (t.Back == "gradient") {
        const uint32_t end = TemplateColor(t.Color1, "color1"), start = TemplateColor(t.Color2, "color2");
        if (host.GradientChosen)
            host.GradientChosen(t.Spegrad, start, end);
        RenderBackgroundGradient(doc.Canvas, t.Spegrad, start, end);
        doc.Changed();
        return true;
    }
    return false;
}

} // namespace

TFloatRect SlotRect(const TTemplate& t, const TTemplateSlot& s, int cw, int ch)
{
    const double X = t.X, Y = t.Y;
    return TFloatRect{float(s.X0 * double(cw) / X), float(s.Y0 * double(ch) / Y), float(s.X1 * double(cw) / X),
                      float(s.Y1 * double(ch) / Y)};
}

double SlotAspect(const TFloatRect& r)
{
    const int w = std::abs(RoundEven(double(r.Left) - r.Right)), h = std::abs(RoundEven(double(r.Top) - r.Bottom));
    return double(w) / double(h);
}

void MakeColorTransparent(TDocument& doc, TColor32 color)
{
    TBitmapLayer* l = AsBitmapLayer(doc.SelectedLayer());
    if (!l)
        return;
    RecordEffectUndo(doc);
    for (TColor32& p : l->Bitmap.Pixels())
        p = p == color ? (p & 0x00FFFFFFu) : (p | 0xFF000000u);
    doc.Changed();
}

void ApplyCollageTemplate(TDocument& doc, const TTemplate& t, const std::vector<std::string>& photos,
                          const TTemplateApplySettings& s, const TTemplateHost& host, const TPhotoLoader& loader)
{
    if (t.Slots.empty())
        return;
    if (t.X <= 0 || t.Y <= 0)
        throw Error("The template's page size " + std::to_string(t.X) + " x " + std::to_string(t.Y) +
                    " is not valid; the template cannot be used.");
    const int n = int(t.Slots.size());
    auto step = [&] {
        if (host.Step)
            host.Step();
    };

    // The photos are loaded ahead on worker threads while earlier slots are decorated.
    std::vector<std::future<TBitmap32>> loads(static_cast<size_t>(n));
    int launched = 0;
    auto launch = [&](int upTo) {
        for (; launched < n && launched <= upTo; ++launched) {
            const TTemplateSlot& slot = t.Slots[size_t(launched)];
            if (!slot.IsPhoto() || size_t(launched) >= photos.size() || photos[size_t(launched)] == kDecorationEntry)
                continue;
            loads[size_t(launched)] =
                std::async(std::launch::async, [loader, path = photos[size_t(launched)]] { return loader(path); });
        }
    };
    struct TWaitAll {
        std::vector<std::future<TBitmap32>>& f;
        ~TWaitAll()
        {
            for (auto& x : f)
                if (x.valid())
                    x.wait();
        }
    } waitAll{loads};

    bool backgroundDrawn = false;
    for (int k = 0; k < n; ++k) {
        launch(k + kLoadAhead);
        const TTemplateSlot& slot = t.Slots[size_t(k)];
        doc.RemoveToolRectangle();
        TBitmapLayer* layer = doc.AddBitmapLayer();
        try {
            // The picture.
            TBitmap32 picture;
            if (!slot.IsPhoto()) {
                picture = slot.Cover != "no" ? LoadOrThrow(DataFile(s.AppFolder, "Covers/", slot.Cover, "cover"))
                                             : LoadOrThrow(DataFile(s.AppFolder, "Decor/", slot.Decor, "decor"));
            } else {
                if (size_t(k) >= photos.size() || photos[size_t(k)].empty() || photos[size_t(k)] == kDecorationEntry)
                    throw Error("No photo was chosen for slot " + std::to_string(k + 1) + " of the template.");
                picture = loads[size_t(k)].get();
            }
            if (picture.Empty())
                throw Error("The picture for slot " + std::to_string(k + 1) + " has no pixels.");
            picture.ResetAlpha(255);
            picture.DrawMode = TDrawMode::Blend;
            picture.StretchFilter = TStretchFilter::Linear;
            layer->Bitmap = std::move(picture);
            layer->Cropped = true;
            doc.Changed();
            step();

            const TFloatRect R = SlotRect(t, slot, doc.Canvas.Width(), doc.Canvas.Height());
            const double aspect = SlotAspect(R);
            if (s.Crop == TTemplateCrop::AutoCentre && slot.IsPhoto() && std::isfinite(aspect) && aspect > 0) {
                const TBitmap32& b = layer->Bitmap;
                TBitmap32 cut = CroppedBitmap(b, CentreCropRect(b.Width(), b.Height(), aspect));
                cut.DrawMode = TDrawMode::Blend;
                layer->Bitmap = std::move(cut);
            }
            doc.SelectLayer(layer);
            if (!slot.IsPhoto()) {
                const TBitmap32& b = layer->Bitmap;
                MakeColorTransparent(doc, b.Pixel(std::min(1, b.Width() - 1), b.Height() - 1));
            }
            if (s.Crop == TTemplateCrop::Manual && slot.IsPhoto() && host.Crop &&
                std::isfinite(aspect) && aspect > 0)
                host.Crop->CropLocked(doc, aspect);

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
                    doc.Canvas.Clear(Color32(0, 0, 0));
                    DrawLayerHalo(doc, s.Halo, 0x00FFFFFFu, false);
                    break;
                case TLayoutProcessing::ButtonEffect: {
                    TButtonSettings b = s.Button;
                    b.Depth = ButtonDepthFor(layer->Bitmap.Width());
                    ApplyButtonEffect(doc, b);
                    break;
                }
                case TLayoutProcessing::No:
                    break;
                }
            } else {
                if (slot.Mask != "no")
                    ApplyMaskBitmap(LoadMaskPicture(DataFile(s.AppFolder, "Masks/", slot.Mask, "mask")), layer->Bitmap);
                if (slot.Cover != "no")
                    ApplyMaskBitmap(LoadMaskPicture(DataFile(s.AppFolder, "Covers/Masks/", slot.Cover, "cover")),
                                    layer->Bitmap);
                if (slot.Frame != "no")
                    BuildFrameFromFile(doc, DataFile(s.AppFolder, "SFrames/", slot.Frame, "frame"), s.Frame);
                if (slot.Cont != "no")
                    DrawContourFrame(layer->Bitmap, 0.01);
                if (slot.Geometry != 100)
                    ApplyGeometryPreset(doc, slot.Geometry, s.GeometryRoundMask);
                if (slot.Rotate != 950)
                    RotateLayerFree(doc, slot.Rotate, s.RotateBilinear);
                if (slot.Shadow != "no")
                    DrawLayerShadow(doc, s.Shadow);
                if (slot.Oreol != "no")
                    DrawLayerHalo(doc, s.Halo, s.OreolColor, true);
                // The page background is the same for every slot: drawn once.
                if (!backgroundDrawn)
                    backgroundDrawn = DrawPageBackground(doc, t, s, host);
            }
            doc.SelectLayer(nullptr);
            layer->Location = R;
            layer->Scaled = true;
            doc.Changed();
        } catch (...) {
            if (doc.IndexOf(layer) >= 0)
                doc.DeleteLayer(layer);
            doc.SelectLayer(nullptr);
            doc.Changed();
            throw;
        }
        step();
    }
}

} // namespace tessaria
