// Everyday hand work on the real window: drags and arrow keys undo, an export keeps the
// document, assistants make untitled documents, previews leave the document unchanged.
#include "AppTestUtil.h"
#include "codecs/Picture.h"
#include "document/TLayersPanel.h"
#include "edit/LayerCommands.h"
#include "files/ProjectFile.h"
#include "history/History.h"
#include "history/Steps.h"
#include "shell/TMainForm.h"
#include "view/TImgView32.h"
#include "widgets/TCollapsiblePanel.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>
#include <QtCore/QMimeData>
#include <QtGui/QAction>
#include <QtGui/QDropEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace tessaria;
using tessaria::test::AnswerNextModal;

namespace {

using tessaria::test::SendMouse;

struct Fixture : tessaria::test::CanvasForm {
    void Press(double x, double y) { SendMouse(Vp(), QEvent::MouseButtonPress, At(x, y), Qt::LeftButton, Qt::LeftButton); }
    void MoveTo(double x, double y) { SendMouse(Vp(), QEvent::MouseMove, At(x, y), Qt::NoButton, Qt::LeftButton); }
    void Release(double x, double y) { SendMouse(Vp(), QEvent::MouseButtonRelease, At(x, y), Qt::LeftButton, Qt::NoButton); }
    void Undo() { form->Action("Edit/Undo")->trigger(); }
    void Redo() { form->Action("Edit/Redo")->trigger(); }
};

} // namespace

// A drag records "geom" once, at its first real move; Undo puts the layer back and Redo moves it
// again. A click that only selects records nothing, so Undo still reaches the older step.
TEST(Editing, DraggingALayerUndoesAndAClickRecordsNothing)
{
    Fixture f;
    f.Doc().SelectLayer(f.layer);
    RecordEffectUndo(f.Doc()); // an older step
    const TFloatRect start = f.layer->Location;
    f.Press(120, 65);
    f.Release(120, 65);
    EXPECT_EQ(f.Doc().Undo.Kind, TUndoKind::Effect) << "a click changes nothing and records nothing";
    f.Press(120, 65);
    f.MoveTo(130, 70);
    f.MoveTo(150, 85);
    f.MoveTo(150, 85);
    f.Release(150, 85);
    const TFloatRect moved = f.layer->Location;
    EXPECT_NEAR(moved.Left, 130, 0.5);
    EXPECT_NEAR(moved.Top, 70, 0.5);
    EXPECT_EQ(f.Doc().Undo.Kind, TUndoKind::Geom);
    EXPECT_TRUE(f.form->Action("Edit/Undo")->isEnabled());
    f.Undo();
    EXPECT_EQ(f.layer->Location, start) << "the whole drag is one step";
    EXPECT_EQ(f.Doc().SelectionFrame()->Location, start);
    f.Redo();
    EXPECT_EQ(f.layer->Location, moved);
    // A resize by a handle, too.
    f.Doc().SelectLayer(nullptr);
    f.Doc().SelectLayer(f.layer);
    const TFloatRect before = f.layer->Location;
    f.Press(before.Right, before.Bottom);
    f.MoveTo(before.Right + 20, before.Bottom + 10);
    f.Release(before.Right + 20, before.Bottom + 10);
    EXPECT_NEAR(f.layer->Location.Right, before.Right + 20, 0.5);
    f.Undo();
    EXPECT_EQ(f.layer->Location, before);
}

// Arrow keys move the selected layer by 1 unit, with Shift by 10; each move can be undone; with
// nothing selected they do not touch the document.
TEST(Editing, ArrowKeysNudgeTheSelectedLayer)
{
    Fixture f;
    f.Doc().SelectLayer(f.layer);
    f.form->ImgView()->setFocus();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        float dx, dy;
    } cases[] = {{Qt::Key_Right, Qt::NoModifier, 1, 0},  {Qt::Key_Left, Qt::NoModifier, -1, 0},
                 {Qt::Key_Down, Qt::NoModifier, 0, 1},   {Qt::Key_Up, Qt::NoModifier, 0, -1},
                 {Qt::Key_Right, Qt::ShiftModifier, 10, 0}, {Qt::Key_Up, Qt::ShiftModifier, 0, -10}};
    for (const auto& c : cases) {
        const TFloatRect r = f.layer->Location;
        QTest::keyClick(f.form->ImgView(), c.key, c.mods);
        EXPECT_EQ(f.layer->Location, (TFloatRect{r.Left + c.dx, r.Top + c.dy, r.Right + c.dx, r.Bottom + c.dy})) << c.key;
        EXPECT_EQ(f.Doc().SelectionFrame()->Location, f.layer->Location);
        EXPECT_EQ(f.Doc().ChangeMark, kChangeMarkChanged);
        f.Undo();
        EXPECT_EQ(f.layer->Location, r) << "undone";
    }
    f.Doc().SelectLayer(nullptr);
    const TFloatRect r = f.layer->Location;
    f.Doc().Undo.Kind = TUndoKind::None;
    QTest::keyClick(f.form->ImgView(), Qt::Key_Right);
    EXPECT_EQ(f.layer->Location, r);
    EXPECT_EQ(f.Doc().Undo.Kind, TUndoKind::None);
}

// "Export Collage To" writes the picture and leaves the document's name, title, modified mark
// and recent list alone; the dialog suggests the document's name with the new extension.
TEST(Editing, ExportKeepsTheDocument)
{
    Fixture f;
    AnswerNextModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        d->selectFile(QString::fromStdString(f.Path("garden")));
        if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit"))
            edit->setText(QString::fromStdString(f.Path("garden")));
        QMetaObject::invokeMethod(d, "accept");
    });
    ASSERT_TRUE(f.form->SaveAsCommand());
    ASSERT_EQ(f.form->FileName(), f.Path("garden.tsa"));
    f.Doc().Canvas.Clear(Color32(9, 9, 9));
    f.Doc().Changed();
    ASSERT_EQ(f.Doc().ChangeMark, kChangeMarkChanged);
    const QString title = f.form->windowTitle();
    QString suggested;
    AnswerNextModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        suggested = edit->text();
        QMetaObject::invokeMethod(d, "accept");
    });
    // The JPEG options dialog follows: accept it.
    QTimer::singleShot(400, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            QMetaObject::invokeMethod(d, "accept");
    });
    f.form->ExportCommand(1); // JPEG
    EXPECT_EQ(suggested, "garden.jpg");
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(f.Path("garden.jpg"))));
    EXPECT_EQ(LoadPicture(f.Path("garden.jpg")).Width(), 300);
    EXPECT_EQ(f.form->FileName(), f.Path("garden.tsa")) << "the document keeps its name";
    EXPECT_EQ(f.form->windowTitle(), title);
    EXPECT_EQ(f.Doc().ChangeMark, kChangeMarkChanged) << "closing still asks to save the project";
    EXPECT_TRUE(f.form->isWindowModified());
}

// The full-screen preview shows the collage without marking the document changed.
TEST(Editing, PreviewsLeaveTheDocumentUnchanged)
{
    Fixture f;
    f.Doc().ChangeMark = kChangeMarkSaved;
    f.Doc().SelectLayer(f.layer);
    QTimer::singleShot(200, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    f.form->FullScreenPreview();
    EXPECT_EQ(f.Doc().ChangeMark, kChangeMarkSaved);
    EXPECT_FALSE(f.form->isWindowModified());
    // The print preview, opened and closed without printing.
    f.Doc().SelectLayer(f.layer);
    bool shown = false;
    QTimer::singleShot(200, [&shown] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown = true;
            d->reject();
        }
    });
    f.form->Action("File/Print")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(f.Doc().ChangeMark, kChangeMarkSaved);
    EXPECT_FALSE(f.form->isWindowModified());
}


// The Layers panel lists the content layers top first with their kind; a click there selects on
// the canvas and a selection on the canvas shows there; a drag reorders as the order commands
// do (one undo step); a hidden layer stays listed, greyed.
TEST(Editing, TheLayersPanelFollowsTheCanvasAndReorders)
{
    Fixture f;
    TDocument& d = f.Doc();
    TBitmapLayer* second = d.AddBitmapLayer();
    second->Bitmap.SetSize(20, 50, Color32(0, 200, 0));
    second->Location = TFloatRect{10, 10, 30, 60};
    second->Kind = TLayerKind::Caption;
    TBitmapLayer* third = d.AddBitmapLayer();
    third->Bitmap.SetSize(33, 7, Color32(0, 0, 200));
    third->Location = TFloatRect{200, 100, 233, 107};
    third->Visible = false;
    d.Changed();
    QApplication::processEvents();
    TLayersPanel* list = f.form->LayersList();
    ASSERT_TRUE(f.form->LayersPanel()->isVisible());
    ASSERT_EQ(list->count(), 3);
    EXPECT_TRUE(list->item(0)->text().startsWith("Photo\n33")) << "the top layer first";
    EXPECT_TRUE(list->item(1)->text().startsWith("Caption")) << list->item(1)->text().toStdString();
    EXPECT_EQ(list->item(0)->foreground().color(), list->palette().color(QPalette::Disabled, QPalette::Text))
        << "hidden: greyed";
    // List -> canvas and canvas -> list.
    list->setCurrentRow(2);
    EXPECT_EQ(d.SelectedLayer(), f.layer);
    d.SelectLayer(second);
    EXPECT_EQ(list->currentRow(), 1);
    // A drag of the bottom row to the top: the photo goes to the top of the list.
    MoveLayerToRow(d, f.layer, 0);
    QApplication::processEvents();
    EXPECT_EQ(d.IndexOf(f.layer), d.IndexOf(third) + 1) << "above the former top layer";
    EXPECT_TRUE(list->item(0)->text().startsWith("Photo\n40"));
    EXPECT_EQ(d.Undo.Kind, TUndoKind::None) << "one step: the order commands record no snapshot";
    // The top row dragged to the lower half of the bottom row, with 10 steps: one undo step.
    SetHistorySettings(d, THistorySettings{10});
    list->setCurrentRow(0);
    ASSERT_EQ(d.SelectedLayer(), f.layer);
    const QRect bottom = list->visualItemRect(list->item(2));
    list->DropCurrentRowAt(QPoint(bottom.center().x(), bottom.bottom() - 2)); // the lower half: after it
    QApplication::processEvents();
    EXPECT_EQ(d.IndexOf(f.layer), 0) << "the photo went to the bottom";
    EXPECT_TRUE(list->item(2)->text().startsWith("Photo\n40"));
    EXPECT_EQ(UndoStepName(d), "Layer Order");
    f.Undo();
    QApplication::processEvents();
    EXPECT_TRUE(list->item(0)->text().startsWith("Photo\n40")) << "undone";
    // The bottom row dropped on the upper half of the top row goes before it (to the top, the
    // highest index); on its lower half, after it (second from the top).
    for (const bool upper : {true, false}) {
        SCOPED_TRACE(upper ? "upper half" : "lower half");
        list->setCurrentRow(2);
        QApplication::processEvents();
        TPositionedLayer* moved = d.SelectedLayer();
        ASSERT_NE(moved, nullptr);
        ASSERT_EQ(d.IndexOf(moved), 0);
        const QRect top = list->visualItemRect(list->item(0));
        list->DropCurrentRowAt(QPoint(top.center().x(), upper ? top.top() + 2 : top.bottom() - 2));
        QApplication::processEvents();
        EXPECT_EQ(list->currentRow(), upper ? 0 : 1);
        EXPECT_EQ(d.IndexOf(moved), upper ? 2 : 1);
        f.Undo();
        QApplication::processEvents();
        EXPECT_EQ(d.IndexOf(moved), 0) << "undone";
    }
}

// A run of arrow-key nudges less than a second apart is one undo step; a pause, a click or another
// command starts a new one. Commands name their steps.
TEST(Editing, ARunOfNudgesIsOneUndoStep)
{
    Fixture f;
    SetHistorySettings(f.Doc(), THistorySettings{20});
    f.Doc().SelectLayer(f.layer);
    f.form->ImgView()->setFocus();
    const TFloatRect start = f.layer->Location;
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(f.form->ImgView(), i % 3 ? Qt::Key_Right : Qt::Key_Down);
    EXPECT_EQ(f.layer->Location.Left, start.Left + 8);
    EXPECT_EQ(f.layer->Location.Top, start.Top + 4);
    EXPECT_EQ(UndoStepCount(f.Doc()), 1) << "twelve presses, one step";
    EXPECT_EQ(UndoStepName(f.Doc()), "Move");
    f.Undo();
    EXPECT_EQ(f.layer->Location, start) << "Undo takes the whole run back";
    f.Redo();
    EXPECT_EQ(f.layer->Location.Left, start.Left + 8);
    // A command between nudges parts them: the turn is one step, the two nudges after it another.
    f.form->Action("Selection/Rotate/Clockwise 90")->trigger();
    EXPECT_EQ(UndoStepName(f.Doc()), "Rotate Clockwise 90") << "named after its command";
    const int before = UndoStepCount(f.Doc());
    QTest::keyClick(f.form->ImgView(), Qt::Key_Left);
    QTest::keyClick(f.form->ImgView(), Qt::Key_Left);
    EXPECT_EQ(UndoStepCount(f.Doc()), before + 1) << "the turn is a step of its own, the two nudges one more";
    // A pause of over a second starts a new run.
    QTest::qWait(1100);
    QTest::keyClick(f.form->ImgView(), Qt::Key_Left);
    EXPECT_EQ(UndoStepCount(f.Doc()), before + 2);
    f.form->Action("Selection/Flip/Vertical")->trigger();
    EXPECT_EQ(UndoStepName(f.Doc()), "Flip Vertical");
}

// Alt and a letter open the menus; every shortcut of a command shows in its menu.
TEST(Editing, MenusOpenWithAltAndShowEveryShortcut)
{
    Fixture f;
    f.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.form.get()));
    QStringList titles;
    for (QAction* m : f.form->menuBar()->actions())
        titles << m->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&Image", "&Process", "&Selection", "&View", "&Help"}));
    QTest::keyClick(f.form.get(), Qt::Key_F, Qt::AltModifier);
    QTest::qWait(50);
    auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(open, nullptr) << "Alt+F opens a menu";
    EXPECT_EQ(open->title(), "&File");
    open->close();
    const struct {
        const char* action;
        const char* shown;
    } shown[] = {{"File/Exit", "Exit\tF10, Ctrl+Q"},
                 {"Edit/Redo", "Redo\tCtrl+Y, Ctrl+Shift+Z"},
                 {"View/Actual Size", "Actual Size\tCtrl+A, Ctrl+1"},
                 {"View/Fit To Window", "Fit To Window\tCtrl+F, Ctrl+0"}};
    for (const auto& c : shown)
        EXPECT_EQ(f.form->Action(c.action)->text(), c.shown);
    // Zoom in and out have entries of their own, with their keys.
    QMenu* view = nullptr;
    for (QAction* m : f.form->menuBar()->actions())
        if (m->text() == "&View")
            view = m->menu();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->actions().contains(f.form->Action("View/Zoom In")));
    EXPECT_TRUE(view->actions().contains(f.form->Action("View/Zoom Out")));
    EXPECT_EQ(f.form->Action("View/Zoom In")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Plus));
}

// The usual desktop keys work beside the program's own, which keep their meaning.
TEST(Editing, TheUsualDesktopKeysWorkBesideTheProgramsOwn)
{
    Fixture f;
    f.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.form.get()));
    const struct {
        const char* action;
        QKeySequence own, added;
    } keys[] = {{"File/Exit", QKeySequence(Qt::Key_F10), QKeySequence(Qt::CTRL | Qt::Key_Q)},
                {"Edit/Redo", QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
                {"View/Actual Size", QKeySequence(Qt::CTRL | Qt::Key_A), QKeySequence(Qt::CTRL | Qt::Key_1)},
                {"View/Fit To Window", QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::CTRL | Qt::Key_0)}};
    for (const auto& k : keys) {
        const QList<QKeySequence> s = f.form->Action(k.action)->shortcuts();
        ASSERT_GE(s.size(), 2) << k.action;
        EXPECT_EQ(s[0], k.own) << "the program's own key comes first: " << k.action;
        EXPECT_TRUE(s.contains(k.added)) << k.action;
    }
    f.Doc().ChangeMark = kChangeMarkSaved;
    QTest::keyClick(f.form.get(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(f.Doc().Scale(), 1.0f);
    QTest::keyClick(f.form.get(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(f.Doc().Scale(), 1.1f) << "one wheel step in";
    QTest::keyClick(f.form.get(), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(f.form.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_NEAR(f.Doc().Scale(), 1.1f / 1.1f / 1.1f, 1e-5) << "two steps out";
    QTest::keyClick(f.form.get(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_NE(f.Doc().Scale(), 1.0f) << "fitted to the window";
    EXPECT_EQ(f.Doc().ChangeMark, kChangeMarkSaved) << "zooming keeps the mark";
    // Ctrl+Shift+Z redoes.
    f.Doc().SelectLayer(f.layer);
    NudgeSelectedLayer(f.Doc(), 5, 0);
    f.Undo();
    const float left = f.layer->Location.Left;
    QTest::keyClick(f.form.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.layer->Location.Left, left + 5);
}
