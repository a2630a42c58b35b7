// Live layers: a recipe kept beside a layer's picture, from which the picture can be made again.
// The picture stays what is drawn, saved, flattened and undone; the recipe is what a later change
// starts from. A recipe knows the fingerprint of the picture it made: a layer whose picture was
// changed some other way is a baked layer (LiveRecipe gives nothing), so a recipe never stands for
// a picture it did not make.
//
// Made again so far: captions (their text and caption settings), clip art (its picture file's
// bytes; the key colour is the picture's own), selectors (their fill, colours and canvas), and
// photos added from a file (its bytes) with the decorations applied since: frame, shadow, halo,
// border and button effect, each with its settings.
#pragma once
#include "backgrounds/Selectors.h"
#include "captions/Captions.h"
#include "decorations/Borders.h"
#include "decorations/Button.h"
#include "decorations/Frames.h"
#include "decorations/Shadow.h"
#include "document/Document.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tessaria {

enum class TRecipeKind : uint8_t {
    Caption = 1,
    ClipArt = 2,
    Selector = 3,
    Photo = 4,
};

enum class TStepKind : uint8_t { Frame = 1, Shadow = 2, Halo = 3, Border = 4, Button = 5 };

// A decoration applied to a live photo, with the settings its dialog used.
struct TRecipeSource;
struct TRecipeStep {
    TStepKind Kind = TStepKind::Frame;
    TFrameSettings Frame;
    std::string FrameFile;                     // the frame's tile
    std::shared_ptr<const TRecipeSource> Tile; // its bytes, when kept (then the file is not read)
    std::shared_ptr<const TRecipeSource> Pattern; // a border ornament's bytes, when kept
    TShadowSettings Shadow;
    THaloSettings Halo;
    TBorderSettings Border;
    TButtonSettings Button;
};
// How a step reads in the pop-up's step menus: "Picture Frame: 10 %", "Shadow: 8, blur 15", ...
std::string StepCaption(const TRecipeStep& step);

// A picture file's bytes as they were read, shared by every recipe made from the same file.
struct TRecipeSource {
    std::string Name;
    std::vector<uint8_t> Bytes;
    uint64_t Hash = 0; // of the bytes
};

struct TSelectorRecipe {
    TSelectorFill Fill = TSelectorFill::SolidColor;
    uint32_t Solid = 0, Start = 0, End = 0; // Windows colour values
    int CanvasWidth = 0, CanvasHeight = 0;  // the canvas it was made for
    friend bool operator==(const TSelectorRecipe&, const TSelectorRecipe&) = default;
};

struct TLayerRecipe {
    TRecipeKind Kind = TRecipeKind::Caption;
    TCaptionSettings Caption;                    // Kind == Caption
    std::shared_ptr<const TRecipeSource> Source; // Kind == ClipArt or Photo
    TSelectorRecipe Selector;                    // Kind == Selector
    // Kind == Photo: the picture of Source placed at BaseLocation, then Steps in order, which
    // left the layer at MadeLocation (where the user may have moved it since).
    TFloatRect BaseLocation, MadeLocation;
    std::vector<TRecipeStep> Steps;
    uint64_t Fingerprint = 0; // of the picture the recipe made
};

// The layer kind a recipe makes.
TLayerKind LayerKindOf(const TLayerRecipe& recipe);

// The clip-art picture of a file's bytes, as "Add this image" makes it (opaque, its key colour
// transparent); throws Error when the bytes cannot be read as a picture.
TBitmap32 ClipArtPicture(const TRecipeSource& source);
// Adds clip art from a picture file's bytes (AddClipArt) as a live layer; null without a document.
TBitmapLayer* AddLiveClipArt(TDocument& doc, std::shared_ptr<const TRecipeSource> source);
// A source for a file's bytes.
std::shared_ptr<const TRecipeSource> MakeSource(std::string name, std::vector<uint8_t> bytes);
// Adds a selector (AddSelectorLayer) as a live layer.
TBitmapLayer* AddLiveSelector(TDocument& doc, TSelectorFill fill, uint32_t solid, uint32_t start, uint32_t end);
// The selector picture its recipe makes.
TBitmap32 SelectorPicture(const TSelectorRecipe& recipe);

// A caption's recipe for the picture `made` from it.
std::shared_ptr<const TLayerRecipe> CaptionRecipe(const TCaptionSettings& settings, const TBitmap32& made);
// The layer's recipe while its picture is still the one the recipe made; null otherwise.
const TLayerRecipe* LiveRecipe(const TBitmapLayer& layer);
// The layer's live caption settings, or null.
const TCaptionSettings* LiveCaption(const TBitmapLayer& layer);

// Makes a caption layer's picture again from `settings`: the layer keeps its centre and the scale
// it is shown at, takes the caption's master alpha, and its recipe becomes `settings`. Throws Error
// (the layer unchanged) when the caption cannot be drawn. No undo snapshot.
void RemakeCaptionLayer(TDocument& doc, TBitmapLayer& layer, ITextEngine& engine, const TCaptionSettings& settings);

// Adds a photo from a picture file's bytes (AddPhotoLayer, centred on (cx, cy)) as a live layer.
// Throws Error as the picture's reader does.
TBitmapLayer* AddLivePhoto(TDocument& doc, std::shared_ptr<const TRecipeSource> source, double cx, double cy);
// Makes a photo layer live: its picture is `source`'s as AddPhotoLayer makes it, where it is now.
void AttachPhotoRecipe(TBitmapLayer& layer, std::shared_ptr<const TRecipeSource> source);
// Applies a step to the selected layer as its dialog does (the same core function). No undo.
void ApplyStep(TDocument& doc, const TRecipeStep& step);
// Applies `step` to the layer as its dialog does and, when the layer is a live photo, adds the
// step to its recipe. Returns the layer, selected. No undo snapshot.
TBitmapLayer* ApplyLiveStep(TDocument& doc, TBitmapLayer& layer, const TRecipeStep& step);
// After `step` was applied to a live photo: its recipe with the step added. `before` is the
// layer's recipe before the step (a live photo's), `placeBefore` its location then.
std::shared_ptr<const TLayerRecipe> RecipeWithStep(const TLayerRecipe& before, const TFloatRect& placeBefore,
                                                   TRecipeStep step, const TBitmapLayer& after);
// The picture and location a photo recipe makes with `steps` in place of its own: the source's
// picture at the base location, then each step as its dialog applies it, on a document of its
// own. The location then follows the layer's moves since (from MadeLocation to `now`, each side
// scaled and shifted alike).
struct TRemade {
    TBitmap32 Bitmap;
    TFloatRect Location;
};
TRemade RemakePhoto(const TLayerRecipe& recipe, const std::vector<TRecipeStep>& steps, const TFloatRect& now);
// The picture of the photo made again last is kept, so that the next change of the same photo
// need not read its file again; this lets it go (the window does when it is idle).
void ForgetDecodedSources();
// Takes step `index` out of a live photo's recipe and makes the layer again without it. No undo
// snapshot (the caller records the geometry snapshot first). Throws Error as the steps do.
void RemoveRecipeStep(TDocument& doc, TBitmapLayer& layer, int index);
// Makes a live photo again with `steps` in place of its own (where it is now). No undo snapshot.
void RemakeWithSteps(TDocument& doc, TBitmapLayer& layer, std::vector<TRecipeStep> steps);

// --- the editing block of a project file -------------------------------------------------
// Written before the project's first picture stream, where the project's reader never reads:
//   "TSAEDIT1" (8 bytes), the version (u32, 1), the payload's length (u64) and its length
//   uncompressed (u64), then the payload, zstd-compressed:
//   the number of sources (u32), each its name (a text), its bytes' hash (u64) and its bytes
//   (u64 length, then the bytes); the number of content layers (u32), then for each content
//   layer, bottom first: the fingerprint of its picture (u64; 0 for a layer without a recipe)
//   and its recipe's kind (u8, 0 for none), then the recipe.
//   A caption: the font's name, size (i32), bold, italic, underline (u8 each), the text and back
//   colours (u32 each), the transparent background (u8), the opacity (i32), the number of lines
//   (u32) and each line's alignment (u8) and text. Clip art: its source's number (u32). A
//   photo: its source's number (u32), its base and its made location (4 floats each, left, top,
//   right, bottom, as their bits in u32), the number of steps (u32, at most 1000) and each step:
//   its kind (u8: 1 frame, 2 shadow, 3 halo, 4 border, 5 button) and its settings (frame: the
//   size i32, the tile's file and its source's number, u32, 0xFFFFFFFF for none; shadow: size and blur i32; halo: size i32 and colour u32;
//   border: width and inner width i32, main and inner colour u32, ornament u8, the pattern's
//   file and its source's number, u32, 0xFFFFFFFF for none; button: width and depth i32 and relief u8), each whole number within its setting's range. A
//   selector: its fill (u8: 0 solid, 1 horizontal, 2 vertical gradient), its three colours (u32
//   each) and the canvas's width and height (i32 each). A text is its length (u32) and its UTF-8
//   bytes.
//   Every number is little-endian.
inline constexpr char kEditingBlockMagic[8] = {'T', 'S', 'A', 'E', 'D', 'I', 'T', '1'};
inline constexpr uint32_t kEditingBlockVersion = 1;
// Bounds a block is read within.
inline constexpr uint64_t kMaxEditingPayload = uint64_t(64) << 20;      // uncompressed
inline constexpr uint64_t kMaxEditingRatio = 1000;                       // uncompressed / compressed
inline constexpr uint32_t kMaxEditingText = 1 << 20;                     // one text's bytes
inline constexpr uint32_t kMaxCaptionLines = 10000;
inline constexpr uint32_t kMaxEditingSources = 10000;
inline constexpr uint32_t kMaxRecipeSteps = 1000;

// The block for the document's live layers; empty when it has none (the file is then the project
// file as it always was).
std::vector<uint8_t> EncodeEditingBlock(const TDocument& doc);
// Reads a block from the bytes before a project's first picture stream and gives each content
// layer whose picture matches its fingerprint its recipe. A block that is not there changes
// nothing and says nothing; one that does not parse, is out of bounds or does not match the
// layers is ignored: the answer is then the note the status bar shows. Never throws for a bad block.
std::string ReadEditingBlock(std::span<const uint8_t> leading, TDocument& doc);

// Lets the project writer and reader keep editing blocks (files/ProjectFile.h), and the history
// keep a live layer's recipe in place of its picture where the recipe surely makes it again
// (history/History.h): the program and the command line call it once at start.
void UseEditingBlocks();

} // namespace tessaria
