// The decoration dialogs: Preview (never stacking), OK with its one undo step, Cancel, the close
// box, and the refusals, for frames, shadow, halo, borders and the button effect.
#include "AppTestUtil.h"
#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "decorations/Frames.h"
#include "decorations/Shadow.h"
#include "decorations/TCropLa.h"
#include "decorations/TDecorationDialogs.h"
#include "decorations/TProGeomo.h"
#include "edit/LayerCommands.h"
#include "history/History.h"
#include "history/Steps.h"
#include "recipes/Recipe.h"
#include "shell/TMainForm.h"
#include "view/TImgView32.h"
#include "widgets/Placement.h"
#include "widgets/TCollapsiblePanel.h"
#include "widgets/TThumbnailGrid.h"

#include <QtCore/QDir>
#include <QtCore/QMetaObject>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QScreen>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>

#include <gtest/gtest.h>

#include <functional>

using namespace tessaria;

namespace {

// Base state for the tests: a 400 x 300 white canvas with one selected 200 x 100 picture layer.
// The canvas sizes, crop offsets and thicknesses expected further down are worked out from these
// numbers, so changing them here changes those results too.
struct Fixture : tessaria::test::TestForm {
    TBitmapLayer* layer = nullptr;
    // The untouched reference picture. The layer gets its own copy, so a test can compare the
    // layer with this after a preview, a Cancel or an undo.
    TBitmap32 photo;
    // Left, top, right, bottom: 200 wide and 100 high, the size of the photo, so the layer starts
    // at scale 1 and pixel counts carry straight over to document units.
    TFloatRect where{10, 10, 210, 110};
    Fixture()
    {
        // The folders and bitmaps are written before Start(), so they are already on disk when the
        // form comes up.
        QDir(dir.path()).mkpath("SFrames");
        QDir(dir.path()).mkpath("Patterns");
        TBitmap32 tile(20, 20, Color32(150, 100, 50));
        tile.FillRect(0, 0, 20, 4, Color32(250, 230, 200));
        SaveBmp32(Path("SFrames/01.bmp"), tile);
        // Wider than high on purpose: this is the tile in gallery row 1 that the frames dialog
        // must refuse as not square. Row 0 is the square 01.bmp.
        SaveBmp32(Path("SFrames/02 oblong.bmp"), TBitmap32(20, 10, Color32(90, 90, 90)));
        // One flat colour, so any pixel taken from the ornament band or from a thumbnail can be
        // checked against exactly this green.
        SaveBmp32(Path("Patterns/pat1.bmp"), TBitmap32(8, 8, Color32(10, 200, 10)));
        Start();
        Doc().ResetCanvas(400, 300, Color32(255, 255, 255));
        photo.SetSize(200, 100);
        // Red holds x and green holds 2y, both under 256 here, so each pixel tells its own
        // position and a crop that is off by one shows. Pixel (20, 10) is red 20, green 20, blue
        // 30. Blue wraps: at (199, 99) the sum 298 becomes 42.
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                photo.SetPixel(x, y, Color32(uint32_t(x), uint32_t(y * 2), uint32_t((x + y) & 0xFF)));
        layer = Doc().AddBitmapLayer();
        layer->Bitmap = photo;
        layer->Bitmap.DrawMode = TDrawMode::Blend;
        layer->Location = where;
        Doc().SelectLayer(layer);
    }
};

// Opens one dialog through its menu entry or button and runs `inside` while it shows.
struct DialogCase {
    // Shown in failure traces, and also the key by which the Button Effect row is looked up, so
    // renaming a row can break that search.
    const char* name;
    // Both functions take the form as an argument because the table is built once, while each
    // Fixture brings up a form of its own.
    std::function<TDecorationDialog*(TMainForm&)> dialog;
    // Has to return only after the dialog has closed; RunDialog depends on that to run its
    // callback while the dialog shows.
    std::function<void(TMainForm&)> open;
    TUndoKind undo; // what OK records
};

// Tests pick rows by index as well as by loop: 0 frames, 1 shadow, 2 halo, 3 borders, 4 button, 5
// rotate. Keep the order and add new rows at the end. The ways of opening differ on purpose,
// between main menu, pop-up menu and panel button. Button Effect expects None, so OK there leaves
// nothing to undo.
const DialogCase kCases[] = {
    {"Picture Frames", [](TMainForm& f) -> TDecorationDialog* { return f.FramesDialog(); },
     [](TMainForm& f) { f.Action("Image/Add Picture Frame")->trigger(); }, TUndoKind::Geom},
    {"Add Shadow", [](TMainForm& f) -> TDecorationDialog* { return f.ShadowDialog(); },
     [](TMainForm& f) { f.Action("Selection/Add Shadow")->trigger(); }, TUndoKind::Geom},
    {"Halo Effect", [](TMainForm& f) -> TDecorationDialog* { return f.HaloDialog(); },
     [](TMainForm& f) { f.LayerPropertiesPanel()->findChild<QPushButton*>("LayerButton Halo Effect")->click(); },
     TUndoKind::Geom},
    {"Simple Borders", [](TMainForm& f) -> TDecorationDialog* { return f.BordersDialog(); },
     [](TMainForm& f) { f.Action("Popup/Add Borders")->trigger(); }, TUndoKind::Geom},
    {"Button Effect", [](TMainForm& f) -> TDecorationDialog* { return f.ButtonDialog(); },
     [](TMainForm& f) { f.Action("Image/Button Effect")->trigger(); }, TUndoKind::None},
    {"Rotate", [](TMainForm& f) -> TDecorationDialog* { return f.RotateDialog(); },
     [](TMainForm& f) { f.Action("Popup/Rotate/Free Rotate")->trigger(); }, TUndoKind::Geom},
};

// The callback is queued before the dialog opens, because opening blocks in the dialog's own event
// loop and the queued call runs inside that loop. The callback must therefore end the dialog with
// accept, reject or close; otherwise open never returns and the test hangs.
void RunDialog(Fixture& f, const DialogCase& c, std::function<void(TDecorationDialog*)> inside)
{
    // Tells a dialog that never opened from one whose checks passed; without it a menu entry that
    // does nothing would let the test succeed without checking anything.
    bool ran = false;
    QTimer::singleShot(0, [&] {
        TDecorationDialog* d = c.dialog(*f.form);
        // An ASSERT inside a lambda leaves only the lambda. The flag then stays false, so the
        // check at the end of RunDialog fails as well.
        ASSERT_TRUE(d->isVisible()) << c.name;
        if (auto* frames = qobject_cast<TFrama*>(d)) {
            // The wait is made only while loading is still going on: a spy waits for the next
            // signal, so if Loaded had already come it would sit out the whole three seconds.
            if (frames->Gallery()->Loading()) {
                QSignalSpy done(frames->Gallery(), &TThumbnailGrid::Loaded);
                done.wait(3000);
            }
            // Chooses the square tile, so that Preview and OK have something to work with. A
            // callback that needs another tile sets the row again itself.
            frames->Gallery()->setCurrentRow(0);
        }
        // Set before the callback, so an ASSERT that ends the callback early is not also reported
        // as a dialog that did not open.
        ran = true;
        inside(d);
    });
    // Blocks until the callback has closed the dialog. The queued lambda borrows this function's
    // locals, which are still alive during that time.
    c.open(*f.form);
    EXPECT_TRUE(ran) << c.name << " did not open";
}

} // namespace

TEST(DecorationDialogs, PreviewNeverStacksAndOkIsOneUndoStep)
{
    for (const DialogCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new form and document for each dialog, so undo state and remembered dialog settings do
        // not leak from one case to the next.
        Fixture f;
        // Declared outside the callback because the result of OK is compared with it after the
        // dialog has gone.
        TBitmap32 once;
        TFloatRect onceWhere;
        RunDialog(f, c, [&](TDecorationDialog* d) {
            d->Preview();
            once = f.layer->Bitmap;
            onceWhere = f.layer->Location;
            EXPECT_FALSE(once == f.photo) << "the preview shows on the layer";
            // If the second preview worked on the first one's result, a frame or border would be
            // drawn around the already framed picture and the bitmap would grow.
            d->Preview();
            EXPECT_EQ(f.layer->Bitmap, once) << "a second preview starts from the backup";
            EXPECT_EQ(f.layer->Location, onceWhere);
            d->accept();
        });
        // OK must give exactly what one preview gave, although two were shown: it neither adds
        // another round nor falls back to the original.
        EXPECT_EQ(f.layer->Bitmap, once);
        EXPECT_EQ(f.Doc().SelectionFrame()->Location, f.layer->Location) << "the frame fits the layer";
        EXPECT_EQ(f.Doc().Undo.Kind, c.undo);
        // Button Effect is left out because it records no snapshot, so there would be nothing for
        // Undo to bring back.
        if (c.undo != TUndoKind::None) {
            f.form->Action("Edit/Undo")->trigger();
            EXPECT_EQ(f.layer->Bitmap, f.photo);
            EXPECT_EQ(f.layer->Location, f.where);
        }
    }
}

TEST(DecorationDialogs, CancelPutsBackAndTheCloseBoxKeepsThePreview)
{
    for (const DialogCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // Both runs share one fixture. The first must leave everything as it was, since the second
        // starts from that state.
        RunDialog(f, c, [&](TDecorationDialog* d) {
            d->Preview();
            d->reject();
        });
        EXPECT_EQ(f.layer->Bitmap, f.photo);
        EXPECT_EQ(f.layer->Location, f.where);
        EXPECT_EQ(f.Doc().SelectionFrame()->Location, f.where);
        EXPECT_EQ(f.Doc().Undo.Kind, TUndoKind::None);
        TBitmap32 previewed;
        RunDialog(f, c, [&](TDecorationDialog* d) {
            d->Preview();
            previewed = f.layer->Bitmap;
            // A stock QDialog turns close() into reject(). Here the two have different results:
            // reject restores the layer, while close leaves the last preview standing.
            d->close();
        });
        EXPECT_EQ(f.layer->Bitmap, previewed) << "the last preview stays";
        EXPECT_EQ(f.Doc().Undo.Kind, TUndoKind::None) << "and no snapshot is recorded";
    }
}

TEST(DecorationDialogs, RefusalsShowAMessageAndChangeNothing)
{
    // An oblong tile, and a thickness under one pixel (1 % of 40 pixels): the error box, the
    // layer as it was, no snapshot, and the dialog still open after OK.
    const struct {
        // The first case has an oblong tile but enough thickness, 10 % of a 200 x 40 picture, so
        // only the shape can be refused. The second has the square tile on a 40 x 40 picture,
        // where 1 % is 0.4 pixel, so only the thickness can be.
        int row, percent, width;
        const char* words;
    } cases[] = {{1, 10, 200, "is not square"}, {0, 1, 40, "thinner than one pixel"}};
    for (const auto& c : cases) {
        Fixture f;
        f.layer->Bitmap = TBitmap32(c.width, 40, 0xFF000000u);
        // A copy of the small replacement bitmap; the fixture's photo is no use for comparison in
        // this test.
        const TBitmap32 before = f.layer->Bitmap;
        QString message;
        RunDialog(f, kCases[0], [&](TDecorationDialog* d) {
            auto* frames = static_cast<TFrama*>(d);
            // Overrides row 0, which RunDialog has just chosen.
            frames->Gallery()->setCurrentRow(c.row);
            frames->SizeBox()->setValue(c.percent);
            // The answer is set up before accept() is called, because the message box is modal and
            // accept() does not return until someone has closed it.
            test::AnswerNextMessageBox([&message](QMessageBox* box) {
                message = box->text();
                box->accept();
            });
            d->accept();
            EXPECT_TRUE(d->isVisible()) << "a refused OK leaves the dialog open";
            // The refused OK did not close the dialog, so it has to be ended here for RunDialog to
            // return.
            d->reject();
        });
        EXPECT_TRUE(message.contains(c.words)) << message.toStdString();
        EXPECT_EQ(f.Doc().Undo.Kind, TUndoKind::None);
        EXPECT_EQ(f.layer->Bitmap, before);
    }
}

TEST(DecorationDialogs, SettingsFollowTheTarget)
{
    Fixture f;
    // The button effect's depth comes from the target's width; the inner border's limit from
    // the main width; both kept with the other settings between uses.
    RunDialog(f, kCases[4], [&](TDecorationDialog* d) {
        auto* b = static_cast<TEButos*>(d);
        // 4800 / 200 is 24, which is over the limit, so the limit is what shows.
        EXPECT_EQ(b->DepthBox()->value(), 16) << "round(4800 / 200) held to 16";
        b->reject();
    });
    // With no layer selected, the dialogs work on the canvas instead, so the width that counts is
    // now 400.
    f.Doc().SelectLayer(nullptr);
    RunDialog(f, kCases[4], [&](TDecorationDialog* d) {
        EXPECT_EQ(static_cast<TEButos*>(d)->DepthBox()->value(), 12) << "the canvas: round(4800 / 400)";
        d->accept();
    });
    // The button effect draws within the canvas: after OK the status bar still reports the old
    // size.
    EXPECT_EQ(f.form->StatusPanel(1)->text(), "400x300");
    f.Doc().SelectLayer(f.layer);
    RunDialog(f, kCases[3], [&](TDecorationDialog* d) {
        auto* s = static_cast<TSbor*>(d);
        EXPECT_EQ(s->InnerWidth()->maximum(), 19);
        s->MainWidth()->setValue(5);
        // The limit follows the main width less one: 5 gives 4. The 19 seen before the change fits
        // a main width of 20 in the same way.
        EXPECT_EQ(s->InnerWidth()->maximum(), 4);
        EXPECT_EQ(s->InnerWidth()->value(), 3);
        EXPECT_EQ(s->Patterns()->count(), 38);
        EXPECT_EQ(s->Patterns()->currentRow(), 0) << "the first pattern is chosen on activation";
        s->UseOrnament()->setChecked(true);
        d->accept();
    });
    // The border goes around the picture: 200 + 2 x 5 = 210.
    EXPECT_EQ(f.layer->Bitmap.Width(), 210);
    // The corner pixel belongs to the outer band, and its green is that of pat1.bmp, so the
    // ornament comes from the pattern in row 0.
    EXPECT_EQ(f.layer->Bitmap.Pixel(0, 0), Color32(10, 200, 10)) << "the ornament tiles the main band";
    // The form returns the same dialog with its values kept, so the width set in the last use is
    // still there.
    EXPECT_EQ(f.form->BordersDialog()->MainWidth()->value(), 5);
    // Framing the canvas grows it by twice the thickness.
    f.Doc().SelectLayer(nullptr);
    // The dialog's default of 10 % applies: a tenth of 400 is 40, added on both sides, which makes
    // 480.
    RunDialog(f, kCases[0], [&](TDecorationDialog* d) { d->accept(); });
    EXPECT_EQ(f.Doc().Canvas.Width(), 480);
    EXPECT_EQ(f.Doc().Undo.Kind, TUndoKind::Effect) << "the canvas records an effect snapshot";
}

TEST(DecorationDialogs, TheRotationBoxAndGaugeStayEqual)
{
    Fixture f;
    QString message, english;
    RunDialog(f, kCases[5], [&](TDecorationDialog* d) {
        auto* r = static_cast<TPovor*>(d);
        // First direction: moving the gauge writes the number into the box. The lines after it
        // test the other direction, from box to gauge.
        r->AngleGauge()->setValue(30);
        EXPECT_EQ(r->AngleBox()->text(), "30");
        // Set up before the text changes, because the out-of-range value brings up its message at
        // once and the test would otherwise stand still in that box.
        test::AnswerNextMessageBox([&](QMessageBox* box) {
            message = box->text();
            english = box->informativeText();
            box->accept();
        });
        r->AngleBox()->setText("200");
        // setText does not emit textEdited, which Qt keeps for changes made by the user, so the
        // signal is sent by hand to stand for typing.
        emit r->AngleBox()->textEdited("200");
        EXPECT_EQ(r->AngleGauge()->value(), 30) << "the gauge keeps its place";
        r->AngleBox()->setText("90");
        emit r->AngleBox()->textEdited("90");
        // After a refused value the box still works: the next valid number moves the gauge again.
        EXPECT_EQ(r->AngleGauge()->value(), 90);
        d->accept();
    });
    EXPECT_EQ(message, QString::fromUtf8("Значения могут лежать в диапазоне от -180 до 180 градусов."));
    EXPECT_TRUE(english.contains("from -180 to 180 degrees")) << "the same in English beneath: " << english.toStdString();
    // A quarter turn swaps the sides, so 200 x 100 becomes 100 x 200.
    EXPECT_EQ(f.layer->Bitmap.Width(), 100) << "turned a quarter";
    EXPECT_EQ(f.layer->Bitmap.Height(), 200);
    // The left edge stays put and the right one follows from the new width, 10 + 100 = 110.
    // Turning about the middle of the old place would have given 60 to 160 instead.
    EXPECT_EQ(f.layer->Location.Left, 10);
    EXPECT_NEAR(f.layer->Location.Right, 110, 1e-3);
}

TEST(CanvasCut, PanelProportionsOkAndCancel)
{
    Fixture f;
    // The layer is deselected first, so the cut works on the canvas with nothing selected.
    f.Doc().SelectLayer(nullptr);
    f.form->Action("Image/Cut Canvas")->trigger();
    // The cutting rectangle is itself a layer in the document, marked by its tag. Its Location can
    // be set directly, as dragging would do, and it has to be gone after OK or Cancel.
    TPositionedLayer* cut = f.Doc().FirstToolRectangle();
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->Tag, kTagCutRect);
    EXPECT_TRUE(f.form->CropPanel()->isVisible());
    EXPECT_FALSE(f.form->LayerPropertiesPanel()->isVisible());
    // 300 wide and 70 high, a height that fits none of the proportions used below, so the changes
    // to Bottom must come from the proportion boxes.
    cut->Location = TFloatRect{40, 30, 340, 100};
    f.form->CropProportions()->setCurrentIndex(4); // "Photo 10 x 15"
    // The width of 300 is kept and the height follows: 300 x 10 / 15 = 200, and 30 + 200 = 230.
    EXPECT_FLOAT_EQ(cut->Location.Bottom, 230);
    f.form->CropPortrait()->click();
    // Portrait turns the ratio over: 300 x 15 / 10 = 450, and 30 + 450 = 480. That is beyond the
    // canvas height of 300, so the rectangle is not held to the canvas at this point.
    EXPECT_FLOAT_EQ(cut->Location.Bottom, 480);
    // Back to the first entry before the rectangle is set by hand; the 100 x 80 below then goes
    // through OK unaltered.
    f.form->CropProportions()->setCurrentIndex(0);
    cut->Location = TFloatRect{40, 30, 140, 110};
    f.form->CropPanel()->findChild<QPushButton*>("Crops OK")->click();
    EXPECT_EQ(f.Doc().Canvas.Width(), 100);
    EXPECT_EQ(f.Doc().Canvas.Height(), 80);
    // The layer moves against the cut's corner (40, 30): 10 - 40 = -30 and 10 - 30 = -20. It keeps
    // its full 200 x 100 and simply hangs over the new canvas edges; its own bitmap is not
    // cropped.
    EXPECT_EQ(f.layer->Location, (TFloatRect{-30, -20, 170, 80}));
    EXPECT_EQ(f.Doc().FirstToolRectangle(), nullptr);
    EXPECT_EQ(f.form->StatusPanel(1)->text(), "100x80");
    f.form->Action("Edit/Undo")->trigger();
    EXPECT_EQ(f.Doc().Canvas.Width(), 400);
    // One undo brings back both parts of the cut, the canvas size and the layer positions.
    EXPECT_EQ(f.layer->Location, f.where);
    f.form->Action("Image/Cut Canvas")->trigger();
    // The second cut is opened only to be cancelled: the rectangle must go and the canvas must
    // keep its size.
    f.form->CropPanel()->findChild<QPushButton*>("Crops Cancel")->click();
    EXPECT_EQ(f.Doc().FirstToolRectangle(), nullptr);
    EXPECT_EQ(f.Doc().Canvas.Width(), 400);
}

TEST(CropDialog, OkCropsCancelKeepsAndTheLockedModeKeepsTheRatio)
{
    Fixture f;
    // Normal mode: the rectangle set, OK crops with one undo step.
    QTimer::singleShot(0, [&] {
        // Queued before the menu action below for the same reason as in RunDialog: the crop dialog
        // blocks until it is closed from here.
        TCropLa* d = f.form->CropDialog();
        EXPECT_TRUE(d->CancelButton()->isEnabled());
        const TFloatRect r = d->View()->Rectangle();
        EXPECT_FLOAT_EQ(r.Right - r.Left, 64) << "a 64 x 64 rectangle to start";
        EXPECT_NEAR((r.Left + r.Right) / 2, 100, 1) << "in the middle";
        const TBitmap32& painted = d->View()->Painted();
        // The last pixel of the photo has red 199. Half of it is about 100, so the bounds of 80
        // and 120 accept roughly half brightness without fixing the exact rounding.
        const uint32_t red = RedOf(painted.Pixel(painted.Width() - 1, painted.Height() - 1));
        EXPECT_LT(red, 120u) << "darkened outside the rectangle (199 in the photo there)";
        EXPECT_GT(red, 80u);
        // In picture pixels: 120 - 20 = 100 wide and 60 - 10 = 50 high. The pixel at (20, 10) of
        // the photo becomes (0, 0) of the result.
        d->View()->SetRectangle(TFloatRect{20, 10, 120, 60});
        d->accept();
    });
    f.form->Action("Selection/Crop Layer")->trigger();
    EXPECT_EQ(f.layer->Bitmap.Width(), 100);
    EXPECT_EQ(f.layer->Bitmap.Pixel(0, 0), f.photo.Pixel(20, 10));
    EXPECT_EQ(f.Doc().Undo.Kind, TUndoKind::Geom);
    f.form->Action("Edit/Undo")->trigger();
    EXPECT_EQ(f.layer->Bitmap, f.photo);
    // Cancel keeps the layer.
    QTimer::singleShot(0, [&] { f.form->CropDialog()->reject(); });
    // The same dialog through the pop-up menu, so both menu entries are covered.
    f.form->Action("Popup/Crop Layer")->trigger();
    EXPECT_EQ(f.layer->Bitmap, f.photo);
    // Locked: Cancel disabled; dragging a handle keeps width / height = 2; the location stays.
    f.Doc().Undo.Kind = TUndoKind::None;
    QTimer::singleShot(0, [&] {
        TCropLa* d = f.form->CropDialog();
        // In this mode the user cannot back out, so accept() is the way the callback ends the
        // dialog.
        EXPECT_FALSE(d->CancelButton()->isEnabled());
        TCropView* v = d->View();
        // 60 x 30, already at the ratio of 2, so the drag starts from a valid rectangle.
        v->SetRectangle(TFloatRect{20, 20, 80, 50});
        // ToView turns picture coordinates into widget coordinates, which the simulated mouse
        // needs; the scale between them depends on the size of the view.
        const QPointF corner = v->ToView(80, 50);
        QTest::mousePress(v, Qt::LeftButton, {}, corner.toPoint());
        // Far more to the right than down on purpose. At scale 1 a free drag would give 100 x 35,
        // a ratio of about 2.9, so staying near 2 shows that the lock corrects the rectangle.
        QTest::mouseMove(v, (corner + QPointF(40, 5)).toPoint());
        QTest::mouseRelease(v, Qt::LeftButton, {}, (corner + QPointF(40, 5)).toPoint());
        const TFloatRect r = v->Rectangle();
        EXPECT_GT(r.Right, 80);
        EXPECT_NEAR((r.Right - r.Left) / (r.Bottom - r.Top), 2.0, 0.05);
        d->accept();
    });
    ILockedCrop& templates = *f.form->CropDialog(); // as template application calls it
    // Blocks until the queued callback accepts, so the checks after it see the finished crop.
    templates.CropLocked(f.Doc(), 2.0);
    EXPECT_EQ(f.Doc().Undo.Kind, TUndoKind::None) << "no snapshot in the locked mode";
    // The bitmap has shrunk but the place has not, so the cropped part is stretched over the old
    // 200 x 100. The ratio of 2 matches that place, which keeps the picture from being distorted.
    EXPECT_EQ(f.layer->Location, f.where);
    // The tolerance leaves room for whole pixels: the width and height of a bitmap cannot always
    // meet the ratio exactly.
    EXPECT_NEAR(double(f.layer->Bitmap.Width()) / f.layer->Bitmap.Height(), 2.0, 0.05);
}

TEST(PerspectiveDialog, DragsTheWholeQuadrilateralAndApplies)
{
    Fixture f;
    QTimer::singleShot(0, [&] {
        TProGeomo* d = f.form->PerspectiveDialog();
        TPerspectiveView* v = d->View();
        EXPECT_EQ(v->Preview().Width(), 528 - 50) << "fitted less 50 pixels";
        // The photo is twice as wide as it is high, so a width of 478 gives 478 / 2 = 239.
        EXPECT_EQ(v->Preview().Height(), 239);
        // A copy of the starting corners; every later position, and the one after Reset, is
        // measured from it.
        const auto before = v->Corners();
        // A press away from every corner drags all four.
        QTest::mousePress(v, Qt::LeftButton, {}, QPoint(200, 100));
        QTest::mouseMove(v, QPoint(210, 104));
        QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(210, 104));
        for (int i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(v->Corners()[size_t(i)].X, before[size_t(i)].X + 10);
            EXPECT_DOUBLE_EQ(v->Corners()[size_t(i)].Y, before[size_t(i)].Y + 4);
        }
        // The picture has moved 10 right and 4 down, so a point this near the top left corner is
        // no longer covered by it.
        EXPECT_EQ(v->Picture().Pixel(2, 2), 0xFF7F7F7Fu) << "the checkerboard shows where the picture moved away";
        // A press on a corner drags that corner alone.
        const QPoint c1(int(v->Corners()[1].X), int(v->Corners()[1].Y));
        // The corner is rounded down to whole pixels for the press. That does no harm, because the
        // corner moves by the mouse's travel and not to the mouse's position.
        QTest::mousePress(v, Qt::LeftButton, {}, c1);
        QTest::mouseMove(v, c1 + QPoint(20, 0));
        QTest::mouseRelease(v, Qt::LeftButton, {}, c1 + QPoint(20, 0));
        // The two drags add up: 10 with the whole shape and 20 alone make 30, while corner 2 has
        // only the first 10.
        EXPECT_DOUBLE_EQ(v->Corners()[1].X, before[1].X + 30);
        EXPECT_DOUBLE_EQ(v->Corners()[2].X, before[2].X + 10);
        d->Reset();
        EXPECT_DOUBLE_EQ(v->Corners()[1].X, before[1].X);
        // After Reset the corners are where they began, so accepting keeps the picture 200 wide
        // but still records its undo step.
        d->accept();
    });
    f.form->Action("Process/Perspective Correction")->trigger();
    EXPECT_EQ(f.layer->Bitmap.Width(), 200);
    EXPECT_EQ(f.Doc().Undo.Kind, TUndoKind::Geom);
    // The Perspective tab's "Apply effect" with no thumbnail chosen does nothing.
    f.Doc().Undo.Kind = TUndoKind::None;
    f.form->PropertyTabs()->findChild<QPushButton*>("Button13")->click();
    EXPECT_EQ(f.Doc().Undo.Kind, TUndoKind::None);
}

// A control change previews by itself, kLivePreviewDelayMs after the last change; Cancel puts
// the target back as before.
TEST(DecorationDialogs, AControlChangePreviewsByItself)
{
    for (const DialogCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        RunDialog(f, c, [&](TDecorationDialog* d) {
            EXPECT_EQ(f.layer->Bitmap, f.photo) << "nothing is drawn on opening";
            // Moves the first slider, or failing that the first spin box, by one step, and
            // downwards when it is at its maximum. Setting the value it already has would send no
            // change signal, and no preview would follow.
            if (auto* slider = d->findChild<QSlider*>())
                slider->setValue(slider->value() < slider->maximum() ? slider->value() + 1 : slider->value() - 1);
            else if (auto* spin = d->findChild<QSpinBox*>())
                spin->setValue(spin->value() < spin->maximum() ? spin->value() + 1 : spin->value() - 1);
            // qWait keeps the event loop running, so the preview timer can fire; the extra 250 ms
            // is a margin for slow machines.
            QTest::qWait(TDecorationDialog::kLivePreviewDelayMs + 250);
            EXPECT_FALSE(f.layer->Bitmap == f.photo) << "the change showed without Preview";
            d->reject();
        });
        EXPECT_EQ(f.layer->Bitmap, f.photo) << "Cancel puts it back";
        EXPECT_EQ(f.layer->Location, f.where);
    }
}

// Each dialog's controls take their captions, ranges and defaults from the settings the core
// describes once (the same the command line checks against).
TEST(DecorationDialogs, ControlsTakeTheSettingsDescriptions)
{
    Fixture f;
    // Looks for a label with exactly the setting's caption, which ties the text on screen to the
    // description in the core.
    const auto label = [](QWidget* d, const TIntSetting& s) {
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->text() == QString::fromUtf8(s.Caption))
                return true;
        return false;
    };
    // Finds the slider by its range, so a wrong range makes the search itself fail. It returns the
    // first match, so two sliders with equal ranges in one dialog could not be told apart.
    const auto sliderFor = [](QWidget* d, const TIntSetting& s) -> QSlider* {
        for (QSlider* g : d->findChildren<QSlider*>())
            if (g->minimum() == s.Minimum && g->maximum() == s.Maximum)
                return g;
        return nullptr;
    };
    const auto spinFor = [](QWidget* d, const TIntSetting& s) -> QSpinBox* {
        for (QSpinBox* b : d->findChildren<QSpinBox*>())
            if (b->minimum() == s.Minimum && b->maximum() == s.Maximum)
                return b;
        return nullptr;
    };
    // The first pair names its type in full and the braced ones after it take theirs from it.
    for (const auto& [dialog, setting] : {std::pair<QWidget*, TIntSetting>{f.form->ShadowDialog(), kShadowSize},
                                          {f.form->ShadowDialog(), kShadowBlur},
                                          {f.form->HaloDialog(), kHaloSize}}) {
        SCOPED_TRACE(setting.Caption);
        QSlider* g = sliderFor(dialog, setting);
        // ASSERT and not EXPECT, because the pointer is used in the next line.
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->value(), setting.Default);
        EXPECT_TRUE(label(dialog, setting));
    }
    // These dialogs are fetched but never opened here. That matters for the button depth: on
    // opening it is worked out from the target's width, and then it would no longer be the
    // default.
    for (const auto& [dialog, setting] : {std::pair<QWidget*, TIntSetting>{f.form->FramesDialog(), kFramePercent},
                                          {f.form->ButtonDialog(), kButtonWidth},
                                          {f.form->ButtonDialog(), kButtonDepth},
                                          {f.form->BordersDialog(), kBorderWidth}}) {
        SCOPED_TRACE(setting.Caption);
        QSpinBox* b = spinFor(dialog, setting);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->value(), setting.Default);
        EXPECT_TRUE(label(dialog, setting));
    }
    // The settings structs start at the same defaults.
    EXPECT_EQ(TShadowSettings{}.Size, 8);
    EXPECT_EQ(TShadowSettings{}.Blur, 15);
    EXPECT_EQ(TFrameSettings{}.Percent, 10);
    EXPECT_EQ(TButtonSettings{}.Depth, 2);
    // Links the two halves of the test: what a dialog hands over before any change equals a
    // default-built settings struct.
    EXPECT_EQ(f.form->ShadowDialog()->Settings().Size, TShadowSettings{}.Size);
}

// Typed numbers preview without Tab or Enter (brought into range as OK will), Enter in a number
// box previews instead of closing the dialog, and a colour chosen previews by itself.
TEST(DecorationDialogs, TypedNumbersColoursAndEnterPreview)
{
    // Types as a user would. A spin box keeps its text in an inner line edit, so that is looked up
    // when the widget is not a line edit itself. The old text is selected first, so the typed one
    // replaces it and is not added to it.
    const auto typeInto = [](QWidget* box, const QString& text) {
        QLineEdit* edit = qobject_cast<QLineEdit*>(box) ? qobject_cast<QLineEdit*>(box) : box->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    };
    {
        SCOPED_TRACE("Rotate: the angle typed");
        Fixture f;
        RunDialog(f, kCases[5], [&](TDecorationDialog* d) {
            auto* rotate = qobject_cast<TPovor*>(d);
            ASSERT_NE(rotate, nullptr);
            typeInto(rotate->AngleBox(), "30");
            QTest::qWait(TDecorationDialog::kLivePreviewDelayMs + 250);
            EXPECT_FALSE(f.layer->Bitmap == f.photo) << "typing alone previews";
            // A copy, so the picture at 45 degrees can be told from the one at 30 as well as from
            // the photo.
            const TBitmap32 at30 = f.layer->Bitmap;
            typeInto(rotate->AngleBox(), "45");
            // There is no waiting after this key: Enter has to show the preview itself, without
            // the delay that follows typing.
            QTest::keyClick(rotate->AngleBox(), Qt::Key_Return);
            EXPECT_TRUE(d->isVisible()) << "Enter previews; it does not press OK";
            EXPECT_FALSE(f.layer->Bitmap == at30) << "and shows 45 at once";
            EXPECT_EQ(f.Doc().Undo.Kind, TUndoKind::None);
            d->reject();
        });
        EXPECT_EQ(f.layer->Bitmap, f.photo);
    }
    {
        SCOPED_TRACE("Picture Frames: Size (%) typed past its range");
        Fixture f;
        RunDialog(f, kCases[0], [&](TDecorationDialog* d) {
            QSpinBox* size = nullptr;
            // The size box is found by its maximum of 35, the same number the typed 99 must end
            // at.
            for (QSpinBox* b : d->findChildren<QSpinBox*>())
                if (b->maximum() == 35)
                    size = b;
            ASSERT_NE(size, nullptr);
            typeInto(size, "99");
            QTest::qWait(TDecorationDialog::kLivePreviewDelayMs + 250);
            // A plain QSpinBox refuses a key that would take the number past its maximum, which
            // would leave the first 9 standing. 35 shows that the whole 99 was taken and then
            // limited.
            EXPECT_EQ(size->value(), 35) << "brought into range, as OK would";
            EXPECT_FALSE(f.layer->Bitmap == f.photo);
            const int wide = f.layer->Bitmap.Width();
            typeInto(size, "1");
            // The keypad's Enter, where the rotation case used the main Return key; Qt reports
            // them as different keys and both must preview.
            QTest::keyClick(size, Qt::Key_Enter);
            EXPECT_TRUE(d->isVisible());
            // 1 % of the 200-pixel photo is 2 pixels, above the one-pixel limit, so this frame is
            // drawn and not refused.
            EXPECT_EQ(size->value(), 1);
            EXPECT_LT(f.layer->Bitmap.Width(), wide) << "the thinner frame shows";
            d->reject();
        });
    }
    {
        SCOPED_TRACE("Halo Effect: the colour chosen");
        Fixture f;
        RunDialog(f, kCases[2], [&](TDecorationDialog* d) {
            // Previews once with the starting colour to have a white halo to compare with.
            d->Preview();
            const TBitmap32 white = f.layer->Bitmap;
            // The colour dialog is modal, so its answer is prepared before the button that opens
            // it is clicked.
            test::AnswerModalOf<QColorDialog>([](QColorDialog* c) {
                c->setCurrentColor(QColor(255, 0, 0));
                c->accept();
            });
            for (QPushButton* b : d->findChildren<QPushButton*>())
                if (b->text() == "Color...")
                    b->click();
            QTest::qWait(TDecorationDialog::kLivePreviewDelayMs + 250);
            // Both pictures must have the same size, or pixel (0, 0) would not be the same spot of
            // the halo in each.
            ASSERT_EQ(f.layer->Bitmap.Width(), white.Width());
            // The mask drops the alpha byte, so only the colour is compared, however opaque the
            // halo is at its corner.
            EXPECT_EQ(f.layer->Bitmap.Pixel(0, 0) & 0xFFFFFFu, 0xFF0000u) << "the halo turned red without Preview";
            EXPECT_EQ(white.Pixel(0, 0) & 0xFFFFFFu, 0xFFFFFFu);
            d->reject();
        });
    }
}

// With 20 steps (Edit -> Preferences), a frame, two moves and a caption undo one by one, the
// menu naming each, and redo back to the same document.
TEST(History, TwentyStepsWalkBackAndForthThroughTheWindow)
{
    Fixture f;
    test::AnswerNextModal([](QWidget* w) {
        auto* box = w->findChild<QSpinBox*>("UndoSteps");
        ASSERT_NE(box, nullptr) << w->metaObject()->className();
        box->setValue(20);
        // The widget is known here only as a QWidget, so accept is called as a slot by its name.
        QMetaObject::invokeMethod(w, "accept");
    });
    f.form->Action("Edit/Preferences")->trigger();
    // The rest of the test needs four steps in the history at once, so it stops here if the new
    // number was not taken.
    ASSERT_EQ(HistorySettings(f.Doc()).Steps, 20);
    QAction* undo = f.form->Action("Edit/Undo");
    QAction* redo = f.form->Action("Edit/Redo");

    RunDialog(f, kCases[0], [](TDecorationDialog* d) { d->accept(); });
    const TBitmap32 framed = f.layer->Bitmap;
    const TFloatRect framedAt = f.layer->Location;
    f.form->UpdateMenus();
    EXPECT_EQ(undo->text(), "Undo Picture Frames");
    f.form->ImgView()->setFocus();
    // An arrow key moves the selected layer by 1, and with Shift by 10. The two moves go in
    // different directions and lengths, so each undo below can be recognised by the coordinate it
    // changes.
    QTest::keyClick(f.form->ImgView(), Qt::Key_Right);
    QTest::mouseClick(f.form->ImgView()->viewport(), Qt::LeftButton, {}, QPoint(1, 1)); // ends the run of nudges
    // The layer is selected again after the click, because the next key moves whatever is
    // selected.
    f.Doc().SelectLayer(f.layer);
    f.form->ImgView()->setFocus();
    QTest::keyClick(f.form->ImgView(), Qt::Key_Down, Qt::ShiftModifier);
    const TFloatRect movedAt = f.layer->Location;
    EXPECT_EQ(movedAt.Left, framedAt.Left + 1);
    EXPECT_EQ(movedAt.Top, framedAt.Top + 10);
    EXPECT_EQ(undo->text(), "Undo Move");
    const int before = f.Doc().UserLayerCount();
    // The caption dialog opens inside the trigger below, so its text and its button press are
    // prepared first.
    test::AnswerNextModal([](QWidget* w) {
        w->findChild<QTextEdit*>("Rtf")->setPlainText("Hello");
        w->findChild<QPushButton*>("Button1")->click();
    });
    f.form->Action("Image/Add Caption")->trigger();
    ASSERT_EQ(f.Doc().UserLayerCount(), before + 1);
    EXPECT_EQ(undo->text(), "Undo Caption");

    // Steps go back newest first: caption, the move down by 10, the move right by 1, and the frame
    // last.
    undo->trigger();
    EXPECT_EQ(f.Doc().UserLayerCount(), before) << "the caption went";
    // In a Qt menu text, whatever follows the tab is shown in the shortcut column, so both keys
    // can appear there.
    EXPECT_EQ(redo->text(), "Redo Caption\tCtrl+Y, Ctrl+Shift+Z") << "the menu shows both keys";
    undo->trigger();
    EXPECT_EQ(f.layer->Location.Top, framedAt.Top) << "the second move went";
    // Only the downward move has been taken back. Had the two nudges been joined into one step,
    // Left would have returned as well.
    EXPECT_EQ(f.layer->Location.Left, framedAt.Left + 1);
    undo->trigger();
    EXPECT_EQ(f.layer->Location, framedAt);
    undo->trigger();
    EXPECT_EQ(f.layer->Bitmap, f.photo) << "and the frame";
    EXPECT_EQ(f.layer->Location, f.where);
    // Exactly four steps were recorded: changing the preferences and clicking in the view are not
    // among them.
    EXPECT_FALSE(undo->isEnabled());
    // Four redos for the four undos; each one must be on offer before it is triggered.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(redo->isEnabled()) << i;
        redo->trigger();
    }
    EXPECT_EQ(f.layer->Bitmap, framed);
    EXPECT_EQ(f.layer->Location, movedAt);
    EXPECT_EQ(f.Doc().UserLayerCount(), before + 1);
    EXPECT_FALSE(redo->isEnabled());
    // Back to one step: the plain texts.
    SetHistorySettings(f.Doc(), THistorySettings{});
    // The menu texts are brought up to date by this call before they are read; with one step the
    // name of the command is left out.
    f.form->UpdateMenus();
    EXPECT_EQ(undo->text(), "Undo");
}

// A number typed past a box's range is brought into it when the typing ends (typing 20 in Button
// Effect's width, whose most is 9, gives 9, not a silently kept 2); the range stays as it was.
TEST(DecorationDialogs, ANumberTypedPastTheRangeIsBroughtIntoIt)
{
    Fixture f;
    const DialogCase* button = nullptr;
    // The names are C strings, so one side is made a std::string to compare the text and not the
    // addresses.
    for (const DialogCase& c : kCases)
        if (std::string(c.name) == "Button Effect")
            button = &c;
    ASSERT_NE(button, nullptr);
    RunDialog(f, *button, [&](TDecorationDialog* d) {
        // Takes the first spin box as the width box; the maximum checked next guards against a
        // changed order of the controls.
        auto* width = d->findChildren<QSpinBox*>().front();
        EXPECT_EQ(width->maximum(), 9);
        const struct {
            const char* typed;
            int value;
        } cases[] = {{"20", 9}, {"7", 7}, {"9", 9}, {"10", 9}, {"0", 1}, {"1", 1}};
        // Covers both ends and a value between: 20 and 10 are too high and become 9, 0 is too low
        // and becomes 1, while 7, 9 and 1 stay as typed.
        for (const auto& c : cases) {
            width->setFocus();
            width->selectAll();
            QTest::keyClicks(width, c.typed);
            // Read before interpretText(), which may rewrite the text, so a failure message shows
            // what the box held while typing.
            const QString typed = width->text();
            width->interpretText(); // what leaving the box does when the typing ends
            EXPECT_EQ(width->value(), c.value) << c.typed << " shown as " << typed.toStdString();
        }
        d->reject();
    });
}

TEST(DialogPlacement, BesideTheObjectInsideTheScreen)
{
    // Odd sizes make the halves exact: this screen's centre pixel is (640, 400).
    const QRect screen(0, 0, 1281, 801);
    // Half of this, rounded down, is 150 x 200, so centring on the screen gives 640 - 150 = 490
    // and 400 - 200 = 200.
    const QSize size(301, 401);
    const struct {
        QRect avoid;
        // A gap of 12 pixels is kept. First row: the object ends at 100 + 201 = 301, so x = 313,
        // and its middle 250 less 200 gives y = 50. Second row: 1212 + 301 would pass 1281, so the
        // left side is used, 900 - 12 - 301 = 587. Below is 300 + 12 = 312, and above is 500 - 12
        // - 401 = 87.
        QPoint expected;
        // Not only for messages: the loop below looks for the word "covers" in it to decide which
        // check applies, so reword it with care.
        const char* why;
    } cases[] = {
        {QRect(100, 200, 201, 101), QPoint(313, 50), "to the right, centred on it"},
        {QRect(900, 100, 300, 300), QPoint(587, 49), "no room on the right: the left"},
        {QRect(0, 0, 1100, 300), QPoint(399, 312), "wide and high: below, moved inside the screen"},
        {QRect(0, 500, 1100, 301), QPoint(399, 87), "wide and low: above"},
        {QRect(1, 1, 1279, 799), QPoint(980, 200), "covers the screen: the side covering least, the first of equals"},
        {QRect(), QPoint(490, 200), "nothing to avoid: centred"},
    };
    for (const auto& c : cases) {
        const QPoint p = PlaceBeside(size, c.avoid, screen);
        EXPECT_EQ(p, c.expected) << c.why;
        EXPECT_TRUE(screen.contains(QRect(p, size))) << c.why;
        // Staying clear of the object can be asked only where there is room. When the object
        // covers the screen an overlap cannot be avoided, and with an empty rectangle there is
        // nothing to avoid.
        if (QString(c.why).contains("covers") == false && !c.avoid.isEmpty()) {
            EXPECT_FALSE(QRect(p, size).intersects(c.avoid)) << c.why;
        }
    }
}

TEST(DecorationDialogs, OpenBesideTheLayerWithThumbnailsToTellApart)
{
    Fixture f;
    f.form->resize(900, 700);
    f.form->FitToWindow();
    // Lets the resize and the new fit take effect, so the layer's place on the screen is read
    // after the layout has settled.
    QCoreApplication::processEvents();
    const QRect layerOnScreen = f.form->ImgView()->SelectedLayerOnScreen();
    // An empty rectangle intersects nothing, so without this check the test for overlap below
    // would pass without proving anything.
    ASSERT_FALSE(layerOnScreen.isEmpty());
    RunDialog(f, kCases[3], [&](TDecorationDialog* d) {
        // frameGeometry includes the window's title bar and borders, which could also hide the
        // layer.
        EXPECT_FALSE(d->frameGeometry().intersects(layerOnScreen)) << "the layer stays in sight";
        const QRect screen = d->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(d->geometry()));
        auto* s = static_cast<TSbor*>(d);
        EXPECT_GE(s->Patterns()->iconSize().width(), 48);
        const QListWidgetItem* first = s->Patterns()->item(0);
        const QPixmap shown = first->icon().pixmap(s->Patterns()->iconSize(), s->devicePixelRatioF());
        // Counted in device pixels: at a ratio of 2 the 48-pixel thumbnail needs 96, or it would
        // look blurred.
        EXPECT_GE(shown.width(), int(48 * s->devicePixelRatioF()));
        // The whole 8 x 8 pattern fills the thumbnail: its far corner has the pattern's colour.
        const QImage img = shown.toImage();
        // A pattern drawn once at its own 8 x 8 size would leave this far corner without the
        // green.
        EXPECT_EQ(img.pixelColor(img.width() - 1, img.height() - 1), QColor(10, 200, 10));
        EXPECT_FALSE(s->Patterns()->styleSheet().isEmpty()) << "the chosen pattern is framed";
        d->reject();
    });
    EXPECT_GE(f.form->FramesDialog()->Gallery()->iconSize().height(), 48);
}


// A photo added from a file is live: a frame and a shadow made with their dialogs are its steps,
// listed in the layer's pop-up menu under "Remove Step"; taking the frame off leaves the photo
// with its shadow alone, as the shadow alone makes it by hand, as one undo step.
TEST(LivePhoto, TheFrameComesOffAgainAndUndoPutsItBack)
{
    Fixture f;
    // The fixture's layer was made from a bitmap and has no source file; the live photo takes its
    // place and f.layer is pointed at it.
    f.Doc().DeleteLayer(f.layer);
    SavePng24(f.Path("photo.png"), f.photo);
    const std::string file = f.Path("photo.png");
    // The source is given the file's path and its bytes. The same 150 and 120 are used for the
    // hand-made document below, so the two results can be compared in position too.
    TBitmapLayer* l = AddLivePhoto(f.Doc(), MakeSource(file, ReadWholeFile(file)), 150, 120);
    f.layer = l;
    const DialogCase& frames = kCases[0];
    const DialogCase& shadow = kCases[1];
    RunDialog(f, frames, [](TDecorationDialog* d) { d->accept(); });
    RunDialog(f, shadow, [](TDecorationDialog* d) { d->accept(); });
    // The layer is taken from the selection again after the two dialogs, so the checks run on the
    // layer the commands left selected.
    l = AsBitmapLayer(f.Doc().SelectedLayer());
    ASSERT_NE(l, nullptr);
    // The recipe is asked for anew after each command in this test, since removing, undoing and
    // redoing change it or take it away.
    const TLayerRecipe* r = LiveRecipe(*l);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->Steps.size(), 2u);
    EXPECT_EQ(StepCaption(r->Steps[0]), "Picture Frame: 10 %");
    // Both dialogs were accepted untouched, so the captions show the default settings: 10 %, and 8
    // with blur 15.
    EXPECT_EQ(StepCaption(r->Steps[1]), "Shadow: 8, blur 15");
    const TBitmap32 framedAndShadowed = l->Bitmap;
    const TFloatRect framedPlace = l->Location;
    // The pop-up lists the steps.
    f.form->FillRemoveStepMenu();
    QMenu* menu = f.form->RemoveStepMenu();
    ASSERT_TRUE(menu->menuAction()->isVisible());
    // One entry per step in the order they were made, so entry 0 is the frame and triggering it
    // removes the older step from under the shadow.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Picture Frame: 10 %");
    menu->actions()[0]->trigger();
    // The shadow alone, by hand, on the photo as it was read.
    TDocument hand;
    // The expected result is built separately in a second document, so the replayed recipe is
    // checked against the ordinary drawing functions.
    hand.ResetCanvas(400, 300, Color32(255, 255, 255));
    TBitmapLayer* h = AddPhotoLayer(hand, LoadPicture(file), 150, 120);
    DrawLayerShadow(hand, TShadowSettings{});
    h = AsBitmapLayer(hand.SelectedLayer());
    ASSERT_NE(LiveRecipe(*l), nullptr);
    EXPECT_EQ(LiveRecipe(*l)->Steps.size(), 1u);
    // The sizes are compared first because std::equal is given only the start of the second range
    // and reads as many pixels there as the first one has.
    EXPECT_TRUE(l->Bitmap.Width() == h->Bitmap.Width() && l->Bitmap.Height() == h->Bitmap.Height() &&
                std::equal(l->Bitmap.Pixels().begin(), l->Bitmap.Pixels().end(), h->Bitmap.Pixels().begin()));
    // Positions may differ by a rounding error, because removing the step works them out again.
    // After Undo below they must match exactly.
    EXPECT_NEAR(l->Location.Left, h->Location.Left, 1e-3) << "the photo stays where it is";
    EXPECT_NEAR(l->Location.Top, h->Location.Top, 1e-3);
    // Undo: the frame is back, and so is its step; Redo takes it off again.
    f.form->Action("Edit/Undo")->trigger();
    EXPECT_TRUE(l->Bitmap == framedAndShadowed);
    EXPECT_EQ(l->Location, framedPlace);
    ASSERT_NE(LiveRecipe(*l), nullptr);
    EXPECT_EQ(LiveRecipe(*l)->Steps.size(), 2u);
    f.form->Action("Edit/Redo")->trigger();
    ASSERT_NE(LiveRecipe(*l), nullptr);
    EXPECT_EQ(LiveRecipe(*l)->Steps.size(), 1u);
    // A command with no step form (Grayscale) leaves a picture only, and says so.
    f.Doc().SelectLayer(l);
    f.form->Action("Process/Grayscale")->trigger();
    // The recipe is dropped because it could no longer reproduce the picture: replaying its steps
    // would lose the grey.
    EXPECT_EQ(LiveRecipe(*l), nullptr);
    EXPECT_NE(f.form->StatusPanel(0)->text().indexOf("now a picture only"), -1) << f.form->StatusPanel(0)->text().toStdString();
    // The menu is filled again before each look at it, since its entries and its visibility are
    // settled by that call.
    f.form->FillRemoveStepMenu();
    EXPECT_FALSE(menu->menuAction()->isVisible());
    // Undo brings the live photo back, steps and all.
    f.form->Action("Edit/Undo")->trigger();
    ASSERT_NE(LiveRecipe(*l), nullptr);
    // One step and not two: the undo returns to the state just before Grayscale, where the frame
    // had been removed again.
    EXPECT_EQ(LiveRecipe(*l)->Steps.size(), 1u);
    // A baked layer has no "Remove Step".
    TBitmapLayer* baked = f.Doc().AddBitmapLayer();
    baked->Bitmap.SetSize(10, 10, Color32(1, 1, 1));
    f.Doc().SelectLayer(baked);
    f.form->FillRemoveStepMenu();
    EXPECT_FALSE(menu->menuAction()->isVisible());
}

// "Change Step" opens the frame's dialog with the step's settings, on the photo as it was before
// the frame; OK with another thickness puts the new frame in its place, under the shadow that
// follows again, as one undo step; Cancel leaves the photo as it was.
TEST(LivePhoto, AFrameIsChangedUnderItsShadow)
{
    Fixture f;
    f.Doc().DeleteLayer(f.layer);
    SavePng24(f.Path("photo.png"), f.photo);
    const std::string file = f.Path("photo.png");
    f.layer = AddLivePhoto(f.Doc(), MakeSource(file, ReadWholeFile(file)), 150, 120);
    RunDialog(f, kCases[0], [](TDecorationDialog* d) { d->accept(); });
    RunDialog(f, kCases[1], [](TDecorationDialog* d) { d->accept(); });
    TBitmapLayer* l = AsBitmapLayer(f.Doc().SelectedLayer());
    ASSERT_NE(LiveRecipe(*l), nullptr);
    const TBitmap32 original = l->Bitmap;
    // Kept as a copy of the path, because the recipe changes below and the hand-made frame must
    // use the same tile.
    const std::string tile = LiveRecipe(*l)->Steps[0].FrameFile;
    // Cancel first: nothing changes.
    test::AnswerNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    // Step 0 is the frame. The call blocks on the frames dialog, which the line above has arranged
    // to cancel.
    f.form->ChangeStepCommand(0);
    EXPECT_TRUE(l->Bitmap == original);
    ASSERT_NE(LiveRecipe(*l), nullptr);
    EXPECT_EQ(LiveRecipe(*l)->Steps[0].Frame.Percent, 10);
    // Now 20 %: the dialog shows 10 first.
    int shown = 0;
    test::AnswerNextModal([&](QWidget* w) {
        auto* frames = qobject_cast<TFrama*>(w);
        ASSERT_NE(frames, nullptr);
        // Read before the new value is set, to prove that the dialog opened with the step's own
        // settings.
        shown = frames->SizeBox()->value();
        frames->SizeBox()->setValue(20);
        frames->accept();
    });
    f.form->FillRemoveStepMenu();
    // The same call that fills "Remove Step" fills this menu too, with one entry for each step.
    ASSERT_EQ(f.form->ChangeStepMenu()->actions().size(), 2);
    // The text ends in an ellipsis, the usual mark of a command that opens a dialog; the "Remove
    // Step" entries have none.
    EXPECT_EQ(f.form->ChangeStepMenu()->actions()[0]->text(), QStringLiteral("Picture Frame: 10 %\u2026"));
    f.form->ChangeStepMenu()->actions()[0]->trigger();
    // Checked outside the callback, where it also proves that the dialog came up: otherwise it
    // would still be 0.
    EXPECT_EQ(shown, 10);
    const TLayerRecipe* r = LiveRecipe(*l);
    ASSERT_NE(r, nullptr);
    // Still two steps: the changed frame replaces the old one and is not added after the shadow.
    ASSERT_EQ(r->Steps.size(), 2u);
    EXPECT_EQ(r->Steps[0].Frame.Percent, 20);
    EXPECT_EQ(r->Steps[1].Kind, TStepKind::Shadow);
    // By hand: the photo, a 20 % frame of the same tile, the default shadow.
    TDocument hand;
    hand.ResetCanvas(400, 300, Color32(255, 255, 255));
    AddPhotoLayer(hand, LoadPicture(file), 150, 120);
    // The same order as in the recipe, frame before shadow. Drawn the other way round, the frame
    // would enclose the shadow and the pixels would differ.
    BuildFrameFromFile(hand, tile, TFrameSettings{20});
    DrawLayerShadow(hand, TShadowSettings{});
    const TBitmapLayer* h = AsBitmapLayer(hand.SelectedLayer());
    EXPECT_TRUE(l->Bitmap.Width() == h->Bitmap.Width() && l->Bitmap.Height() == h->Bitmap.Height() &&
                std::equal(l->Bitmap.Pixels().begin(), l->Bitmap.Pixels().end(), h->Bitmap.Pixels().begin()));
    // One undo step back to the 10 % frame.
    f.form->Action("Edit/Undo")->trigger();
    EXPECT_TRUE(l->Bitmap == original);
    // The undo restores the recipe along with the pixels, so a later "Change Step" would start
    // from 10 again.
    EXPECT_EQ(LiveRecipe(*l)->Steps[0].Frame.Percent, 10);
}
