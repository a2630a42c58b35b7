#include "create/NewProject.h"

#include "raster/Rounding.h"

#include <algorithm>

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
    return std::to_string(RoundEven(double(NewProjectWidth) * NewProjectHeight * 4 / 1024));
}

TPreviewRect TNewProjectModel::ViewPage() const
{
    const double x = double(m_width) / double(m_height);
    TPreviewRect r;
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
    if (m_unit == TSizeUnit::Pixels)
        SetNumbers(NewProjectWidth, NewProjectHeight);
    else
        SetNumbers(RoundEven(double(NewProjectWidth) / m_resolution), RoundEven(double(NewProjectHeight) / m_resolution));
}

void TNewProjectModel::ChoosePreset(int index)
{
    if (index < 0 || index >= kPagePresetCount)
        return;
    m_preset = index;
    const double r = m_resolution;
    int w = NewProjectWidth, h = NewProjectHeight;
    TSizeUnit unit = TSizeUnit::Inches;
    switch (index) {
    case 0: break;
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
    NewProjectWidth = w;
    NewProjectHeight = h;
    m_unit = unit;
    ShowInUnit();
}

void TNewProjectModel::ChangeUnit(TSizeUnit unit)
{
    m_unit = unit;
    ShowInUnit();
}

void TNewProjectModel::SetNumbers(int width, int height)
{
    const int w = std::clamp(width, 1, 32000), h = std::clamp(height, 1, 32000);
    if (w == m_width && h == m_height)
        return;
    m_width = w;
    m_height = h;
    m_timerPending = true;
}

void TNewProjectModel::SetResolution(int dpi)
{
    m_resolution = std::clamp(dpi, 1, 1600);
    TimerStep();
}

void TNewProjectModel::TimerStep()
{
    m_timerPending = false;
    // Perev: the pixel size from the numbers.
    if (m_unit == TSizeUnit::Pixels) {
        NewProjectWidth = m_width;
        NewProjectHeight = m_height;
    } else {
        NewProjectWidth = std::min(m_width * m_resolution, 32000);
        NewProjectHeight = std::min(m_height * m_resolution, 32000);
    }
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
        SetNumbers(m_height, m_width);
}

void TNewProjectModel::ClickLandscape()
{
    if (NewProjectWidth < NewProjectHeight)
        SetNumbers(m_height, m_width);
}

void TNewProjectModel::Commit()
{
    if (m_timerPending)
        TimerStep();
}

} // namespace tessaria
