#include "history/Steps.h"

#include "history/History.h"
#include "history/HistoryInternal.h"
#include "raster/Fingerprint.h"

#include <zstd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace tessaria {

namespace {


// Large pixel blocks freed by the history that stay for reuse (more cost page faults on the
// next Undo; fewer hold on to memory the budget no longer counts).
constexpr size_t kBlocksKept = 2;

// Compressed pixels. The compression runs on one worker thread, snapshot after snapshot, a
// piece at a time into chunks of its own size (never a buffer as large as the picture); until
// it is done the raw picture is kept (it counts against the budget at its full size, the chunks
// made so far too, and Undo copies from it without waiting). A snapshot dropped while it is
// being compressed is let go at the next piece.
class TPackedPixels {
public:
    explicit TPackedPixels(TBitmap32 picture) : m_raw(std::make_unique<TBitmap32>(std::move(picture))) {}
    uint64_t Bytes() const
    {
        std::lock_guard lock(m_mutex);
        return (m_raw ? m_raw->Pixels().size_bytes() : 0) + m_packedBytes;
    }
    void Wait() const
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_finished; });
    }
    void UnpackInto(TBitmap32& b) const
    {
        std::unique_lock lock(m_mutex);
        const std::span<TColor32> px = b.Pixels();
        if (m_raw) {
            // Not compressed yet: the worker only reads the raw picture, so it can be copied now.
            const std::span<const TColor32> raw = std::as_const(*m_raw).Pixels();
            std::copy(raw.begin(), raw.end(), px.begin());
            return;
        }
        std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> dx(ZSTD_createDCtx(), ZSTD_freeDCtx);
        if (!dx)
            throw std::bad_alloc();
        ZSTD_outBuffer out{px.data(), px.size_bytes(), 0};
        size_t left = 1;
        for (const std::vector<uint8_t>& chunk : m_chunks) {
            ZSTD_inBuffer in{chunk.data(), chunk.size(), 0};
            while (in.pos < in.size) {
                left = ZSTD_decompressStream(dx.get(), &out, &in);
                if (ZSTD_isError(left))
                    throw std::bad_alloc();
                if (left == 0)
                    break;
            }
        }
        if (left != 0 || out.pos != px.size_bytes())
            throw std::bad_alloc();
    }
    // Run by the worker: compresses the next piece of the picture, from `done` bytes on, with
    // `cx` (its session started for this picture). True when there is nothing more to do.
    bool CompressPiece(ZSTD_CCtx* cx, size_t& done)
    {
        const TBitmap32* raw = nullptr;
        {
            std::lock_guard lock(m_mutex);
            raw = m_raw.get(); // only the worker lets go of it
        }
        const std::span<const TColor32> px = raw->Pixels();
        const auto* bytes = reinterpret_cast<const uint8_t*>(px.data());
        const size_t total = px.size_bytes();
        if (done == 0)
            ZSTD_CCtx_setPledgedSrcSize(cx, total);
        const size_t piece = std::min(kPiece, total - done);
        const bool last = done + piece == total;
        ZSTD_inBuffer in{bytes + done, piece, 0};
        uint64_t made = 0;
        for (;;) {
            if (m_chunks.empty() || m_used == m_chunks.back().size()) {
                m_chunks.emplace_back(kChunk);
                m_used = 0;
            }
            std::vector<uint8_t>& chunk = m_chunks.back();
            ZSTD_outBuffer out{chunk.data(), chunk.size(), m_used};
            const size_t left = ZSTD_compressStream2(cx, &out, &in, last ? ZSTD_e_end : ZSTD_e_continue);
            made += out.pos - m_used;
            m_used = out.pos;
            if (ZSTD_isError(left)) {
                Finish(false);
                return true;
            }
            if (in.pos == in.size && (!last || left == 0) && out.pos < out.size)
                break;
        }
        done += piece;
        {
            std::lock_guard lock(m_mutex);
            m_packedBytes += made;
        }
        if (last)
            Finish(true);
        return last;
    }

    // Run by the worker when it cannot compress: the raw picture stays.
    void GiveUp() { Finish(false); }

private:
    static constexpr size_t kPiece = size_t(4) << 20;
    static constexpr size_t kChunk = size_t(1) << 20;

    // The worker is done: with the chunks the raw picture goes, else the chunks go.
    void Finish(bool packed)
    {
        if (packed && !m_chunks.empty()) {
            m_chunks.back().resize(m_used);
            m_chunks.back().shrink_to_fit();
        }
        std::unique_ptr<TBitmap32> freed;
        std::vector<std::vector<uint8_t>> dropped;
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
            if (packed)
                freed = std::move(m_raw);
            else {
                dropped = std::move(m_chunks);
                m_chunks.clear();
                m_packedBytes = 0;
            }
        }
        // The buffers are freed outside the lock, before the waiters hear of it. The raw
        // picture's block is kept for the next snapshot's copy or an Undo's picture, but no
        // more than two blocks: pictures the history has let go of are not held on to.
        if (freed) {
            freed.reset();
            KeepCachedPixels(kBlocksKept);
        }
        dropped.clear();
        m_done.notify_all();
    }

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_done;
    std::unique_ptr<TBitmap32> m_raw;
    // Written by the worker alone while m_raw is there, read only once it has gone.
    std::vector<std::vector<uint8_t>> m_chunks;
    size_t m_used = 0; // bytes used in the last chunk
    uint64_t m_packedBytes = 0;
    bool m_finished = false;
};

// The one worker that compresses snapshots, oldest first; a snapshot dropped before its turn is
// skipped, one dropped during it is let go at its next piece.
class TPackQueue {
public:
    static TPackQueue& Get()
    {
        static TPackQueue queue;
        return queue;
    }
    void Add(const std::shared_ptr<TPackedPixels>& p)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(p);
        }
        m_wake.notify_one();
    }
    ~TPackQueue()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
        ZSTD_freeCCtx(m_cx);
    }

private:
    TPackQueue() : m_cx(ZSTD_createCCtx()), m_thread([this] { Run(); }) {}
    bool Stopping()
    {
        std::lock_guard lock(m_mutex);
        return m_stop;
    }
    void Run()
    {
        for (;;) {
            std::weak_ptr<TPackedPixels> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                if (m_stop)
                    return;
                job = m_jobs.front();
                m_jobs.pop_front();
            }
            if (!m_cx) { // no compressor: the raw pictures stay
                if (std::shared_ptr<TPackedPixels> p = job.lock())
                    p->GiveUp();
                continue;
            }
            ZSTD_CCtx_reset(m_cx, ZSTD_reset_session_only);
            ZSTD_CCtx_setParameter(m_cx, ZSTD_c_compressionLevel, 1);
            size_t done = 0;
            for (;;) {
                std::shared_ptr<TPackedPixels> p = job.lock();
                if (!p || Stopping() || p->CompressPiece(m_cx, done))
                    break;
            }
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::weak_ptr<TPackedPixels>> m_jobs;
    bool m_stop = false;
    ZSTD_CCtx* m_cx = nullptr;
    std::thread m_thread;
};

// A snapshot's picture: its size and drawing properties, and the pixels (shared between
// snapshots with the same fingerprint).
struct TPackedBitmap {
    int Width = 0, Height = 0;
    uint8_t MasterAlpha = 255;
    TStretchFilter Filter = TStretchFilter::Nearest;
    TDrawMode Mode = TDrawMode::Opaque;
    uint64_t Print = 0;
    std::shared_ptr<TPackedPixels> Pixels;

    TBitmap32 Unpack() const
    {
        TBitmap32 b;
        if (Width > 0 && Height > 0) {
            b.SetSizeUninitialized(Width, Height);
            Pixels->UnpackInto(b);
        }
        b.MasterAlpha = MasterAlpha;
        b.StretchFilter = Filter;
        b.DrawMode = Mode;
        return b;
    }
};

struct TStep {
    enum class TType { Snapshot, Added, Removed, Moved, Group };
    TType Type = TType::Snapshot;
    std::string Name;
    // Snapshot: a one-step snapshot with the layer named by its id (0: the canvas).
    TUndoKind Kind = TUndoKind::None;
    uint64_t LayerId = 0;
    TPackedBitmap Picture;
    TFloatRect Location;
    int CropOffsetX = 0, CropOffsetY = 0;
    std::shared_ptr<const TLayerRecipe> Recipe; // the layer's recipe with the picture (opaque here)
    bool FromRecipe = false;                    // no picture kept: the recipe makes it again
    // Added / Removed / Moved: the layer, its place, and the layer itself while it is out of
    // the list.
    int Index = 0, From = 0, To = 0;
    std::unique_ptr<TPositionedLayer> Held;
    // Group: steps undone together (the last first).
    std::vector<std::unique_ptr<TStep>> Parts;
};

uint64_t HeldBytes(const TPositionedLayer* l)
{
    const TBitmapLayer* b = AsBitmapLayer(l);
    return b ? b->Bitmap.Pixels().size_bytes() : 0;
}

const char* DefaultName(TUndoKind kind)
{
    switch (kind) {
    case TUndoKind::Effect: return "Effect";
    case TUndoKind::Holst: return "Background";
    case TUndoKind::Geom: return "Layer Change";
    case TUndoKind::Size: return "Image Size";
    case TUndoKind::Crop: return "Cut";
    case TUndoKind::None: break;
    }
    return "";
}

class THistorySteps : public IHistorySteps {
public:
    explicit THistorySteps(const THistorySettings& s) : Settings(s) {}
    void Cleared() override
    {
        Undo.clear();
        Redo.clear();
        PendingName.clear();
        NextName.clear();
    }

    THistorySettings Settings;
    std::deque<std::unique_ptr<TStep>> Undo, Redo;
    std::string PendingName; // the name of the snapshot waiting in doc.Undo
    std::string NextName;

    // Calls `visit` for every step kept, the parts of groups included.
    template <class F>
    void ForEachStep(const F& visit) const
    {
        const auto walk = [&](const TStep& s, const auto& self) -> void {
            visit(s);
            for (const auto& p : s.Parts)
                self(*p, self);
        };
        for (const auto* stack : {&Undo, &Redo})
            for (const auto& s : *stack)
                walk(*s, walk);
    }

    // Every buffer once, however many steps share it.
    uint64_t Bytes() const
    {
        std::set<const TPackedPixels*> seen;
        uint64_t total = 0;
        ForEachStep([&](const TStep& s) {
            if (s.Picture.Pixels && seen.insert(s.Picture.Pixels.get()).second)
                total += s.Picture.Pixels->Bytes();
            total += HeldBytes(s.Held.get());
        });
        return total;
    }

    // A fingerprint already kept for this layer: its pixels are shared.
    std::shared_ptr<TPackedPixels> Find(uint64_t layerId, int w, int h, uint64_t print) const
    {
        for (const auto* stack : {&Undo, &Redo})
            for (const auto& s : *stack)
                if (s->Type == TStep::TType::Snapshot && s->LayerId == layerId && s->Picture.Print == print &&
                    s->Picture.Width == w && s->Picture.Height == h && s->Picture.Pixels)
                    return s->Picture.Pixels;
        return nullptr;
    }

    // Keeps the steps within their count (`reserve` more to come) and the memory budget, the
    // oldest going first. `pending`: the bytes of the snapshot waiting in doc.Undo, which is a
    // step too and counts against the budget; the stack then gives way to it, so that the steps
    // the menu counts are the steps Undo can take. `keepNewestRedo`: the step just undone stays
    // redoable, however large.
    void Trim(int reserve = 0, uint64_t pending = 0, bool keepNewestRedo = false)
    {
        const size_t before = Undo.size() + Redo.size();
        while (!Undo.empty() && int(Undo.size()) + reserve > Settings.Steps)
            Undo.pop_front();
        const auto over = [&] { return Bytes() + pending > Settings.BudgetBytes; };
        while (!Undo.empty() && (Undo.size() > 1 || pending > 0 || keepNewestRedo) && over())
            Undo.pop_front();
        while (Redo.size() > (keepNewestRedo ? 1u : 0u) && over())
            Redo.pop_front();
        if (Undo.size() + Redo.size() < before)
            KeepCachedPixels(kBlocksKept); // the blocks of raw pictures dropped are not held on to either
    }
};

THistorySteps* StepsOf(const TDocument& doc) { return static_cast<THistorySteps*>(doc.Steps.get()); }

// The bytes of the snapshot waiting in doc.Undo to join the stack (0: none waits).
uint64_t PendingBytes(const TDocument& doc)
{
    return doc.Undo.Kind != TUndoKind::None ? uint64_t(doc.Undo.Bitmap.Pixels().size_bytes()) : 0;
}

// The one-step snapshot as a step: the layer by its id, the picture packed.
std::unique_ptr<TStep> PackSnapshot(TDocument& doc, THistorySteps& h, TSnapshot&& s, std::string name)
{
    auto step = std::make_unique<TStep>();
    step->Name = std::move(name);
    step->Kind = s.Kind;
    if (SnapshotHasLayerIndex(s)) {
        if (s.LayerIndex < 0 || s.LayerIndex >= doc.LayerCount())
            return nullptr;
        step->LayerId = doc.Layer(s.LayerIndex)->Id.Value();
    }
    step->Location = s.Location;
    step->CropOffsetX = s.CropOffsetX;
    step->CropOffsetY = s.CropOffsetY;
    step->Recipe = std::move(s.Recipe);
    step->FromRecipe = s.FromRecipe;
    TPackedBitmap& p = step->Picture;
    p.Width = s.Bitmap.Width();
    p.Height = s.Bitmap.Height();
    p.MasterAlpha = s.Bitmap.MasterAlpha;
    p.Filter = s.Bitmap.StretchFilter;
    p.Mode = s.Bitmap.DrawMode;
    if (!s.Bitmap.Empty()) {
        p.Print = PixelFingerprint(s.Bitmap);
        p.Pixels = h.Find(step->LayerId, p.Width, p.Height, p.Print);
        if (!p.Pixels) {
            p.Pixels = std::make_shared<TPackedPixels>(std::move(s.Bitmap));
            TPackQueue::Get().Add(p.Pixels);
        }
    }
    s = TSnapshot{};
    return step;
}

// The step back as a one-step snapshot of the document as it is now; false when its layer is
// gone.
bool UnpackSnapshot(TDocument& doc, const TStep& step, TSnapshot& s)
{
    s = TSnapshot{};
    s.Kind = step.Kind;
    s.LayerIndex = kCanvasIndex;
    if (step.LayerId != 0) {
        TPositionedLayer* l = doc.LayerById(step.LayerId);
        if (!l)
            return false;
        s.LayerIndex = doc.IndexOf(l);
    }
    s.Bitmap = step.Picture.Unpack();
    s.Location = step.Location;
    s.CropOffsetX = step.CropOffsetX;
    s.CropOffsetY = step.CropOffsetY;
    s.Recipe = step.Recipe;
    s.FromRecipe = step.FromRecipe;
    return true;
}

// The snapshot waiting in doc.Undo joins the stack.
void Flush(TDocument& doc, THistorySteps& h)
{
    if (doc.Undo.Kind == TUndoKind::None)
        return;
    std::string name = h.PendingName.empty() ? DefaultName(doc.Undo.Kind) : h.PendingName;
    h.PendingName.clear();
    if (auto step = PackSnapshot(doc, h, std::move(doc.Undo), std::move(name)))
        h.Undo.push_back(std::move(step));
    doc.Undo = TSnapshot{}; // also when its layer index no longer names a layer
    h.Trim();
}

void PushNew(TDocument& doc, THistorySteps& h, std::unique_ptr<TStep> step)
{
    Flush(doc, h);
    h.Redo.clear(); // a new edit after Undo drops the steps that were undone
    if (step->Name.empty())
        step->Name = h.NextName;
    h.NextName.clear();
    h.Undo.push_back(std::move(step));
    h.Trim();
}

// Applies a step backwards (undo) or forwards (redo) and returns the step that reverses it;
// null when the step no longer fits the document.
std::unique_ptr<TStep> Apply(TDocument& doc, THistorySteps& h, std::unique_ptr<TStep> step, bool backwards)
{
    using TType = TStep::TType;
    switch (step->Type) {
    case TType::Snapshot: {
        TSnapshot s;
        if (!UnpackSnapshot(doc, *step, s))
            return nullptr;
        TSnapshot& in = backwards ? doc.Undo : doc.Redo;
        TSnapshot& out = backwards ? doc.Redo : doc.Undo;
        in = std::move(s);
        out = TSnapshot{};
        if (backwards)
            OneStepUndo(doc);
        else
            OneStepRedo(doc);
        in = TSnapshot{};
        if (out.Kind == TUndoKind::None)
            return nullptr;
        auto reverse = PackSnapshot(doc, h, std::move(out), step->Name);
        out = TSnapshot{};
        return reverse;
    }
    case TType::Added:
    case TType::Removed: {
        // Undoing an addition and redoing a removal take the layer out; the others put it back.
        const bool takeOut = (step->Type == TType::Added) == backwards;
        if (takeOut) {
            TPositionedLayer* l = doc.LayerById(step->LayerId);
            if (!l)
                return nullptr;
            step->Index = doc.IndexOf(l);
            step->Held = doc.TakeLayer(l);
        } else {
            if (!step->Held)
                return nullptr;
            doc.InsertLayer(step->Index, std::move(step->Held));
        }
        return step;
    }
    case TType::Moved: {
        TPositionedLayer* l = doc.LayerById(step->LayerId);
        if (!l)
            return nullptr;
        doc.MoveLayer(doc.IndexOf(l), backwards ? step->From : step->To);
        doc.Changed();
        return step;
    }
    case TType::Group: {
        std::vector<std::unique_ptr<TStep>> parts = std::move(step->Parts);
        step->Parts.clear();
        if (backwards)
            std::reverse(parts.begin(), parts.end());
        for (auto& p : parts)
            if (auto r = Apply(doc, h, std::move(p), backwards))
                step->Parts.push_back(std::move(r));
        if (backwards)
            std::reverse(step->Parts.begin(), step->Parts.end());
        return step->Parts.empty() ? nullptr : std::move(step);
    }
    }
    return nullptr;
}

// Undo (backwards) or Redo: the newest step of one stack is applied and its reverse goes onto
// the other. A step whose layer has gone (freed outside the history) is dropped and the next
// one tried.
void Walk(TDocument& doc, bool backwards)
{
    THistorySteps* h = StepsOf(doc);
    Flush(doc, *h);
    auto& from = backwards ? h->Undo : h->Redo;
    auto& to = backwards ? h->Redo : h->Undo;
    while (!from.empty()) {
        std::unique_ptr<TStep> step = std::move(from.back());
        from.pop_back();
        if (auto reverse = Apply(doc, *h, std::move(step), backwards)) {
            to.push_back(std::move(reverse));
            h->Trim(0, 0, backwards); // an undone step stays redoable
            return;
        }
    }
}

} // namespace

void SetHistorySettings(TDocument& doc, const THistorySettings& settings)
{
    THistorySettings s = settings;
    s.Steps = std::clamp(s.Steps, 1, kMaxHistorySteps);
    if (s.Steps == 1) {
        doc.Steps.reset();
        return;
    }
    if (THistorySteps* h = StepsOf(doc)) {
        h->Settings = s;
        // The snapshot waiting to join the stack is one of the steps, and counts in full.
        h->Trim(doc.Undo.Kind != TUndoKind::None ? 1 : 0, PendingBytes(doc));
        return;
    }
    auto h = std::make_unique<THistorySteps>(s);
    // The one-step snapshots carry over: the undo one waits to be stacked, the redo one is the
    // first step to redo.
    if (doc.Redo.Kind != TUndoKind::None)
        if (auto step = PackSnapshot(doc, *h, std::move(doc.Redo), DefaultName(doc.Redo.Kind)))
            h->Redo.push_back(std::move(step));
    doc.Redo = TSnapshot{};
    doc.Steps = std::move(h);
}

THistorySettings HistorySettings(const TDocument& doc)
{
    const THistorySteps* h = StepsOf(doc);
    return h ? h->Settings : THistorySettings{};
}

bool CanUndo(const TDocument& doc)
{
    const THistorySteps* h = StepsOf(doc);
    return doc.Undo.Kind != TUndoKind::None || (h && !h->Undo.empty());
}

bool CanRedo(const TDocument& doc)
{
    const THistorySteps* h = StepsOf(doc);
    return h ? !h->Redo.empty() : doc.Redo.Kind != TUndoKind::None;
}

std::string UndoStepName(const TDocument& doc)
{
    const THistorySteps* h = StepsOf(doc);
    if (!h)
        return {};
    if (doc.Undo.Kind != TUndoKind::None)
        return h->PendingName.empty() ? DefaultName(doc.Undo.Kind) : h->PendingName;
    return h->Undo.empty() ? std::string() : h->Undo.back()->Name;
}

std::string RedoStepName(const TDocument& doc)
{
    const THistorySteps* h = StepsOf(doc);
    return h && !h->Redo.empty() ? h->Redo.back()->Name : std::string();
}

void NameNextStep(TDocument& doc, std::string name)
{
    if (THistorySteps* h = StepsOf(doc))
        h->NextName = std::move(name);
}

void BeforeRecording(TDocument& doc, uint64_t comingBytes)
{
    if (THistorySteps* h = StepsOf(doc)) {
        Flush(doc, *h);
        h->Redo.clear();
        // The snapshot about to be taken counts as a step, and its size against the budget:
        // older steps give way before it is copied, not after.
        h->Trim(1, comingBytes);
    }
}

void AfterRecording(TDocument& doc)
{
    if (THistorySteps* h = StepsOf(doc)) {
        h->PendingName = std::move(h->NextName);
        h->NextName.clear();
        // The snapshot just taken is held whole until it joins the stack: older steps give way.
        if (doc.Undo.Kind != TUndoKind::None)
            h->Trim(0, PendingBytes(doc));
    }
}

void RecordLayersAdded(TDocument& doc, const std::vector<TPositionedLayer*>& layers)
{
    THistorySteps* h = StepsOf(doc);
    if (!h || layers.empty())
        return;
    auto group = std::make_unique<TStep>();
    group->Type = TStep::TType::Group;
    group->Name = layers.size() == 1 ? "Add Layer" : "Add Layers";
    for (TPositionedLayer* l : layers) {
        auto step = std::make_unique<TStep>();
        step->Type = TStep::TType::Added;
        step->LayerId = l->Id.Value();
        step->Index = doc.IndexOf(l);
        group->Parts.push_back(std::move(step));
    }
    if (!h->NextName.empty())
        group->Name = h->NextName;
    PushNew(doc, *h, std::move(group));
}

void RecordLayerMoved(TDocument& doc, TPositionedLayer* layer, int from)
{
    THistorySteps* h = StepsOf(doc);
    const int to = doc.IndexOf(layer);
    if (!h || to < 0 || to == from)
        return;
    auto step = std::make_unique<TStep>();
    step->Type = TStep::TType::Moved;
    step->Name = h->NextName.empty() ? "Layer Order" : h->NextName;
    step->LayerId = layer->Id.Value();
    step->From = from;
    step->To = to;
    PushNew(doc, *h, std::move(step));
}

void DeleteLayerRecorded(TDocument& doc, TPositionedLayer* layer)
{
    THistorySteps* h = StepsOf(doc);
    if (!h || !AsBitmapLayer(layer)) {
        doc.DeleteLayer(layer);
        return;
    }
    // Snapshots that name the layer are stacked first, by its id: they apply again once Undo
    // has put it back.
    Flush(doc, *h);
    auto step = std::make_unique<TStep>();
    step->Type = TStep::TType::Removed;
    step->Name = h->NextName.empty() ? "Delete Layer" : h->NextName;
    step->LayerId = layer->Id.Value();
    step->Index = doc.IndexOf(layer);
    step->Held = doc.TakeLayer(layer);
    PushNew(doc, *h, std::move(step));
}

void ClearHistory(TDocument& doc)
{
    doc.Undo.Kind = doc.Redo.Kind = TUndoKind::None;
    if (doc.Steps)
        doc.Steps->Cleared();
}

THistoryMark MarkHistory(const TDocument& doc)
{
    THistoryMark m;
    m.Pending = doc.Undo;
    const THistorySteps* h = StepsOf(doc);
    m.Depth = h ? h->Undo.size() : 0;
    m.Name = h ? h->PendingName : std::string();
    return m;
}

void RollBackHistory(TDocument& doc, const THistoryMark& mark)
{
    if (THistorySteps* h = StepsOf(doc)) {
        while (h->Undo.size() > mark.Depth)
            h->Undo.pop_back();
        h->PendingName = mark.Name;
    }
    doc.Undo = mark.Pending;
}

uint64_t HistoryBytes(const TDocument& doc)
{
    const THistorySteps* h = StepsOf(doc);
    return (h ? h->Bytes() : 0) + PendingBytes(doc) +
           doc.Redo.Bitmap.Pixels().size_bytes() * (doc.Redo.Kind != TUndoKind::None);
}

int UndoStepCount(const TDocument& doc)
{
    const THistorySteps* h = StepsOf(doc);
    return (h ? int(h->Undo.size()) : 0) + (doc.Undo.Kind != TUndoKind::None ? 1 : 0);
}

int RedoStepCount(const TDocument& doc)
{
    const THistorySteps* h = StepsOf(doc);
    return h ? int(h->Redo.size()) : (doc.Redo.Kind != TUndoKind::None ? 1 : 0);
}

void WaitForHistory(const TDocument& doc)
{
    const THistorySteps* h = StepsOf(doc);
    if (!h)
        return;
    h->ForEachStep([](const TStep& s) {
        if (s.Picture.Pixels)
            s.Picture.Pixels->Wait();
    });
}

void StackUndo(TDocument& doc) { Walk(doc, true); }

void StackRedo(TDocument& doc) { Walk(doc, false); }

} // namespace tessaria
