// The New command with its dialog.
#include "AppTestUtil.h"
#include "create/TTemplates.h"
#include "shell/TMainForm.h"
#include "widgets/TCollapsiblePanel.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>

#include <gtest/gtest.h>

using namespace tessaria;
using tessaria::test::AppFolderFixture;

// Runs the New command through its modal dialog and checks the canvas that results. Because the
// command blocks while the dialog is open, each test first queues a function that finds the
// dialog, fills it in and closes it. The checks on the document follow once the command has
// returned. Sizes are converted between pixels, inches and millimetres by way of the resolution,
// and the tests pin down where rounding may and may not happen.
TEST(NewProjectDialog, A4MakesAWhiteCanvasOfThePresetSize)
{
    AppFolderFixture folder;
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<TTemplates*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->Presets()->setCurrentIndex(1);
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
        // test sends it itself.
        emit d->Presets()->activated(1);
        EXPECT_EQ(d->WidthBox()->text(), "11.69") << "A4 in inches, to a hundredth";
        EXPECT_EQ(d->HeightBox()->text(), "8.27");
        // Recomputing the pixels from the rounded text would give 11.69 x 300 = 3507 and 8.27 x
        // 300 = 2481, both one off the preset.
        QTest::qWait(120); // the timer step keeps the preset's own pixels
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == "Create project")
                b->click();
    });
    form.Action("File/New")->trigger();
    EXPECT_EQ(form.Document().Canvas.Width(), 3508); // 300 x 297 / 25.4 = 3507.87
    EXPECT_EQ(form.Document().Canvas.Height(), 2480); // 300 x 210 / 25.4 = 2480.31
    EXPECT_EQ(form.Document().Canvas.Pixel(10, 10), Color32(255, 255, 255));
    EXPECT_EQ(form.StatusPanel(0)->text(), "New project");
    EXPECT_EQ(form.StatusPanel(1)->text(), "3508x2480");
    EXPECT_FALSE(form.StartPanel()->isVisible());
    EXPECT_TRUE(form.CollagePropertiesPanel()->isVisible());
    // This matches four bytes a pixel in units of 1024 bytes: 3508 x 2480 x 4 / 1024 = 33983.75,
    // rounded up.
    EXPECT_EQ(form.NewProjectDialog()->SizeLabel()->text(), "33984");
    form.Document().ChangeMark = kChangeMarkSaved;
    form.close();
}

TEST(NewProjectDialog, TypedPortraitSizeFlipsTheOrientationAfterTheTimer)
{
    AppFolderFixture folder;
    TMainForm form;
    TTemplates* d = form.NewProjectDialog();
    d->WidthBox()->setValue(400);
    d->HeightBox()->setValue(900);
    EXPECT_TRUE(d->LandscapeButton()->isChecked()) << "not before the 50 ms step";
    // The wait runs the event loop well past the 50 ms step, which then sees that 900 is taller
    // than 400 and turns the orientation.
    QTest::qWait(120);
    EXPECT_TRUE(d->PortraitButton()->isChecked());
    EXPECT_EQ(d->Model().NewProjectHeight, 900);
    // Cancel on a window without a document leaves the start panel.
    QTimer::singleShot(0, [] { qobject_cast<QDialog*>(QApplication::activeModalWidget())->reject(); });
    form.NewCommand();
    EXPECT_FALSE(form.Document().HasDocument());
    // This form is never shown, so isVisible() would be false for each of its children. isHidden()
    // tells whether the panel itself was hidden.
    EXPECT_FALSE(form.StartPanel()->isHidden());
    form.close();
}

TEST(NewProjectDialog, MillimetresMakeTheCanvasAndTheDocumentKeepsTheResolution)
{
    AppFolderFixture folder;
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<TTemplates*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->UnitBox()->count(), 4);
        EXPECT_EQ(d->UnitBox()->itemText(0), "Pixels");
        EXPECT_EQ(d->UnitBox()->itemText(1), "Inches");
        EXPECT_EQ(d->UnitBox()->itemText(3), "Millimetres");
        // The resolution is set before the unit because the millimetres depend on it: 800 / 200 x
        // 25.4 = 101.6.
        d->ResolutionBox()->setValue(200);
        d->UnitBox()->setCurrentIndex(3);
        emit d->UnitBox()->activated(3);
        EXPECT_EQ(d->WidthBox()->text(), "101.6"); // 800 pixels at 200 dpi
        d->WidthBox()->setValue(148.5);            // A5's 148.5 x 210 mm
        d->HeightBox()->setValue(210);
        // The button is clicked with no wait after typing, so creating the project has to take the
        // typed values itself and cannot count on the timer step having run.
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == "Create project")
                b->click();
    });
    form.Action("File/New")->trigger();
    EXPECT_EQ(form.Document().Canvas.Width(), 1169); // 1169.29
    EXPECT_EQ(form.Document().Canvas.Height(), 1654); // 1653.54
    EXPECT_EQ(form.Document().Resolution, 200);
    form.Document().ChangeMark = kChangeMarkSaved;
    form.close();
}

