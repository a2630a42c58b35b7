/*
 * Keeps a document's canvas and its bottom-to-top list of layers, and with them the selection, the
 * selection frame and the one-step undo and redo snapshots. The list owns the layers, while
 * m_selected and m_frame only point into it and must be cleared before their layer goes. Snapshots
 * name their layer by list position, so edits that shift positions renumber them. Changes are
 * reported to the observer, if one is set; Changed also sets the document's change mark.
 */
#include "document/Document.h"

#include "document/Render.h"

#include <algorithm>
#include <atomic>

namespace tessaria {

TLayerId::TLayerId()
{
    // Ids count up from 1 across all documents of the process; the atomic keeps them distinct when
    // layers are made on several threads.
    static std::atomic<uint64_t> next{1};
    m_value = next.fetch_add(1);
}

const char* UndoKindName(TUndoKind kind)
{
    switch (kind) {
    case TUndoKind::None: return "none";
    case TUndoKind::Effect: return "effect";
    case TUndoKind::Holst: return "holst";
    case TUndoKind::Geom: return "geom";
    case TUndoKind::Size: return "size";
    case TUndoKind::Crop: return "crop";
    }
    return "none";
}

bool SnapshotHasLayerIndex(const TSnapshot& s)
{
    // Canvas kinds carry no layer index; an "effect" of the canvas carries the marker 777.
    return (s.Kind == TUndoKind::Effect || s.Kind == TUndoKind::Geom) && s.LayerIndex != kCanvasIndex;
}

void TDocument::ForgetSnapshotIndex(int i)
{
    // With layer 2 gone, a snapshot of layer 2 is voided, one of layer 5 now means 4 and one of
    // layer 1 stays.
    for (TSnapshot* s : {&Undo, &Redo}) {
        if (!SnapshotHasLayerIndex(*s))
            continue;
        if (s->LayerIndex == i)
            s->Kind = TUndoKind::None;
        else if (s->LayerIndex > i)
            --s->LayerIndex;
    }
}

TDocument::TDocument() { Canvas.DrawMode = TDrawMode::Blend; }
TDocument::~TDocument()
{
    m_observer = nullptr;
    m_selected = nullptr;
    m_frame = nullptr;
}

void TDocument::SetScale(float scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    RepaintNeeded();
}

int TDocument::IndexOf(const TPositionedLayer* layer) const
{
    for (size_t i = 0; i < m_layers.size(); ++i)
        if (m_layers[i].get() == layer)
            return static_cast<int>(i);
    return -1;
}

TPositionedLayer* TDocument::AddLayer(std::unique_ptr<TPositionedLayer> layer)
{
    TPositionedLayer* raw = layer.get();
    m_layers.push_back(std::move(layer));
    NotifyLayerList();
    if (AsBitmapLayer(raw))
        Changed();
    return raw;
}

TBitmapLayer* TDocument::AddBitmapLayer()
{
    auto layer = std::make_unique<TBitmapLayer>();
    TBitmapLayer* raw = layer.get();
    m_layers.push_back(std::move(layer));
    NotifyLayerList();
    return raw;
}

void TDocument::MoveLayer(int from, int to)
{
    const int last = LayerCount() - 1;
    if (last < 0)
        return;
    from = std::clamp(from, 0, last);
    to = std::clamp(to, 0, last);
    if (from == to)
        return;
    // `to` is the final position, as the insert follows the erase. Moving 1 to 3 turns [A, B, C,
    // D] into [A, C, D, B]: a snapshot of 1 becomes 3, those of 2 and 3 become 1 and 2, and 0
    // stays.
    auto layer = std::move(m_layers[static_cast<size_t>(from)]);
    m_layers.erase(m_layers.begin() + from);
    m_layers.insert(m_layers.begin() + to, std::move(layer));
    // A pending snapshot follows its layer to its new place.
    for (TSnapshot* s : {&Undo, &Redo}) {
        if (!SnapshotHasLayerIndex(*s))
            continue;
        int& k = s->LayerIndex;
        if (k == from)
            k = to;
        else if (from < to && k > from && k <= to)
            --k;
        else if (to < from && k >= to && k < from)
            ++k;
    }
    NotifyLayerList();
    Changed();
}

void TDocument::DeleteLayer(TPositionedLayer* layer) { TakeLayer(layer); }

std::unique_ptr<TPositionedLayer> TDocument::TakeLayer(TPositionedLayer* layer)
{
    const int i = IndexOf(layer);
    if (i < 0)
        return nullptr;
    // The one-step history follows the list: a snapshot of this layer is dropped, those
    // of higher layers move down; the canvas marker is left alone.
    ForgetSnapshotIndex(i);
    // The frame must let go of the layer before the caller receives it, or ChildLayer would go on
    // pointing at a layer the document no longer owns.
    if (m_selected == layer || (m_frame && m_frame->ChildLayer == layer))
        SelectLayer(nullptr);
    if (layer == m_frame)
        m_frame = nullptr;
    const bool content = AsBitmapLayer(layer) != nullptr;
    std::unique_ptr<TPositionedLayer> taken = std::move(m_layers[static_cast<size_t>(i)]);
    m_layers.erase(m_layers.begin() + i);
    NotifyLayerList();
    if (content)
        Changed();
    return taken;
}

TPositionedLayer* TDocument::InsertLayer(int index, std::unique_ptr<TPositionedLayer> layer)
{
    int top = LayerCount();
    if (m_frame && top > 0 && m_layers.back().get() == m_frame)
        --top; // the frame stays the topmost entry
    // With two layers under the frame, `top` is 2, so an index of 5 becomes 2 and the frame moves
    // up to 3.
    index = std::clamp(index, 0, top);
    TPositionedLayer* raw = layer.get();
    // Pending one-step snapshots of the layers above move up one place.
    for (TSnapshot* s : {&Undo, &Redo})
        if (SnapshotHasLayerIndex(*s) && s->LayerIndex >= index)
            ++s->LayerIndex;
    m_layers.insert(m_layers.begin() + index, std::move(layer));
    NotifyLayerList();
    if (AsBitmapLayer(raw))
        Changed();
    return raw;
}

TPositionedLayer* TDocument::LayerById(uint64_t id) const
{
    for (const auto& l : m_layers)
        if (l->Id.Value() == id)
            return l.get();
    return nullptr;
}

void TDocument::ClearLayers()
{
    // SelectLayer writes to the frame, so it must run before the list that owns the frame is
    // emptied.
    SelectLayer(nullptr);
    m_frame = nullptr;
    const bool hadLayers = !m_layers.empty();
    m_layers.clear();
    Undo.Kind = TUndoKind::None;
    Redo.Kind = TUndoKind::None;
    if (Steps)
        Steps->Cleared();
    if (hadLayers)
        NotifyLayerList();
}

void TDocument::SelectLayer(TPositionedLayer* layer)
{
    if (layer == m_selected)
        return;
    if (m_frame) {
        m_frame->ChildLayer = nullptr;
        m_frame->Visible = false;
        m_frame->MouseEvents = false;
    }
    m_selected = layer;
    if (layer) {
        // One frame is made on first use and then reused. It goes to the end of the list, above
        // the other layers; MoveLayer renumbers the snapshots, while a fresh frame at the end
        // shifts no positions.
        if (m_frame) {
            MoveLayer(IndexOf(m_frame), LayerCount() - 1);
        } else {
            auto frame = std::make_unique<TRubberbandLayer>();
            frame->MinWidth = 1;
            frame->MinHeight = 1;
            m_frame = frame.get();
            m_layers.push_back(std::move(frame));
            NotifyLayerList();
        }
        m_frame->ChildLayer = layer;
        m_frame->Location = layer->Location;
        m_frame->Visible = true;
        m_frame->MouseEvents = true;
    }
    if (m_observer)
        m_observer->SelectionChanged();
    RepaintNeeded();
}

void TDocument::Reselect(TPositionedLayer* layer)
{
    // Passing through no selection gets past SelectLayer's early return, so the frame takes the
    // layer's present location.
    SelectLayer(nullptr);
    SelectLayer(layer);
}

void TDocument::ApplyFrameLocation(const TFloatRect& location)
{
    if (!m_frame || !m_frame->ChildLayer || !LocationIsUsable(m_frame->ChildLayer->Location) || !LocationIsUsable(location))
        return; // a layer a damaged file placed nowhere cannot be dragged
    // The frame and its layer keep the same rectangle. Moving a bitmap layer counts as a change to
    // the document; for other layers a redraw is enough.
    m_frame->Location = location;
    m_frame->ChildLayer->Location = location;
    if (AsBitmapLayer(m_frame->ChildLayer))
        Changed();
    else
        RepaintNeeded();
}

TToolRectangle* TDocument::CreateToolRectangle(float cx, float cy)
{
    auto rect = std::make_unique<TToolRectangle>();
    // A 64 x 64 square: centre (100, 50) gives (68, 18) to (132, 82). It is not selected here, and
    // an earlier rectangle is not removed.
    rect->Location = TFloatRect{cx - 32, cy - 32, cx + 32, cy + 32};
    rect->Scaled = true;
    rect->MouseEvents = true;
    TToolRectangle* raw = rect.get();
    m_layers.push_back(std::move(rect));
    NotifyLayerList();
    return raw;
}

TPositionedLayer* TDocument::FirstToolRectangle() const
{
    for (const auto& l : m_layers)
        if (IsToolRectangle(l.get()))
            return l.get();
    return nullptr;
}

void TDocument::RemoveToolRectangle()
{
    TPositionedLayer* rect = FirstToolRectangle();
    if (!rect)
        return;
    if (m_selected == rect)
        SelectLayer(nullptr);
    const int i = IndexOf(rect);
    ForgetSnapshotIndex(i);
    m_layers.erase(m_layers.begin() + i);
    NotifyLayerList();
    // Another layer's selection is dropped as well; this does nothing when the rectangle was the
    // selected one.
    SelectLayer(nullptr);
    RepaintNeeded();
}

void TDocument::ResetCanvas(int width, int height, TColor32 color)
{
    ClearLayers();
    m_scale = 1;
    Canvas.SetSize(width, height, color);
    CanvasSizeChanged();
    Changed();
}

void TDocument::AdoptContent(TDocument& other)
{
    ClearLayers();
    Resolution = other.Resolution;
    Canvas = std::move(other.Canvas);
    // Moving the vector leaves the layer objects where they are, so the selection and frame
    // pointers taken from `other` stay valid; `other` must then forget them, since it no longer
    // owns what they point to.
    m_layers = std::move(other.m_layers);
    m_selected = other.m_selected;
    m_frame = other.m_frame;
    m_scale = other.m_scale;
    other.m_layers.clear();
    other.m_selected = nullptr;
    other.m_frame = nullptr;
    other.Canvas = TBitmap32();
    Undo.Kind = Redo.Kind = TUndoKind::None;
    if (Steps)
        Steps->Cleared();
    NotifyLayerList();
    CanvasSizeChanged();
    if (m_observer)
        m_observer->SelectionChanged();
    // Changed is not called, so adopting content leaves ChangeMark as it was.
    RepaintNeeded();
}

void TDocument::BuildFlatImage()
{
    // Deselecting hides the frame before the render; the selection is not restored afterwards.
    SelectLayer(nullptr);
    FlatImage = RenderFlat(*this);
}

void TDocument::Changed()
{
    ChangeMark = kChangeMarkChanged;
    if (m_observer)
        m_observer->DocumentChanged();
}

void TDocument::CanvasSizeChanged()
{
    if (m_observer)
        m_observer->CanvasSizeChanged();
}

void TDocument::RepaintNeeded()
{
    if (m_observer)
        m_observer->RepaintNeeded();
}

void TDocument::NotifyLayerList()
{
    if (m_observer)
        m_observer->LayerListChanged();
}

} // namespace tessaria
