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
