// Lengths on paper: a picture's pixels in inches, centimetres or millimetres at a resolution, and
// back, with the steps each unit's numbers are shown to.
#pragma once

namespace tessaria {

// Pixels show whole numbers, Inches numbers rounded to 0.01, Centimetres and Millimetres (added
// after them) numbers rounded to 0.1.
enum class TSizeUnit { Pixels = 0, Inches = 1, Centimetres = 2, Millimetres = 3 };
inline constexpr int kSizeUnitCount = 4;
const char* SizeUnitName(TSizeUnit unit);
// Decimals a unit's numbers are shown with.
int SizeUnitDecimals(TSizeUnit unit);
// How many of the unit make an inch (0 for Pixels, which are no length).
double UnitsPerInch(TSizeUnit unit);
// A pixel count shown in a unit at a resolution: Pixels the count itself, Inches px / dpi to
// 0.01, Centimetres and Millimetres to 0.1 (ties to even on the last place).
double PixelsInUnit(int pixels, TSizeUnit unit, int dpi);
// A number in a unit back to pixels: round(number x dpi / units per inch), at least 1.
int UnitToPixels(double number, TSizeUnit unit, int dpi);
// The smallest step of a unit's numbers: 1, 0.01 or 0.1.
double UnitStep(TSizeUnit unit);
// A typed number brought to the unit's step (whole, hundredths or tenths).
double RoundToUnitStep(double number, TSizeUnit unit);

} // namespace tessaria
