// The "Collage Templates" wizard: the pages and their buttons, choosing photos one by one (with a
// cancel) or from a folder, going back, and the collage it makes.
#include "AppTestUtil.h"
#include "codecs/Picture.h"
#include "create/TColw.h"
#include "files/ProjectFile.h"
#include "shell/TMainForm.h"
#include "widgets/TCollapsiblePanel.h"
#include "widgets/TThumbnailGrid.h"

#include <QtCore/QDir>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace tessaria;

namespace {

// Walks the collage wizard page by page on a live main form and checks its buttons, its preview
// colours, its photo list and the document it leaves. The fixture writes a small set of templates,
// decorations and photos into the test's folder and then starts the form. WithWizard() arranges
// the answer to the modal wizard before triggering the menu action, and ToPhotos() brings it to
// the page where photos are chosen. Radio buttons are found by their caption, so a changed caption
// fails the test that uses it.
QRadioButton* Radio(QWidget* w, const QString& text)
{
    for (QRadioButton* r : w->findChildren<QRadioButton*>())
        if (r->text() == text)
            return r;
    ADD_FAILURE() << "no radio " << text.toStdString();
    return nullptr;
}

// A layout template of three photo slots and a decoration (slot 2), and two photos.
struct Fixture : test::TestForm {
    // Full folder paths without a closing slash, set in the constructor; tests add "/1.bmp" and
    // the like themselves.
    QString photos, empty;
    Fixture()
    {
        QDir d(dir.path());
        for (const char* p : {"Templates/Compos/Album", "Templates/Compos/Book", "Compos/Album", "Compos/Book", "Decor",
                              "photos", "empty"})
            d.mkpath(p);
        // Slots 0 and 1 halve the top of a 400 x 300 page and slot 3 fills the bottom. Slot 2, the
        // decoration, lies across all three, which lets a test see whether the preview draws it.
        // The slot numbers also set the order of the photo list.
        const char* tpl = "[Main]\nx=400\ny=300\n"
                          "[0]\nx0=0\ny0=0\nx1=200\ny1=150\n"
                          "[1]\nx0=200\ny0=0\nx1=400\ny1=150\n"
                          "[2]\nx0=100\ny0=100\nx1=300\ny1=200\ndecor=d.bmp\n"
                          "[3]\nx0=0\ny0=150\nx1=400\ny1=300\n";
        Write("Templates/Compos/Album/0.ini", tpl);
        Write("Templates/Compos/Book/0.ini", tpl);
        SaveBmp32(Path("Compos/Album/a.bmp"), TBitmap32(40, 30, Color32(9, 9, 9)));
        SaveBmp32(Path("Compos/Book/a.bmp"), TBitmap32(30, 40, Color32(9, 9, 9)));
        TBitmap32 decor(20, 20, Color32(255, 255, 255));
        decor.FillRect(5, 5, 15, 15, Color32(0, 0, 255));
        SaveBmp32(Path("Decor/d.bmp"), decor);
        photos = dir.path() + "/photos";
        empty = dir.path() + "/empty";
        SaveBmp32((photos + "/1.bmp").toStdString(), TBitmap32(80, 60, Color32(200, 0, 0)));
        SaveBmp32((photos + "/2.bmp").toStdString(), TBitmap32(80, 60, Color32(0, 200, 0)));
        // The form starts last, so anything it reads from these folders at the start is already
        // there.
        Start();
    }
    void WithWizard(const std::function<void(TColw*)>& inside)
    {
        // The checks live inside the lambda. If the wizard did not open they would be skipped in
        // silence, so this flag turns that into a failure.
        bool ran = false;
        test::AnswerModalOf<TColw>([&](TColw* w) {
            ran = true;
            inside(w);
            // A test may end with the wizard still open. It is rejected here, or the modal loop
            // would go on and trigger() would not return. Tests that finish or cancel it
            // themselves have already hidden it.
            if (w->isVisible())
                w->reject();
        });
        form->Action("File/Create Collage Using Templates")->trigger();
        EXPECT_TRUE(ran);
    }
    // Next until the photos page.
    static void ToPhotos(TColw* w)
    {
        EXPECT_EQ(w->Page(), 0);
        EXPECT_FALSE(w->BackButton()->isEnabled());
        // Two clicks go from page 0 over the size page to the template page, leaving the defaults
        // as they are.
        w->NextButton()->click();
        w->NextButton()->click();
        EXPECT_EQ(w->Page(), 2);
        EXPECT_EQ(w->TemplateGrid()->currentRow(), 0) << "the first template is selected";
        w->NextButton()->click();
        ASSERT_EQ(w->Page(), 3);
    }
};

// "Keep faces in view" goes with "Auto crop from the center" only, and is offered only when the
// face finder is there.
TEST(TemplatesWizard, KeepFacesGoesWithTheAutomaticCrop)
{
    Fixture f;
    f.WithWizard([&](TColw* w) {
        auto* keep = w->findChild<QCheckBox*>("KeepFaces");
        ASSERT_NE(keep, nullptr);
        EXPECT_FALSE(keep->isChecked()) << "off by default";
        // The expected state comes from FaceFinderAvailable(), so the test holds in builds with
        // and without the face finder.
        EXPECT_EQ(keep->isEnabled(), FaceFinderAvailable()) << "the automatic crop is the default";
        Radio(w, "Crop manually")->setChecked(true);
        EXPECT_FALSE(keep->isEnabled());
        Radio(w, "Don't change")->setChecked(true);
        EXPECT_FALSE(keep->isEnabled());
        Radio(w, "Auto crop from the center")->setChecked(true);
        EXPECT_EQ(keep->isEnabled(), FaceFinderAvailable());
    });
}

TEST(TemplatesWizard, SeparatePhotosAskForEachPhotoSlotAndListTheDecoration)
{
    Fixture f;
    f.WithWizard([&](TColw* w) {
        Fixture::ToPhotos(w);
        ASSERT_EQ(w->Template().Slots.size(), 4u);
        EXPECT_EQ(w->TemplateGrid()->item(0)->text(), "1: 3 photos") << "the thumbnail's number and photo count";
        EXPECT_FALSE(w->NextButton()->isEnabled());
        EXPECT_TRUE(w->AddPhotoButton()->isEnabled());
        EXPECT_EQ(w->Preview().size(), QSize(300, 230));
        EXPECT_EQ(w->Preview().pixelColor(50, 50), QColor(255, 0, 0)) << "slot 0 red";
        EXPECT_EQ(w->Preview().pixelColor(225, 50), QColor(128, 128, 128)) << "the others grey";
        EXPECT_EQ(w->Preview().pixelColor(150, 140), QColor(128, 128, 128)) << "the decoration slot over it is not shown";
        int asked = 0;
        w->SetFileChooser([&] { return f.photos + (++asked == 2 ? "/2.bmp" : "/1.bmp"); });
        w->AddPhotoButton()->click();
        EXPECT_EQ(asked, 3);
        const std::vector<std::string> want{(f.photos + "/1.bmp").toStdString(), (f.photos + "/2.bmp").toStdString(),
                                            "Decoration", (f.photos + "/1.bmp").toStdString()};
        EXPECT_EQ(w->PhotoList(), want);
        // Chosen: the photo itself in its slot (1.bmp is plain 200, 0, 0), inside a green outline;
        // slot 0 spans (0, 0) to (150, 115) of the 300 x 230 preview.
        EXPECT_EQ(w->Preview().pixelColor(50, 50), QColor(200, 0, 0)) << "chosen: the photo shows";
        EXPECT_EQ(w->Preview().pixelColor(1, 50), QColor(0, 127, 0)) << "inside a green outline";
        EXPECT_EQ(w->Preview().pixelColor(225, 50), QColor(0, 200, 0)) << "slot 1 shows 2.bmp";
        EXPECT_EQ(w->Preview().pixelColor(149, 60), QColor(0, 127, 0));
        // Its number among the photo slots on a dark label at (4, 4), 18 x 14: 200 darkened by
        // 150 / 255 is 82; the digit white on it.
        EXPECT_EQ(w->Preview().pixelColor(5, 16), QColor(82, 0, 0)) << "the dark label";
        int white = 0;
        for (int y = 4; y < 18; ++y)
            for (int x = 4; x < 22; ++x)
                white += w->Preview().pixelColor(x, y) == QColor(255, 255, 255);
        EXPECT_GT(white, 3) << "the number written on it";
        EXPECT_TRUE(w->NextButton()->isEnabled());
        EXPECT_FALSE(w->AddPhotoButton()->isEnabled());
        // Back from the settings page empties the list again.
        w->NextButton()->click();
        EXPECT_EQ(w->Page(), 4);
        EXPECT_EQ(w->NextButton()->text(), "OK");
        w->BackButton()->click();
        EXPECT_EQ(w->Page(), 3);
        EXPECT_TRUE(w->PhotoList().empty());
        EXPECT_FALSE(w->NextButton()->isEnabled());
        EXPECT_TRUE(w->AddPhotoButton()->isEnabled());
        EXPECT_EQ(w->NextButton()->text(), "Next >>");
    });
}

// The wizard's photo dialog offers every type the program reads, as Add New Photo does, and each
// filter shows its patterns once.
TEST(TemplatesWizard, ThePhotoDialogOffersEveryTypeTheProgramReads)
{
    Fixture f;
    QStringList filters;
    f.WithWizard([&](TColw* w) {
        Fixture::ToPhotos(w);
        test::AnswerModalOf<QFileDialog>([&](QFileDialog* d) {
            filters = d->nameFilters();
            d->reject();
        });
        w->AddPhotoButton()->click();
    });
    ASSERT_FALSE(filters.isEmpty());
    for (const char* type : {"*.jpg", "*.png", "*.tif", "*.tiff", "*.webp", "*.heic", "*.heif", "*.avif", "*.wmf"})
        EXPECT_TRUE(filters[0].contains(QString::fromLatin1(type))) << type << " in " << filters[0].toStdString();
    EXPECT_TRUE(filters.contains(QStringLiteral("JPEG Image File (*.jpg *.jpeg)"))) << filters.join('|').toStdString();
    EXPECT_TRUE(filters.contains(QStringLiteral("HEIF Image (*.heic *.heif)")));
    for (const QString& one : filters)
        EXPECT_EQ(one.count(QLatin1Char('(')), 1) << one.toStdString();
    EXPECT_EQ(f.form->PictureDialog()->nameFilters(), filters) << "the same list as Add New Photo";
}

TEST(TemplatesWizard, CancellingTheFileDialogStopsAndLetsTheUserStartAgain)
{
    Fixture f;
    f.WithWizard([&](TColw* w) {
        Fixture::ToPhotos(w);
        int asked = 0;
        w->SetFileChooser([&] { return ++asked == 1 ? f.photos + "/1.bmp" : QString(); });
        w->AddPhotoButton()->click();
        EXPECT_EQ(asked, 2) << "no more questions after a cancel";
        EXPECT_EQ(w->Preview().pixelColor(50, 50), QColor(200, 0, 0)) << "slot 0 stays chosen, its photo shown";
        EXPECT_EQ(w->Preview().pixelColor(225, 50), QColor(255, 0, 0)) << "slot 1 was being asked";
        EXPECT_EQ(w->Preview().pixelColor(225, 3), QColor(255, 220, 0)) << "and is marked as the one being filled";
        EXPECT_FALSE(w->NextButton()->isEnabled());
        EXPECT_TRUE(w->AddPhotoButton()->isEnabled());
    });
}

TEST(TemplatesWizard, AFolderFillsThePhotoSlotsAndRepeatsItsLastPhoto)
{
    Fixture f;
    f.WithWizard([&](TColw* w) {
        Fixture::ToPhotos(w);
        Radio(w, "Add folder with photos")->click();
        EXPECT_FALSE(w->NextButton()->isEnabled()) << "no folder chosen yet";
        QString message;
        // The answer is set up before SetPhotoFolder(), because the message box opens inside that
        // call and would block the test.
        test::AnswerNextMessageBox([&](QMessageBox* box) {
            message = box->text();
            box->accept();
        });
        w->SetPhotoFolder(f.empty);
        EXPECT_TRUE(message.contains(f.empty)) << message.toStdString();
        EXPECT_FALSE(w->NextButton()->isEnabled());
        w->SetPhotoFolder(f.photos);
        const std::string one = (f.photos + "/1.bmp").toStdString(), two = (f.photos + "/2.bmp").toStdString();
        // Three photo slots share two photos: slot 0 takes the first, slot 1 the second, and slot
        // 3 has none left and takes the last again.
        EXPECT_EQ(w->PhotoList(), (std::vector<std::string>{one, two, "Decoration", two}));
        EXPECT_TRUE(w->NextButton()->isEnabled());
    });
}

TEST(TemplatesWizard, PortraitPageOfTheLastSizeAndTheCollageItMakes)
{
    Fixture f;
    ASSERT_TRUE(test::OpenSavedProject(f, "handmade.tsa", 80, 60));
    f.WithWizard([&](TColw* w) {
        w->NextButton()->click();
        Radio(w, "Portrait")->click();
        w->SizeList()->setCurrentIndex(7);
        EXPECT_EQ(w->SizeList()->currentText(), "1028 x 1024");
        EXPECT_EQ(w->SizeList()->itemText(2), "Photo 8\" x 10\" @300 dpi");
        ASSERT_EQ(w->SizeList()->count(), 10) << "after the eight sizes, the two papers";
        EXPECT_EQ(w->SizeList()->itemText(8), "A4 @300 dpi");
        EXPECT_EQ(w->SizeList()->itemText(9), "Letter @300 dpi");
        w->NextButton()->click();
        w->NextButton()->click();
        EXPECT_EQ(w->Preview().size(), QSize(230, 300));
        Radio(w, "Add folder with photos")->click();
        w->SetPhotoFolder(f.photos);
        w->NextButton()->click();
        w->NextButton()->click(); // "OK"
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(f.Doc().Canvas.Width(), 1024);
    EXPECT_EQ(f.Doc().Canvas.Height(), 1280);
    ASSERT_EQ(f.Doc().UserLayerCount(), 4);
    EXPECT_EQ(f.Doc().SelectedLayer(), nullptr);
    EXPECT_EQ(AsBitmapLayer(f.Doc().Layer(0))->Location, (TFloatRect{0, 0, 512, 640}));
    EXPECT_TRUE(f.form->CollagePropertiesPanel()->isVisible());
    // The decoration slot's white was made transparent with an effect snapshot; the finished
    // collage keeps no undo step of that inner work.
    EXPECT_EQ(f.Doc().Undo.Kind, TUndoKind::None);
    EXPECT_FALSE(f.form->Action("Edit/Undo")->isEnabled()) << f.form->Action("Edit/Undo")->text().toStdString();
    EXPECT_FALSE(f.form->DecorationDialogsMade()) << "the settings come without making the decoration dialogs";
    // A new, untitled document: "Save" asks for a name.
    EXPECT_TRUE(test::IsUntitledAndSaveAsksForAName(*f.form)) << f.form->windowTitle().toStdString();
    f.Doc().ChangeMark = kChangeMarkSaved;
}

TEST(TemplatesWizard, ASlotPictureThatCannotBeLoadedShowsTheErrorAndTheWizardCloses)
{
    Fixture f;
    QString message;
    f.WithWizard([&](TColw* w) {
        Fixture::ToPhotos(w);
        int asked = 0;
        // The missing file is the second answer, so slot 0 is built before the failure and the
        // test can tell a kept layer from a removed one. The wizard takes the name without
        // complaint; loading fails only at OK.
        w->SetFileChooser([&] { return ++asked == 2 ? f.dir.path() + "/missing.jpg" : f.photos + "/1.bmp"; });
        w->AddPhotoButton()->click();
        w->NextButton()->click();
        test::AnswerNextMessageBox([&](QMessageBox* box) {
            message = box->text();
            box->accept();
        });
        w->NextButton()->click();
        EXPECT_FALSE(w->isVisible()) << "never left on the progress page";
    });
    EXPECT_TRUE(message.contains("missing.jpg")) << message.toStdString();
    EXPECT_EQ(f.Doc().UserLayerCount(), 1) << "slot 0 stays, slot 1 is removed";
    f.Doc().ChangeMark = kChangeMarkSaved;
}

TEST(TemplatesWizard, CancelLeavesTheDocumentAndTheWizardKeepsItsChoices)
{
    Fixture f;
    f.Doc().ResetCanvas(100, 100, Color32(1, 2, 3));
    f.Doc().ChangeMark = kChangeMarkSaved;
    f.WithWizard([&](TColw* w) {
        Radio(w, "Collage")->click();
        w->NextButton()->click();
        w->SizeList()->setCurrentIndex(2);
        // Clicks the real button instead of calling reject(), so its connection is tested too.
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == "Cancel")
                b->click();
    });
    EXPECT_EQ(f.Doc().Canvas.Width(), 100);
    // The action is triggered a second time on the same form. The page goes back to the first one,
    // while the type and size picked before the cancel are still set.
    f.WithWizard([&](TColw* w) {
        EXPECT_EQ(w->Page(), 0) << "always opens on the first page";
        EXPECT_TRUE(Radio(w, "Collage")->isChecked());
        EXPECT_EQ(w->SizeList()->currentIndex(), 2);
    });
}

} // namespace
