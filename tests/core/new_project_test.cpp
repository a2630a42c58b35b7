// The new project dialog's rules.
#include "create/NewProject.h"

#include <gtest/gtest.h>

using namespace tessaria;

TEST(NewProject, StartsAt800x600Landscape)
{
    TNewProjectModel m;
    EXPECT_EQ(m.NewProjectWidth, 800);
    EXPECT_EQ(m.NewProjectHeight, 600);
    EXPECT_TRUE(m.Landscape());
    EXPECT_FALSE(m.Portrait());
    EXPECT_EQ(m.SizeLabel(), "1875");
    EXPECT_STREQ(m.UnitName(), "Pixels");
}

TEST(NewProject, PresetsTable)
{
    // A preset makes its own pixel size (A4: 300 x 297 / 25.4 = 3507.87 and 300 x 210 / 25.4 =
    // 2480.31; A3 4960.63 and 3507.87), shown to 0.01 inch, and the timer step keeps it.
    const struct {
        int preset, dpi;
        TSizeUnit unit;
        double shownW, shownH;
        int pixelsW, pixelsH;
    } cases[] = {
        {1, 300, TSizeUnit::Inches, 11.69, 8.27, 3508, 2480}, // A4
        {2, 300, TSizeUnit::Inches, 16.54, 11.69, 4961, 3508}, // A3
        {3, 300, TSizeUnit::Inches, 11, 8.5, 3300, 2550},      // Letter
        {3, 75, TSizeUnit::Inches, 11, 8.51, 825, 638},        // 637.5 to even, shown 8.5067
        {1, 127, TSizeUnit::Inches, 11.69, 8.27, 1485, 1050},  // 1485 and 1050 exactly
        {4, 301, TSizeUnit::Inches, 3, 2, 903, 602},
        {5, 300, TSizeUnit::Inches, 6, 4, 1800, 1200},
        {6, 1, TSizeUnit::Inches, 7, 5, 7, 5},
        {11, 300, TSizeUnit::Pixels, 1024, 768, 1024, 768},
        {9, 300, TSizeUnit::Pixels, 720, 576, 720, 576},
        {0, 300, TSizeUnit::Inches, 2.67, 2, 800, 600}, // "Custom" keeps 800 x 600
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.preset) + " at " + std::to_string(c.dpi));
        TNewProjectModel m;
        m.SetResolution(c.dpi);
        m.ChoosePreset(c.preset);
        EXPECT_EQ(m.Unit(), c.unit);
        EXPECT_DOUBLE_EQ(m.WidthNumber(), c.shownW);
        EXPECT_DOUBLE_EQ(m.HeightNumber(), c.shownH);
        m.TimerStep();
        EXPECT_EQ(m.NewProjectWidth, c.pixelsW);
        EXPECT_EQ(m.NewProjectHeight, c.pixelsH);
        m.Commit();
        EXPECT_EQ(m.NewProjectWidth, c.pixelsW);
    }
    TNewProjectModel a4;
    a4.ChoosePreset(1);
    a4.TimerStep();
    EXPECT_EQ(a4.SizeLabel(), "33984"); // 3508 x 2480 x 4 / 1024 = 33983.75
}

TEST(NewProject, APresetKeepsItsSizeUntilANumberIsEdited)
{
    TNewProjectModel m; // 300 dpi
    m.ChoosePreset(1);  // A4, 3508 x 2480
    m.ClickPortrait();
    m.Commit();
    EXPECT_EQ(m.NewProjectWidth, 2480) << "turned, the same paper";
    EXPECT_EQ(m.NewProjectHeight, 3508);
    EXPECT_TRUE(m.Portrait());
    m.ChangeUnit(TSizeUnit::Millimetres);
    EXPECT_DOUBLE_EQ(m.WidthNumber(), 210); // 209.97 to a tenth
    EXPECT_DOUBLE_EQ(m.HeightNumber(), 297); // 297.01
    m.Commit();
    EXPECT_EQ(m.NewProjectWidth, 2480) << "a unit change keeps the preset's pixels";
    m.SetResolution(150); // A4 at 150 dpi: 1753.94 and 1240.16, still portrait
    EXPECT_EQ(m.NewProjectWidth, 1240);
    EXPECT_EQ(m.NewProjectHeight, 1754);
    EXPECT_EQ(m.Unit(), TSizeUnit::Millimetres);
    EXPECT_TRUE(m.ExactPreset());
    // An edited number: the numbers make the size by the usual rule.
    m.SetNumbers(100, 297);
    m.Commit();
    EXPECT_FALSE(m.ExactPreset());
    EXPECT_EQ(m.NewProjectWidth, 591);  // 100 x 150 / 25.4 = 590.55
    EXPECT_EQ(m.NewProjectHeight, 1754); // 297 x 150 / 25.4 = 1753.94
    // Typed inches keep hundredths: 8.275 is 8.28 (on a binary double just above the tie).
    m.ChangeUnit(TSizeUnit::Inches);
    m.SetNumbers(8.27, 11.005);
    m.Commit();
    EXPECT_DOUBLE_EQ(m.HeightNumber(), 11.0);
    EXPECT_EQ(m.NewProjectWidth, 1240);  // 8.27 x 150 = 1240.5 to even
    EXPECT_EQ(m.NewProjectHeight, 1650);
}

TEST(NewProject, UnitsResolutionAndOrientation)
{
    TNewProjectModel m;
    m.ChangeUnit(TSizeUnit::Inches);
    EXPECT_DOUBLE_EQ(m.WidthNumber(), 2.67);
    EXPECT_EQ(m.HeightNumber(), 2);
    EXPECT_TRUE(m.TimerPending());
    m.Commit();
    EXPECT_EQ(m.NewProjectWidth, 801) << "the inches shown, to a hundredth, make the pixel size";
    m.SetNumbers(10, 8);
    m.TimerStep();
    m.SetResolution(150);
    EXPECT_EQ(m.NewProjectWidth, 1500);
    EXPECT_EQ(m.NewProjectHeight, 1200);
    // A height larger than the width checks "Portrait" at the timer step.
    m.ChangeUnit(TSizeUnit::Pixels);
    m.TimerStep();
    m.SetNumbers(400, 700);
    EXPECT_TRUE(m.Landscape());
    m.TimerStep();
    EXPECT_TRUE(m.Portrait());
    m.ClickLandscape();
    m.TimerStep();
    EXPECT_EQ(m.NewProjectWidth, 700);
    EXPECT_EQ(m.NewProjectHeight, 400);
    m.ClickLandscape(); // already landscape: nothing
    EXPECT_FALSE(m.TimerPending());
    // A square leaves the buttons alone.
    m.SetNumbers(500, 500);
    m.TimerStep();
    EXPECT_TRUE(m.Landscape());
    m.ClickPortrait();
    m.ClickLandscape();
    EXPECT_FALSE(m.TimerPending());
}

TEST(NewProject, PreviewRectangle)
{
    TNewProjectModel m;
    m.SetNumbers(1000, 1000);
    EXPECT_EQ(m.ViewPage(), (TPreviewRect{360, 32, 257, 257}));
    m.SetNumbers(600, 800); // 0.75
    EXPECT_EQ(m.ViewPage(), (TPreviewRect{388, 27, 202, 270}));
    m.SetNumbers(0, 0);
    EXPECT_EQ(m.WidthNumber(), 1) << "numbers stay within 1..32000";
}

TEST(NewProject, MetricUnitsShowTenthsAndGivePixelsAtTheResolution)
{
    const struct {
        TSizeUnit unit;
        int dpi;
        double shownW, shownH; // 800 x 600 pixels in the unit
        int pixelsW, pixelsH;  // after the timer step, from the numbers shown
    } cases[] = {
        {TSizeUnit::Centimetres, 300, 6.8, 5.1, 803, 602}, // 6.773 and 5.08 to a tenth
        {TSizeUnit::Millimetres, 300, 67.7, 50.8, 800, 600},
        {TSizeUnit::Centimetres, 72, 28.2, 21.2, 799, 601},
        {TSizeUnit::Millimetres, 1, 20320, 15240, 800, 600}, // a 1 dpi page: numbers past 10000
        {TSizeUnit::Centimetres, 1600, 1.3, 1.0, 819, 630},  // at the highest resolution
    };
    for (const auto& c : cases) {
        TNewProjectModel m;
        m.SetResolution(c.dpi);
        m.ChangeUnit(c.unit);
        EXPECT_DOUBLE_EQ(m.WidthNumber(), c.shownW) << m.UnitName() << " " << c.dpi;
        EXPECT_DOUBLE_EQ(m.HeightNumber(), c.shownH) << m.UnitName() << " " << c.dpi;
        m.Commit();
        EXPECT_EQ(m.NewProjectWidth, c.pixelsW) << m.UnitName() << " " << c.dpi;
        EXPECT_EQ(m.NewProjectHeight, c.pixelsH) << m.UnitName() << " " << c.dpi;
    }
    EXPECT_STREQ(SizeUnitName(TSizeUnit::Centimetres), "Centimetres");
    EXPECT_STREQ(SizeUnitName(TSizeUnit::Millimetres), "Millimetres");
}

TEST(NewProject, MetricNumbersTypedAreKeptToATenth)
{
    TNewProjectModel m; // 300 dpi
    m.ChangeUnit(TSizeUnit::Millimetres);
    m.SetNumbers(297, 210); // A4 in millimetres
    m.TimerStep();
    EXPECT_EQ(m.NewProjectWidth, 3508); // 3507.87
    EXPECT_EQ(m.NewProjectHeight, 2480); // 2480.31
    m.SetNumbers(20.26, 0.04); // to a tenth; the smallest number is 0.1
    EXPECT_DOUBLE_EQ(m.WidthNumber(), 20.3);
    EXPECT_DOUBLE_EQ(m.HeightNumber(), 0.1);
    m.TimerStep();
    EXPECT_EQ(m.NewProjectWidth, 240);  // 239.76
    EXPECT_EQ(m.NewProjectHeight, 1);   // 1.18
    m.SetNumbers(1e9, 99999);           // held at 32000 (and the pixels at 32000)
    m.TimerStep();
    EXPECT_DOUBLE_EQ(m.WidthNumber(), 32000);
    EXPECT_EQ(m.NewProjectWidth, 32000);
    // Back to a whole unit: the numbers are whole again and whole-number rounding holds.
    m.SetNumbers(254, 127); // 3000 x 1500 pixels
    m.TimerStep();
    m.ChangeUnit(TSizeUnit::Inches);
    EXPECT_EQ(m.WidthNumber(), 10);
    EXPECT_EQ(m.HeightNumber(), 5); // 1500 / 300
}

TEST(NewProject, UnitConversionsRoundTiesToEven)
{
    // 0.25 mm and 0.35 mm at 254 dpi are 2.5 and 3.5 pixels.
    EXPECT_EQ(UnitToPixels(0.25, TSizeUnit::Millimetres, 254), 2);
    EXPECT_EQ(UnitToPixels(0.35, TSizeUnit::Millimetres, 254), 4);
    EXPECT_EQ(UnitToPixels(0.01, TSizeUnit::Centimetres, 300), 1) << "never below one pixel";
    EXPECT_EQ(UnitToPixels(1e300, TSizeUnit::Millimetres, 300), 32000);
    EXPECT_EQ(UnitToPixels(2.5, TSizeUnit::Inches, 1), 2);
    // Shown to a tenth: 25 pixels at 100 dpi are 0.635 cm -> 0.6; 1 pixel at 200 dpi 0.127 mm -> 0.1.
    EXPECT_DOUBLE_EQ(PixelsInUnit(25, TSizeUnit::Centimetres, 100), 0.6);
    EXPECT_DOUBLE_EQ(PixelsInUnit(1, TSizeUnit::Millimetres, 200), 0.1);
    // Inches to a hundredth, ties to even: 1 pixel at 200 dpi is 0.005 inch (0.00), 3 pixels
    // 0.015 (0.02); 450 at 300 exactly 1.5.
    EXPECT_DOUBLE_EQ(PixelsInUnit(1, TSizeUnit::Inches, 200), 0.0);
    EXPECT_DOUBLE_EQ(PixelsInUnit(3, TSizeUnit::Inches, 200), 0.02);
    EXPECT_DOUBLE_EQ(PixelsInUnit(450, TSizeUnit::Inches, 300), 1.5);
    EXPECT_DOUBLE_EQ(PixelsInUnit(638, TSizeUnit::Inches, 75), 8.51);
}
