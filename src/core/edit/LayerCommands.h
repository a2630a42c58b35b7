// The commands on whole layers and the clipboard's document side: adding, ordering,
// deleting, duplicating, turning and flipping layers, selection rectangles, cut, paste,
// flatten, and the menu states that follow the document.
#pragma once
#include "document/Document.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaria {

// A new photo layer over the canvas, centred on (cx, cy): pixels made opaque, linear filter;
// a picture higher than the canvas is shown at 0.9 of the canvas height. It is selected.
TBitmapLayer* AddPhotoLayer(TDocument& doc, TBitmap32 picture, double cx, double cy);
// The same without selecting it.
TBitmapLayer* AddPhotoLayerUnselected(TDocument& doc, TBitmap32 picture, double cx, double cy);
// A pasted picture as a new layer of its own size centred on (cx, cy), nearest filter; selected.
TBitmapLayer* PasteLayer(TDocument& doc, TBitmap32 picture, double cx, double cy);

// The selection frame dragged to `location` (a move or a resize): the selected layer follows.
// The first real change of a drag (`recorded` false, the location different) records the "geom"
// snapshot of a content layer first and sets `recorded`; a press that changes nothing records
// nothing.
void DragSelectedLayer(TDocument& doc, const TFloatRect& location, bool& recorded);
// A run of nudges that makes one undo step: the layer the last nudge moved, where it left it and
// the pixels it had. `Open` is the caller's say that the next nudge comes soon enough to join.
struct TNudgeRun {
    bool Open = false;
    const TBitmapLayer* Layer = nullptr;
    TFloatRect Location;
    const void* Pixels = nullptr;
};
// Moves the selected content layer by (dx, dy) canvas units, recording "geom" first; false
// (nothing recorded) without a content layer to move. With an open `run` that this nudge
// continues (the same layer, untouched since the last nudge, whose "geom" snapshot is still the
// newest step) nothing new is recorded: Undo takes the whole run back. `run` is updated.
bool NudgeSelectedLayer(TDocument& doc, float dx, float dy, TNudgeRun* run = nullptr);

// The content layers as the Layers panel lists them, the top one first.
std::vector<TBitmapLayer*> ContentLayersTopFirst(const TDocument& doc);
// "Photo", "Caption", "Clip art", "Selector".
const char* LayerKindName(TLayerKind kind);
// A layer dragged in the Layers panel to `row` (0 = top): it takes the place of the layer shown
// there (the order commands' rules for the one-step snapshot; one step of a longer history).
void MoveLayerToRow(TDocument& doc, TBitmapLayer* layer, int row);

// Reorder by menu tag: 1 to the top (under the frame), 2 to the bottom, 3 up one, 4 down one.
void ReorderSelected(TDocument& doc, int tag);
// Deletes the selected layer (snapshots adjusted first).
void DeleteSelectedLayer(TDocument& doc);
// Duplicates the selected layer 30 units lower right; a tool rectangle gets a tag-2 copy.
// (cx, cy): the view centre in canvas coordinates, where a new tool rectangle starts.
void DuplicateSelected(TDocument& doc, double cx, double cy);
void RotateSelectedClockwise(TDocument& doc);
void RotateSelectedCounterclockwise(TDocument& doc);
void FlipSelectedVertical(TDocument& doc);
void FlipSelectedHorizontal(TDocument& doc);
// The bitmap resampled (linear) to its displayed size, then shown one to one.
void LayerRescale(TDocument& doc);
// The location's right and bottom set so that the bitmap shows one canvas pixel per pixel.
void LayerResetScale(TDocument& doc);
// Every content layer (and the canvas) takes the linear or nearest filter.
void InterpolateLayers(TDocument& doc, bool linear);
// "Select": a fresh selection rectangle (tag 3, grey marker) centred on (cx, cy), selected.
TToolRectangle* SelectRectangle(TDocument& doc, double cx, double cy);
// "Select All": the same, covering the whole canvas.
TToolRectangle* SelectAllRectangle(TDocument& doc, double cx, double cy);

// "Cut": what goes to the clipboard, or the message to show instead.
struct TCutResult {
    std::optional<TBitmap32> Picture;
    std::string Message;
};
inline constexpr const char* kCutRefusedMessage =
    "Вы можете вырезать фрагмент только после того, как все слои будут склеены. Сейчас Вы можете лишь "
    "вырезать слой, предварительно выделив его.";
// The same in English, shown beneath it.
inline constexpr const char* kCutRefusedMessageEnglish =
    "A piece of the collage can be cut out only after all layers have been merged (Process → Flatten Layers). "
    "For now you can cut out a layer: select it first.";
TCutResult CutSelection(TDocument& doc);
// Merges every layer into the canvas; layers and snapshots are gone afterwards.
void FlattenLayers(TDocument& doc);
// "Paste As New": the picture becomes the canvas; layers and snapshots are dropped.
void PasteAsNewCanvas(TDocument& doc, TBitmap32 picture);

// Which commands a menu offers, from the document (computed each time a menu opens).
struct TMenuStates {
    bool ImageMenu = false, ProcessMenu = false, SelectionMenu = false;
    bool ImageEntries = false, ImageAdjustments = false; // "Brightness / Contrast ...", "Color Balance"
    bool ProcessEntries = false;
    bool LayerEntries = false; // Selection menu entries 1..15 and the pop-up's first 14
    bool BringToFront = false, SendToBack = false, LevelUp = false, LevelDown = false;
    bool DuplicateDelete = false;
    bool Save = false, SaveAs = false;
    bool Undo = false, Redo = false, Paste = false, PasteAsNew = false;
};
// `nameHasWriter`: there is no current file name yet, or "Save" has a writer for its extension.
TMenuStates ComputeMenuStates(const TDocument& doc, bool clipboardHasBitmap, bool nameHasWriter);

} // namespace tessaria
