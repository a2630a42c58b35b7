// The history of many steps: every kind of snapshot and the layer-list steps walk back and
// forth exactly, a new edit drops what was undone, the count and the memory budget hold, and
// layers are followed by who they are, not where they are.
#include "DocUtil.h"
#include "TestUtil.h"
#include "decorations/Geometry.h"
#include "edit/LayerCommands.h"
#include "history/History.h"
#include "history/Steps.h"

#include <gtest/gtest.h>

using namespace tessaria;
using tessaria::test::AddSelectedLayer;
using tessaria::test::RandomBitmap;

namespace {

// Everything a step may change: the canvas, and each layer's pixels and place, in order.
struct TState {
    TBitmap32 Canvas;
    std::vector<std::pair<TBitmap32, TFloatRect>> Layers;
    friend bool operator==(const TState& a, const TState& b)
    {
        if (!(a.Canvas == b.Canvas) || a.Layers.size() != b.Layers.size())
            return false;
        for (size_t i = 0; i < a.Layers.size(); ++i)
            if (!(a.Layers[i].first == b.Layers[i].first) || !(a.Layers[i].second == b.Layers[i].second))
                return false;
        return true;
    }
};

TState StateOf(const TDocument& doc)
{
    TState s;
    s.Canvas = doc.Canvas;
    for (int i = 0; i < doc.LayerCount(); ++i)
        if (const TBitmapLayer* l = AsBitmapLayer(doc.Layer(i)))
            s.Layers.push_back({l->Bitmap, l->Location});
    return s;
}

TDocument& Multi(TDocument& doc, int steps, uint64_t budget = uint64_t(1) << 30)
{
    SetHistorySettings(doc, THistorySettings{steps, budget});
    return doc;
}

void Invert(TBitmap32& b)
{
    for (TColor32& p : b.Pixels())
        p ^= 0x00FFFFFFu;
}

} // namespace

// Each kind of step, done in turn; Undo walks back through every state and Redo forward again.
TEST(HistorySteps, EveryKindWalksBackAndForthExactly)
{
    TDocument doc;
    doc.ResetCanvas(61, 43, 0xFF336699u); // sizes that do not divide
    Multi(doc, 20);
    TBitmapLayer* a = AddSelectedLayer(doc, RandomBitmap(17, 11, 1), {3, 4, 20, 15});
    std::vector<TState> states{StateOf(doc)};
    std::vector<std::string> names;
    const auto done = [&](const char* name) {
        states.push_back(StateOf(doc));
        names.push_back(name);
        EXPECT_EQ(UndoStepName(doc), name);
    };
    NameNextStep(doc, "Move");
    RecordGeometryUndo(doc);
    a->Location = {10.5f, 4, 27.5f, 15};
    done("Move");
    RecordEffectUndo(doc); // the selected layer's pixels
    Invert(a->Bitmap);
    done("Effect");
    doc.SelectLayer(nullptr);
    NameNextStep(doc, "Colour");
    RecordEffectUndo(doc); // the canvas
    doc.Canvas.Clear(0xFF102030u);
    done("Colour");
    RecordCanvasUndo(doc);
    doc.Canvas.FillRect(0, 0, 7, 7, 0xFFFFFFFFu);
    done("Background");
    CutCanvas(doc, TFloatRect{5, 6, 50, 40}); // records "crop" with its offset
    done("Cut");
    doc.SelectLayer(a);
    DuplicateSelected(doc, 0, 0);
    done("Add Layer");
    ReorderSelected(doc, 2); // the copy to the bottom
    done("Layer Order");
    doc.SelectLayer(a);
    DeleteSelectedLayer(doc);
    done("Delete Layer");
    ASSERT_EQ(UndoStepCount(doc), 8);
    for (size_t k = states.size() - 1; k-- > 0;) {
        ASSERT_TRUE(CanUndo(doc)) << k;
        PerformUndo(doc);
        EXPECT_TRUE(StateOf(doc) == states[k]) << "after undoing " << names[k];
        EXPECT_EQ(RedoStepName(doc), names[k]);
    }
    EXPECT_FALSE(CanUndo(doc));
    for (size_t k = 1; k < states.size(); ++k) {
        ASSERT_TRUE(CanRedo(doc)) << k;
        PerformRedo(doc);
        EXPECT_TRUE(StateOf(doc) == states[k]) << "after redoing " << names[k - 1];
    }
    EXPECT_FALSE(CanRedo(doc));
}

// A deleted layer comes back at its place, and the steps recorded on it before apply again;
// a new edit after Undo drops the steps that were undone.
TEST(HistorySteps, LayersAreFollowedByWhoTheyAreAndANewEditDropsTheRedoSteps)
{
    TDocument doc;
    doc.ResetCanvas(50, 40, 0xFFFFFFFFu);
    Multi(doc, 10);
    AddSelectedLayer(doc, RandomBitmap(5, 5, 2), {0, 0, 5, 5});
    TBitmapLayer* b = AddSelectedLayer(doc, RandomBitmap(7, 3, 3), {1, 1, 8, 4});
    AddSelectedLayer(doc, RandomBitmap(4, 6, 4), {2, 2, 6, 8});
    doc.SelectLayer(b);
    RecordGeometryUndo(doc);
    b->Location = {20, 20, 27, 23};
    const int index = doc.IndexOf(b);
    DeleteSelectedLayer(doc);
    EXPECT_EQ(doc.IndexOf(b), -1);
    PerformUndo(doc); // the layer comes back, the same object, at its place
    EXPECT_EQ(doc.IndexOf(b), index);
    PerformUndo(doc); // and its move is undone
    EXPECT_EQ(b->Location, (TFloatRect{1, 1, 8, 4}));
    EXPECT_EQ(RedoStepCount(doc), 2);
    doc.SelectLayer(b);
    NudgeSelectedLayer(doc, 1, 0);
    EXPECT_EQ(RedoStepCount(doc), 0) << "a new edit after Undo drops the redo steps";
    EXPECT_FALSE(CanRedo(doc));
    // A layer freed outside the history (a pending selection rectangle, say) is skipped.
    doc.SelectLayer(doc.Layer(0));
    RecordEffectUndo(doc);
    doc.DeleteLayer(doc.Layer(0));
    PerformUndo(doc);
    EXPECT_EQ(b->Location, (TFloatRect{1, 1, 8, 4})) << "the nudge was the step still there";
    // Clearing the layer list forgets every step.
    doc.ClearLayers();
    EXPECT_FALSE(CanUndo(doc));
    EXPECT_FALSE(CanRedo(doc));
}

// The number of steps and the memory budget: the oldest steps go first, the newest stays; the
// same picture recorded again (a move does not change it) is kept once.
TEST(HistorySteps, StepsAndMemoryStayWithinTheirLimits)
{
    const struct {
        int steps;
        uint64_t budget;
        int records;
        int wantAtMost;
    } cases[] = {{2, uint64_t(1) << 30, 5, 2}, {3, uint64_t(1) << 30, 3, 3}, {100, uint64_t(1) << 30, 100, 100},
                 {100, uint64_t(3) << 20, 30, 29}};
    for (const auto& c : cases) {
        TDocument doc;
        doc.ResetCanvas(300, 200, 0xFF000000u);
        Multi(doc, c.steps, c.budget);
        TBitmapLayer* l = AddSelectedLayer(doc, RandomBitmap(401, 301, 7, false), {0, 0, 401, 301}); // noise: ~480 KB
        for (int i = 0; i < c.records; ++i) {
            RecordEffectUndo(doc);
            l->Bitmap.SetPixel(i % 401, 0, Color32(uint32_t(i), 0, 0)); // each picture different
        }
        WaitForHistory(doc);
        EXPECT_LE(UndoStepCount(doc), c.wantAtMost) << c.steps << " steps";
        EXPECT_GE(UndoStepCount(doc), 1);
        EXPECT_LE(HistoryBytes(doc), c.budget + uint64_t(401 * 301 * 4)) << "the budget (and the step waiting)";
    }
    // Ten moves of one layer keep its picture once.
    TDocument doc;
    doc.ResetCanvas(300, 200, 0xFF000000u);
    Multi(doc, 50);
    TBitmapLayer* l = AddSelectedLayer(doc, RandomBitmap(401, 301, 8, false), {0, 0, 401, 301});
    for (int i = 0; i < 10; ++i)
        NudgeSelectedLayer(doc, 1, 0);
    PerformUndo(doc); // stacks the step still waiting
    WaitForHistory(doc);
    EXPECT_LT(HistoryBytes(doc), uint64_t(2) * 401 * 301 * 4) << "one copy of the picture, not ten";
    EXPECT_EQ(l->Location.Left, 9);
}

// Exact counts after trims. A 401 x 301 picture of noise is 482,804 bytes and does not
// compress; the snapshot waiting to join the stack counts whole. By count: 3 steps keep 3. By a
// 3 MiB budget (3,145,728 bytes): 5 stacked + the waiting one = 6 x 482,804 = 2,896,824 fit, 7
// do not. A budget smaller than one snapshot keeps only the step waiting: the menu says 1, Undo
// takes it back, and its redo survives the trim.
TEST(HistorySteps, ExactStepCountsAfterTrimsAndARedoAfterABudgetTrim)
{
    const struct {
        int steps;
        uint64_t budget;
        int records, want;
    } cases[] = {{3, uint64_t(1) << 30, 5, 3}, {100, uint64_t(3) << 20, 30, 6}, {100, 400000, 2, 1}, {2, 400000, 7, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.steps) + " steps, " + std::to_string(c.budget) + " bytes");
        TDocument doc;
        doc.ResetCanvas(300, 200, 0xFF000000u);
        Multi(doc, c.steps, c.budget);
        TBitmapLayer* l = AddSelectedLayer(doc, RandomBitmap(401, 301, 7, true), {0, 0, 401, 301}); // all four bytes noise
        std::vector<TBitmap32> before;
        for (int i = 0; i < c.records; ++i) {
            before.push_back(l->Bitmap);
            RecordEffectUndo(doc);
            l->Bitmap.SetPixel(i % 401, 1, Color32(uint32_t(i), 9, 9));
        }
        WaitForHistory(doc);
        EXPECT_EQ(UndoStepCount(doc), c.want);
        const TBitmap32 last = l->Bitmap;
        // Every step counted can be undone, each to the picture before its change.
        for (int k = 0; k < c.want; ++k) {
            ASSERT_TRUE(CanUndo(doc)) << k;
            PerformUndo(doc);
            EXPECT_TRUE(l->Bitmap == before[size_t(c.records - 1 - k)]) << "undo " << k;
        }
        EXPECT_EQ(UndoStepCount(doc), 0);
        EXPECT_FALSE(CanUndo(doc));
        ASSERT_GE(RedoStepCount(doc), 1) << "the step just undone can be redone";
        // Redo walks forward as far as the redo steps kept, the last one ending at `last`.
        const int redo = RedoStepCount(doc);
        for (int k = 0; k < redo; ++k)
            PerformRedo(doc);
        if (redo == c.want) {
            EXPECT_TRUE(l->Bitmap == last);
        }
        if (c.budget == 400000) {
            EXPECT_EQ(redo, 1);
            EXPECT_TRUE(l->Bitmap == last) << "the redo of the step just undone is kept";
        }
    }
}

// A command that recorded and then failed takes its step back; the step before is kept.
TEST(HistorySteps, ARolledBackRecordLeavesTheStepBefore)
{
    for (const int steps : {1, 5}) {
        TDocument doc;
        doc.ResetCanvas(30, 20, 0xFF000000u);
        Multi(doc, steps);
        TBitmapLayer* l = AddSelectedLayer(doc, RandomBitmap(9, 7, 9), {0, 0, 9, 7});
        NameNextStep(doc, "First");
        RecordGeometryUndo(doc);
        l->Location = {1, 0, 10, 7};
        const THistoryMark mark = MarkHistory(doc);
        NameNextStep(doc, "Failed");
        RecordEffectUndo(doc);
        RollBackHistory(doc, mark);
        EXPECT_EQ(UndoStepCount(doc), 1) << steps;
        PerformUndo(doc);
        EXPECT_EQ(l->Location, (TFloatRect{0, 0, 9, 7})) << steps;
    }
}

// With one step the history is the one-step one: no names, the one-step rules.
TEST(HistorySteps, OneStepIsTheDefaultAndHasNoNames)
{
    TDocument doc;
    doc.ResetCanvas(30, 20, 0xFF000000u);
    EXPECT_EQ(HistorySettings(doc).Steps, 1);
    EXPECT_EQ(doc.Steps, nullptr);
    AddSelectedLayer(doc, RandomBitmap(9, 7, 9), {0, 0, 9, 7});
    NameNextStep(doc, "Move");
    RecordGeometryUndo(doc);
    EXPECT_EQ(UndoStepName(doc), "");
    EXPECT_EQ(doc.Undo.Kind, TUndoKind::Geom);
    SetHistorySettings(doc, THistorySettings{0, 1});
    EXPECT_EQ(doc.Steps, nullptr) << "0 steps is read as 1";
    SetHistorySettings(doc, THistorySettings{101, 1 << 20});
    EXPECT_EQ(HistorySettings(doc).Steps, kMaxHistorySteps);
    EXPECT_TRUE(CanUndo(doc)) << "the pending snapshot carries over";
}

// A snapshot undone before its compression is done (copied from the raw picture) and one undone
// after (decompressed) give the same pixels.
TEST(HistorySteps, UndoBeforeAndAfterCompressionGiveTheSamePicture)
{
    for (const bool wait : {false, true}) {
        TDocument doc;
        doc.ResetCanvas(64, 48, 0xFF000000u);
        Multi(doc, 10);
        TBitmapLayer* l = AddSelectedLayer(doc, RandomBitmap(1023, 769, 21), {0, 0, 1023, 769});
        const TBitmap32 before = l->Bitmap;
        RecordEffectUndo(doc);
        Invert(l->Bitmap);
        RecordEffectUndo(doc); // stacks the first
        Invert(l->Bitmap);
        Invert(l->Bitmap);
        if (wait)
            WaitForHistory(doc);
        PerformUndo(doc);
        PerformUndo(doc);
        EXPECT_TRUE(l->Bitmap == before) << (wait ? "after" : "before") << " compression";
        PerformRedo(doc);
        PerformRedo(doc);
        Invert(l->Bitmap);
        EXPECT_TRUE(l->Bitmap == before);
    }
}

// Compression runs a few megabytes at a time into chunks of its own: pictures that are not a
// whole number of pieces or chunks, noise that hardly compresses and a flat picture come back
// exactly, before and after the compression, and a compressed flat picture takes less room.
TEST(HistorySteps, PicturesComeBackExactlyWhateverTheirSizeInPieces)
{
    const struct {
        int w, h;
        bool noise;
    } cases[] = {{1201, 1001, true}, {1024, 1024, true}, {1025, 1023, false}, {1, 1, true}, {2049, 1, true}};
    for (const auto& c : cases)
        for (const bool wait : {false, true}) {
            SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + (wait ? " compressed" : ""));
            TDocument doc;
            doc.ResetCanvas(64, 48, 0xFF000000u);
            Multi(doc, 10);
            TBitmap32 picture = c.noise ? RandomBitmap(c.w, c.h, 5, true) : TBitmap32(c.w, c.h, 0xFF336699u);
            TBitmapLayer* l = AddSelectedLayer(doc, picture, {0, 0, float(c.w), float(c.h)});
            RecordEffectUndo(doc);
            Invert(l->Bitmap);
            const TBitmap32 changed = l->Bitmap;
            RecordEffectUndo(doc); // the first snapshot joins the stack and is compressed
            l->Bitmap.SetPixel(0, 0, 0xFF010203u);
            if (wait) {
                WaitForHistory(doc);
                if (!c.noise) {
                    EXPECT_LT(HistoryBytes(doc), 2 * uint64_t(c.w) * c.h * 4);
                }
            }
            PerformUndo(doc);
            EXPECT_TRUE(l->Bitmap == changed);
            PerformUndo(doc);
            EXPECT_TRUE(l->Bitmap == picture);
            PerformRedo(doc);
            EXPECT_TRUE(l->Bitmap == changed);
        }
}

// Once a snapshot is compressed or dropped its raw picture is let go: of the pixel blocks kept
// for reuse no more than two stay (a 1500 x 1000 picture: 6,000,000 bytes in three 2 MiB pages).
// Whether one or two stay depends on when the worker finishes, hence the bound.
TEST(HistorySteps, CompressedSnapshotsLeaveOneBlockForReuse)
{
    ReleaseCachedPixels();
    TDocument doc;
    doc.ResetCanvas(64, 48, 0xFF000000u);
    Multi(doc, 20);
    TBitmapLayer* l = AddSelectedLayer(doc, RandomBitmap(1500, 1000, 3), {0, 0, 1500, 1000});
    for (int i = 0; i < 7; ++i) { // faster than the compression: most are dropped raw
        RecordEffectUndo(doc);
        l->Bitmap.SetPixel(i, 0, 0xFF000000u | uint32_t(i));
    }
    // Fewer steps: those dropped, compressed or not yet, leave no more blocks behind.
    SetHistorySettings(doc, THistorySettings{3, uint64_t(1) << 30});
    WaitForHistory(doc);
    EXPECT_EQ(UndoStepCount(doc), 3);
    EXPECT_LE(CachedPixelBytes(), 2 * (uint64_t(3) << 21));
    EXPECT_EQ(CachedPixelBytes() % (uint64_t(3) << 21), 0u);
}
