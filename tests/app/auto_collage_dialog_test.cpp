// "Make Auto Collage": choosing photos from a folder (with and without duplicates), the status
// texts, the settings presets, favourites, and building the collage with its wait window,
// including a photo that cannot be read.
#include "AppTestUtil.h"
#include "codecs/Picture.h"
#include "create/TAddSome.h"
#include "create/TPhotoGrid.h"
#include "files/ProjectFile.h"
#include "shell/TMainForm.h"

#include <QtCore/QDir>
#include <QtGui/QFileSystemModel>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>

#include <functional>

using namespace tessaria;

namespace {

// Finds a button by its complete caption, at any depth below `w`; the first match wins. A missing
// caption is recorded as a test failure with its text before null is returned, so the log names
// the button that was looked for.
QPushButton* ButtonOf(QWidget* w, const QString& text)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Prepares two photo folders inside the temporary AppFolder and then opens the main window on an
// 800 x 600 canvas. The five photos have the same 64 x 48 size but different colours, so a pixel
// in the finished collage tells which file it came from: a.bmp is (0, 200, 90), b.bmp is (40, 170,
// 90).
struct Fixture : test::TestForm {
    QString photos, other;
    Fixture()
    {
        // The folders come first, because writing a file does not create its parent folder.
        QDir(dir.path()).mkpath("photos");
        QDir(dir.path()).mkpath("other");
        photos = dir.path() + "/photos";
        other = dir.path() + "/other";
        // The capital extension of the last name checks that the folder listing ignores case.
        const char* names[] = {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.BMP"};
        for (int i = 0; i < 5; ++i) {
            TBitmap32 p(64, 48, Color32(40 * i, 200 - 30 * i, 90));
            SaveBmp32((photos + '/' + names[i]).toStdString(), p);
        }
        // A file that the photo grid must leave out; the tests expect five entries, not six.
        Write("photos/notes.txt", "not a photo");
        SaveBmp32((other + "/z.bmp").toStdString(), TBitmap32(30, 30, Color32(1, 2, 3)));
        Start();
        Doc().ResetCanvas(800, 600, Color32(255, 255, 255));
    }
    // Opens the dialog and runs `inside` while it shows; it is closed afterwards if still open.
    void WithDialog(const std::function<void(TAddSome*)>& inside)
    {
        // The answer is armed before the action is triggered, because trigger() does not return
        // until the dialog has closed. For the same reason the lambda may capture local variables
        // by reference. `ran` catches the case where no TAddSome ever appeared and `inside` with
        // its checks was skipped.
        bool ran = false;
        test::AnswerModalOf<TAddSome>([&](TAddSome* d) {
            ran = true;
            inside(d);
            // `inside` may already have closed the dialog, for example by creating the collage, so
            // it is rejected only while still visible. Without this step a dialog left open would
            // keep trigger() from returning.
            if (d->isVisible())
                d->reject();
        });
        QAction* a = form->Action("Image/Make Auto Collage");
        EXPECT_TRUE(a->isEnabled());
        a->trigger();
        EXPECT_TRUE(ran);
    }
    // Chooses a folder and keeps the event loop running until the grid has finished loading, for
    // at most five seconds. Tests that pick thumbnails by row go through here, so that the rows
    // exist before they are used.
    void Choose(TAddSome* d, const QString& folder)
    {
        d->ChooseFolder(folder);
        EXPECT_EQ(d->Folder(), folder);
        EXPECT_TRUE(QTest::qWaitFor([d] { return !d->Back()->Loading(); }, 5000));
    }
    // Replaces the selection with the given rows. They are selected one after another in the order
    // of the list, and that order matters, since photos are added to the collage in the order of
    // selection. Each row must exist in the grid.
    static void Select(TPhotoGrid* g, std::initializer_list<int> rows)
    {
        g->clearSelection();
        for (int r : rows)
            g->item(r)->setSelected(true);
    }
};

TEST(AutoCollageDialog, WithoutDuplicatesAnAddedPhotoLeavesTheFolderGridUntilTheFolderIsChosenAgain)
{
    Fixture f;
    f.WithDialog([&](TAddSome* d) {
        f.Choose(d, f.photos);
        TPhotoGrid* back = d->Back();
        ASSERT_EQ(back->Paths().size(), 5) << "bmp files only, any case, in name order";
        EXPECT_TRUE(back->Paths()[4].endsWith("e.BMP"));
        // Row 3 is selected before row 1, so the collage must receive d.bmp and then b.bmp.
        // Sorting by name or row would turn them round. The folder grid keeps a, c and e.
        Fixture::Select(back, {3});
        back->item(1)->setSelected(true); // selected after d.bmp
        ButtonOf(d, "Add selected")->click();
        ASSERT_EQ(d->CollagePhotos()->count(), 2);
        EXPECT_TRUE(d->CollagePhotos()->Paths()[0].endsWith("d.bmp")) << "in the order of selection";
        EXPECT_TRUE(d->CollagePhotos()->Paths()[1].endsWith("b.bmp"));
        EXPECT_EQ(back->count(), 3);
        // A drop lands at the thumbnail it is given, here the front.
        Fixture::Select(back, {0});
        // Row 0 is a.bmp, the first of the three left. Inserted at index 0 it goes before d.bmp
        // and b.bmp, and the folder grid shrinks to c and e.
        d->AddSelected(0);
        EXPECT_TRUE(d->CollagePhotos()->Paths()[0].endsWith("a.bmp"));
        EXPECT_EQ(back->count(), 2);
        // Going to the other folder and back makes the second choice a real change of folder,
        // which fills the grid anew, including the three photos that are already in the collage.
        f.Choose(d, f.other);
        f.Choose(d, f.photos);
        EXPECT_EQ(back->count(), 5) << "the folder chosen again shows every photo";
        // With duplicates allowed, all five photos are added to the three already chosen, 3 + 5 =
        // 8, although a, b and d are then there twice.
        d->findChild<QCheckBox*>("DoubFiles")->setChecked(true);
        ButtonOf(d, "Add all photos")->click();
        EXPECT_EQ(d->CollagePhotos()->count(), 8);
        EXPECT_EQ(back->count(), 5) << "duplicates allowed: the folder grid keeps them";
    });
}

TEST(AutoCollageDialog, StatusTextsAndTheCreateButtonFollowTheChosenPhotos)
{
    Fixture f;
    f.WithDialog([&](TAddSome* d) {
        // The state before any photo is chosen. The texts are compared literally, so a change of
        // wording in the dialog has to be repeated here.
        EXPECT_EQ(d->StatusPanel(0)->text(), "You may drag photos using mouse");
        EXPECT_EQ(d->StatusPanel(1)->text(), "No photos selected");
        EXPECT_EQ(d->StatusPanel(2)->text(), "Not enough photos. Add few files please");
        auto* create = d->findChild<QPushButton*>("CreateIt");
        EXPECT_FALSE(create->isEnabled());
        auto* hint = d->findChild<QLabel*>("Hint");
        EXPECT_EQ(hint->text(), "Drag photos for your collage to this panel");
        EXPECT_TRUE(hint->isVisible());
        f.Choose(d, f.photos);
        // Four photos are the case the dialog approves of. The steps below go down to three, two
        // and none, to cover each state of the button and the texts.
        Fixture::Select(d->Back(), {0, 1, 2, 3});
        d->AddSelected();
        // Once the thumbnails are drawn: one space after "are", the hint gone.
        EXPECT_TRUE(QTest::qWaitFor([d] { return d->StatusPanel(1)->text() == "There are 4 photos selected"; }, 3000))
            << d->StatusPanel(1)->text().toStdString();
        EXPECT_FALSE(hint->isVisible());
        EXPECT_EQ(d->StatusPanel(2)->text(), "OK! You can create collage");
        EXPECT_TRUE(create->isEnabled());
        // Bold marks a number of photos that the dialog recommends; enabled means that a collage
        // can be made at all. Four photos give both, three give an enabled button in normal type,
        // and two disable it.
        EXPECT_TRUE(create->font().bold());
        Fixture::Select(d->CollagePhotos(), {0});
        ButtonOf(d, "Remove selected")->click();
        // After a removal the text is expected at once and without "There are", which belongs to
        // the message that follows the drawing of new thumbnails.
        EXPECT_EQ(d->StatusPanel(1)->text(), "3 photos selected");
        EXPECT_EQ(d->StatusPanel(2)->text(), "We recommend TO ADD 1 PHOTOS (or remove 2 photos)");
        EXPECT_FALSE(create->font().bold());
        EXPECT_TRUE(create->isEnabled());
        // The pop-up's delete and the Delete key do the same.
        Fixture::Select(d->CollagePhotos(), {0});
        // The key is sent to the list of chosen photos, and the focus is set there first as it
        // would be for a user. One photo of three is selected, so two remain and the button goes
        // grey.
        d->CollagePhotos()->setFocus();
        QTest::keyClick(d->CollagePhotos(), Qt::Key_Delete);
        EXPECT_EQ(d->StatusPanel(1)->text(), "2 photos selected");
        EXPECT_FALSE(create->isEnabled());
        ButtonOf(d, "Remove all photos")->click();
        EXPECT_EQ(d->StatusPanel(1)->text(), "No photos selected");
        EXPECT_EQ(d->CollagePhotos()->count(), 0);
        // The hint depends on the list being empty, so it has to come back after the last photo is
        // gone.
        EXPECT_TRUE(hint->isVisible());
    });
}

TEST(AutoCollageDialog, PresetsSetTheControlsAndTheChecksEnableTheAmplitudes)
{
    // The settings form is made directly, without a main window or the photo dialog, and its
    // controls are found by object name. Renaming a control breaks these lookups at run time, not
    // when compiling.
    TSetupCollage s;
    auto* preset = s.findChild<QComboBox*>("CollagePreset");
    ASSERT_EQ(preset->count(), 6);
    EXPECT_EQ(preset->currentIndex(), 0);
    // A new form must match default-constructed settings. If a default changes in the struct or in
    // the controls alone, this comparison fails.
    EXPECT_EQ(s.Settings(), TAutoCollageSettings{});
    EXPECT_FALSE(s.findChild<QSpinBox*>("PosAmp")->isEnabled());
    EXPECT_FALSE(s.findChild<QSpinBox*>("AngleAmp")->isEnabled());
    // The last of the six presets turns both random checks on, which must also enable their
    // amplitude boxes, as if the user had ticked them.
    preset->setCurrentIndex(5);
    EXPECT_EQ(s.Settings(), (TAutoCollageSettings{1, 20, true, 45, true, 50}));
    EXPECT_TRUE(s.findChild<QSpinBox*>("PosAmp")->isEnabled());
    EXPECT_TRUE(s.findChild<QSpinBox*>("AngleAmp")->isEnabled());
    // This preset turns both checks off again. The amplitudes 45 and 50 stay in the settings
    // although their boxes are disabled, so turning a check on later finds the former value.
    preset->setCurrentIndex(1);
    EXPECT_EQ(s.Settings(), (TAutoCollageSettings{30, 80, false, 45, false, 50})) << "amplitudes unchanged";
    EXPECT_FALSE(s.findChild<QSpinBox*>("PosAmp")->isEnabled());
    // Limits of the input boxes; settings outside these ranges could not be entered or shown
    // unchanged.
    EXPECT_EQ(s.findChild<QSpinBox*>("CanvasPole")->maximum(), 150);
    EXPECT_EQ(s.findChild<QSpinBox*>("AngleAmp")->maximum(), 100);
    EXPECT_EQ(s.findChild<QSpinBox*>("PhotoPole")->minimum(), 1);
    EXPECT_NE(ButtonOf(&s, QStringLiteral("\u041E\u041A")), nullptr);
}

// Beside the grid's own controls: whole photos in rows, and a shape from the Masks folder with its
// cells per photo; a preset leaves them as they are.
TEST(AutoCollageDialog, RowsAndShapeChoicesReachTheSettings)
{
    // Points AppFolder at an empty temporary folder, so that the list of shapes holds just the
    // mask written here. The mask has to exist before the form is made, because the entries are
    // expected right after construction.
    tessaria::test::AppFolderFixture folder;
    QDir(QString::fromStdString(AppFolder())).mkpath(QStringLiteral("Masks"));
    SavePng24(AppFolder() + "Masks/M01.png", TBitmap32(8, 8, Color32(255, 255, 255)));
    TSetupCollage s;
    auto* rows = s.findChild<QCheckBox*>("Rows");
    auto* shape = s.findChild<QComboBox*>("Shape");
    auto* density = s.findChild<QSpinBox*>("Density");
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(shape, nullptr);
    ASSERT_NE(density, nullptr);
    EXPECT_EQ(shape->itemText(0), "None");
    // "None" and the one mask file.
    ASSERT_EQ(shape->count(), 2);
    EXPECT_EQ(shape->itemText(1), "M01") << "named by its picture's file name";
    EXPECT_FALSE(density->isEnabled()) << "no shape: no cells to count";
    auto* randPos = s.findChild<QCheckBox*>("RandPos");
    auto* randAngle = s.findChild<QCheckBox*>("RandAngle");
    // Both checks are ticked before rows are switched on, to show that greying them out does not
    // untick them.
    randPos->setChecked(true);
    randAngle->setChecked(true);
    EXPECT_TRUE(s.findChild<QSpinBox*>("PosAmp")->isEnabled());
    rows->setChecked(true);
    EXPECT_TRUE(s.Settings().Rows);
    // Rows take no random shifts or turns: those settings are greyed out (and keep their values).
    EXPECT_FALSE(randPos->isEnabled());
    EXPECT_FALSE(randAngle->isEnabled());
    EXPECT_FALSE(s.findChild<QSpinBox*>("PosAmp")->isEnabled());
    EXPECT_FALSE(s.findChild<QSpinBox*>("AngleAmp")->isEnabled());
    EXPECT_TRUE(randPos->isChecked());
    // Switching rows off must give back the earlier state. The angle amplitude is enabled again
    // because its check was still ticked the whole time.
    rows->setChecked(false);
    EXPECT_TRUE(randAngle->isEnabled());
    EXPECT_TRUE(s.findChild<QSpinBox*>("AngleAmp")->isEnabled());
    randPos->setChecked(false);
    randAngle->setChecked(false);
    // Rows are on when the shape is chosen, so the next checks cover a shape taking over from
    // rows, not just a shape chosen in a fresh form.
    rows->setChecked(true);
    shape->setCurrentIndex(1);
    density->setValue(4);
    // The list shows the short name M01, but the settings carry the full path of the picture.
    // AppFolder() is joined without a slash, so it has to end with one.
    EXPECT_EQ(s.Settings().ShapeMask, AppFolder() + "Masks/M01.png");
    EXPECT_EQ(s.Settings().Density, 4);
    EXPECT_FALSE(rows->isEnabled()) << "a shape has its own cells";
    s.findChild<QComboBox*>("CollagePreset")->setCurrentIndex(3);
    EXPECT_EQ(s.Settings().Density, 4) << "a preset leaves the shape alone";
    // Loading default settings has to undo the shape as well: the list returns to "None" and rows
    // can be chosen again.
    TAutoCollageSettings back;
    s.SetSettings(back);
    EXPECT_EQ(shape->currentIndex(), 0);
    EXPECT_TRUE(rows->isEnabled());
    // Shown, the list gives each shape its picture.
    EXPECT_TRUE(shape->itemIcon(1).isNull());
    // The pictures are made after the form is shown, so the test waits for the icon with the event
    // loop running instead of expecting it at once.
    s.show();
    EXPECT_TRUE(QTest::qWaitFor([shape] { return !shape->itemIcon(1).isNull(); }, 5000));
    s.hide();
}

// "Keep faces in view": reaches the settings, does nothing for rows (greyed there, as rows crop
// nothing), and is remembered for the next time the dialog is made.
TEST(AutoCollageDialog, KeepFacesReachesTheSettingsAndIsRemembered)
{
    tessaria::test::AppFolderFixture folder;
    auto* keep = static_cast<QCheckBox*>(nullptr);
    {
        // The first form lives in its own block and is destroyed before the second is made. What
        // the second one shows must therefore come from the remembered setting, not from a control
        // that still exists.
        TSetupCollage s;
        keep = s.findChild<QCheckBox*>("KeepFaces");
        ASSERT_NE(keep, nullptr);
        EXPECT_FALSE(keep->isChecked()) << "off by default";
        EXPECT_FALSE(s.Settings().KeepFaces);
        // Where no face finder is available the test ends here, after checking that the option is
        // greyed out; the remaining steps need it enabled.
        if (!FaceFinderAvailable()) {
            EXPECT_FALSE(keep->isEnabled()) << "no face finder: the option is not offered";
            return;
        }
        EXPECT_TRUE(keep->isEnabled());
        keep->setChecked(true);
        EXPECT_TRUE(s.Settings().KeepFaces);
        s.findChild<QCheckBox*>("Rows")->setChecked(true);
        EXPECT_FALSE(keep->isEnabled()) << "rows keep every photo whole";
        // Rows are switched off again before the preset is tried. The tick has survived being
        // greyed out, and the settings still report it.
        s.findChild<QCheckBox*>("Rows")->setChecked(false);
        s.findChild<QComboBox*>("CollagePreset")->setCurrentIndex(2);
        EXPECT_TRUE(s.Settings().KeepFaces) << "a preset leaves it alone";
        // Accepting the form comes before the check that the choice is remembered; the test makes
        // no statement about a cancelled form.
        s.accept();
    }
    TSetupCollage again;
    EXPECT_TRUE(again.findChild<QCheckBox*>("KeepFaces")->isChecked()) << "remembered";
    EXPECT_TRUE(again.Settings().KeepFaces);
}

// Runs the whole path from the chosen photos to the layers of the document, then opens the dialog
// a second time to see that the selection was kept.
TEST(AutoCollageDialog, MakeNewCollageBuildsTheGridAndKeepsThePhotosForNextTime)
{
    Fixture f;
    f.WithDialog([&](TAddSome* d) {
        f.Choose(d, f.photos);
        Fixture::Select(d->Back(), {0, 1, 2, 3});
        d->AddSelected();
        d->findChild<QPushButton*>("CreateIt")->click();
    });
    ASSERT_EQ(f.Doc().UserLayerCount(), 4);
    EXPECT_EQ(f.Doc().SelectedLayer(), nullptr);
    const TBitmapLayer* first = AsBitmapLayer(f.Doc().Layer(0));
    // The numbers fit a grid of two by two with a margin of 24 and a gap of 16: across, 24 + 368 +
    // 16 + 368 + 24 = 800, and down, 24 + 268 + 16 + 268 + 24 = 600. A change to the default
    // settings or to the canvas of the fixture moves them.
    EXPECT_EQ(first->Location, (TFloatRect{24, 24, 392, 292}));
    // The bitmap is as wide as its place on the canvas, 392 - 24 = 368, so the 64 pixel photo was
    // scaled while building and not left for the display to stretch.
    EXPECT_EQ(first->Bitmap.Width(), 368);
    // The colour of a.bmp: the first photo chosen becomes the lowest layer.
    EXPECT_EQ(first->Bitmap.Pixel(100, 100), Color32(0, 200, 90));
    EXPECT_EQ(f.Doc().ChangeMark, kChangeMarkChanged);
    // A hidden wait window may still exist among the top-level widgets, so the check is for a
    // visible one.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TGenWait*>(w) && w->isVisible()) << "the wait window is gone";
    f.WithDialog([&](TAddSome* d) { EXPECT_EQ(d->CollagePhotos()->count(), 4) << "the chosen photos stay"; });
    f.Doc().ChangeMark = kChangeMarkSaved;
}

// The collage is a new document: it does not keep the name of the one it replaced, so "Save"
// asks for a name instead of overwriting it.
TEST(AutoCollageDialog, TheCollageIsUntitledAndSaveAsksForAName)
{
    Fixture f;
    ASSERT_TRUE(test::OpenSavedProject(f, "handmade.tsa", 800, 600));
    // Makes sure the window really had a name beforehand; otherwise the check for an untitled
    // document would prove nothing.
    ASSERT_EQ(f.form->FileName(), f.Path("handmade.tsa"));
    f.WithDialog([&](TAddSome* d) {
        f.Choose(d, f.photos);
        // Three photos are the smallest number for which the button is enabled.
        Fixture::Select(d->Back(), {0, 1, 2});
        d->AddSelected();
        d->findChild<QPushButton*>("CreateIt")->click();
    });
    ASSERT_EQ(f.Doc().UserLayerCount(), 3);
    EXPECT_TRUE(test::IsUntitledAndSaveAsksForAName(*f.form)) << f.form->windowTitle().toStdString();
    f.Doc().ChangeMark = kChangeMarkSaved;
}

TEST(AutoCollageDialog, APhotoThatCannotBeReadStopsWithItsMessageAndClosesTheWaitWindow)
{
    Fixture f;
    // The name makes the grid list this file, but its content is no picture, so the failure comes
    // when the collage reads it. By name it sorts between b.bmp and c.bmp, which decides how many
    // photos are placed before it.
    f.Write("photos/bb.jpg", QByteArray(2000, 'x'));
    QString message;
    f.WithDialog([&](TAddSome* d) {
        f.Choose(d, f.photos);
        ButtonOf(d, "Add all photos")->click();
        ASSERT_EQ(d->CollagePhotos()->count(), 6);
        // Armed before the click, since the message box blocks until it is answered. This helper
        // looks for a QMessageBox by type and so is not misled by the collage dialog, which is
        // modal too.
        test::AnswerNextMessageBox([&](QMessageBox* box) {
            message = box->text();
            box->accept();
        });
        d->findChild<QPushButton*>("CreateIt")->click();
    });
    EXPECT_TRUE(message.contains("bb.jpg")) << message.toStdString();
    // Layers placed before the failure stay in the document; nothing is rolled back.
    EXPECT_EQ(f.Doc().UserLayerCount(), 2) << "a.bmp and b.bmp were placed before bb.jpg";
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TGenWait*>(w) && w->isVisible());
    f.Doc().ChangeMark = kChangeMarkSaved;
}

TEST(AutoCollageDialog, FavouritesAreAddedToTheFileAndLoadedBack)
{
    Fixture f;
    f.WithDialog([&](TAddSome* d) {
        f.Choose(d, f.photos);
        QString told;
        test::AnswerNextMessageBox([&](QMessageBox* box) {
            told = box->text();
            box->accept();
        });
        d->findChild<QPushButton*>("FavAdd")->click();
        EXPECT_EQ(told, "Selected folder has been added to Favorites.");
        f.Choose(d, f.other);
        // The second box needs an answer as well, or the click below would not return.
        test::AnswerNextMessageBox([](QMessageBox* box) { box->accept(); });
        d->findChild<QPushButton*>("FavAdd")->click();
    });
    // The list file holds one folder per line, in the order of adding, and each line, including
    // the last, ends with a carriage return and a line feed.
    EXPECT_EQ(QString::fromUtf8(f.Read("Fold.lst")), f.photos + "\r\n" + f.other + "\r\n");
    f.WithDialog([&](TAddSome* d) {
        EXPECT_EQ(d->Favorites().size(), 2u) << "read again on activation";
        // The favourites window opens over the collage dialog, so the helper waits for this exact
        // type; one that takes any modal window would answer the collage dialog instead.
        test::AnswerModalOf<TFavor>([&](TFavor* fav) {
            QListWidget* list = fav->findChild<QListWidget*>("FVL");
            ASSERT_EQ(list->count(), 2);
            // Row -1 clears the current entry, which a list may otherwise set by itself.
            list->setCurrentRow(-1);
            ButtonOf(fav, "Load this folder")->click(); // nothing chosen: nothing happens
            EXPECT_TRUE(fav->isVisible());
            list->setCurrentRow(0);
            ButtonOf(fav, "Load this folder")->click();
            EXPECT_FALSE(fav->isVisible());
        });
        d->findChild<QPushButton*>("FavLoad")->click();
        // The folder loaded is the first favourite and not the one chosen last, so the result
        // cannot be a leftover of the earlier dialog.
        EXPECT_EQ(d->Folder(), f.photos);
    });
}

} // namespace

// The folder grid lists every picture type the program reads; the folder tree starts at the
// home folder and shows the system's folders only from "Computer".
TEST(AutoCollageDialog, TheBrowserListsEveryPictureTypeAndStartsAtHome)
{
    // The files made here contain a single letter, so the listing has to go by extension and
    // cannot depend on decoding. Of the eleven names nine are expected: the text file and the SVG
    // are left out, and h.JPG shows again that case does not matter.
    Fixture f;
    QDir(f.dir.path()).mkpath("types");
    const QString types = f.dir.path() + "/types";
    for (const char* name : {"a.png", "b.tif", "c.tiff", "d.webp", "e.heic", "f.heif", "g.avif", "h.JPG", "i.gif",
                             "j.txt", "k.svg"})
        f.Write((std::string("types/") + name).c_str(), "x");
    const QStringList listed = TPhotoGrid::PhotoFiles(types);
    EXPECT_EQ(listed, QStringList({"a.png", "b.tif", "c.tiff", "d.webp", "e.heic", "f.heif", "g.avif", "h.JPG", "i.gif"}))
        << listed.join(' ').toStdString();
    const QString home = QDir::homePath();
    EXPECT_EQ(TreeRootFor(home), home);
    // A folder below home keeps the tree rooted at home; the test does not create this one.
    EXPECT_EQ(TreeRootFor(home + "/Pictures/2026"), home);
    EXPECT_EQ(TreeRootFor(QStringLiteral("/usr/share")), "/") << "outside home: the root, chosen from Computer";
    f.WithDialog([&](TAddSome* d) {
        auto* tree = d->findChild<QTreeView*>("Directa");
        ASSERT_NE(tree, nullptr);
        auto* model = qobject_cast<QFileSystemModel*>(tree->model());
        ASSERT_NE(model, nullptr);
        // ChooseFolder is called directly and not through Choose, because the root of the tree is
        // what counts here and waiting for the thumbnails of a real home folder is not needed.
        d->ChooseFolder(home);
        EXPECT_EQ(model->filePath(tree->rootIndex()), home) << "the tree starts at home";
        d->ChooseFolder(QStringLiteral("/"));
        EXPECT_EQ(model->filePath(tree->rootIndex()), "/");
    });
}
