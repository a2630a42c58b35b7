// The one-step undo and redo: recording a snapshot before a change, and putting it back.
#pragma once
#include "document/Document.h"

namespace tessaria {

// "effect": the selected content layer's bitmap, or the canvas (index 777) when no content
// layer is selected.
void RecordEffectUndo(TDocument& doc);
// "holst": the canvas.
void RecordCanvasUndo(TDocument& doc);
// The background commands' snapshot: "holst" with the canvas's layer index (777), named
// "Background" in a longer history.
void RecordBackgroundUndo(TDocument& doc);
// "geom": bitmap and location of the selected content layer (nothing without one).
void RecordGeometryUndo(TDocument& doc);
// "size": the canvas before an image resize.
void RecordSizeUndo(TDocument& doc);
// "crop": the canvas before a canvas cut, with the cut's top left (where the kept part began).
void RecordCropUndo(TDocument& doc, int offsetX = 0, int offsetY = 0);
// A snapshot recorded elsewhere (a slot made in a document of its own) becomes the one to undo,
// for the layer now at `layerIndex`.
void AdoptUndoSnapshot(TDocument& doc, TSnapshot&& snapshot, int layerIndex);
// Puts a dialog's backup back without touching the snapshots: index 999 means the canvas,
// otherwise the layer at `index` takes the bitmap and the location.
void RestoreLayerBitmap(TDocument& doc, const TBitmap32& bitmap, int index, const TFloatRect& location);

// A live layer's picture made again from its recipe: a snapshot of such a layer keeps the recipe
// in place of the picture, and Undo and Redo make the picture again. Set by the recipes module;
// unset, snapshots keep pictures.
struct TRecipePictures {
    // Whether the layer's picture can be made again from its recipe alone, surely.
    bool (*Makeable)(const TBitmapLayer& layer) = nullptr;
    // The picture `recipe` makes.
    TBitmap32 (*Make)(const TLayerRecipe& recipe) = nullptr;
};
void SetRecipePictures(const TRecipePictures& pictures);

// "Undo" and "Redo".
void PerformUndo(TDocument& doc);
void PerformRedo(TDocument& doc);

// Every positioned layer's location divided by (rx, ry), each side rounded to a whole unit.
void RescaleLayerLocations(TDocument& doc, double rx, double ry);

} // namespace tessaria
