// Applying a collage template: one layer per slot, filled with a photo or a decoration picture,
// cropped to the slot, decorated and placed on the slot's rectangle; for collage templates also
// the page background.
#pragma once
#include "create/AutoCollage.h"
#include "create/TemplateFile.h"
#include "decorations/Button.h"
#include "decorations/Frames.h"
#include "decorations/Geometry.h"
#include "decorations/Shadow.h"

#include <functional>
#include <string>
#include <vector>

namespace tessaria {

enum class TTemplateCrop { Manual, AutoCentre, DontChange };
// The wizard's "Additional Processing" for layout templates.
enum class TLayoutProcessing { No, HaloEffect, OvalShape, BlurEdges, RoundCorners, ButtonEffect };

// The word the photo list holds for a decoration slot.
inline constexpr const char* kDecorationEntry = "Decoration";

struct TTemplateApplySettings {
    std::string AppFolder; // ends with '/'
    bool Collage = false;  // a collage template ("Decos"); else a layout template ("Compos")
    TTemplateCrop Crop = TTemplateCrop::AutoCentre;
    // With AutoCentre: the crop window moved from the centre to keep the photo's faces in view.
    bool KeepFaces = false;
    TLayoutProcessing Processing = TLayoutProcessing::No;
    // The decoration dialogs' current settings.
    TShadowSettings Shadow;
    THaloSettings Halo;
    TFrameSettings Frame;
    TButtonSettings Button;
    bool RotateBilinear = true;
    std::string GeometryRoundMask; // the perspective dialog's round-corners mask, or empty
    uint32_t OreolColor = 0x00FFFFFFu; // the Selector tab's solid colour (Windows value)
};

// What the window does while a template is applied.
struct TTemplateHost {
    ILockedCrop* Crop = nullptr;          // "Crop manually" (needed only in that mode)
    // Progress: `done` of `total` steps (two a slot: its picture made, then placed); the window
    // moves its bar there and repaints.
    std::function<void(int done, int total)> Step;
    // A gradient page background: the window's swatches and kind take these (Windows colours).
    std::function<void(int kind, uint32_t start, uint32_t end)> GradientChosen;
};

// The canvas rectangle of a slot: its file rectangle scaled from the template's page to the canvas.
TFloatRect SlotRect(const TTemplate& t, const TTemplateSlot& s, int canvasWidth, int canvasHeight);
// The slot's proportion: |round(width)| / |round(height)| of that rectangle.
double SlotAspect(const TFloatRect& r);

// Applies the template. Photo slots take `photos[k]` for slot k (decoration slots ignore their
// entry). Throws Error with the message to show when a picture cannot be loaded, an entry is
// missing, a colour or a file name in the template is not valid; the layer being built is removed
// then and the layers of earlier slots stay. Leaves no layer selected.
void ApplyCollageTemplate(TDocument& doc, const TTemplate& t, const std::vector<std::string>& photos,
                          const TTemplateApplySettings& settings, const TTemplateHost& host,
                          const TPhotoLoader& loader);

// The wizard's page sizes: the item text (with the inch sign) and the landscape size.
struct TCollageSize {
    const char* Text;
    int Width, Height;
};
inline constexpr TCollageSize kCollageSizes[] = {
    {"Photo 3\" x 5\" @300 dpi", 1500, 900}, {"Photo 4\" x 6\" @300 dpi", 1800, 1200},
    {"Photo 8\" x 10\" @300 dpi", 3000, 2400}, {"640 x 480", 640, 480},
    {"800 x 600", 800, 600},                 {"720 x 576 (DV)", 720, 576},
    {"1024 x 768", 1024, 768},               {"1028 x 1024", 1280, 1024},
    // Beside the wizard's own sizes: the two papers, for pages made for print.
    {"A4 @300 dpi", 3508, 2480},              {"Letter @300 dpi", 3300, 2550},
};
// The size a book's pages default to: A4 at 300 dpi.
inline constexpr int kPrintPageSize = 8;
// The page of size `index`: the table's size, swapped for portrait.
void CollagePageSize(int index, bool portrait, int& width, int& height);
// A blank opaque white page of size `index` (every layer and both snapshots go).
void CreatePage(TDocument& doc, int index, bool portrait);
// The folder of the template previews: <app>Compos|Decos/Album|Book.
std::string TemplatePreviewFolder(const std::string& appFolder, bool collage, bool portrait);
// The photo list from a folder's files (sorted): photo slot i takes file i, or the last file when
// there are fewer; decoration slots take "Decoration". Throws Error naming the folder when it has
// no files.
std::vector<std::string> FolderPhotoList(const TTemplate& t, const std::vector<std::string>& files,
                                         const std::string& folder);
// The photo list from photos given in order: the photo slots, in section order, take the photos in
// turn (the last one again when there are fewer), whatever decoration slots lie between them, as
// choosing the photos one by one does; decoration slots take "Decoration". Throws Error naming
// `what` when there are no photos.
std::vector<std::string> PhotoSlotList(const TTemplate& t, const std::vector<std::string>& files,
                                       const std::string& what);

} // namespace tessaria
