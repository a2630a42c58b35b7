// Working on the canvas with the real view: mouse, keys, context menu, clipboard, printing.
#include "AppTestUtil.h"
#include "codecs/Picture.h"
#include "files/TPrintPreview.h"
#include "shell/TMainForm.h"
#include "view/TImgView32.h"
#include "widgets/TCollapsiblePanel.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QMetaObject>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QWheelEvent>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

#include <memory>

using namespace tessaria;
using tessaria::test::AppFolderFixture;

namespace {

// Sends mouse, wheel, key and context-menu events to the real view, triggers the form's actions,
// and then reads layer places, canvas pixels, the clipboard or a printed file. The shared form
// starts with a white 300 x 200 canvas and one unselected red layer of 40 x 30 at (100, 50); `At`
// turns canvas coordinates into viewport positions, so the tests can speak in canvas pixels.
// Actions that open a modal window block until it closes, so their answers are queued on a zero
// timer first and hand results back through captured variables.
void Mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    tessaria::test::SendMouse(w, type, pos, button, buttons, mods);
}

// Sends press, two moves and release. As in Qt's own events, the moves name no button of their own
// and only report the left one as held. The halfway move makes the view handle the drag in more
// than one step, so the steps must add up to the whole distance.
void Drag(QWidget* w, QPointF from, QPointF to, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, mods);
    Mouse(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, mods);
    Mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, mods);
    Mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, mods);
}

using Fixture = tessaria::test::CanvasForm;

} // namespace

TEST(Canvas, ClickSelectsAndEmptyCanvasDeselects)
{
    Fixture f;
    // The layer covers 100 to 140 by 50 to 80, so (120, 65) is its centre; (10, 10) below lies
    // well outside it.
    Mouse(f.Vp(), QEvent::MouseButtonPress, f.At(120, 65), Qt::LeftButton, Qt::LeftButton);
    Mouse(f.Vp(), QEvent::MouseButtonRelease, f.At(120, 65), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.Doc().SelectedLayer(), f.layer);
    EXPECT_TRUE(f.form->LayerPropertiesPanel()->isVisible());
    Mouse(f.Vp(), QEvent::MouseButtonPress, f.At(10, 10), Qt::LeftButton, Qt::LeftButton);
    Mouse(f.Vp(), QEvent::MouseButtonRelease, f.At(10, 10), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.Doc().SelectedLayer(), nullptr);
    EXPECT_FALSE(f.form->LayerPropertiesPanel()->isVisible());
}

// Once the view has been idle for a moment it makes the scaled pictures of the next zoom steps
// in and out, so the wheel's next step paints without sampling any layer.
TEST(Canvas, IdleViewPreparesTheNextZoomSteps)
{
    Fixture f;
    TImgView32* view = f.form->ImgView();
    f.Doc().SetScale(0.5f);
    view->Relayout();
    view->viewport()->repaint();
    const size_t current = view->RenderCache().Count();
    EXPECT_EQ(current, 2u) << "the canvas and the layer";
    QElapsedTimer waited;
    waited.start();
    // The extra pictures are made while the event loop runs, so the loop is turned here in short
    // slices. The 5-second limit makes a view that never prepares them fail the next check instead
    // of hanging the test.
    while (view->RenderCache().Count() < 3 * current && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Two pictures for each of three zooms, the current one and its two neighbours, make 6.
    EXPECT_EQ(view->RenderCache().Count(), 3 * current) << "both neighbouring zooms are ready";
    // The number of pictures made so far; if it is unchanged after the wheel step, the repaint
    // took everything from the cache.
    const uint64_t made = view->RenderCache().Made();
    const QPointF centre(f.Vp()->width() / 2.0, f.Vp()->height() / 2.0);
    // One wheel notch, a delta of -120, takes the scale from 0.5 to 0.55.
    QWheelEvent wheel(centre, f.Vp()->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.Vp(), &wheel);
    // `repaint` paints before it returns, unlike `update`, so the counter read below already
    // includes this painting.
    view->viewport()->repaint();
    EXPECT_FLOAT_EQ(f.Doc().Scale(), 0.55f);
    EXPECT_EQ(view->RenderCache().Made(), made) << "the zoomed repaint found its pictures made";
}

TEST(Canvas, DragMovesAndHandlesResize)
{
    Fixture f;
    // Set to saved first, so that the check below shows that the drag itself marked the document
    // as changed.
    f.Doc().ChangeMark = kChangeMarkSaved;
    // Nothing is selected yet, so this one drag must both pick the layer and move it. The distance
    // is (30, 20), which takes (100, 50, 140, 80) to (130, 70, 170, 100).
    Drag(f.Vp(), f.At(120, 65), f.At(150, 85));
    EXPECT_EQ(f.layer->Location, (TFloatRect{130, 70, 170, 100}));
    EXPECT_EQ(f.Doc().ChangeMark, kChangeMarkChanged);
    // The right handle sits on the middle of the right edge.
    Drag(f.Vp(), f.At(170, 85), f.At(180, 85));
    EXPECT_EQ(f.layer->Location, (TFloatRect{130, 70, 180, 100}));
    // With Ctrl both sides move around the centre.
    Drag(f.Vp(), f.At(180, 85), f.At(190, 85), Qt::ControlModifier);
    EXPECT_EQ(f.layer->Location, (TFloatRect{120, 70, 190, 100}));
    // Keep Proportions: the height follows the bitmap's 4:3.
    f.form->KeepProportions()->setChecked(true);
    // The width grows from 70 to 80, and 80 x 3 / 4 gives the height of 60, although the pointer
    // did not move vertically.
    Drag(f.Vp(), f.At(190, 85), f.At(200, 85));
    EXPECT_FLOAT_EQ(f.layer->Location.Right - f.layer->Location.Left, 80);
    EXPECT_FLOAT_EQ(f.layer->Location.Bottom - f.layer->Location.Top, 60);
    // The selection frame is a layer of its own and has to follow every resize of the layer it
    // surrounds.
    EXPECT_EQ(f.Doc().SelectionFrame()->Location, f.layer->Location);
}

TEST(Canvas, RightClickMenusAndTheDeleteKey)
{
    Fixture f;
    QContextMenuEvent none(QContextMenuEvent::Mouse, f.At(10, 10).toPoint(), f.Vp()->mapToGlobal(f.At(10, 10).toPoint()));
    QApplication::sendEvent(f.Vp(), &none);
    EXPECT_FALSE(f.form->LayerPopup()->isVisible()) << "nothing selected: no menu";
    QTest::keyClick(f.form->ImgView(), Qt::Key_Delete);
    EXPECT_EQ(f.Doc().LayerCount(), 1) << "Delete with nothing selected does nothing";
    // Events sent by hand do not bring each other along, so the press that selects the layer is
    // sent before the context-menu event that opens the popup.
    Mouse(f.Vp(), QEvent::MouseButtonPress, f.At(120, 65), Qt::RightButton, Qt::RightButton);
    QContextMenuEvent on(QContextMenuEvent::Mouse, f.At(120, 65).toPoint(), f.Vp()->mapToGlobal(f.At(120, 65).toPoint()));
    QApplication::sendEvent(f.Vp(), &on);
    EXPECT_TRUE(f.form->LayerPopup()->isVisible());
    EXPECT_TRUE(f.form->Action("Popup/Rotate/Clockwise 90")->isEnabled());
    // The popup is closed and the view gets the focus back, so that Delete goes to the view and
    // not to the menu.
    f.form->LayerPopup()->hide();
    f.form->ImgView()->setFocus();
    QTest::keyClick(f.form->ImgView(), Qt::Key_Delete);
    // The count is 1 as before, but of something else: selecting added the frame and Delete
    // removed the layer, 1 + 1 - 1.
    EXPECT_EQ(f.Doc().LayerCount(), 1) << "only the frame is left";
    EXPECT_EQ(f.Doc().SelectedLayer(), nullptr);
}

TEST(Canvas, CopyPasteRoundTripThroughTheClipboard)
{
    Fixture f;
    // One half-transparent pixel, by which the cut at the end shows whether alpha survives the
    // clipboard.
    f.layer->Bitmap.SetPixel(0, 0, Color32(10, 20, 30, 128));
    f.form->Action("Edit/Copy")->trigger();
    const QImage clip = QGuiApplication::clipboard()->image();
    // With no layer selected, Copy takes the whole collage, so the image has the canvas's size and
    // shows the red layer at (110, 60).
    ASSERT_EQ(clip.size(), QSize(300, 200));
    EXPECT_EQ(clip.pixel(110, 60), qRgb(200, 0, 0));
    EXPECT_TRUE(f.form->Action("Edit/Paste")->isEnabled());
    f.form->Action("Edit/Paste")->trigger();
    // Paste makes a new layer and selects it; its bitmap is the full 300 x 200 copy.
    TBitmapLayer* pasted = AsBitmapLayer(f.Doc().SelectedLayer());
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->Bitmap.Width(), 300);
    EXPECT_EQ(pasted->Bitmap.Pixel(110, 60), Color32(200, 0, 0));
    EXPECT_EQ(pasted->Bitmap.StretchFilter, TStretchFilter::Nearest);
    // Cut of a layer puts exactly its bitmap, alpha and all.
    f.Doc().SelectLayer(f.layer);
    f.form->Action("Edit/Cut")->trigger();
    const QImage cut = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(cut.size(), QSize(40, 30));
    EXPECT_EQ(qAlpha(cut.pixel(0, 0)), 128);
}

TEST(Canvas, CutRefusedWithLayersShowsTheMessage)
{
    Fixture f;
    // In selecting mode Cut would take a piece of the canvas, which is refused while the document
    // still has a layer.
    f.form->Action("Edit/Select")->trigger();
    QString text, english;
    // Both strings are captured by reference and filled while `trigger` is still blocked. If no
    // message box appears they stay empty and the checks below fail.
    QTimer::singleShot(0, [&text, &english] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            english = box->informativeText();
            box->accept();
        }
    });
    f.form->Action("Edit/Cut")->trigger();
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("Вы можете вырезать фрагмент")));
    EXPECT_TRUE(english.contains("only after all layers have been merged")) << english.toStdString();
}

TEST(Canvas, FlattenKeepsOnlyTheCanvas)
{
    Fixture f;
    // The layer now hangs over the corner of the 300 x 200 canvas. Flattening has to cut it at the
    // edge and not enlarge the canvas; (290, 190) lies in the part that stays.
    f.layer->Location = TFloatRect{280, 180, 320, 210};
    f.form->Action("Process/Flatten Layers")->trigger();
    EXPECT_EQ(f.Doc().LayerCount(), 0);
    EXPECT_EQ(f.Doc().Canvas.Width(), 300);
    EXPECT_EQ(f.Doc().Canvas.Pixel(290, 190), Color32(200, 0, 0));
    EXPECT_EQ(f.Doc().Canvas.Pixel(10, 10), Color32(255, 255, 255));
}

TEST(Canvas, AddNewPhotoFromTheDialog)
{
    Fixture f;
    SavePng24(f.Path("big.png"), TBitmap32(600, 400, Color32(0, 90, 0)));
    QTimer::singleShot(0, [&f] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit"))
            edit->setText(QString::fromStdString(f.Path("big.png")));
        // `accept` is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(d, "accept");
    });
    f.form->Action("Image/Add New Photo")->trigger();
    TBitmapLayer* l = AsBitmapLayer(f.Doc().SelectedLayer());
    ASSERT_NE(l, nullptr);
    // The canvas is 200 high, so the photo gets 180, and its 3:2 shape gives 180 x 600 / 400 = 270
    // for the width.
    EXPECT_FLOAT_EQ(l->Location.Bottom - l->Location.Top, 180) << "0.9 of the canvas height";
    EXPECT_FLOAT_EQ(l->Location.Right - l->Location.Left, 270);
}

// The print preview starts in the collage's orientation and tells the printed size and the
// resulting resolution.
TEST(Canvas, ThePrintPreviewFollowsTheCollageAndTellsThePrintedSize)
{
    // 3000 pixels over 10 inches are 300 dpi. The inches are turned into centimetres before
    // rounding: 20 / 3 x 2.54 = 16.93, shown as 16.9, while the rounded 6.7 would have given 17.0.
    EXPECT_EQ(TPrintPreview::PrintedSizeText(QSize(3000, 2000), QSizeF(10, 20.0 / 3)),
              QString::fromUtf8("Printed 25.4 \u00D7 16.9 cm (10.0 \u00D7 6.7 in) at 300 dpi"));
    EXPECT_EQ(TPrintPreview::PrintedSizeText(QSize(1200, 1800), QSizeF(4, 6)),
              QString::fromUtf8("Printed 10.2 \u00D7 15.2 cm (4.0 \u00D7 6.0 in) at 300 dpi"));
    // A picture without any width gives an empty text instead of a resolution of 0.
    EXPECT_EQ(TPrintPreview::PrintedSizeText(QSize(0, 10), QSizeF(4, 6)), "");
    // Below 150 dpi a warning follows; 149.5 rounds to 150 (no warning), 149.4 to 149.
    EXPECT_FALSE(TPrintPreview::PrintedSizeText(QSize(1495, 10), QSizeF(10, 0.1)).contains("soft"));
    EXPECT_TRUE(TPrintPreview::PrintedSizeText(QSize(1494, 10), QSizeF(10, 0.1)).contains("may look soft"));
    EXPECT_FALSE(TPrintPreview::PrintedSizeText(QSize(1500, 10), QSizeF(10, 0.1)).contains("soft"));
    for (const bool wide : {true, false}) {
        Fixture f;
        f.Doc().ResetCanvas(wide ? 300 : 200, wide ? 200 : 300, Color32(255, 255, 255));
        // -1 matches neither expected value, so a preview that never opened fails the check.
        int orientation = -1;
        QString size;
        QTimer::singleShot(0, [&] {
            auto* preview = qobject_cast<TPrintPreview*>(QApplication::activeModalWidget());
            // Inside a lambda ASSERT_NE leaves only the lambda; the checks after `trigger` still
            // run and report the missing values.
            ASSERT_NE(preview, nullptr);
            orientation = preview->OrientationBox()->currentIndex();
            size = preview->PrintedSizeLabel()->text();
            // Closing the preview lets `trigger` return; without it the loop would stop here.
            preview->reject();
        });
        f.form->Action("File/Print")->trigger();
        EXPECT_EQ(orientation, wide ? 1 : 0) << (wide ? "landscape" : "portrait");
        // A 300 x 200 collage filling a page prints at about 27 dpi: the warning shows.
        EXPECT_TRUE(size.contains(" cm (") && size.contains(" dpi")) << size.toStdString();
        EXPECT_TRUE(size.contains("may look soft")) << size.toStdString();
    }
}

TEST(Canvas, PrintingToAPdfFileGivesOnePage)
{
    Fixture f;
    const QString pdf = QString::fromStdString(f.Path("collage.pdf"));
    QTimer::singleShot(0, [&f, pdf] {
        auto* preview = qobject_cast<TPrintPreview*>(QApplication::activeModalWidget());
        ASSERT_NE(preview, nullptr);
        // The printer is set to write a PDF before `PrintNow`, so the page goes to the file and
        // not to a device.
        f.form->Printer()->setOutputFormat(QPrinter::PdfFormat);
        f.form->Printer()->setOutputFileName(pdf);
        preview->PrintNow();
        preview->reject();
    });
    f.Doc().SelectLayer(f.layer); // the frame must not be printed: flattening deselects
    f.form->Action("File/Print")->trigger();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The page tree is written as "/Type /Pages", which a search for "/Type /Page" alone would
    // count too. Asking for the line end or space after it leaves only the real pages.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1)
        << "one page";
    EXPECT_TRUE(bytes.contains("/Subtype /Image")) << "the collage is on it";
    // Printing flattens the collage, which drops the selection, so the frame made above cannot be
    // on the page.
    EXPECT_EQ(f.Doc().SelectedLayer(), nullptr);
}

TEST(Canvas, PicturePlacementOnThePage)
{
    using P = TPrintPreview::Placement;
    const QRectF page(0, 0, 1000, 1000);
    // The scale is the smaller of 1000 / 200 = 5 and 1000 / 100 = 10. That gives 1000 x 500,
    // centred with (1000 - 500) / 2 = 250 above.
    const QRectF fit = TPrintPreview::PlacePicture(page, QSize(200, 100), 300, 300, P::FitToPage);
    EXPECT_EQ(fit, QRectF(0, 250, 1000, 500));
    // 96 pixels are one inch, which is 300 dots on a 300 dpi page; 48 pixels are half an inch, 150
    // dots.
    const QRectF actual = TPrintPreview::PlacePicture(page, QSize(96, 48), 300, 300, P::ActualSize);
    EXPECT_EQ(actual.size(), QSizeF(300, 150)) << "one inch at 96 pixels an inch";
    // Filling takes the larger scale, 10, so that the shorter side also reaches the page's edge:
    // 100 x 10 = 1000.
    const QRectF fill = TPrintPreview::PlacePicture(page, QSize(200, 100), 300, 300, P::FillPage);
    EXPECT_EQ(fill.height(), 1000);
}
