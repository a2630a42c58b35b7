/*
 * Keeps two forms of one page size in step: the pixel size the project will get and the rounded
 * numbers shown in the chosen unit. m_exact says which one leads. While it is set, the numbers
 * only display the pixel size; once it is clear, TimerStep makes the pixel size from them. A
 * change to the numbers leaves a recomputation pending, so Commit has to run before the pixel size
 * is used.
 */
#include "create/NewProject.h"

#include "raster/Rounding.h"

#include <algorithm>
#include <cmath>

namespace tessaria {

TNewProjectModel::TNewProjectModel()
{
    // Created: pixels, preset 0, then the timer step (800 x 600, landscape).
    m_unit = TSizeUnit::Pixels;
    m_preset = 0;
    TimerStep();
}

std::string TNewProjectModel::SizeLabel() const
{
    // Multiplied as double, since 32000 x 32000 x 4 is beyond int; 800 x 600 gives 1875.
    return std::to_string(RoundEven(double(NewProjectWidth) * NewProjectHeight * 4 / 1024));
}

TPreviewRect TNewProjectModel::ViewPage() const
{
    const double x = double(m_width) / double(m_height);
    TPreviewRect r;
    // Wide pages get a fixed width, tall ones a fixed height. The two cases meet near 0.95, where
    // 257 / 0.95 is about 270. A page of 800 x 600 gets height 193 and top 64.
    if (x >= 0.95) {
        r.Left = 360;
        r.Width = 257;
        r.Height = RoundEven(257 / x);
        r.Top = RoundEven((305 - r.Height) / 2.0) + 8;
    } else {
        r.Top = 27;
        r.Height = 270;
        r.Width = RoundEven(x * 270);
        r.Left = RoundEven((289 - r.Width) / 2.0) + 344;
    }
    return r;
}

void TNewProjectModel::ShowInUnit()
{
    ShowNumbers(PixelsInUnit(NewProjectWidth, m_unit, m_resolution), PixelsInUnit(NewProjectHeight, m_unit, m_resolution));
}

void TNewProjectModel::ShowNumbers(double width, double height)
{
    const double lo = UnitStep(m_unit);
    const double w = std::clamp(RoundToUnitStep(width, m_unit), lo, 32000.0);
    const double h = std::clamp(RoundToUnitStep(height, m_unit), lo, 32000.0);
    // Compared after rounding and limiting, so a call that changes nothing shown starts no timer.
    if (w == m_width && h == m_height)
        return;
    m_width = w;
    m_height = h;
    m_timerPending = true;
}

namespace {
// A preset's pixel size at resolution r and the unit it shows in; index 0 keeps w and h.
void PresetSize(int index, double r, int& w, int& h, TSizeUnit& unit)
{
    unit = TSizeUnit::Inches;
    // Sizes 1 to 6 scale with r, and each preset is wider than high: A4 at 300 gives 3508 x 2480.
    switch (index) {
    case 1: w = RoundEven(r * 297 / 25.4); h = RoundEven(r * 210 / 25.4); break;
    case 2: w = RoundEven(r * 420 / 25.4); h = RoundEven(r * 297 / 25.4); break;
    case 3: w = RoundEven(r * 11); h = RoundEven(r * 8.5); break;
    case 4: w = RoundEven(r * 3); h = RoundEven(r * 2); break;
    case 5: w = RoundEven(r * 6); h = RoundEven(r * 4); break;
    case 6: w = RoundEven(r * 7); h = RoundEven(r * 5); break;
    case 7: w = 640; h = 480; unit = TSizeUnit::Pixels; break;
    case 8: w = 800; h = 600; unit = TSizeUnit::Pixels; break;
    case 9: w = 720; h = 576; unit = TSizeUnit::Pixels; break;
    case 10: w = 720; h = 480; unit = TSizeUnit::Pixels; break;
    case 11: w = 1024; h = 768; unit = TSizeUnit::Pixels; break;
    default: break;
    }
}
} // namespace

void TNewProjectModel::ChoosePreset(int index)
{
    if (index < 0 || index >= kPagePresetCount)
        return;
    m_preset = index;
    m_exact = true;
    PresetSize(index, m_resolution, NewProjectWidth, NewProjectHeight, m_unit);
    ShowInUnit();
}

void TNewProjectModel::ChangeUnit(TSizeUnit unit)
{
    m_unit = unit;
    ShowInUnit();
}

void TNewProjectModel::SetNumbers(double width, double height)
{
    const double w0 = m_width, h0 = m_height;
    ShowNumbers(width, height);
    // Entering the numbers already shown keeps the exact size.
    if (m_width != w0 || m_height != h0)
        m_exact = false; // from now on the numbers make the size
}

void TNewProjectModel::SetResolution(int dpi)
{
    m_resolution = std::clamp(dpi, 1, 1600);
    // A paper preset not edited since is the same paper at the new resolution.
    if (m_exact && m_preset >= 1 && m_preset <= 6) {
        // PresetSize gives the paper in landscape, so a turned page has to be remembered and
        // turned again: A4 at 2480 x 3508 for 300 dpi becomes 1240 x 1754 at 150.
        const bool portrait = NewProjectWidth < NewProjectHeight;
        TSizeUnit unused;
        PresetSize(m_preset, m_resolution, NewProjectWidth, NewProjectHeight, unused);
        if (portrait)
            std::swap(NewProjectWidth, NewProjectHeight);
        ShowInUnit();
    } else {
        // Other sizes are made from the numbers shown from here on, so a size in inches follows
        // the resolution.
        m_exact = false;
    }
    TimerStep();
}

void TNewProjectModel::TimerStep()
{
    m_timerPending = false;
    // Perev: the pixel size from the numbers, unless they show a preset's exact size.
    if (m_exact) {
    } else if (m_unit == TSizeUnit::Pixels) {
        NewProjectWidth = int(m_width);
        NewProjectHeight = int(m_height);
    } else {
        NewProjectWidth = UnitToPixels(m_width, m_unit, m_resolution);
        NewProjectHeight = UnitToPixels(m_height, m_unit, m_resolution);
    }
    // A square page matches neither case and leaves both flags as they were.
    if (NewProjectWidth < NewProjectHeight) {
        m_portrait = true;
        m_landscape = false;
    } else if (NewProjectHeight < NewProjectWidth) {
        m_portrait = false;
        m_landscape = true;
    }
}

void TNewProjectModel::ClickPortrait()
{
    if (NewProjectHeight < NewProjectWidth)
        Turn();
}

void TNewProjectModel::ClickLandscape()
{
    if (NewProjectWidth < NewProjectHeight)
        Turn();
}

void TNewProjectModel::Turn()
{
    // TimerStep does not recompute an exact size, so its pixels are swapped here; ShowNumbers,
    // unlike SetNumbers, leaves m_exact set.
    if (m_exact) {
        std::swap(NewProjectWidth, NewProjectHeight);
        ShowNumbers(m_height, m_width);
    } else {
        SetNumbers(m_height, m_width);
    }
}

void TNewProjectModel::Commit()
{
    if (m_timerPending)
        TimerStep();
}

} // namespace tessaria
