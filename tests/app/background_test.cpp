// The Background tab: sources, the enabling rule, undo snapshots and the dialogs.
#include "AppTestUtil.h"
#include "backgrounds/BackgroundDialogs.h"
#include "codecs/Picture.h"
#include "history/History.h"
#include "raster/Fingerprint.h"
#include "recipes/Recipe.h"
#include "shell/TMainForm.h"
#include "widgets/TThumbnailGrid.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

#include <memory>

using namespace tessaria;
using tessaria::test::AppFolderFixture;

namespace {
// Drives the Background, Selector and Clip Art controls of a real main form and checks single
// pixels of the canvas or of the layers they make. The fixture writes small pictures of flat
// colours into the application folder before `Start`, then resets the canvas to 200 x 100 in a
// dark grey that none of the fills use. A dialog is answered by a zero timer queued before the
// click that opens it, because that click does not return until the dialog has closed.
struct Fixture : tessaria::test::TestForm {
    Fixture()
    {
        QDir(dir.path()).mkpath("Textures");
        QDir(dir.path()).mkpath("Cards/Nature");
        // Half red, half blue, so that one pixel tells which part of a tile lies there.
        TBitmap32 tex(20, 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                tex.SetPixel(x, y, x < 10 ? Color32(255, 0, 0) : Color32(0, 0, 255));
        SavePng24(Path("Textures/01.png"), tex);
        SavePng24(Path("Cards/Nature/sea.png"), TBitmap32(30, 20, Color32(0, 100, 200)));
        QDir(dir.path()).mkpath("Albums");
        // The two halves differ, so a mirrored page can be told from a plain one: its left edge is
        // blue instead of red.
        TBitmap32 page(60, 40);
        page.FillRect(0, 0, 30, 40, Color32(255, 0, 0));
        page.FillRect(30, 0, 60, 40, Color32(0, 0, 255));
        for (const char* name : {"a0.png", "a1.png", "a2.png", "a3.png"})
            SavePng24(Path((std::string("Albums/") + name).c_str()), page);
        QDir(dir.path()).mkpath("Decor");
        TBitmap32 flower(12, 10, Color32(255, 255, 255));
        flower.FillRect(3, 3, 9, 7, Color32(220, 30, 90));
        SavePng24(Path("Decor/flower.png"), flower);
        Start();
        form->Document().ResetCanvas(200, 100, Color32(10, 10, 10));
    }
    TBitmap32& Canvas() { return form->Document().Canvas; }
};

// Waits until a thumbnail grid has all its files, then selects `row`.
void ChooseWhenLoaded(TThumbnailGrid* grid, int row)
{
    // A grid that has already loaded sends no further signal, and waiting for one would use up the
    // full 3 seconds. So the spy is set up only while loading is under way.
    if (grid->Loading()) {
        QSignalSpy done(grid, &TThumbnailGrid::Loaded);
        done.wait(3000);
    }
    grid->setCurrentRow(row);
}
} // namespace

TEST(BackgroundTab, SolidColourAndGradientWithUndo)
{
    Fixture f;
    EXPECT_TRUE(f.form->BackgroundRadio(0)->isChecked()) << "Picture is checked at start";
    EXPECT_FALSE(f.form->GradientList()->isEnabled());
    f.form->BackgroundRadio(3)->click();
    EXPECT_EQ(f.Canvas().Pixel(50, 50), Color32(255, 255, 255)) << "Solid Color: white at start";
    EXPECT_EQ(f.form->Document().Undo.Kind, TUndoKind::Holst);
    PerformUndo(f.form->Document());
    EXPECT_EQ(f.Canvas().Pixel(50, 50), Color32(10, 10, 10));
    f.form->BackgroundRadio(4)->click();
    EXPECT_TRUE(f.form->GradientList()->isEnabled());
    EXPECT_EQ(f.form->GradientList()->currentText(), "Linear - Horizontal");
    EXPECT_EQ(f.Canvas().Pixel(0, 50), Color32(255, 0, 128)) << "GC2 at the left edge";
    EXPECT_EQ(f.Canvas().Pixel(199, 50), Color32(0, 84, 227)) << "GC1 at the right edge";
    // A copy, not a reference: the canvas is repainted below and has to be compared with what it
    // was here.
    const TBitmap32 linear = f.Canvas();
    f.form->SetGradientKind(1);
    EXPECT_NE(f.Canvas(), linear);
    // Undo has to lead back to the first gradient and not to the dark grey, so the change of kind
    // must have taken its own snapshot.
    PerformUndo(f.form->Document());
    EXPECT_EQ(f.Canvas(), linear) << "one Undo takes the kind change back";
}

TEST(BackgroundTab, TextureAndPictureDialogs)
{
    Fixture f;
    QTimer::singleShot(0, [&f] {
        auto* d = f.form->TextureDialog();
        ChooseWhenLoaded(d->Grid(), 0);
        d->Sizes()->setCurrentIndex(4); // 25 %: 50 x 50 tiles on a 200-wide canvas
        d->accept();
    });
    f.form->BackgroundRadio(2)->click();
    for (QPushButton* b : f.form->findChildren<QPushButton*>())
        if (b->text() == "Select texture")
            b->click();
    // The 20-pixel texture fills a 50-pixel tile, so its colour edge moves from 10 to 25: x = 5 is
    // red, x = 30 is blue.
    EXPECT_EQ(f.Canvas().Pixel(5, 5), Color32(255, 0, 0));
    EXPECT_EQ(f.Canvas().Pixel(30, 5), Color32(0, 0, 255));
    EXPECT_EQ(f.Canvas().Pixel(55, 55), Color32(255, 0, 0)) << "the next tile starts at 50";

    f.form->BackgroundRadio(0)->click();
    QTimer::singleShot(0, [&f] {
        auto* d = f.form->PictureDialog2();
        ChooseWhenLoaded(d->Grid(), 0);
        d->accept();
    });
    for (QPushButton* b : f.form->findChildren<QPushButton*>())
        if (b->text() == "Select picture")
            b->click();
    EXPECT_EQ(f.Canvas().Width(), 200) << "fitted to the canvas";
    // The picture has one colour throughout, so this pixel is the same however the 30 x 20 picture
    // is scaled.
    EXPECT_EQ(f.Canvas().Pixel(150, 80), Color32(0, 100, 200));
}

TEST(SelectorAndClipArt, TabsAddTheirLayers)
{
    Fixture f;
    EXPECT_FALSE(f.form->SelectorDirection()->isEnabled()) << "Solid color is checked at start";
    f.form->SelectorRadio(1)->click();
    EXPECT_TRUE(f.form->SelectorDirection()->isEnabled());
    f.form->SelectorDirection()->setCurrentIndex(1);
    for (QPushButton* b : f.form->findChildren<QPushButton*>())
        if (b->text() == "Add New Selector")
            b->click();
    TBitmapLayer* sel = AsBitmapLayer(f.form->Document().Layer(0));
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->Bitmap.Width(), 180);
    EXPECT_EQ(sel->Bitmap.Pixel(0, 0), Color32(255, 0, 128)) << "vertical: Panel7 on top";
    // Clip art: wait for the deferred gallery, choose the flower, add it.
    QSignalSpy done(f.form.get(), &TMainForm::GalleriesLoaded);
    // The galleries fill from the event loop, which the clicks above do not run. Without this wait
    // the list would have no flower to choose.
    ASSERT_TRUE(done.wait(5000));
    QListWidget* decor = f.form->Gallery("Decor");
    ASSERT_EQ(decor->count(), 1);
    decor->setCurrentRow(0);
    for (QPushButton* b : f.form->findChildren<QPushButton*>())
        if (b->text() == "Add this image")
            b->click();
    // The clip is found through the selection, so this also checks that a newly added layer
    // becomes the selected one.
    TBitmapLayer* clip = AsBitmapLayer(f.form->Document().SelectedLayer());
    ASSERT_NE(clip, nullptr);
    // The 12 x 10 flower keeps its size, with its corner at (2, 2): 2 + 12 = 14 and 2 + 10 = 12.
    EXPECT_EQ(clip->Location, (TFloatRect{2, 2, 14, 12}));
    // The flower's white ground turns transparent, while (5, 5) lies inside the coloured patch (3
    // to 9 across, 3 to 7 down) and stays opaque.
    EXPECT_EQ(AlphaOf(clip->Bitmap.Pixel(0, 0)), 0u);
    EXPECT_EQ(AlphaOf(clip->Bitmap.Pixel(5, 5)), 255u);
    // Both are live: their recipes make their pictures again.
    const TLayerRecipe* clipRecipe = LiveRecipe(*clip);
    ASSERT_NE(clipRecipe, nullptr);
    EXPECT_EQ(clipRecipe->Kind, TRecipeKind::ClipArt);
    // Equal fingerprints show that the recipe alone is enough to make the layer's picture again.
    EXPECT_EQ(PixelFingerprint(ClipArtPicture(*clipRecipe->Source)), PixelFingerprint(clip->Bitmap));
    const TLayerRecipe* selRecipe = LiveRecipe(*sel);
    ASSERT_NE(selRecipe, nullptr);
    EXPECT_EQ(selRecipe->Selector.Fill, TSelectorFill::GradientVertical);
    EXPECT_EQ(PixelFingerprint(SelectorPicture(selRecipe->Selector)), PixelFingerprint(sel->Bitmap));
}

TEST(BackgroundTab, AlbumSpreadFromTheDialog)
{
    Fixture f;
    f.form->BackgroundRadio(1)->click();
    QTimer::singleShot(0, [&f] {
        auto* d = f.form->AlbumDialog();
        // All four pages hold the same picture, so the pixels expected below do not depend on the
        // row; the last one can be chosen only once every file is listed.
        ChooseWhenLoaded(d->Grid(), 3);
        EXPECT_EQ(d->Grid()->count(), 4);
        d->accept();
    });
    for (QPushButton* b : f.form->findChildren<QPushButton*>())
        if (b->text() == "Select album")
            b->click();
    // Each half of the spread is 100 wide. x = 2 is near the left edge of the mirrored page, where
    // blue has come round; x = 102 is 2 pixels into the unmirrored page, which starts red.
    EXPECT_EQ(f.Canvas().Pixel(2, 50), Color32(0, 0, 255)) << "mirrored half on the left";
    EXPECT_EQ(f.Canvas().Pixel(102, 50), Color32(255, 0, 0)) << "the page itself on the right";
    EXPECT_EQ(f.form->Document().Undo.Kind, TUndoKind::Holst);
    PerformUndo(f.form->Document());
    EXPECT_EQ(f.Canvas().Pixel(2, 50), Color32(10, 10, 10));
}
