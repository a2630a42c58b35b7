// The adjustment commands and their slider dialogs on a layer.
#include "../core/TestUtil.h"
#include "AppTestUtil.h"
#include "create/NewProject.h"
#include "effects/AdjustmentDialogs.h"
#include "effects/TRasm.h"
#include "history/History.h"
#include "shell/TMainForm.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tessaria;
using tessaria::test::AppFolderFixture;

namespace {
// Gives each test a visible main window and a selected 20 x 20 layer of uniform grey 100, so an
// expected pixel value can be worked out from a single number. MasterAlpha is 128, not 255, so
// that a dialog which changes the opacity and forgets to restore it is noticed.
struct Fixture : tessaria::test::TestForm {
    TBitmapLayer* layer = nullptr;
    Fixture()
    {
        Start();
        TDocument& d = form->Document();
        d.ResetCanvas(60, 60, Color32(255, 255, 255));
        layer = d.AddBitmapLayer();
        layer->Bitmap.SetSize(20, 20, Color32(100, 100, 100));
        layer->Bitmap.MasterAlpha = 128;
        layer->Location = TFloatRect{5, 5, 25, 25};
        d.SelectLayer(layer);
    }
};

// Queues `f` for the next turn of the event loop, which is meant to be the loop of the modal
// dialog that the following trigger() opens. Call it before trigger(), which comes back after the
// dialog has closed. It looks once and does not poll as AnswerNextModal does, so `f` gets null if
// no modal window is up at that moment.
void Inside(std::function<void(QWidget*)> f)
{
    QTimer::singleShot(0, [f] { f(QApplication::activeModalWidget()); });
}
} // namespace

TEST(AdjustmentDialogs, BrightnessShowsTheLayerOpaqueAndCancelRestores)
{
    Fixture f;
    // Starts at 0, so the check for 255 below also fails if the callback never ran.
    uint8_t alphaDuring = 0;
    Inside([&](QWidget* w) {
        auto* d = qobject_cast<TBrid*>(w);
        ASSERT_NE(d, nullptr);
        alphaDuring = f.layer->Bitmap.MasterAlpha;
        // Setting a slider's value from code emits no sliderReleased signal, so the release
        // handler is called by hand. The pixel is then read with the dialog still open, which
        // shows that the preview is written into the layer itself.
        d->Brightness()->setValue(70);
        d->BrightnessReleased();
        EXPECT_EQ(RedOf(f.layer->Bitmap.Pixel(3, 3)), 127u);
        d->reject();
    });
    f.form->Action("Image/Brightness / Contrast ...")->trigger();
    EXPECT_EQ(alphaDuring, 255);
    EXPECT_EQ(f.layer->Bitmap.MasterAlpha, 128) << "opacity comes back";
    EXPECT_EQ(RedOf(f.layer->Bitmap.Pixel(3, 3)), 100u) << "Cancel puts the backup back";
    // The second run starts from the restored grey 100 and must reach the same 127. A remainder of
    // the cancelled run would shift that result. This time the dialog is accepted, and one undo
    // has to lead back to 100.
    Inside([&](QWidget* w) {
        auto* d = qobject_cast<TBrid*>(w);
        d->Brightness()->setValue(70);
        d->BrightnessReleased();
        d->accept();
    });
    f.form->Action("Image/Brightness / Contrast ...")->trigger();
    EXPECT_EQ(RedOf(f.layer->Bitmap.Pixel(3, 3)), 127u);
    PerformUndo(f.Doc());
    EXPECT_EQ(RedOf(f.layer->Bitmap.Pixel(3, 3)), 100u);
}

TEST(AdjustmentDialogs, CancelledColourBalanceLeavesTheAdjustedPictureInUndo)
{
    Fixture f;
    Inside([&](QWidget* w) {
        auto* d = qobject_cast<TGamma*>(w);
        ASSERT_NE(d, nullptr);
        d->Slider(0)->setValue(30);
        // Applies the slider values to the layer: red goes from 100 to 100 + 30 = 130.
        d->SetBalance();
        d->reject();
    });
    f.form->Action("Image/Color Balance")->trigger();
    EXPECT_EQ(RedOf(f.layer->Bitmap.Pixel(3, 3)), 100u);
    // Cancel has already put 100 back, yet the undo snapshot holds the adjusted picture, so
    // undoing after a cancel brings the 130 into the layer. The test fixes this behaviour; a
    // change to the order of backup and restore would show here.
    PerformUndo(f.Doc());
    EXPECT_EQ(RedOf(f.layer->Bitmap.Pixel(3, 3)), 130u) << "Undo shows the last adjusted picture";
}

TEST(AdjustmentDialogs, ProcessCommands)
{
    Fixture f;
    // Pure green shows that the channels are weighted: it becomes 150, where a plain average would
    // give 255 / 3 = 85. Invert then gives 255 - 150 = 105, and one undo goes back to the grey,
    // not to the green.
    f.layer->Bitmap.SetPixel(0, 0, Color32(0, 255, 0));
    f.form->Action("Process/Grayscale")->trigger();
    EXPECT_EQ(f.layer->Bitmap.Pixel(0, 0), Color32(150, 150, 150));
    f.form->Action("Process/Invert")->trigger();
    EXPECT_EQ(f.layer->Bitmap.Pixel(0, 0), Color32(105, 105, 105));
    PerformUndo(f.Doc());
    EXPECT_EQ(f.layer->Bitmap.Pixel(0, 0), Color32(150, 150, 150));
    // Colorize cancelled in the colour dialog: unchanged, a snapshot all the same.
    const TBitmap32 before = f.layer->Bitmap;
    // Clears the kind left by the earlier commands, so that Effect below can come from Colorize
    // alone.
    f.Doc().Undo.Kind = TUndoKind::None;
    Inside([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    f.form->Action("Process/Colorize")->trigger();
    EXPECT_EQ(f.layer->Bitmap, before);
    EXPECT_EQ(f.Doc().Undo.Kind, TUndoKind::Effect);
    f.form->Action("Process/Simple Sepia")->trigger();
    // The sepia command is checked by the colour it leaves in the form's colour control, not by
    // pixels.
    EXPECT_EQ(f.form->AllColor()->currentColor(), QColor(200, 191, 119));
}

TEST(AdjustmentDialogs, ResetAndCancelGiveASoftMaskedLayerBackExactly)
{
    Fixture f;
    f.layer->Bitmap = tessaria::test::MixedAlphaBitmap(20, 20, 4); // half-transparent edges and all
    // Whole bitmaps are compared from here on. Strong contrast clips values, so calculating
    // backwards could not return every pixel; Reset and Cancel have to use a kept copy.
    const TBitmap32 before = f.layer->Bitmap;
    Inside([&](QWidget* w) {
        auto* d = qobject_cast<TBrid*>(w);
        d->Contrast()->setValue(-120);
        d->ContrastReleased();
        d->Reset();
        EXPECT_EQ(f.layer->Bitmap, before) << "Reset";
        // A new change after Reset makes sure that Cancel still finds the untouched picture and
        // not one saved in between.
        d->Brightness()->setValue(50);
        d->BrightnessReleased();
        d->reject();
    });
    f.form->Action("Image/Brightness / Contrast ...")->trigger();
    EXPECT_EQ(f.layer->Bitmap, before) << "Cancel";
    Inside([&](QWidget* w) {
        auto* d = qobject_cast<TGamma*>(w);
        // Clicking switches the quality mode while the sliders stay at zero, and accept() then
        // keeps the result. Zero settings must therefore change no pixel, even at half-transparent
        // edges.
        d->HighQuality()->click();
        d->accept();
    });
    f.form->Action("Image/Color Balance")->trigger();
    EXPECT_EQ(f.layer->Bitmap, before) << "zero settings in both modes";
}

TEST(ImageSizeDialog, LinkedFieldsAndTheCommand)
{
    Fixture f;
    f.Doc().ResetCanvas(1000, 750, Color32(9, 9, 9));
    TBitmapLayer* l = f.Doc().AddBitmapLayer();
    l->Bitmap.SetSize(10, 10);
    l->Location = TFloatRect{100, 100, 300, 250};
    Inside([&](QWidget* w) {
        auto* d = qobject_cast<TRasm*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->WidthBox()->value(), 1000);
        // The height follows the width: 500 * 750 / 1000 = 375. The size box then matches four
        // bytes per pixel in units of 1024 bytes: 500 * 375 * 4 / 1024 = 732.4, shown as 732.
        d->WidthBox()->setValue(500);
        EXPECT_EQ(d->HeightBox()->value(), 375);
        EXPECT_EQ(d->SizeBox()->value(), 732);
        d->Method()->setCurrentIndex(2);
        d->accept();
    });
    f.form->Action("Image/Image Size")->trigger();
    EXPECT_EQ(f.Doc().Canvas.Width(), 500);
    // The layer is scaled with the canvas by one half, position and size alike: left 100 becomes
    // 50, right 300 becomes 150, bottom 250 becomes 125.
    EXPECT_EQ(l->Location, (TFloatRect{50, 50, 150, 125}));
    EXPECT_EQ(f.form->StatusPanel(1)->text(), "500x375");
}

TEST(ImageSizeDialog, SizeInCentimetresAtTheDocumentsResolution)
{
    Fixture f;
    f.Doc().ResetCanvas(1181, 787, Color32(9, 9, 9)); // 10 x 6.66 cm at 300 dpi
    Inside([&](QWidget* w) {
        auto* d = qobject_cast<TRasm*>(w);
        ASSERT_NE(d, nullptr);
        // The test sets no resolution itself; 300 is what the document has after ResetCanvas.
        EXPECT_EQ(d->ResolutionBox()->value(), 300);
        // The enum value is used as the list index, so the entries of the unit box must stay in
        // the order of TSizeUnit.
        d->UnitBox()->setCurrentIndex(static_cast<int>(TSizeUnit::Centimetres));
        EXPECT_EQ(d->WidthBox()->text(), "10.0 cm");
        EXPECT_EQ(d->HeightBox()->text(), "6.7 cm");
        // A resolution of 150 dpi halves nothing: the same pixels print twice as large.
        d->ResolutionBox()->setValue(150);
        EXPECT_EQ(d->WidthBox()->text(), "20.0 cm");
        EXPECT_EQ(d->Model().Width(), 1181);
        // 12.7 cm at 150 dpi are 750 pixels; the height keeps the proportions (499.79 -> 500).
        d->WidthBox()->setValue(12.7);
        EXPECT_EQ(d->Model().Width(), 750);
        EXPECT_EQ(d->Model().Height(), 500);
        EXPECT_EQ(d->HeightBox()->text(), "8.5 cm");
        // Changing the unit converts the display and leaves the pixels alone: 750 pixels at 150
        // dpi are 5 inches, which is 127 mm.
        d->UnitBox()->setCurrentIndex(static_cast<int>(TSizeUnit::Millimetres));
        EXPECT_EQ(d->WidthBox()->text(), "127.0 mm");
        d->UnitBox()->setCurrentIndex(static_cast<int>(TSizeUnit::Inches));
        EXPECT_EQ(d->WidthBox()->text(), "5.00 in");
        d->accept();
    });
    f.form->Action("Image/Image Size")->trigger();
    EXPECT_EQ(f.Doc().Canvas.Width(), 750);
    EXPECT_EQ(f.Doc().Canvas.Height(), 500);
    // The resolution typed in the dialog has to reach the document together with the new pixel
    // size.
    EXPECT_EQ(f.Doc().Resolution, 150);
}

