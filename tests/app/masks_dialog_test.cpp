// The "Masks" dialog: preview, OK with one undo step, Cancel, and the close box.
#include "AppTestUtil.h"
#include "codecs/Picture.h"
#include "decorations/TMaski.h"
#include "history/History.h"
#include "shell/TMainForm.h"
#include "widgets/TThumbnailGrid.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tessaria;
using tessaria::test::AppFolderFixture;

namespace {
// Opens the main window with one mask file and one selected opaque layer, and lets each test act
// inside the modal dialog. A test hands RunDialog a function, which runs once the mask gallery is
// ready and ends by closing the dialog. The test then checks two layer pixels, one kept and one
// hidden by the mask, and the kind of undo step recorded. The mask must be on disk before the form
// starts, and the layer must be selected before the dialog opens.
struct Fixture : tessaria::test::TestForm {
    TBitmapLayer* layer = nullptr;
    Fixture()
    {
        QDir(dir.path()).mkpath("Masks");
        TBitmap32 mask(10, 10, Color32(0, 0, 0));
        // White keeps and black hides. The 10-pixel mask is stretched over the 40-pixel layer, so
        // layer column 5 falls at mask column 1, which is white, and column 35 at column 8, which
        // is black.
        mask.FillRect(0, 0, 5, 10, Color32(255, 255, 255));
        SavePng24(Path("Masks/M01.png"), mask);
        Start();
        TDocument& d = form->Document();
        d.ResetCanvas(100, 100, Color32(255, 255, 255));
        layer = d.AddBitmapLayer();
        layer->Bitmap.SetSize(40, 40, Color32(200, 0, 0));
        layer->Location = TFloatRect{10, 10, 50, 50};
        d.SelectLayer(layer);
    }
    void RunDialog(std::function<void(TMaski*)> inside)
    {
        // ShowMasks blocks until the dialog closes, so the work is queued first and runs in the
        // dialog's own event loop. The function given has to close the dialog, or the call would
        // not return.
        QTimer::singleShot(0, [this, inside] {
            TMaski* d = form->MasksDialog();
            // Waiting for a signal that has already been sent would use up the whole timeout, so
            // the test waits only while loading is still going on.
            if (d->Gallery()->Loading()) {
                QSignalSpy done(d->Gallery(), &TThumbnailGrid::Loaded);
                done.wait(3000);
            }
            d->Gallery()->setCurrentRow(0);
            inside(d);
        });
        form->ShowMasks();
    }
};
} // namespace

TEST(MasksDialog, PreviewThenCancelRestores)
{
    Fixture f;
    f.RunDialog([&f](TMaski* d) {
        d->Preview();
        EXPECT_EQ(AlphaOf(f.layer->Bitmap.Pixel(35, 20)), 0u) << "the preview shows at once";
        d->reject();
    });
    EXPECT_EQ(AlphaOf(f.layer->Bitmap.Pixel(35, 20)), 255u);
    EXPECT_EQ(f.form->Document().Undo.Kind, TUndoKind::None);
}

// A mask clicked in the gallery, or "Invert mask" ticked, shows by itself a moment later.
TEST(MasksDialog, AClickOnAMaskPreviewsIt)
{
    Fixture f;
    f.RunDialog([&f](TMaski* d) {
        // RunDialog has already chosen row 0, and choosing the current row again signals no
        // change, so the selection is cleared first.
        d->Gallery()->setCurrentRow(-1);
        d->Gallery()->setCurrentRow(0);
        QTest::qWait(TMaski::kLivePreviewDelayMs + 250);
        EXPECT_EQ(AlphaOf(f.layer->Bitmap.Pixel(35, 20)), 0u) << "the mask shows without Preview";
        EXPECT_EQ(AlphaOf(f.layer->Bitmap.Pixel(5, 20)), 255u);
        d->Invert()->setChecked(true);
        QTest::qWait(TMaski::kLivePreviewDelayMs + 250);
        EXPECT_EQ(AlphaOf(f.layer->Bitmap.Pixel(35, 20)), 255u) << "inverted";
        EXPECT_EQ(AlphaOf(f.layer->Bitmap.Pixel(5, 20)), 0u);
        d->reject();
    });
    EXPECT_EQ(AlphaOf(f.layer->Bitmap.Pixel(35, 20)), 255u);
    EXPECT_EQ(f.form->Document().Undo.Kind, TUndoKind::None);
}

TEST(MasksDialog, OkRecordsOneUndoOfTheUnmaskedLayer)
{
    Fixture f;
    f.RunDialog([](TMaski* d) {
        // The preview is inverted but the box is unticked before OK. Had OK masked the previewed
        // pixels again, column 5 would stay hidden. That it is opaque shows that OK starts from
        // the unmasked layer.
        d->Invert()->setChecked(true);
        d->Preview();
        d->Invert()->setChecked(false);
        d->accept();
    });
    EXPECT_EQ(AlphaOf(f.layer->Bitmap.Pixel(5, 20)), 255u);
    EXPECT_EQ(AlphaOf(f.layer->Bitmap.Pixel(35, 20)), 0u);
    EXPECT_EQ(f.form->Document().Undo.Kind, TUndoKind::Effect);
    PerformUndo(f.form->Document());
    EXPECT_EQ(AlphaOf(f.layer->Bitmap.Pixel(35, 20)), 255u) << "the snapshot holds the unmasked layer";
}

TEST(MasksDialog, CloseBoxKeepsTheLastPreview)
{
    Fixture f;
    f.RunDialog([](TMaski* d) {
        d->Preview();
        // Unlike reject(), which restores the layer, closing the window leaves the previewed
        // pixels in place and records no undo step.
        d->close();
    });
    EXPECT_EQ(AlphaOf(f.layer->Bitmap.Pixel(35, 20)), 0u);
    EXPECT_EQ(f.form->Document().Undo.Kind, TUndoKind::None);
}
