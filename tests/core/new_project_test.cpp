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
    const struct {
        int preset;
        TSizeUnit unit;
        int shownW, shownH, pixelsW, pixelsH;
    } cases[] = {
        {1, TSizeUnit::Inches, 12, 8, 3600, 2400},  // A4 at 300 dpi
        {2, TSizeUnit::Inches, 17, 12, 5100, 3600}, // A3
        {3, TSizeUnit::Inches, 11, 8, 3300, 2400},  // Letter: 8.5 rounds to 8
        {5, TSizeUnit::Inches, 6, 4, 1800, 1200},
        {11, TSizeUnit::Pixels, 1024, 768, 1024, 768},
        {9, TSizeUnit::Pixels, 720, 576, 720, 576},
    };
    for (const auto& c : cases) {
        TNewProjectModel m;
        m.ChoosePreset(c.preset);
        EXPECT_EQ(m.Unit(), c.unit) << c.preset;
        EXPECT_EQ(m.WidthNumber(), c.shownW) << c.preset;
        EXPECT_EQ(m.HeightNumber(), c.shownH) << c.preset;
        m.TimerStep();
        EXPECT_EQ(m.NewProjectWidth, c.pixelsW) << c.preset;
        EXPECT_EQ(m.NewProjectHeight, c.pixelsH) << c.preset;
    }
    TNewProjectModel a4;
    a4.ChoosePreset(1);
    a4.TimerStep();
    EXPECT_EQ(a4.SizeLabel(), "33750");
}

TEST(NewProject, UnitsResolutionAndOrientation)
{
    TNewProjectModel m;
    m.ChangeUnit(TSizeUnit::Inches);
    EXPECT_EQ(m.WidthNumber(), 3);
    EXPECT_EQ(m.HeightNumber(), 2);
    EXPECT_TRUE(m.TimerPending());
    m.Commit();
    EXPECT_EQ(m.NewProjectWidth, 900) << "whole inches change the pixel size";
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
    EXPECT_DOUBLE_EQ(PixelsInUnit(450, TSizeUnit::Inches, 300), 2) << "1.5 inches: tie to even";
    EXPECT_DOUBLE_EQ(PixelsInUnit(750, TSizeUnit::Inches, 300), 2) << "2.5 inches: tie to even";
}
