// The auto collage: chosen photos laid out on the canvas in a square grid with margins and gaps,
// optionally shifted and turned at random; the recommendation on how many photos to choose; and
// the favourite photo folders.
#pragma once
#include "common/Setting.h"
#include "create/Faces.h"
#include "document/Document.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaria {

inline constexpr TIntSetting kCanvasSpacing{"Canvas spacing", 1, 150, 20};         // thousandths of the canvas width
inline constexpr TIntSetting kPhotoSpacing{"Spacing between photos", 1, 150, 20}; // thousandths of the cell width
inline constexpr TIntSetting kRandomLocation{"Amplitude from 1 to...", 1, 150, 20}; // per cent of the cell width
inline constexpr TIntSetting kRandomAngle{"Amplitude from 1 to...", 1, 100, 15};    // degrees
inline constexpr TIntSetting kCellsPerPhoto{"Cells per photo", 1, 4, 1};

struct TAutoCollageSettings {
    int CanvasPole = kCanvasSpacing.Default;
    int PhotoPole = kPhotoSpacing.Default;
    bool RandPos = false;
    int PosAmp = kRandomLocation.Default;
    bool RandAngle = false;
    int AngleAmp = kRandomAngle.Default;
    // Beside the square grid: justified rows that keep every photo whole ("Keep whole photos");
    // rows take no random shifts or turns (RandPos and RandAngle do not apply to them).
    bool Rows = false;
    // Or a collage in a shape: small square cells where this picture is white (a mask file),
    // about as many as photos times Density (1...4), the photos repeating over them.
    std::string ShapeMask{};
    int Density = kCellsPerPhoto.Default;
    // Crops that keep the faces in view ("Keep faces in view"): the crop window, of the same size,
    // moved from the centre so that it shows the faces found in the photo.
    bool KeepFaces = false;
    friend bool operator==(const TAutoCollageSettings&, const TAutoCollageSettings&) = default;
};

inline constexpr const char* kAutoCollagePresets[] = {"Simple Collage",  "Max Spacing",     "Minimal Spacing",
                                                      "Scatter Photos",  "Random Collage",  "Chaotic Collage"};
// Sets what the preset fixes; an index outside the list changes nothing.
void ApplyAutoCollagePreset(int index, TAutoCollageSettings& s);

// What the dialog tells about the number of chosen photos, and the state of "Make new collage".
struct TRecommendation {
    std::string Text;
    bool Enabled = false;
    bool Bold = false;
};
TRecommendation AutoCollageRecommendation(int n);

struct TAutoCollageGrid {
    int Margin = 0;  // m
    int Cells = 0;   // k: k x k cells
    int CellWidth = 0, CellHeight = 0;
    int Gap = 0;     // g
};
// The grid for n photos on a W x H canvas.
TAutoCollageGrid AutoCollageGrid(int canvasWidth, int canvasHeight, int n, const TAutoCollageSettings& s);
// Empty when n photos fit a W x H canvas with these spacings (every cell at least a pixel),
// else the message that says the canvas is too small.
std::string AutoCollageFitProblem(int canvasWidth, int canvasHeight, int n, const TAutoCollageSettings& s);
// Where photo i goes, shifted by t in both directions.
TRect AutoCollageCell(const TAutoCollageGrid& g, int i, int t);

// Justified rows: the photos, in order, in rows of equal height that span the canvas width less
// the margins exactly, each photo at its own proportion (w / h in `aspects`), gaps between them;
// the row count is the one whose photos cover the most of the canvas less the margins, a stack
// too high for it being made smaller and centred (the fewer rows at a tie). A last row of fewer
// photos is kept no higher than the others and centred. The rows are centred up and down.
// Empty when the canvas is too small.
std::vector<TRect> AutoCollageRows(int canvasWidth, int canvasHeight, const std::vector<double>& aspects,
                                   const TAutoCollageSettings& s);
// A collage in a shape: the mask picture is laid over the canvas whole, fitted into it less the
// margins with its proportions kept and centred; a grid of square cells centred on its white part
// covers the room, and the cells whose centre is white (there, and with the picture fitted to the
// whole canvas or stretched over it) are kept, less the gaps, row by row. The cell side is the one
// whose count comes nearest `cells` among those giving at least `atLeast` cells (when any does).
// Empty when none.
std::vector<TRect> AutoCollageShapeCells(int canvasWidth, int canvasHeight, const TBitmap32& mask, int cells,
                                         const TAutoCollageSettings& s, int atLeast = 1);
// The word for a shape of the data pack's Masks folder ("heart" for "M02"), or empty.
std::string ShapeWord(const std::string& maskName);
// The mask picture a shape named on the command line stands for: a picture file as given; else a
// picture of <appFolder>Masks/ by its name, with or without its extension ("M02", "m02.png");
// else a shape word ("heart", "triangle"). Empty when none is found.
std::string FindShapeMask(const std::string& appFolder, const std::string& name);
// The width and height of the picture in a file as it stands (EXIF orientation applied) from the
// JPEG header alone, or by reading other pictures. Throws Error when it cannot be read.
std::pair<int, int> PhotoSize(const std::string& path);

// "Auto crop from the center": the largest part of a w x h picture with the proportion `aspect`
// (width / height), centred; the height is kept when the picture is at least as wide as the
// proportion, else the width.
TRect CentreCropRect(int w, int h, double aspect);
// The part `r` of `src` (all four bytes copied).
TBitmap32 CroppedBitmap(const TBitmap32& src, const TRect& r);
// Where photos added together go: the auto collage's grid (default spacings, no random shifts)
// laid over `area` (the visible part of the canvas), each photo fitted into its cell with its
// own proportions and centred there. Empty when the area is too small for the grid.
std::vector<TFloatRect> PhotoGridPlaces(const TFloatRect& area, const std::vector<std::pair<int, int>>& sizes);

// The part of a w x h photo that goes into a grid cell of proportion `cellAspect` (the cell
// before the gaps): the centre crop to that proportion when the photo's own differs by more
// than 0.2, else the whole photo.
TRect AutoCollageCrop(int w, int h, double cellAspect);
// A photo as it goes into a cell: opaque, cropped by AutoCollageCrop (the window moved to show
// `faces` when there are any), and resampled (linear) to exactly width x height (the cell less
// the gaps).
TBitmap32 FitPhotoToCell(TBitmap32 photo, double cellAspect, int width, int height,
                         const std::vector<TFace>& faces = {});

// A new content layer on top with the photo (opaque, blended, linear), centred on (cx, cy); when
// the canvas is lower than the photo it is shown round(0.9 x canvas height) high. Not selected.
TBitmapLayer* AddAutoCollagePhoto(TDocument& doc, TBitmap32 photo, double cx, double cy);
// Turns the selected content layer by `degrees` with soft edges; the photo keeps its centre and
// the layer is selected afresh, so the frame takes the new bounds.
void RotateSelectedLayer(TDocument& doc, int degrees);

using TPhotoLoader = std::function<TBitmap32(const std::string& path)>;
// A photo's width and height as it stands (for the rows layout; PhotoSize when none is given).
using TPhotoSizer = std::function<std::pair<int, int>(const std::string& path)>;

// Builds the collage one photo at a time, so the window can show progress between photos; the
// next photos are loaded and fitted to their cells on worker threads meanwhile. The result is the
// same as loading and placing each photo in turn.
class TAutoCollageBuilder {
public:
    // Throws Error when fewer than 3 photos are given or the canvas is too small for the grid;
    // nothing is changed then.
    TAutoCollageBuilder(TDocument& doc, std::vector<std::string> files, const TAutoCollageSettings& s,
                        uint64_t seed, TPhotoLoader loader, TPhotoSizer sizes = {});
    ~TAutoCollageBuilder(); // waits for the photos still being loaded
    TAutoCollageBuilder(const TAutoCollageBuilder&) = delete;
    TAutoCollageBuilder& operator=(const TAutoCollageBuilder&) = delete;

    // Deselects and deletes every layer (both undo snapshots go with them).
    void Start();
    // Places the next photo; throws Error with the loader's message when it cannot be loaded
    // (the photos placed so far stay).
    void PlaceNext();
    // Deselects, then turns photos 2...n at random when asked; the last one turned stays selected.
    // (The turned pictures were made on the worker threads with the photos; `between` runs after
    // each photo is turned, so the window can repaint.)
    void Finish(const std::function<void()>& between = {});
    int Count() const { return int(m_files.size()); }
    // Photos a shape has no cell for (its cells run out first); 0 otherwise.
    int LeftOut() const { return m_leftOut; }
    int Placed() const { return m_next; }
    bool AllPlaced() const { return m_next >= Count(); }
    // Whether the next photo is loaded (PlaceNext will not wait).
    bool NextReady() const;
    const TAutoCollageGrid& Grid() const { return m_grid; }

private:
    struct TJob;
    void Launch();
    TDocument& m_doc;
    std::vector<std::string> m_files;
    TAutoCollageSettings m_settings;
    uint64_t m_seed;
    TPhotoLoader m_loader;
    TAutoCollageGrid m_grid;
    int m_next = 0;
    int m_launched = 0;
    std::vector<std::unique_ptr<TJob>> m_jobs; // in file order, from m_next on
    std::vector<int> m_angles;                 // per photo; photo 0 keeps its angle
    std::vector<TBitmap32> m_turned;           // per photo, once placed, when turning
    int m_leftOut = 0;
    std::vector<double> m_aspects;             // the rows layout: each photo's proportion
    std::vector<TRect> m_rects;                // and its place (empty: the grid)
};

// The random generator is seeded with `seed` for the shifts and with this for the angles.
uint64_t AutoCollageAngleSeed(uint64_t seed);

// The whole build at once (tests, the command line).
void BuildAutoCollage(TDocument& doc, const std::vector<std::string>& files, const TAutoCollageSettings& s,
                      uint64_t seed, TPhotoLoader loader, TPhotoSizer sizes = {});

// Fold.lst: favourite folders, one a line (CR LF), in the order added, duplicates kept.
// A missing or unreadable file gives an empty list.
std::vector<std::string> ReadFavoriteFolders(const std::string& path);
void WriteFavoriteFolders(const std::string& path, const std::vector<std::string>& folders);

} // namespace tessaria
