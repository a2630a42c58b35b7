/*
 * Keeps layers editable after they have become pixels: a layer holds a recipe (settings, source
 * file bytes, steps) with a fingerprint of the picture it made, and the recipe counts only while
 * the layer's pixels still give that fingerprint. LiveRecipe is the test, and the functions that
 * change or save recipes go through it. Photos are remade by decoding the source again and
 * replaying the steps on a scratch document. Saving packs the live recipes into one compressed
 * block; loading checks the whole block against the project's pictures before it touches a layer.
 * UseEditingBlocks hands these functions to the project file and history code. The last decoded
 * photo is shared between calls behind a lock.
 */
#include "recipes/Recipe.h"

#include "codecs/Picture.h"
#include "common/Error.h"
#include "common/Parallel.h"
#include "edit/LayerCommands.h"
#include "files/ProjectFile.h"
#include "history/History.h"
#include "raster/Fingerprint.h"

#include <zstd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace tessaria {

// `made` must be the very pixels the layer will show: the fingerprint comes from it, and with
// other pixels LiveRecipe would treat the recipe as dead.
std::shared_ptr<const TLayerRecipe> CaptionRecipe(const TCaptionSettings& settings, const TBitmap32& made)
{
    auto r = std::make_shared<TLayerRecipe>();
    r->Kind = TRecipeKind::Caption;
    r->Caption = settings;
    r->Fingerprint = PixelFingerprint(made);
    return r;
}

// Gives the recipe, or null once the pixels have changed by other means. The answer is remembered
// in the layer itself, although it is const here, and no lock guards it: two threads must not ask
// about the same layer at once.
const TLayerRecipe* LiveRecipe(const TBitmapLayer& layer)
{
    if (!layer.Recipe)
        return nullptr;
    const uint64_t stamp = layer.Bitmap.ChangeStamp();
    // Fingerprinting reads the picture, so it is repeated only when the recipe object or the
    // bitmap's change stamp differs from the last look. Both must be compared: a new recipe can
    // arrive on unchanged pixels.
    if (layer.RecipeLooked != layer.Recipe.get() || layer.RecipeLookedStamp != stamp) {
        layer.RecipeMatched = layer.Recipe->Fingerprint == PixelFingerprint(layer.Bitmap);
        layer.RecipeLooked = layer.Recipe.get();
        layer.RecipeLookedStamp = stamp;
    }
    return layer.RecipeMatched ? layer.Recipe.get() : nullptr;
}

// The pointer leads into the layer's recipe and lasts only as long as that recipe is held;
// RemakeCaptionLayer, for one, replaces it.
const TCaptionSettings* LiveCaption(const TBitmapLayer& layer)
{
    const TLayerRecipe* r = LiveRecipe(layer);
    return r && r->Kind == TRecipeKind::Caption ? &r->Caption : nullptr;
}

// Swaps in a newly drawn caption while keeping the layer's centre and display scale. A 100 x 40
// bitmap shown at 200 x 80 has scale 2 each way, so a new picture of 150 x 40 is shown at 300 x 80
// about the same centre. An empty old bitmap counts as scale 1.
void RemakeCaptionLayer(TDocument& doc, TBitmapLayer& layer, ITextEngine& engine, const TCaptionSettings& settings)
{
    TBitmap32 picture = CaptionPicture(engine, settings); // first: an Error leaves the layer alone
    const double oldW = layer.Bitmap.Width(), oldH = layer.Bitmap.Height();
    const TFloatRect& at = layer.Location;
    // The scale the layer is shown at, each way (1 for a caption never resized).
    const double sx = oldW > 0 ? (at.Right - at.Left) / oldW : 1, sy = oldH > 0 ? (at.Bottom - at.Top) / oldH : 1;
    const double cx = (at.Left + at.Right) / 2.0, cy = (at.Top + at.Bottom) / 2.0;
    const double w = picture.Width() * sx, h = picture.Height() * sy;
    // The fingerprint needs the picture's pixels, so it is taken before TakePixels hands them to
    // the layer.
    layer.Recipe = CaptionRecipe(settings, picture);
    layer.Bitmap.TakePixels(picture);
    layer.Bitmap.MasterAlpha = CaptionMasterAlpha(settings.Opacity);
    layer.Location = TFloatRect{float(cx - w / 2), float(cy - h / 2), float(cx + w / 2), float(cy + h / 2)};
    doc.Changed();
}

TLayerKind LayerKindOf(const TLayerRecipe& recipe)
{
    switch (recipe.Kind) {
    case TRecipeKind::Photo: return TLayerKind::Photo;
    case TRecipeKind::Caption: return TLayerKind::Caption;
    case TRecipeKind::ClipArt: return TLayerKind::ClipArt;
    case TRecipeKind::Selector: return TLayerKind::Selector;
    }
    // Reached only by a value without a case above. With no default in the switch, compilers that
    // warn about unhandled enumerators can still point here when a kind is added.
    return TLayerKind::Photo;
}

namespace {
// 64-bit FNV-1a with the length mixed into the starting value. The result is stored in project
// files and compared on loading, so a change to this calculation would make ReadEditingBlock
// refuse blocks that are already saved.
uint64_t BytesHash(std::span<const uint8_t> bytes)
{
    uint64_t h = 0xCBF29CE484222325ull ^ bytes.size();
    for (const uint8_t b : bytes)
        h = (h ^ b) * 0x100000001B3ull;
    return h;
}
} // namespace

std::shared_ptr<const TRecipeSource> MakeSource(std::string name, std::vector<uint8_t> bytes)
{
    auto s = std::make_shared<TRecipeSource>();
    s->Name = std::move(name);
    // Must come before the next line, which moves the bytes away.
    s->Hash = BytesHash(bytes);
    s->Bytes = std::move(bytes);
    return s;
}

TBitmap32 ClipArtPicture(const TRecipeSource& source)
{
    // Made as "Add this image" makes it, on a document of its own.
    TDocument scratch;
    scratch.ResetCanvas(1, 1, Color32(0, 0, 0));
    TBitmapLayer* l = AddClipArt(scratch, DecodePicture(source.Bytes, source.Name));
    // A null layer from AddClipArt becomes an empty bitmap. The pixels are moved out, since the
    // scratch document ends here anyway.
    return l ? std::move(l->Bitmap) : TBitmap32();
}

// Returns null, with no recipe made, when AddClipArt gives no layer. `source` is dereferenced at
// once and must not be null.
TBitmapLayer* AddLiveClipArt(TDocument& doc, std::shared_ptr<const TRecipeSource> source)
{
    TBitmapLayer* l = AddClipArt(doc, DecodePicture(source->Bytes, source->Name));
    if (!l)
        return nullptr;
    auto r = std::make_shared<TLayerRecipe>();
    r->Kind = TRecipeKind::ClipArt;
    r->Source = std::move(source);
    r->Fingerprint = PixelFingerprint(l->Bitmap);
    l->Recipe = std::move(r);
    return l;
}

// Uses the canvas size kept in the recipe, not that of a current document, so the picture comes
// out at its first size even after the canvas has been resized.
TBitmap32 SelectorPicture(const TSelectorRecipe& recipe)
{
    return SelectorBitmap(recipe.CanvasWidth, recipe.CanvasHeight, recipe.Fill, recipe.Solid, recipe.Start, recipe.End);
}

TBitmapLayer* AddLiveSelector(TDocument& doc, TSelectorFill fill, uint32_t solid, uint32_t start, uint32_t end)
{
    TBitmapLayer* l = AddSelectorLayer(doc, fill, solid, start, end);
    if (!l)
        return nullptr;
    auto r = std::make_shared<TLayerRecipe>();
    r->Kind = TRecipeKind::Selector;
    // The canvas size is stored beside the colours because SelectorPicture has no document to ask.
    r->Selector = TSelectorRecipe{fill, solid, start, end, doc.Canvas.Width(), doc.Canvas.Height()};
    r->Fingerprint = PixelFingerprint(l->Bitmap);
    l->Recipe = std::move(r);
    return l;
}

namespace {
// `b` moved and scaled, side by side, as `from` became `to`.
TFloatRect MapPlace(const TFloatRect& b, const TFloatRect& from, const TFloatRect& to)
{
    // With `from` spanning 0..100 and `to` 50..250 the scale is 2, so a `b` of 10..30 lands on
    // 70..110. A `from` without width or height would divide by zero; that axis is then moved but
    // not scaled.
    const double sx = from.Right != from.Left ? (to.Right - to.Left) / double(from.Right - from.Left) : 1;
    const double sy = from.Bottom != from.Top ? (to.Bottom - to.Top) / double(from.Bottom - from.Top) : 1;
    return TFloatRect{float(to.Left + (b.Left - from.Left) * sx), float(to.Top + (b.Top - from.Top) * sy),
                      float(to.Left + (b.Right - from.Left) * sx), float(to.Top + (b.Bottom - from.Top) * sy)};
}
} // namespace

// One line of text per step with its main settings: a button of width 10 and depth 4 with relief
// gives "Button Effect: 10, depth 4, relief".
std::string StepCaption(const TRecipeStep& step)
{
    switch (step.Kind) {
    case TStepKind::Frame: return "Picture Frame: " + std::to_string(step.Frame.Percent) + " %";
    case TStepKind::Shadow:
        return "Shadow: " + std::to_string(step.Shadow.Size) + ", blur " + std::to_string(step.Shadow.Blur);
    case TStepKind::Halo: return "Halo Effect: " + std::to_string(step.Halo.Size);
    case TStepKind::Border:
        return "Borders: " + std::to_string(step.Border.Width) + ", inner " + std::to_string(step.Border.Inner);
    case TStepKind::Button:
        return "Button Effect: " + std::to_string(step.Button.WidthPercent) + ", depth " + std::to_string(step.Button.Depth) +
               (step.Button.Relief ? ", relief" : "");
    }
    return "Step";
}

TBitmapLayer* AddLivePhoto(TDocument& doc, std::shared_ptr<const TRecipeSource> source, double cx, double cy)
{
    TBitmapLayer* l = AddPhotoLayer(doc, DecodePicture(source->Bytes, source->Name), cx, cy);
    // Attached after the layer has been placed, because the recipe copies the layer's Location as
    // its base.
    AttachPhotoRecipe(*l, std::move(source));
    return l;
}

// The bitmap must still be the decoded source without any step: the recipe starts with an empty
// step list, and RemakePhoto begins from the decoded picture at BaseLocation.
void AttachPhotoRecipe(TBitmapLayer& layer, std::shared_ptr<const TRecipeSource> source)
{
    auto r = std::make_shared<TLayerRecipe>();
    r->Kind = TRecipeKind::Photo;
    r->Source = std::move(source);
    // BaseLocation is where the bare photo sits, MadeLocation where the layer stood after the last
    // step. Without steps they are the same; RecipeWithStep moves them apart.
    r->BaseLocation = r->MadeLocation = layer.Location;
    r->Fingerprint = PixelFingerprint(layer.Bitmap);
    layer.Recipe = std::move(r);
}

// Works on the document's selected layer, so the caller must select the right one first. What the
// step made is read back from the selection afterwards.
void ApplyStep(TDocument& doc, const TRecipeStep& step)
{
    switch (step.Kind) {
    case TStepKind::Frame:
        // Stored tile bytes win over the file name, so a step that carries its tile can be
        // replayed when the file is gone.
        if (step.Tile)
            BuildFrame(doc, FrameTileFromBytes(step.Tile->Bytes, step.Tile->Name), step.Frame);
        else
            BuildFrameFromFile(doc, step.FrameFile, step.Frame);
        break;
    case TStepKind::Shadow: DrawLayerShadow(doc, step.Shadow); break;
    case TStepKind::Halo: DrawLayerHalo(doc, step.Halo, step.Halo.Color, true); break;
    case TStepKind::Border:
        // Stored pattern bytes matter only when the ornament is in use. They are decoded into a
        // copy of the settings because the step is const and may belong to a shared recipe.
        if (step.Pattern && step.Border.UseOrnament) {
            TBorderSettings s = step.Border;
            s.Pattern = std::make_shared<const TBitmap32>(DecodePicture(step.Pattern->Bytes, step.Pattern->Name));
            DrawSimpleBorder(doc, s);
        } else {
            DrawSimpleBorder(doc, step.Border);
        }
        break;
    case TStepKind::Button: DrawButtonEffect(doc, step.Button); break;
    }
}

// Applies a step and extends the photo's recipe by it. Without a live photo recipe the pixels are
// changed all the same, but no recipe is written. Returns null if no bitmap layer is selected
// afterwards.
TBitmapLayer* ApplyLiveStep(TDocument& doc, TBitmapLayer& layer, const TRecipeStep& step)
{
    doc.SelectLayer(&layer);
    // Must be asked before the step runs: afterwards the pixels differ from the recipe's
    // fingerprint.
    const TLayerRecipe* live = LiveRecipe(layer);
    // Holds a share of the old recipe, so it outlives ApplyStep even if the step replaces the
    // layer that owned it.
    const std::shared_ptr<const TLayerRecipe> before = live && live->Kind == TRecipeKind::Photo ? layer.Recipe : nullptr;
    const TFloatRect placeBefore = layer.Location;
    ApplyStep(doc, step);
    // Read from the selection, since `layer` need not be the layer that holds the result.
    TBitmapLayer* after = AsBitmapLayer(doc.SelectedLayer());
    if (before && after)
        after->Recipe = RecipeWithStep(*before, placeBefore, step, *after);
    return after;
}

// Builds a new recipe and leaves `before` as it was, so other holders of that shared object see no
// change. Say the base is 0..100, a frame made it -10..110, and the layer was then dragged to
// 40..160: the base becomes 50..150, and the new step is recorded on top of that.
std::shared_ptr<const TLayerRecipe> RecipeWithStep(const TLayerRecipe& before, const TFloatRect& placeBefore,
                                                   TRecipeStep step, const TBitmapLayer& after)
{
    auto r = std::make_shared<TLayerRecipe>(before);
    // The layer may have been moved since the last step: the base moves with it, as it will when
    // the recipe is made again.
    if (!(before.MadeLocation == placeBefore))
        r->BaseLocation = MapPlace(before.BaseLocation, before.MadeLocation, placeBefore);
    r->Steps.push_back(std::move(step));
    // Place and fingerprint both describe the layer after the step; the next MapPlace and
    // LiveRecipe measure against them.
    r->MadeLocation = after.Location;
    r->Fingerprint = PixelFingerprint(after.Bitmap);
    return r;
}

namespace {
// The picture of the source made again last: a change of steps after another on the same photo
// copies it instead of decoding the file again.
struct TDecodedCache {
    // Guards both fields below, which must change together: the picture belongs to that source
    // alone.
    std::mutex Lock;
    // Weak, so the cache does not keep a closed project's file bytes in memory. Once the source is
    // gone, lock() gives null, which matches no real source.
    std::weak_ptr<const TRecipeSource> Source;
    // Held strongly: it stays in memory until another source replaces it or ForgetDecodedSources
    // is called.
    std::shared_ptr<const TBitmap32> Picture;
};
TDecodedCache& DecodedCache()
{
    // Made on first use; C++ guarantees a single construction even when threads arrive together.
    static TDecodedCache cache;
    return cache;
}

// Returns a copy, because the steps will draw on it and the cached picture has to stay bare.
// Sources are compared by address, not content: the same file loaded twice is decoded twice.
TBitmap32 DecodedSource(const std::shared_ptr<const TRecipeSource>& source)
{
    TDecodedCache& c = DecodedCache();
    {
        const std::lock_guard hold(c.Lock);
        if (c.Picture && c.Source.lock() == source)
            return *c.Picture;
    }
    // Decoded outside the lock, so other threads need not wait for a slow picture. Two threads
    // that both miss will both decode, and the one that stores last stays in the cache.
    auto picture = std::make_shared<const TBitmap32>(DecodePicture(source->Bytes, source->Name));
    const std::lock_guard hold(c.Lock);
    c.Source = source;
    c.Picture = picture;
    return *picture;
}
} // namespace

// Frees the cached picture; the next remake of that photo simply decodes it again.
void ForgetDecodedSources()
{
    TDecodedCache& c = DecodedCache();
    const std::lock_guard hold(c.Lock);
    c.Source.reset();
    c.Picture.reset();
}

// Replays `steps`, not recipe.Steps, so a caller can try a changed list; the recipe supplies only
// the source and its two places. `now` is the layer's present place. No document but the scratch
// one is touched, so a throw leaves the caller's layer as it was.
TRemade RemakePhoto(const TLayerRecipe& recipe, const std::vector<TRecipeStep>& steps, const TFloatRect& now)
{
    // The steps work on the selected layer alone, never on the canvas: a canvas of one pixel
    // serves (one of the document's size would be a whole picture filled for nothing).
    TDocument scratch;
    scratch.ResetCanvas(1, 1, Color32(0, 0, 0));
    TBitmapLayer* l = AddPhotoLayer(scratch, DecodedSource(recipe.Source), 0, 0);
    // Set before the steps run, because they start from the layer's place and the result is
    // measured against MadeLocation below.
    l->Location = recipe.BaseLocation;
    scratch.SelectLayer(nullptr);
    scratch.SelectLayer(l);
    for (const TRecipeStep& step : steps) {
        ApplyStep(scratch, step);
        // Fetched again after each step, as a step may leave another layer selected than the one
        // it was given.
        l = AsBitmapLayer(scratch.SelectedLayer());
        if (!l)
            throw Error("The photo could not be made again.");
    }
    // Where the layer is now against where its recipe left it.
    TRemade out;
    // A layer made at 0..100 and since stretched to 0..200 has scale 2, so a replay that ends at
    // -10..110 is shown at -20..220.
    out.Location = MapPlace(l->Location, recipe.MadeLocation, now);
    out.Bitmap = std::move(l->Bitmap);
    return out;
}

// Drops one step and replays the others in order: removing index 1 of three leaves steps 0 and 2.
// An index out of range, or a layer without a live photo recipe, changes nothing.
void RemoveRecipeStep(TDocument& doc, TBitmapLayer& layer, int index)
{
    const TLayerRecipe* live = LiveRecipe(layer);
    if (!live || live->Kind != TRecipeKind::Photo || index < 0 || index >= int(live->Steps.size()))
        return;
    // A copy, since the live recipe is const and must stay whole in case the remake throws.
    std::vector<TRecipeStep> steps = live->Steps;
    steps.erase(steps.begin() + index);
    RemakeWithSteps(doc, layer, std::move(steps));
}

void RemakeWithSteps(TDocument& doc, TBitmapLayer& layer, std::vector<TRecipeStep> steps)
{
    const TLayerRecipe* live = LiveRecipe(layer);
    if (!live || live->Kind != TRecipeKind::Photo)
        return;
    // Everything that can fail in the replay happens here, before the layer is changed.
    TRemade made = RemakePhoto(*live, steps, layer.Location);
    // Copied while `live` is still valid: it points into layer.Recipe, which is replaced below.
    auto r = std::make_shared<TLayerRecipe>(*live);
    r->Steps = std::move(steps);
    r->MadeLocation = made.Location;
    // Needs the layer's old Location, so it must stay ahead of the assignment to layer.Location.
    // The new MadeLocation is already in the document's terms, and the base has to be brought
    // there too.
    r->BaseLocation = MapPlace(live->BaseLocation, live->MadeLocation, layer.Location); // as RemakePhoto placed it
    // Taken before the bitmap is moved into the layer, while `made` still has its pixels.
    r->Fingerprint = PixelFingerprint(made.Bitmap);
    made.Bitmap.MasterAlpha = layer.Bitmap.MasterAlpha; // what the layer panel set stays
    made.Bitmap.StretchFilter = layer.Bitmap.StretchFilter;
    made.Bitmap.DrawMode = layer.Bitmap.DrawMode;
    layer.Bitmap = std::move(made.Bitmap);
    layer.Location = made.Location;
    layer.Recipe = std::move(r);
    doc.Changed();
}

namespace {

// --- writing -----------------------------------------------------------------------------

class TWriter {
public:
    // Numbers are appended lowest byte first whatever the machine's own order, so a block can be
    // read anywhere: U32(0x01020304) adds 04 03 02 01.
    void U8(uint8_t v) { m_out.push_back(v); }
    void U32(uint32_t v) { Little(v); }
    void U64(uint64_t v) { Little(v); }
    void I32(int32_t v) { U32(uint32_t(v)); }
    // A four-byte length, then the raw bytes with no terminator: "Hi" becomes 02 00 00 00 48 69.
    void Text(const std::string& s)
    {
        U32(uint32_t(s.size()));
        m_out.insert(m_out.end(), s.begin(), s.end());
    }
    // The buffer itself rather than a copy, so that callers can append long runs of bytes or move
    // the result out.
    std::vector<uint8_t>& Bytes() { return m_out; }

private:
    template <typename T>
    void Little(T v)
    {
        for (size_t i = 0; i < sizeof(T); ++i)
            m_out.push_back(uint8_t(v >> (8 * i)));
    }
    std::vector<uint8_t> m_out;
};

// The fields carry no tags, so ReadCaption must read them in exactly this order and width. A
// change to either side makes saved blocks unreadable unless kEditingBlockVersion changes with it.
void WriteCaption(TWriter& w, const TCaptionSettings& c)
{
    w.Text(c.Font.Name);
    w.I32(c.Font.Size);
    w.U8(c.Font.Bold);
    w.U8(c.Font.Italic);
    w.U8(c.Font.Underline);
    w.U32(c.TextColor);
    w.U32(c.BackColor);
    w.U8(c.TransparentBackground);
    w.I32(c.Opacity);
    w.U32(uint32_t(c.Lines.size()));
    for (const TCaptionLine& line : c.Lines) {
        w.U8(uint8_t(line.Align));
        w.Text(line.Text);
    }
}

// Writes the step's own settings, mirrored by ReadStep. For a frame or border the number of its
// stored picture follows, but EncodeEditingBlock writes that, as it alone knows the source table.
void WriteStep(TWriter& w, const TRecipeStep& step)
{
    w.U8(uint8_t(step.Kind));
    switch (step.Kind) {
    case TStepKind::Frame:
        w.I32(step.Frame.Percent);
        w.Text(step.FrameFile);
        break;
    case TStepKind::Shadow:
        w.I32(step.Shadow.Size);
        w.I32(step.Shadow.Blur);
        break;
    case TStepKind::Halo:
        w.I32(step.Halo.Size);
        w.U32(step.Halo.Color);
        break;
    case TStepKind::Border:
        w.I32(step.Border.Width);
        w.I32(step.Border.Inner);
        w.U32(step.Border.MainColor);
        w.U32(step.Border.InnerColor);
        w.U8(step.Border.UseOrnament);
        w.Text(step.Border.PatternFile);
        break;
    case TStepKind::Button:
        w.I32(step.Button.WidthPercent);
        w.I32(step.Button.Depth);
        w.U8(step.Button.Relief);
        break;
    }
}

// A layer's position in this list is its position in the block, so ReadEditingBlock has to gather
// layers by the same rule and in the same order. Layers that are not bitmap layers are skipped on
// both sides.
std::vector<const TBitmapLayer*> ContentLayers(const TDocument& doc)
{
    std::vector<const TBitmapLayer*> out;
    for (int i = 0; i < doc.LayerCount(); ++i)
        if (const TBitmapLayer* l = AsBitmapLayer(doc.Layer(i)))
            out.push_back(l);
    return out;
}

// --- reading -----------------------------------------------------------------------------

struct TBadBlock : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads what TWriter wrote, throwing TBadBlock instead of passing the end. It keeps only a view of
// the bytes, which must outlive it.
class TReader {
public:
    explicit TReader(std::span<const uint8_t> d) : m_d(d) {}
    uint8_t U8()
    {
        Need(1);
        return m_d[m_at++];
    }
    uint32_t U32() { return Little<uint32_t>(); }
    uint64_t U64() { return Little<uint64_t>(); }
    int32_t I32() { return int32_t(U32()); }
    // Accepts 0 and 1 alone; another value shows that the data is damaged or read out of step.
    bool Flag()
    {
        const uint8_t v = U8();
        if (v > 1)
            throw TBadBlock("a yes-or-no value is neither");
        return v == 1;
    }
    std::string Text()
    {
        const uint32_t n = U32();
        if (n > kMaxEditingText)
            throw TBadBlock("a text is too long");
        // Both the limit and the remaining length are checked before the string is made, so a
        // wrong length costs no memory.
        Need(n);
        std::string s(reinterpret_cast<const char*>(m_d.data() + m_at), n);
        m_at += n;
        return s;
    }
    std::vector<uint8_t> Bytes(uint64_t most)
    {
        const uint64_t n = U64();
        // Compared as a full 64-bit number, before the cast to size_t could shorten it where
        // size_t is narrower.
        if (n > most)
            throw TBadBlock("a source picture is larger than a picture file may be");
        Need(size_t(n));
        std::vector<uint8_t> v(m_d.begin() + ptrdiff_t(m_at), m_d.begin() + ptrdiff_t(m_at + n));
        m_at += size_t(n);
        return v;
    }
    bool AtEnd() const { return m_at == m_d.size(); }

private:
    template <typename T>
    T Little()
    {
        Need(sizeof(T));
        T v = 0;
        // The reverse of TWriter's Little: the first byte becomes the lowest eight bits.
        for (size_t i = 0; i < sizeof(T); ++i)
            v |= T(m_d[m_at + i]) << (8 * i);
        m_at += sizeof(T);
        return v;
    }
    void Need(size_t n) const
    {
        // Written as a subtraction because m_at + n could wrap for a huge n, while m_at never
        // exceeds the size. At byte 8 of 10, asking for 4 gives 4 > 2 and throws.
        if (n > m_d.size() - m_at)
            throw TBadBlock("it ends too soon");
    }
    std::span<const uint8_t> m_d;
    size_t m_at = 0;
};

// A value outside the setting's range is refused, not clamped, and the throw gives up the whole
// block.
int ReadSetting(TReader& r, const TIntSetting& setting, const char* what)
{
    const int v = r.I32();
    if (!setting.Holds(v))
        throw TBadBlock(std::string("a step's ") + what + " is out of range");
    return v;
}

TRecipeStep ReadStep(TReader& r)
{
    TRecipeStep step;
    const uint8_t kind = r.U8();
    // Switches on the raw byte, so an unknown number reaches the default; it is turned into a
    // TStepKind only after a case has matched.
    switch (kind) {
    case uint8_t(TStepKind::Frame):
        step.Frame.Percent = ReadSetting(r, kFramePercent, "frame size");
        step.FrameFile = r.Text();
        break;
    case uint8_t(TStepKind::Shadow):
        step.Shadow.Size = ReadSetting(r, kShadowSize, "shadow size");
        step.Shadow.Blur = ReadSetting(r, kShadowBlur, "shadow blur");
        break;
    case uint8_t(TStepKind::Halo):
        step.Halo.Size = ReadSetting(r, kHaloSize, "halo size");
        step.Halo.Color = r.U32();
        break;
    case uint8_t(TStepKind::Border):
        step.Border.Width = ReadSetting(r, kBorderWidth, "border width");
        step.Border.Inner = ReadSetting(r, kBorderInner, "inner border width");
        step.Border.MainColor = r.U32();
        step.Border.InnerColor = r.U32();
        step.Border.UseOrnament = r.Flag();
        step.Border.PatternFile = r.Text();
        break;
    case uint8_t(TStepKind::Button):
        step.Button.WidthPercent = ReadSetting(r, kButtonWidth, "button width");
        step.Button.Depth = ReadSetting(r, kButtonDepth, "button depth");
        step.Button.Relief = r.Flag();
        break;
    default: throw TBadBlock("a step is of a kind this program does not know");
    }
    step.Kind = TStepKind(kind);
    return step;
}

TFloatRect ReadPlace(TReader& r)
{
    float v[4];
    for (float& f : v) {
        const uint32_t bits = r.U32();
        std::memcpy(&f, &bits, 4);
        // Phrased as "not within" on purpose: every comparison with NaN is false, so this form
        // refuses NaN and the infinities as well as huge values.
        if (!(std::fabs(f) <= 1e9f))
            throw TBadBlock("a photo's place is not a usable number");
    }
    return TFloatRect{v[0], v[1], v[2], v[3]};
}

TCaptionSettings ReadCaption(TReader& r)
{
    TCaptionSettings c;
    c.Font.Name = r.Text();
    c.Font.Size = r.I32();
    if (c.Font.Size < 1 || c.Font.Size > kMaxCaptionFontSize)
        throw TBadBlock("a caption's font size is out of range");
    c.Font.Bold = r.Flag();
    c.Font.Italic = r.Flag();
    c.Font.Underline = r.Flag();
    c.TextColor = r.U32();
    c.BackColor = r.U32();
    c.TransparentBackground = r.Flag();
    c.Opacity = r.I32();
    if (c.Opacity < 0 || c.Opacity > 80)
        throw TBadBlock("a caption's opacity is out of range");
    const uint32_t lines = r.U32();
    // Checked before the loop, so a damaged count cannot make it collect lines without end.
    if (lines > kMaxCaptionLines)
        throw TBadBlock("a caption has too many lines");
    for (uint32_t i = 0; i < lines; ++i) {
        const uint8_t align = r.U8();
        // Justify has to stay the highest alignment value, since anything above it is refused
        // before the cast.
        if (align > uint8_t(TCaptionAlign::Justify))
            throw TBadBlock("a caption line's alignment is unknown");
        c.Lines.push_back({r.Text(), TCaptionAlign(align)});
    }
    return c;
}

// Magic (8 bytes), version (4), packed size (8), unpacked size (8): 28 in all. The version
// therefore starts at byte 8 and the sizes at 12 and 20, the offsets ReadEditingBlock uses.
constexpr size_t kHeaderBytes = 8 + 4 + 8 + 8;

// Checks no length itself: the caller must know that eight bytes are there, as ReadEditingBlock
// does after comparing with kHeaderBytes.
uint64_t Le64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(p[i]) << (8 * i);
    return v;
}

} // namespace

// The payload is a table of sources followed by one entry per bitmap layer; it is compressed and
// put behind the header. An empty result means there is nothing to store, or that compression
// failed.
std::vector<uint8_t> EncodeEditingBlock(const TDocument& doc)
{
    const std::vector<const TBitmapLayer*> layers = ContentLayers(doc);
    bool anyRecipe = false;
    for (const TBitmapLayer* l : layers)
        anyRecipe = anyRecipe || l->Recipe;
    if (!anyRecipe)
        return {}; // no fingerprints to take: the project file as it always was
    // Whether each recipe still makes its layer's picture, side by side (a picture unchanged
    // since it was last looked at is not looked at again): a recipe is kept only then.
    std::vector<const TLayerRecipe*> live(layers.size(), nullptr);
    // Each index goes to one thread, which writes only its own element of `live` and the look
    // remembered in its own layer, so no lock is needed.
    ParallelFor(int(layers.size()), 1, [&](int begin, int end) {
        for (int i = begin; i < end; ++i)
            live[size_t(i)] = LiveRecipe(*layers[size_t(i)]);
    });
    std::vector<uint64_t> prints(layers.size(), 0);
    for (size_t k = 0; k < layers.size(); ++k)
        prints[k] = live[k] ? live[k]->Fingerprint : 0;
    // Each source once, in the order the layers first use it.
    std::vector<const TRecipeSource*> sources;
    // Sources are told apart by address, so recipes sharing one source store its bytes once, while
    // equal bytes in two objects are stored twice. Null is passed over.
    auto keep = [&sources](const TRecipeSource* src) {
        if (src && std::find(sources.begin(), sources.end(), src) == sources.end())
            sources.push_back(src);
    };
    for (size_t k = 0; k < layers.size(); ++k) {
        if (live[k] && (live[k]->Kind == TRecipeKind::ClipArt || live[k]->Kind == TRecipeKind::Photo))
            keep(live[k]->Source.get());
        if (live[k] && live[k]->Kind == TRecipeKind::Photo)
            for (const TRecipeStep& step : live[k]->Steps) {
                keep(step.Tile.get());
                keep(step.Pattern.get());
            }
    }
    // 0xFFFFFFFF stands for "no stored picture"; the reader then leaves the step's Tile or Pattern
    // null.
    auto number = [&sources](const TRecipeSource* src) {
        const auto it = std::find(sources.begin(), sources.end(), src);
        return it == sources.end() ? uint32_t(0xFFFFFFFFu) : uint32_t(it - sources.begin());
    };
    TWriter payload;
    payload.U32(uint32_t(sources.size()));
    for (const TRecipeSource* src : sources) {
        payload.Text(src->Name);
        payload.U64(src->Hash);
        payload.U64(src->Bytes.size());
        payload.Bytes().insert(payload.Bytes().end(), src->Bytes.begin(), src->Bytes.end());
    }
    payload.U32(uint32_t(layers.size()));
    bool any = false;
    for (size_t k = 0; k < layers.size(); ++k) {
        const TLayerRecipe* r = live[k];
        // The reader requires a valid source number for these two kinds, so a recipe without a
        // source is written as no recipe.
        if (r && (r->Kind == TRecipeKind::ClipArt || r->Kind == TRecipeKind::Photo) && !r->Source)
            r = nullptr;
        // A layer without a recipe still gets an entry of nine bytes, fingerprint 0 and kind 0, to
        // keep entries and layers in step. Zero must therefore never be the value of a real kind.
        payload.U64(r ? prints[k] : 0);
        payload.U8(r ? uint8_t(r->Kind) : 0);
        if (r && r->Kind == TRecipeKind::Caption)
            WriteCaption(payload, r->Caption);
        if (r && r->Kind == TRecipeKind::ClipArt)
            payload.U32(uint32_t(std::find(sources.begin(), sources.end(), r->Source.get()) - sources.begin()));
        if (r && r->Kind == TRecipeKind::Photo) {
            payload.U32(uint32_t(std::find(sources.begin(), sources.end(), r->Source.get()) - sources.begin()));
            // Stored as bit patterns, so the floats come back exactly. RecipeWithStep compares
            // MadeLocation with ==, and a rounded value would look like a moved layer.
            for (const TFloatRect* place : {&r->BaseLocation, &r->MadeLocation})
                for (const float v : {place->Left, place->Top, place->Right, place->Bottom}) {
                    uint32_t bits = 0;
                    std::memcpy(&bits, &v, 4);
                    payload.U32(bits);
                }
            payload.U32(uint32_t(r->Steps.size()));
            for (const TRecipeStep& step : r->Steps) {
                WriteStep(payload, step);
                if (step.Kind == TStepKind::Frame)
                    payload.U32(number(step.Tile.get()));
                if (step.Kind == TStepKind::Border)
                    payload.U32(number(step.Pattern.get()));
            }
        }
        if (r && r->Kind == TRecipeKind::Selector) {
            payload.U8(uint8_t(r->Selector.Fill));
            payload.U32(r->Selector.Solid);
            payload.U32(r->Selector.Start);
            payload.U32(r->Selector.End);
            payload.I32(r->Selector.CanvasWidth);
            payload.I32(r->Selector.CanvasHeight);
        }
        any = any || r;
    }
    // Still possible here: the live recipes may all have been dropped for want of a source, or
    // none was live.
    if (!any)
        return {};
    const std::vector<uint8_t>& raw = payload.Bytes();
    // The bound is Zstandard's worst case, so the output always has room; the buffer is cut to the
    // real size afterwards.
    std::vector<uint8_t> packed(ZSTD_compressBound(raw.size()));
    const size_t n = ZSTD_compress(packed.data(), packed.size(), raw.data(), raw.size(), 3);
    if (ZSTD_isError(n))
        return {}; // the pictures are the truth: a project without its editing data is still whole
    packed.resize(n);
    TWriter out;
    // The magic must be eight bytes long, as kHeaderBytes and the reader's fixed offsets count on
    // it.
    for (char c : kEditingBlockMagic)
        out.U8(uint8_t(c));
    out.U32(kEditingBlockVersion);
    out.U64(packed.size());
    out.U64(raw.size());
    out.Bytes().insert(out.Bytes().end(), packed.begin(), packed.end());
    // Bytes() returns a reference, so without the move the whole block would be copied.
    return std::move(out.Bytes());
}

// Returns an empty string when the block was taken or there is none, otherwise a sentence for the
// user. Until the last loop the results are kept in local variables, so a block refused at any
// check leaves the document's layers as plain pictures.
std::string ReadEditingBlock(std::span<const uint8_t> leading, TDocument& doc)
{
    if (leading.size() < sizeof kEditingBlockMagic ||
        std::memcmp(leading.data(), kEditingBlockMagic, sizeof kEditingBlockMagic) != 0)
        return {}; // no block: a project as every writer makes it
    const std::string ignored = "The project's editing data was ignored (";
    try {
        if (leading.size() < kHeaderBytes)
            throw TBadBlock("it ends too soon");
        TReader header(leading.subspan(8, kHeaderBytes - 8));
        const uint32_t version = header.U32();
        if (version != kEditingBlockVersion)
            throw TBadBlock("its version is " + std::to_string(version) + ", not one this program reads");
        const uint64_t packedBytes = Le64(leading.data() + 12), rawBytes = Le64(leading.data() + 20);
        // The subtraction cannot wrap, because the size was compared with kHeaderBytes above.
        if (packedBytes > leading.size() - kHeaderBytes)
            throw TBadBlock("it is longer than the space before the pictures");
        // Limits the unpacked size, absolutely and against the packed size, before memory is set
        // aside for it. The product stays small, as packedBytes is already known to fit in
        // `leading`.
        if (rawBytes > kMaxEditingPayload || rawBytes > packedBytes * kMaxEditingRatio)
            throw TBadBlock("it unpacks to more than it may");
        const std::span<const uint8_t> packed = leading.subspan(kHeaderBytes, size_t(packedBytes));
        // Zstandard reports an unknown size or an unreadable frame by special values at the top of
        // the range, so the one comparison below refuses those too.
        const unsigned long long declared = ZSTD_getFrameContentSize(packed.data(), packed.size());
        if (declared != rawBytes)
            throw TBadBlock("its packed data does not say the size it claims");
        std::vector<uint8_t> raw(static_cast<size_t>(rawBytes));
        const size_t got = ZSTD_decompress(raw.data(), raw.size(), packed.data(), packed.size());
        if (ZSTD_isError(got) || got != raw.size())
            throw TBadBlock("its packed data is damaged");
        TReader r(raw);
        const uint32_t sourceCount = r.U32();
        if (sourceCount > kMaxEditingSources)
            throw TBadBlock("it names too many source pictures");
        std::vector<std::shared_ptr<const TRecipeSource>> sources;
        for (uint32_t i = 0; i < sourceCount; ++i) {
            std::string name = r.Text();
            const uint64_t hash = r.U64();
            std::vector<uint8_t> bytes = r.Bytes(kMaxPictureFileBytes);
            // Computed from the bytes just read, so damage to a source is found now and not when
            // the photo is next remade.
            if (BytesHash(bytes) != hash)
                throw TBadBlock("a source picture's bytes are not the ones it names");
            sources.push_back(MakeSource(std::move(name), std::move(bytes)));
        }
        std::vector<TBitmapLayer*> layers;
        for (int i = 0; i < doc.LayerCount(); ++i)
            if (TBitmapLayer* l = AsBitmapLayer(doc.Layer(i)))
                layers.push_back(l);
        const uint32_t count = r.U32();
        // Also bounds the vectors below: from here on `count` is the number of layers really
        // present.
        if (count != layers.size())
            throw TBadBlock("it is for " + std::to_string(count) + " layers, and the project has " +
                            std::to_string(layers.size()));
        std::vector<std::shared_ptr<const TLayerRecipe>> recipes(count);
        std::vector<uint64_t> prints(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t print = prints[i] = r.U64();
            const uint8_t kind = r.U8();
            // Leaves recipes[i] null; nothing more was written for this layer.
            if (kind == 0)
                continue;
            auto recipe = std::make_shared<TLayerRecipe>();
            recipe->Fingerprint = print;
            switch (kind) {
            case uint8_t(TRecipeKind::Caption):
                recipe->Kind = TRecipeKind::Caption;
                recipe->Caption = ReadCaption(r);
                break;
            case uint8_t(TRecipeKind::ClipArt): {
                recipe->Kind = TRecipeKind::ClipArt;
                const uint32_t source = r.U32();
                if (source >= sources.size())
                    throw TBadBlock("a clip art names a source picture that is not there");
                recipe->Source = sources[source];
                break;
            }
            case uint8_t(TRecipeKind::Photo): {
                recipe->Kind = TRecipeKind::Photo;
                const uint32_t source = r.U32();
                if (source >= sources.size())
                    throw TBadBlock("a photo names a source picture that is not there");
                // Recipes that name the same number share one object. Saving again then stores it
                // once, and DecodedSource, which compares addresses, can reuse its picture.
                recipe->Source = sources[source];
                recipe->BaseLocation = ReadPlace(r);
                recipe->MadeLocation = ReadPlace(r);
                const uint32_t steps = r.U32();
                if (steps > kMaxRecipeSteps)
                    throw TBadBlock("a photo has too many steps");
                for (uint32_t k = 0; k < steps; ++k) {
                    recipe->Steps.push_back(ReadStep(r));
                    TRecipeStep& step = recipe->Steps.back();
                    // The picture number follows the settings for these two kinds only, just as
                    // EncodeEditingBlock writes it.
                    if (step.Kind == TStepKind::Frame || step.Kind == TStepKind::Border) {
                        const uint32_t number = r.U32();
                        if (number != 0xFFFFFFFFu && number >= sources.size())
                            throw TBadBlock("a step names a picture that is not there");
                        if (number != 0xFFFFFFFFu)
                            (step.Kind == TStepKind::Frame ? step.Tile : step.Pattern) = sources[number];
                    }
                }
                break;
            }
            case uint8_t(TRecipeKind::Selector): {
                recipe->Kind = TRecipeKind::Selector;
                const uint8_t fill = r.U8();
                if (fill > uint8_t(TSelectorFill::GradientVertical))
                    throw TBadBlock("a selector's fill is unknown");
                TSelectorRecipe& sel = recipe->Selector;
                sel.Fill = TSelectorFill(fill);
                sel.Solid = r.U32();
                sel.Start = r.U32();
                sel.End = r.U32();
                sel.CanvasWidth = r.I32();
                sel.CanvasHeight = r.I32();
                // Checked now because SelectorPicture will later make a bitmap of this size.
                // PictureSizeProblem gives an empty text when the size is acceptable.
                if (!PictureSizeProblem(sel.CanvasWidth, sel.CanvasHeight).empty())
                    throw TBadBlock("a selector's canvas size is out of range");
                break;
            }
            default: throw TBadBlock("a layer's recipe is of a kind this program does not know");
            }
            recipes[i] = std::move(recipe);
        }
        // Left-over bytes mean that the entries were not read as they were written, so none of
        // them is believed.
        if (!r.AtEnd())
            throw TBadBlock("it has bytes after its last layer");
        // Every layer with a recipe must have the picture its entry names, or none is taken: the
        // block belongs to another state of the file. (The pictures are looked at side by side.)
        std::vector<uint8_t> matches(count, 1);
        // `matches` holds bytes and not bool, since vector<bool> packs its elements into shared
        // words and threads writing neighbours would disturb each other.
        ParallelFor(int(count), 1, [&](int begin, int end) {
            for (int i = begin; i < end; ++i)
                if (recipes[size_t(i)])
                    matches[size_t(i)] = prints[size_t(i)] == PixelFingerprint(layers[size_t(i)]->Bitmap);
        });
        for (uint32_t i = 0; i < count; ++i)
            if (!matches[i])
                throw TBadBlock("layer " + std::to_string(i + 1) + " is not the picture it was made for");
        // All checks have passed, and only now are the layers changed: either every recipe in the
        // block is taken or none is.
        for (uint32_t i = 0; i < count; ++i) {
            TBitmapLayer& l = *layers[i];
            if (recipes[i]) {
                l.Kind = LayerKindOf(*recipes[i]); // the project file itself keeps no kind
                // Just looked at: the picture is its recipe's.
                l.RecipeLooked = recipes[i].get();
                l.RecipeLookedStamp = l.Bitmap.ChangeStamp();
                l.RecipeMatched = true;
            }
            // Moving the pointer keeps the object's address, so RecipeLooked set above still
            // matches and LiveRecipe answers without another fingerprint. A null entry clears
            // whatever recipe the layer had.
            l.Recipe = std::move(recipes[i]);
        }
        return {};
    } catch (const TBadBlock& e) {
        return ignored + e.what() + "); its layers open as pictures.";
    } catch (const std::bad_alloc&) {
        return ignored + "there is not enough memory); its layers open as pictures.";
    }
}

namespace {
// Whether the history may keep the layer's recipe in place of its picture: a live photo whose
// steps need no file (a frame's tile or a border's pattern could be gone when Undo comes), clip
// art and selectors. Captions need the window's text engine and keep their pictures.
bool MakeableForHistory(const TBitmapLayer& layer)
{
    const TLayerRecipe* r = LiveRecipe(layer);
    if (!r)
        return false;
    // A selector needs nothing but its settings; clip art also needs its source bytes.
    if (r->Kind == TRecipeKind::ClipArt || r->Kind == TRecipeKind::Selector)
        return r->Kind == TRecipeKind::Selector || r->Source != nullptr;
    if (r->Kind != TRecipeKind::Photo || !r->Source)
        return false;
    // A missing pattern matters only when the ornament is in use. A photo without steps passes, as
    // none_of is true for an empty list.
    return std::none_of(r->Steps.begin(), r->Steps.end(), [](const TRecipeStep& s) {
        return (s.Kind == TStepKind::Frame && !s.Tile) || (s.Kind == TStepKind::Border && s.Border.UseOrnament && !s.Pattern);
    });
}

// Must be able to make every kind that MakeableForHistory accepts; it relies on that test for clip
// art's non-null Source.
TBitmap32 MakeForHistory(const TLayerRecipe& r)
{
    switch (r.Kind) {
    // Passing MadeLocation as the present place makes the final mapping change nothing; only the
    // bitmap is used.
    case TRecipeKind::Photo: return RemakePhoto(r, r.Steps, r.MadeLocation).Bitmap;
    case TRecipeKind::ClipArt: return ClipArtPicture(*r.Source);
    case TRecipeKind::Selector: return SelectorPicture(r.Selector);
    case TRecipeKind::Caption: break;
    }
    throw Error("This picture cannot be made again.");
}
} // namespace

// Has to run before projects are loaded or saved with editing data: the functions are reached
// through the pointers registered here.
void UseEditingBlocks()
{
    TProjectExtras extras;
    extras.Encode = &EncodeEditingBlock;
    extras.Read = &ReadEditingBlock;
    SetProjectExtras(extras);
    TRecipePictures pictures;
    // The two belong together: Makeable decides whether a picture may be given up, and Make has to
    // bring it back from the recipe alone.
    pictures.Makeable = &MakeableForHistory;
    pictures.Make = &MakeForHistory;
    SetRecipePictures(pictures);
}

} // namespace tessaria
