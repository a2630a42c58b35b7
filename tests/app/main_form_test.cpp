// The main window on the offscreen platform: settings files, panels, menus, zoom, galleries.
#include "AppTestUtil.h"
#include "codecs/Picture.h"
#include "history/History.h"
#include "shell/TMainForm.h"
#include "view/TImgView32.h"
#include "widgets/AppFolder.h"
#include "widgets/TCollapsiblePanel.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QSlider>

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

using namespace tessaria;
using tessaria::test::AppFolderFixture;

namespace {

// Drives the real main window on Qt's offscreen platform and checks what it shows and what it
// leaves on disk. Most tests write settings or pictures into the fixture's folder, start the form,
// act on it or on its document, then close it and read the files back. Files therefore have to be
// in place before the start, and the settings are compared only after the close. Record builds the
// 24 bytes of CForm.atp, which are a state byte, three reserved bytes and five 32-bit numbers.
// SendWheel delivers a wheel turn straight to a widget, so its effect can be checked on the next
// line.
QByteArray Record(uint8_t state, int32_t l, int32_t t, int32_t w, int32_t h, int32_t side, uint8_t reserved = 0)
{
    QByteArray b;
    b.append(char(state));
    b.append(char(reserved));
    b.append(char(reserved));
    b.append(char(reserved));
    // The numbers go out low byte first, whatever the machine's byte order: 700 is 0x2BC and
    // becomes BC 02 00 00. The cast to unsigned keeps the shift well defined for the negative
    // positions and sizes some tests pass. Left starts at offset 4, top at 8, width at 12, height
    // at 16 and side at 20.
    for (int32_t v : {l, t, w, h, side})
        for (int i = 0; i < 4; ++i)
            b.append(char((uint32_t(v) >> (8 * i)) & 0xFF));
    return b;
}

// The turn is given as an angle, with 120 for one notch, and the pixel delta stays empty. The
// event is aimed at the middle of the widget and handled before sendEvent returns, so no event
// loop has to run.
void SendWheel(QWidget* w, int delta)
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

using FormFixture = tessaria::test::TestForm;

} // namespace

TEST(MainForm, StartsWithTheDesignedLayout)
{
    FormFixture f;
    f.Start();
    EXPECT_EQ(f.form->windowTitle(), "Tessaria");
    EXPECT_EQ(f.form->SidePanel()->width(), 336);
    EXPECT_FALSE(f.form->SidePanelOnLeft());
    EXPECT_TRUE(f.form->StartPanel()->isVisible());
    EXPECT_FALSE(f.form->ImagePanel()->isVisible());
    EXPECT_FALSE(f.form->CollagePropertiesPanel()->isVisible());
    EXPECT_FALSE(f.form->LayerPropertiesPanel()->isVisible());
    EXPECT_EQ(f.form->StatusPanel(0)->text(), "Please use mouse wheel in order to scale image");
    EXPECT_EQ(f.form->StatusPanel(0)->width(), 350);
    EXPECT_EQ(f.form->StatusPanel(1)->width(), 200);
    // The view and side panel share the designed client width, or the screen's less the window's
    // frame when that is smaller (the offscreen screen is 800 wide).
    const QMargins frame = f.form->windowHandle()->frameMargins();
    // The width available to the client area is the screen's less both side borders. With an
    // 800-pixel screen and no frame the limit is 800, below 895, which leaves 800 - 336 = 464 for
    // the view.
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width() - frame.left() - frame.right();
    EXPECT_EQ(f.form->ImgView()->width() + f.form->SidePanel()->width(), std::min(895, screenWidth));
    EXPECT_EQ(f.form->ScaleCombo()->currentText(), "100%");
    EXPECT_EQ(f.form->ScaleCombo()->count(), 13);
    f.Close();
}

// Nothing is written before the start, so each value checked here is a built-in default, and the
// files read after the close were made by the form itself.
TEST(MainForm, MissingSettingsGiveDefaultsAndAreWrittenAtClose)
{
    FormFixture f;
    f.Start();
    EXPECT_TRUE(f.form->Action("View/Background/Chess")->isChecked());
    EXPECT_TRUE(f.form->ImgView()->Chess());
    // A stop here, rather than a mere failure, keeps the next line from indexing an empty list.
    ASSERT_EQ(f.form->RecentMenu()->actions().size(), 1);
    EXPECT_EQ(f.form->RecentMenu()->actions()[0]->text(), "Empty");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.form->StartLink(i)->text(), "Empty");
    f.Close();
    EXPECT_EQ(f.Read("View.atp"), QByteArray("CHESS"));
    EXPECT_EQ(f.Read("Dirs.lst"), QByteArray("Empty\r\n"));
    const QByteArray rec = f.Read("CForm.atp");
    ASSERT_EQ(rec.size(), 24);
    EXPECT_EQ(rec[0], 0);
    // Offset 20 is the low byte of the side number: 4 bytes of state and reserved, then four
    // numbers of 4 bytes. Here 2 means right, and the round-trip test uses 1 for left.
    EXPECT_EQ(rec[20], 2) << "panel on the right";
}

// Settings never go into a data folder that belongs to the system, even when the program runs as
// root and could write there: they go to the user's configuration folder instead.
TEST(MainForm, SettingsNeverGoIntoASystemDataFolder)
{
    QTemporaryDir own, config;
    // This subfolder stands for a folder owned by somebody else. Giving it away needs root, so the
    // ownership case is set up and checked only when the test runs as root.
    QDir(own.path()).mkpath(QStringLiteral("theirs"));
    const std::string ownPath = own.path().toStdString(), theirs = ownPath + "/theirs";
    QFile::link(QStringLiteral("/usr/share"), own.path() + QStringLiteral("/link"));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    }
    // The cases cover a folder with and without its closing slash, system folders in both
    // spellings, a link that has to be judged by its target, and a folder that does not exist.
    const struct {
        std::string folder;
        bool takes;
    } cases[] = {
        {ownPath, true},
        {ownPath + "/", true},
        {"/usr/", false},
        {"/usr/share/", false},
        {"/opt", false},
        {ownPath + "/link/", false}, // a link into /usr
        {ownPath + "/missing/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderTakesSettings(c.folder), c.takes) << c.folder;
    if (root) {
        EXPECT_FALSE(FolderTakesSettings(theirs)) << "a folder of another user";
    }
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // qgetenv gives an empty array both for an unset variable and for an empty one, so a separate
    // flag is needed to put the environment back exactly as it was.
    const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // The application folder and the environment outlive this test, so both are restored at the
    // end. The checks in between are EXPECT and not ASSERT, because an ASSERT would return early
    // and skip the restoring.
    const std::string before = AppFolder();
    SetAppFolder("/usr/share/");
    EXPECT_EQ(SettingsFolder(), config.path().toStdString() + "/tessaria/");
    SetAppFolder(ownPath);
    // The folder was set without a closing slash and comes back with one, so callers can append a
    // file name directly.
    EXPECT_EQ(SettingsFolder(), ownPath + "/");
    SetAppFolder(before);
    if (hadConfig)
        qputenv("XDG_CONFIG_HOME", oldConfig);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

// The window is neither moved nor resized and no project is opened, so closing has to reproduce
// each file exactly, down to the CRLF line ends and the lack of one after the colour name.
TEST(MainForm, SettingsFilesRoundTripByteForByte)
{
    FormFixture f;
    const QByteArray record = Record(0, 40, 30, 700, 500, 1, 0); // fits the offscreen screen
    // The space in the first name checks that an entry runs to the end of its line and is not cut
    // at blanks.
    const QByteArray dirs = "/home/u/a b.tsa\r\n/home/u/c.tsa\r\n/tmp/d.tsa\r\n";
    f.Write("View.atp", "clRed");
    f.Write("CForm.atp", record);
    f.Write("Dirs.lst", dirs);
    f.Start();
    EXPECT_FALSE(f.form->Action("View/Background/Chess")->isChecked());
    EXPECT_EQ(f.form->ImgView()->BackgroundColor(), QColor(255, 0, 0));
    EXPECT_TRUE(f.form->SidePanelOnLeft());
    EXPECT_LT(f.form->SidePanel()->x(), f.form->ImgView()->x()) << "the panel is docked on the left";
    EXPECT_EQ(f.form->pos(), QPoint(40, 30));
    EXPECT_EQ(f.form->size(), QSize(700, 500));
    ASSERT_EQ(f.form->RecentMenu()->actions().size(), 3);
    EXPECT_EQ(f.form->RecentMenu()->actions()[0]->text(), "/home/u/a b.tsa");
    // The menu shows the full path while a start link shows just the file name. With three entries
    // for four links, the last link falls back to "Empty".
    EXPECT_EQ(f.form->StartLink(0)->text(), "a b.tsa");
    EXPECT_EQ(f.form->StartLink(2)->text(), "d.tsa");
    EXPECT_EQ(f.form->StartLink(3)->text(), "Empty");
    f.Close();
    EXPECT_EQ(f.Read("View.atp"), QByteArray("clRed"));
    EXPECT_EQ(f.Read("CForm.atp"), record);
    EXPECT_EQ(f.Read("Dirs.lst"), dirs);
}

TEST(MainForm, AWindowSqueezedByASmallScreenKeepsItsSizeForTheNextStart)
{
    // A session with less room (a 2x scale, a smaller monitor) fits the window to the screen;
    // closing without resizing writes back the size asked for, a resize writes the new one.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Both sides exceed the screen, so the window cannot be shown as recorded on any screen size
    // the test may meet.
    const QByteArray big = Record(0, 10, 20, screen.width() + 801, screen.height() + 601, 2);
    {
        FormFixture f;
        f.Write("CForm.atp", big);
        f.Start();
        EXPECT_TRUE(screen.contains(QRect(f.form->pos(), f.form->size())));
        f.Close();
        // The whole record is compared, position included: fitting the window to the screen must
        // not count as a change made by the user.
        EXPECT_EQ(f.Read("CForm.atp"), big);
    }
    {
        FormFixture f;
        f.Write("CForm.atp", big);
        f.Start();
        f.form->resize(501, 401);
        f.Close();
        const QByteArray rec = f.Read("CForm.atp");
        ASSERT_EQ(rec.size(), 24);
        // Eight bytes from offset 12 are the width and height. The position is left out of the
        // comparison, so the zeros given to Record for left and top play no part.
        EXPECT_EQ(rec.mid(12, 8), Record(0, 0, 0, 501, 401, 2).mid(12, 8));
    }
}

TEST(MainForm, MaximisedWindowComesBackMaximised)
{
    FormFixture f;
    // State 2 stands for maximised. The reserved bytes are set to 7 instead of the default 0, so
    // that a form that wrote fresh zeros would be caught.
    f.Write("CForm.atp", Record(2, 5, 6, 300, 200, 2, 7));
    f.Start();
    EXPECT_TRUE(f.form->windowState() & Qt::WindowMaximized);
    f.Close();
    const QByteArray rec = f.Read("CForm.atp");
    ASSERT_EQ(rec.size(), 24);
    EXPECT_EQ(rec[0], 2);
    EXPECT_EQ(rec[1], 7) << "reserved bytes are written as they were read";
}

TEST(MainForm, MalformedSettingsNeverCrash)
{
    // The form records are, in turn, too short, of the right length but with an unknown state, an
    // impossible size and an unknown side, too long, and well formed but far off the screen. The
    // recent lists hold nothing, blank lines, a first line "Clear" that empties the list although
    // a path follows, and an overlong entry.
    const struct {
        const char* view;
        QByteArray form;
        QByteArray dirs;
    } cases[] = {
        {"", QByteArray("abc"), QByteArray()},
        {"$zz", Record(9, 0, 0, -5, 0, 77), QByteArray("\r\n\r\n")},
        {"CHESS and more", QByteArray(30, 'x'), QByteArray("Clear\r\n/x/y.tsa\r\n")},
        // A window far larger than any screen, placed off it; a recent list of one 10 MB line.
        {"", Record(0, -70000, 90000, 100000, 100000, 2), QByteArray(10 << 20, 'a') + "\r\n"},
    };
    for (const auto& c : cases) {
        FormFixture f;
        f.Write("View.atp", c.view);
        f.Write("CForm.atp", c.form);
        f.Write("Dirs.lst", c.dirs);
        f.Start();
        // Side 77 and the records of the wrong length all fall back to the right, the same side as
        // with no file.
        EXPECT_FALSE(f.form->SidePanelOnLeft());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(screen.contains(QRect(f.form->pos(), f.form->size()))) << "the window stays on the screen";
        ASSERT_EQ(f.form->RecentMenu()->actions().size(), 1);
        EXPECT_EQ(f.form->RecentMenu()->actions()[0]->text(), "Empty");
        f.Close();
        // Whatever length was read, 3 or 30 bytes included, closing writes a full record of 24.
        EXPECT_EQ(f.Read("CForm.atp").size(), 24);
    }
}

TEST(MainForm, SelectColorUnticksChessAndTheColourIsKept)
{
    FormFixture f;
    f.Start();
    f.form->SelectBackgroundColor(QColor(0x12, 0x34, 0x56));
    EXPECT_FALSE(f.form->Action("View/Background/Chess")->isChecked());
    EXPECT_FALSE(f.form->ImgView()->Chess());
    const QImage shot = f.form->ImgView()->Snapshot();
    // No document is open, so the pixel shows the bare background. The mask drops the alpha byte
    // and leaves red, green and blue.
    EXPECT_EQ(shot.pixel(3, 3) & 0xFFFFFF, 0x123456u);
    f.form->Action("View/Background/Chess")->trigger();
    EXPECT_TRUE(f.form->ImgView()->Chess());
    EXPECT_EQ(f.form->ImgView()->BackgroundColor(), QColor(0x12, 0x34, 0x56)) << "kept for the next untick";
    f.Close();
    // The file holds one word: while the chess board is ticked the chosen colour lives on in the
    // view only and is not written.
    EXPECT_EQ(f.Read("View.atp"), QByteArray("CHESS"));
}

TEST(MainForm, ChessBoardIsFixedToTheScreen)
{
    FormFixture f;
    f.Start();
    const QImage shot = f.form->ImgView()->Snapshot();
    // The pattern is computed from screen coordinates, so the view's own origin has to be added to
    // each sampled pixel.
    const QPoint g = f.form->ImgView()->viewport()->mapToGlobal(QPoint(0, 0));
    for (int y = 0; y < 32; y += 5)
        for (int x = 0; x < 32; x += 3) {
            // A cell is 8 pixels wide, and it is grey when its column and row numbers are both
            // even or both odd. Screen points (0,0) and (8,8) are grey and (8,0) is white. With
            // the view at screen x = 3, its first cell border falls at x = 5 and not at 8.
            const bool grey = (((x + g.x()) >> 3) & 1) == (((y + g.y()) >> 3) & 1);
            EXPECT_EQ(shot.pixel(x, y) & 0xFFFFFF, grey ? 0xB0B0B0u : 0xFFFFFFu) << x << "," << y;
        }
    f.Close();
}

TEST(MainForm, PanelsFollowTheDocumentAndCollapse)
{
    FormFixture f;
    f.Start();
    TDocument& doc = f.form->Document();
    doc.ResetCanvas(800, 600, Color32(255, 255, 255));
    EXPECT_TRUE(f.form->ImagePanel()->isVisible());
    EXPECT_TRUE(f.form->CollagePropertiesPanel()->isVisible());
    EXPECT_EQ(f.form->StatusPanel(1)->text(), "800x600");
    TBitmapLayer* a = doc.AddBitmapLayer();
    a->Bitmap.SetSize(40, 30, Color32(1, 2, 3));
    // The alpha and the filter are set before the layer is selected, since selecting is what loads
    // them into the panel. Nearest has to show as an unticked interpolation box.
    a->Bitmap.MasterAlpha = 128;
    a->Bitmap.StretchFilter = TStretchFilter::Nearest;
    a->Location = TFloatRect{10, 10, 50, 40};
    TBitmapLayer* b = doc.AddBitmapLayer();
    b->Bitmap.SetSize(10, 10);
    b->Location = TFloatRect{100, 100, 110, 110};
    doc.SelectLayer(a);
    EXPECT_TRUE(f.form->LayerPropertiesPanel()->isVisible());
    EXPECT_EQ(f.form->LayerOpacity()->value(), 128);
    EXPECT_FALSE(f.form->LayerInterpolate()->isChecked());
    f.form->LayerPropertiesPanel()->Minimize();
    EXPECT_EQ(f.form->LayerPropertiesPanel()->height(), 21);
    // The collapsed state belongs to the panel and not to the layer, so changing the selection
    // refreshes the values without unfolding it.
    doc.SelectLayer(b);
    EXPECT_EQ(f.form->LayerPropertiesPanel()->height(), 21) << "stays collapsed for another layer";
    f.form->LayerPropertiesPanel()->Maximize();
    EXPECT_EQ(f.form->LayerPropertiesPanel()->height(), 132);
    f.form->ImagePanel()->Maximize();
    EXPECT_EQ(f.form->ImagePanel()->height(), 104);
    f.form->CollagePropertiesPanel()->Minimize();
    f.form->CollagePropertiesPanel()->Maximize();
    EXPECT_EQ(f.form->CollagePropertiesPanel()->height(), 299);
    // A tool rectangle of tag 4 shows the crop panel, one of tag 3 shows neither.
    TToolRectangle* cut = doc.CreateToolRectangle(100, 100);
    // The tag is a plain field and tells nobody when it is written, so it is set before the
    // selection that makes the panels look at it.
    cut->Tag = kTagCutRect;
    doc.SelectLayer(cut);
    EXPECT_TRUE(f.form->CropPanel()->isVisible());
    EXPECT_FALSE(f.form->LayerPropertiesPanel()->isVisible());
    cut->Tag = kTagSelectionRect;
    // The rectangle is already selected, so it is deselected and selected again to make the panels
    // look at its new tag.
    doc.SelectLayer(nullptr);
    doc.SelectLayer(cut);
    EXPECT_FALSE(f.form->CropPanel()->isVisible());
    EXPECT_FALSE(f.form->LayerPropertiesPanel()->isVisible());
    // The opacity gauge writes the layer's master alpha and marks the document.
    doc.SelectLayer(a);
    // Earlier steps may have marked the document, so the mark is cleared first. A changed mark
    // afterwards can then come only from the gauge.
    doc.ChangeMark = kChangeMarkSaved;
    f.form->LayerOpacity()->setValue(77);
    EXPECT_EQ(a->Bitmap.MasterAlpha, 77);
    EXPECT_EQ(doc.ChangeMark, kChangeMarkChanged);
    doc.ChangeMark = kChangeMarkSaved;
    f.Close();
}

TEST(MainForm, MenuStatesFollowTheDocument)
{
    FormFixture f;
    f.Start();
    // This only reads the state the actions have now and does not refresh the menus. The checks
    // after Changed(), undo and redo therefore also prove that these bring the menus up to date
    // without a call to UpdateMenus.
    auto enabled = [&](const char* path) { return f.form->Action(path)->isEnabled(); };
    f.form->UpdateMenus();
    EXPECT_FALSE(enabled("Edit/Undo"));
    EXPECT_FALSE(enabled("Edit/Redo"));
    EXPECT_TRUE(enabled("File/Print Setup")) << "offered with or without a document";
    QMenu* image = nullptr;
    // The menu is looked up by its title, in which the ampersand marks the shortcut letter and is
    // part of the text.
    for (QAction* a : f.form->menuBar()->actions())
        if (a->text() == "&Image")
            image = a->menu();
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->menuAction()->isEnabled()) << "no document";
    TDocument& doc = f.form->Document();
    doc.ResetCanvas(100, 100, Color32(9, 9, 9));
    f.form->UpdateMenus();
    EXPECT_TRUE(image->menuAction()->isEnabled());
    // The undo step has to be recorded before the canvas is cleared, because it keeps the pixels
    // of that moment. Recorded later, it would hold (1,1,1) and the undo below would change
    // nothing.
    RecordCanvasUndo(doc);
    doc.Canvas.Clear(Color32(1, 1, 1));
    doc.Changed();
    EXPECT_TRUE(enabled("Edit/Undo"));
    EXPECT_FALSE(enabled("Edit/Redo"));
    f.form->Action("Edit/Undo")->trigger();
    EXPECT_EQ(doc.Canvas.Pixel(0, 0), Color32(9, 9, 9));
    // One step was recorded, so undoing it uses up Undo and opens Redo.
    EXPECT_FALSE(enabled("Edit/Undo"));
    EXPECT_TRUE(enabled("Edit/Redo"));
    f.form->Action("Edit/Redo")->trigger();
    EXPECT_EQ(doc.Canvas.Pixel(0, 0), Color32(1, 1, 1));
    EXPECT_TRUE(enabled("Image/Add Caption"));
    EXPECT_TRUE(enabled("Process/Grayscale")) << "a built command follows the document";
    EXPECT_TRUE(enabled("File/Print Setup"));
    doc.ChangeMark = kChangeMarkSaved;
    f.Close();
}

TEST(MainForm, WheelAndScaleBoxZoomWithoutMarkingTheDocument)
{
    FormFixture f;
    f.Start();
    TDocument& doc = f.form->Document();
    doc.ResetCanvas(400, 300, Color32(200, 200, 200));
    // Making the canvas may set the mark, so it is put back to saved here. The check at the end
    // then speaks for the zooming alone.
    doc.ChangeMark = kChangeMarkSaved;
    QWidget* vp = f.form->ImgView()->viewport();
    SendWheel(vp, -120); // towards the user
    EXPECT_EQ(f.form->ScaleCombo()->currentText(), "110%");
    f.form->ActualSize();
    // Ten notches away from the user divide the scale by 1.1 each time: 100 / 1.1^10 = 38.6, shown
    // as 39%. Steps of minus ten percent would give 35%.
    for (int i = 0; i < 10; ++i)
        SendWheel(vp, 120);
    EXPECT_EQ(f.form->ScaleCombo()->currentText(), "39%");
    // Seventy notches in all would lead to about 0.1%, so the 2% shown is the lower limit of the
    // wheel.
    for (int i = 0; i < 60; ++i)
        SendWheel(vp, 120);
    EXPECT_EQ(f.form->ScaleCombo()->currentText(), "2%");
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"250 %", "250%"}, {"0", "250%"}, {"abc", "250%"}, {"5000", "250%"}, {"1", "1%"}};
    for (const auto& c : cases) {
        f.form->ScaleComboChange(c.typed);
        EXPECT_EQ(f.form->ScaleCombo()->currentText(), c.shown) << c.typed;
    }
    f.form->FitToWindow();
    EXPECT_EQ(doc.ChangeMark, kChangeMarkSaved) << "zooming never marks the document changed";
    f.Close();
}

// The sections hidden at start are made after the window first shows, or as soon as anything
// needs one; either way they take the same places around the start panel.
TEST(MainForm, HiddenSectionsAreMadeLaterInTheirPlaces)
{
    auto order = [](TMainForm& form) {
        std::vector<QWidget*> widgets;
        QLayout* l = form.SidePanel()->findChild<QWidget*>(QStringLiteral("SidePanelSections"))->layout();
        // A layout item that is a spacer has no widget and gives null, so only real sections enter
        // the order.
        for (int i = 0; i < l->count(); ++i)
            if (QWidget* w = l->itemAt(i)->widget())
                widgets.push_back(w);
        return widgets;
    };
    {
        FormFixture f;
        // The form is made and shown by hand, and no event loop runs before the first checks, so
        // the state without the late sections can still be seen.
        f.form = std::make_unique<TMainForm>();
        f.form->show();
        // Observer calls without a document have nothing to show in them.
        f.Doc().SelectLayer(nullptr);
        f.Doc().Changed();
        f.Doc().SetScale(0.25f);
        EXPECT_FALSE(f.form->SideSectionsMade());
        // The spy has to be connected before the wait. Waiting runs the event loop, and that is
        // what lets the sections and galleries be made.
        QSignalSpy done(f.form.get(), &TMainForm::GalleriesLoaded);
        ASSERT_TRUE(done.wait(5000));
        ASSERT_TRUE(f.form->SideSectionsMade());
        TMainForm& form = *f.form;
        EXPECT_EQ(order(form), (std::vector<QWidget*>{form.ImagePanel(), form.CollagePropertiesPanel(),
                                                      form.LayerPropertiesPanel(), form.LayersPanel(),
                                                      form.StartPanel(), form.CropPanel()}));
        EXPECT_TRUE(form.StartPanel()->isVisible());
        // The scale box, made after the zoom changed, shows the zoom of the moment.
        EXPECT_EQ(form.ScaleCombo()->currentText(), "25%");
        // A braced list needs one element type, hence the casts to the common base class. The
        // start panel is left out because it is the one that shows.
        for (QWidget* w : {(QWidget*)form.ImagePanel(), (QWidget*)form.CollagePropertiesPanel(),
                           (QWidget*)form.LayerPropertiesPanel(), (QWidget*)form.LayersPanel(), (QWidget*)form.CropPanel()})
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    }
    {
        // A document before the sections were made: they are made then, and show.
        FormFixture f;
        f.form = std::make_unique<TMainForm>();
        f.form->show();
        EXPECT_FALSE(f.form->SideSectionsMade());
        // No events are processed between this call and the next check, so the new canvas itself
        // must have caused the sections to be made.
        f.Doc().ResetCanvas(301, 203, Color32(255, 255, 255));
        ASSERT_TRUE(f.form->SideSectionsMade());
        TMainForm& form = *f.form;
        EXPECT_TRUE(form.ImagePanel()->isVisible());
        EXPECT_TRUE(form.CollagePropertiesPanel()->isVisible());
        EXPECT_EQ(order(form), (std::vector<QWidget*>{form.ImagePanel(), form.CollagePropertiesPanel(),
                                                      form.LayerPropertiesPanel(), form.LayersPanel(),
                                                      form.StartPanel(), form.CropPanel()}));
        TBitmapLayer* layer = f.Doc().AddBitmapLayer();
        layer->Bitmap.SetSize(9, 7);
        // Reading 127 back from the gauge shows that sections made early are also connected to the
        // document's selection.
        layer->Bitmap.MasterAlpha = 127;
        f.Doc().SelectLayer(layer);
        EXPECT_TRUE(form.LayerPropertiesPanel()->isVisible());
        EXPECT_EQ(form.LayerOpacity()->value(), 127);
    }
}

TEST(MainForm, GalleriesFillAfterStartAndSkipDamagedFiles)
{
    FormFixture f;
    // The folders are filled before the start because the form reads them soon after it. "Prewe"
    // is deliberately not created.
    QDir(f.dir.path()).mkdir("Decor");
    QDir(f.dir.path()).mkdir("Captions");
    const TBitmap32 pic(30, 20, Color32(200, 10, 10));
    SavePng24(f.Path("Decor/a.png"), pic);
    SaveJpeg(f.Path("Decor/b.jpg"), pic, 80);
    // The extension promises a picture but the content cannot be decoded, so this file must be
    // dropped without stopping the rest. With the text file ignored too, a.png and b.jpg remain,
    // which gives the count of 2.
    f.Write("Decor/broken.png", "not a picture");
    f.Write("Decor/notes.txt", "ignored");
    SavePng24(f.Path("Captions/0.png"), pic);
    f.Start();
    // The spy is connected only after Start() has returned, so the wait succeeds only if the
    // galleries finish loading later than that.
    QSignalSpy done(f.form.get(), &TMainForm::GalleriesLoaded);
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(f.form->Gallery("Decor")->count(), 2);
    EXPECT_EQ(f.form->Gallery("Captions")->count(), 1);
    EXPECT_EQ(f.form->Gallery("Prewe")->count(), 0) << "a missing folder gives an empty gallery";
    f.Close();
}
