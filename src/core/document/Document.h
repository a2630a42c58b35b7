// The collage document: the canvas, the ordered layer list over it, the selected layer and
// its selection frame, the flattened picture, the modified mark and the undo/redo snapshots.
#pragma once
#include "document/Layers.h"

#include <memory>
#include <string>
#include <vector>

namespace tessaria {

// What the window is told about the document; every method has an empty default.
class IDocumentObserver {
public:
    virtual ~IDocumentObserver() = default;
    // SelectedLayer changed (panels follow it).
    virtual void SelectionChanged() {}
    // Canvas pixels or a content layer changed; ChangeMark is already 777.
    virtual void DocumentChanged() {}
    // The canvas took a new size (possibly empty).
    virtual void CanvasSizeChanged() {}
    // Layers were added, removed or reordered.
    virtual void LayerListChanged() {}
    // Something on screen must be drawn again, without a change of the document (zoom, frame).
    virtual void RepaintNeeded() {}
};

// Snapshot kinds of the one-step history.
enum class TUndoKind { None, Effect, Holst, Geom, Size, Crop };
// Text form of a kind, as the history names it ("none", "effect", "holst", "geom", ...).
const char* UndoKindName(TUndoKind kind);

inline constexpr int kCanvasIndex = 777;     // a snapshot of the canvas
inline constexpr int kRestoreCanvasIndex = 999; // RestoreLayerBitmap's canvas marker

struct TSnapshot {
    TUndoKind Kind = TUndoKind::None;
    int LayerIndex = 0;
    TBitmap32 Bitmap;
    TFloatRect Location;
    int CropOffsetX = 0, CropOffsetY = 0;
    std::shared_ptr<const TLayerRecipe> Recipe; // a layer's recipe with its picture (geometry, effect)
    // The picture is not kept: the recipe makes it again (Bitmap is empty but for its settings).
    bool FromRecipe = false;
};

// Whether a snapshot names a layer by its index (and so must follow it through the list).
bool SnapshotHasLayerIndex(const TSnapshot& s);

// The history's side of the layer list, when more than one step is kept (history/Steps.h).
class IHistorySteps {
public:
    virtual ~IHistorySteps() = default;
    // The layer list was cleared or replaced: every step goes.
    virtual void Cleared() = 0;
};

inline constexpr int kChangeMarkChanged = 777;
inline constexpr int kChangeMarkSaved = 100;

class TDocument {
public:
    // What opening the document has to say beside it (an editing block that was ignored, say);
    // the window shows it in the status bar.
    std::string OpenNote;
    TDocument();
    ~TDocument();
    TDocument(const TDocument&) = delete;
    TDocument& operator=(const TDocument&) = delete;

    void SetObserver(IDocumentObserver* observer) { m_observer = observer; }

    // --- the canvas -------------------------------------------------------------------
    TBitmap32 Canvas;
    // A document is open exactly when the canvas is not empty.
    bool HasDocument() const { return !Canvas.Empty(); }
    // Zoom: canvas pixels to screen pixels. Changing it never marks the document changed.
    float Scale() const { return m_scale; }
    void SetScale(float scale);

    // --- the layer list ---------------------------------------------------------------
    int LayerCount() const { return static_cast<int>(m_layers.size()); }
    TPositionedLayer* Layer(int index) const { return m_layers[static_cast<size_t>(index)].get(); }
    int IndexOf(const TPositionedLayer* layer) const;
    // The layers a user has made: every layer but the selection frame, which stays in the list
    // (hidden) once anything has been selected.
    int UserLayerCount() const { return LayerCount() - (m_frame ? 1 : 0); }
    // Appends a layer at the top of the list and returns it.
    TBitmapLayer* AddBitmapLayer();
    TPositionedLayer* AddLayer(std::unique_ptr<TPositionedLayer> layer);
    // Moves the layer at `from` to `to` (both clamped to the list); a pending snapshot's
    // layer index follows the layers.
    void MoveLayer(int from, int to);
    // Frees a layer: the snapshots are adjusted first (a snapshot of this layer is dropped,
    // those of higher layers move down one index); a selected layer is deselected first.
    void DeleteLayer(TPositionedLayer* layer);
    // Frees every layer; SelectionFrame is forgotten and both snapshots are emptied.
    void ClearLayers();
    // Takes a layer out of the list without freeing it, by the rules of DeleteLayer.
    std::unique_ptr<TPositionedLayer> TakeLayer(TPositionedLayer* layer);
    // Puts a layer into the list at `index` (clamped; below the selection frame, which stays on
    // top) and returns it.
    TPositionedLayer* InsertLayer(int index, std::unique_ptr<TPositionedLayer> layer);
    // The layer with this id, or null.
    TPositionedLayer* LayerById(uint64_t id) const;

    // --- selection --------------------------------------------------------------------
    TPositionedLayer* SelectedLayer() const { return m_selected; }
    TRubberbandLayer* SelectionFrame() const { return m_frame; }
    // The only way to change SelectedLayer.
    void SelectLayer(TPositionedLayer* layer);
    // A press on a layer selects it.
    void LayerMouseDown(TPositionedLayer* layer) { SelectLayer(layer); }
    // SelectLayer(nil), then the layer again, so that the frame takes its new rectangle.
    void Reselect(TPositionedLayer* layer);
    // Moves the frame's child to the frame's location (the frame was dragged).
    void ApplyFrameLocation(const TFloatRect& location);

    // --- tool rectangles --------------------------------------------------------------
    // Appends a 64 x 64 rectangle centred on (cx, cy), canvas coordinates; the caller sets
    // its tag and painting and selects it.
    TToolRectangle* CreateToolRectangle(float cx, float cy);
    // Frees the first tool rectangle (tag 3 or 4) and deselects; nothing when there is none.
    void RemoveToolRectangle();
    // The first tool rectangle of the list, or null.
    TPositionedLayer* FirstToolRectangle() const;

    // --- whole-document operations ----------------------------------------------------
    // Takes over the canvas, layers, selection and zoom of `other` (a document read on its
    // own, so that a failed read never touches this one). The snapshots are emptied.
    void AdoptContent(TDocument& other);
    // Deselects, frees every layer, zoom 1, canvas width x height filled with `color`.
    void ResetCanvas(int width, int height, TColor32 color);
    // Canvas and every visible layer merged at canvas size into FlatImage (deselects first).
    void BuildFlatImage();
    // Gives FlatImage's memory back (a command that built it calls this when it is done).
    void DropFlatImage() { FlatImage = TBitmap32(); }
    TBitmap32 FlatImage;
    // The printing resolution in dots per inch: chosen in "New Project", changed in "Image Size"
    // without resampling; a document read from a file starts at kDefaultResolution. It converts
    // sizes in inches, centimetres and millimetres; the pixels never depend on it.
    static constexpr int kDefaultResolution = 300;
    int Resolution = kDefaultResolution;

    // --- change tracking --------------------------------------------------------------
    int ChangeMark = 0;
    // Reports a change of the canvas pixels or of a content layer: ChangeMark 777.
    void Changed();
    void CanvasSizeChanged();
    void RepaintNeeded();

    // --- one-step history (operations in history/) -------------------------------------
    TSnapshot Undo;
    TSnapshot Redo;
    // The steps beyond one, when the history keeps more (null: the one-step history).
    std::unique_ptr<IHistorySteps> Steps;

private:
    void NotifyLayerList();
    // The layer at index i leaves the list: its snapshot is dropped, higher indexes move down.
    void ForgetSnapshotIndex(int i);
    std::vector<std::unique_ptr<TPositionedLayer>> m_layers;
    TPositionedLayer* m_selected = nullptr;
    TRubberbandLayer* m_frame = nullptr;
    IDocumentObserver* m_observer = nullptr;
    float m_scale = 1;
};

// Gives a document's flattened picture back when it goes out of scope, also when the command
// that built it fails.
class TFlatImageScope {
public:
    explicit TFlatImageScope(TDocument& doc) : m_doc(doc) {}
    ~TFlatImageScope() { m_doc.DropFlatImage(); }
    TFlatImageScope(const TFlatImageScope&) = delete;
    TFlatImageScope& operator=(const TFlatImageScope&) = delete;

private:
    TDocument& m_doc;
};

} // namespace tessaria
