// The effects browser dialog and the Atmosphere tab.
#include "AppTestUtil.h"
#include "codecs/Picture.h"
#include "effects/Browser.h"
#include "effects/TBrowser.h"
#include "history/History.h"
#include "shell/TMainForm.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

#include <memory>

using namespace tessaria;
using tessaria::test::AppFolderFixture;

namespace {
struct Fixture : tessaria::test::TestForm {
    Fixture()
    {
        Start();
        form->Document().ResetCanvas(200, 100, Color32(0, 128, 255));
    }
};
} // namespace

TEST(EffectsBrowser, NinePreviewsWithTitlesAndTheTwoApplyPaths)
{
    Fixture f;
    QStringList titles;
    // The handler is armed before the action is triggered, because trigger() does not return until
    // the modal dialog closes. The zero timer fires inside the dialog's own event loop, where
    // activeModalWidget() finds it.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TBrowser*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        for (int i = 0; i < d->View()->count(); ++i)
            titles << d->View()->item(i)->text();
        // The first thumbnail holds the focus frame but is not selected: OK changes nothing.
        d->View()->setFocus();
        // NoUpdate moves the current row without touching the selection, which is why
        // SelectedIndex() still gives -1 here.
        d->View()->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        EXPECT_EQ(d->SelectedIndex(), -1);
        d->accept(); // OK with nothing selected: a snapshot, no change
    });
    const TBitmap32 before = f.Doc().Canvas;
    f.form->Action("Process/Effects Browser")->trigger();
    EXPECT_EQ(titles, QStringList({"Blur", "Color noise", "Contrast", "Grayscale", "Invert", "Mono Noise", "Mosaic",
                                   "Spray", "Wave"}));
    for (const auto& e : kBrowserEffects)
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(f.Path("Browser/") + e.File))) << e.File;
    // Accepting with nothing selected leaves the pixels equal but still records an Effect
    // snapshot, so the undo kind alone cannot tell whether the picture changed.
    EXPECT_EQ(f.Doc().Canvas, before);
    EXPECT_EQ(f.Doc().Undo.Kind, TUndoKind::Effect);
    // A double click on "Invert" applies it and records nothing.
    f.Doc().Undo.Kind = TUndoKind::None;
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<TBrowser*>(QApplication::activeModalWidget());
        // Rows count from 0, so row 4 is "Invert" in the title list above. Without a selection
        // flag, setCurrentRow also selects the row.
        d->View()->setCurrentRow(4);
        d->DoubleClicked();
    });
    f.form->Action("Process/Effects Browser")->trigger();
    // Each channel becomes 255 minus itself: (0, 128, 255) turns into (255, 127, 0).
    EXPECT_EQ(f.Doc().Canvas.Pixel(5, 5), Color32(255, 127, 0));
    EXPECT_EQ(f.Doc().Undo.Kind, TUndoKind::None);
}

TEST(Atmosphere, BlackAndWhitePicturesAndTheLayerMessage)
{
    Fixture f;
    QDir(f.dir.path()).mkpath("Plasma");
    // The number in a file name is not the index passed to ApplyAtmosphere: the checks below
    // expect black from index 0 and white from index 1, and these files are 03 and 01.
    SaveJpeg(f.Path("Plasma/03.jpg"), TBitmap32(16, 16, Color32(0, 0, 0)), 100);
    SaveJpeg(f.Path("Plasma/01.jpg"), TBitmap32(16, 16, Color32(255, 255, 255)), 100);
    const TBitmap32 before = f.Doc().Canvas;
    f.form->ApplyAtmosphere(0);
    EXPECT_EQ(f.Doc().Canvas, before) << "black leaves the target";
    f.form->ApplyAtmosphere(1);
    EXPECT_EQ(f.Doc().Canvas.Pixel(50, 50), Color32(255, 255, 255)) << "white turns it white";
    EXPECT_EQ(f.Doc().Undo.Kind, TUndoKind::Holst);
    PerformUndo(f.Doc());
    EXPECT_EQ(f.Doc().Canvas, before);
    // Target 1 works on a layer, and this document has none, so the call has to end in the message
    // box. The undo kind is cleared first, to show that no snapshot is taken.
    f.form->AtmosphereTarget()->setCurrentIndex(1);
    f.Doc().Undo.Kind = TUndoKind::None;
    QString text, english;
    QTimer::singleShot(0, [&text, &english] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        text = box->text();
        english = box->informativeText();
        box->accept();
    });
    f.form->ApplyAtmosphere(1);
    EXPECT_EQ(text, QString::fromUtf8("Пожалуйста, выделите слой для обработки."));
    EXPECT_TRUE(english.contains("select the layer")) << "the same in English beneath";
    EXPECT_EQ(f.Doc().Undo.Kind, TUndoKind::None) << "no snapshot without a layer";
}
