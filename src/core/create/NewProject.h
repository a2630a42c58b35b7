// The rules of the new project dialog: page presets, pixels or inches at a resolution, the
// delayed recomputation of the pixel size, orientation, the preview rectangle and the memory label.
#pragma once
#include "common/Units.h"

#include <string>

namespace tessaria {

inline constexpr const char* kPagePresets[] = {
    "Custom", "A4", "A3", "Letter", "Photo 2 x 3", "Photo 4 x 6", "Photo 5 x 7", "640 x 480", "800 x 600",
    "720 x 576 (PAL DV)", "720 x 480 (NTSC DV)", "1024 x 768"};
inline constexpr int kPagePresetCount = 12;

struct TPreviewRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    friend bool operator==(const TPreviewRect&, const TPreviewRect&) = default;
};

class TNewProjectModel {
public:
    TNewProjectModel();

    // What the dialog shows.
    double WidthNumber() const { return m_width; }
    double HeightNumber() const { return m_height; }
    TSizeUnit Unit() const { return m_unit; }
    const char* UnitName() const { return SizeUnitName(m_unit); }
    int Resolution() const { return m_resolution; }
    bool Portrait() const { return m_portrait; }
    bool Landscape() const { return m_landscape; }
    int Preset() const { return m_preset; }
    // The memory of the page as a 32-bit picture, in kilobytes.
    std::string SizeLabel() const;
    TPreviewRect ViewPage() const;
    // Whether the 50 ms recomputation is waiting.
    bool TimerPending() const { return m_timerPending; }

    // The size of the next project.
    int NewProjectWidth = 800;
    int NewProjectHeight = 600;

    // Events.
    void ChoosePreset(int index);
    void ChangeUnit(TSizeUnit unit);
    // A width or height number typed or stepped (values limited to one step..32000 and brought
    // to the unit's step); starts the timer. From then on the numbers make the pixel size.
    void SetNumbers(double width, double height);
    // Whether the pixel size is a preset's own, kept until a number is edited (the numbers
    // shown are that size rounded, and are not read back).
    bool ExactPreset() const { return m_exact; }
    // The resolution (1..1600); recomputes at once. An unedited paper preset becomes the same
    // paper at the new resolution.
    void SetResolution(int dpi);
    // The 50 ms timer step: pixel size from the numbers, orientation, label.
    void TimerStep();
    void ClickPortrait();
    void ClickLandscape();
    // The size "Create project" makes (a pending recomputation is done first).
    void Commit();

private:
    void ShowInUnit();
    void ShowNumbers(double width, double height);
    void Turn();
    double m_width = 800, m_height = 600;
    TSizeUnit m_unit = TSizeUnit::Pixels;
    int m_resolution = 300;
    bool m_portrait = false, m_landscape = false;
    int m_preset = 0;
    bool m_timerPending = false;
    bool m_exact = false;
};

} // namespace tessaria
