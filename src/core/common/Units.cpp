#include "common/Units.h"

#include "raster/Rounding.h"

#include <algorithm>
#include <cmath>

namespace tessaria {

namespace {
bool Metric(TSizeUnit unit) { return unit == TSizeUnit::Centimetres || unit == TSizeUnit::Millimetres; }
// Steps of a number per whole unit: pixels are whole, inches hundredths, the metric units tenths.
double StepsPerUnit(TSizeUnit unit)
{
    return unit == TSizeUnit::Inches ? 100 : Metric(unit) ? 10 : 1;
}
} // namespace

double UnitStep(TSizeUnit unit) { return 1 / StepsPerUnit(unit); }

const char* SizeUnitName(TSizeUnit unit)
{
    switch (unit) {
    case TSizeUnit::Pixels: return "Pixels";
    case TSizeUnit::Inches: return "Inches";
    case TSizeUnit::Centimetres: return "Centimetres";
    case TSizeUnit::Millimetres: return "Millimetres";
    }
    return "Pixels";
}

int SizeUnitDecimals(TSizeUnit unit) { return unit == TSizeUnit::Inches ? 2 : Metric(unit) ? 1 : 0; }

double UnitsPerInch(TSizeUnit unit)
{
    switch (unit) {
    case TSizeUnit::Inches: return 1;
    case TSizeUnit::Centimetres: return 2.54;
    case TSizeUnit::Millimetres: return 25.4;
    default: return 0;
    }
}

double RoundToUnitStep(double number, TSizeUnit unit)
{
    if (!std::isfinite(number))
        return 1;
    // nearbyint rounds ties to even in the default rounding mode.
    const double k = StepsPerUnit(unit);
    return std::nearbyint(std::clamp(number, -1e9, 1e9) * k) / k;
}

double PixelsInUnit(int pixels, TSizeUnit unit, int dpi)
{
    const double r = std::max(dpi, 1);
    switch (unit) {
    case TSizeUnit::Pixels: return pixels;
    // Hundredths of an inch from whole numbers, so that a tie is a true tie.
    case TSizeUnit::Inches: return std::nearbyint(pixels * 100.0 / r) / 100.0;
    default: return RoundToUnitStep(pixels / r * UnitsPerInch(unit), unit);
    }
}

int UnitToPixels(double number, TSizeUnit unit, int dpi)
{
    const double r = std::max(dpi, 1);
    double px = number;
    if (unit != TSizeUnit::Pixels)
        px = number * r / UnitsPerInch(unit);
    if (!std::isfinite(px))
        return 1;
    return std::clamp(RoundEven(std::clamp(px, 1.0, 1e9)), 1, 32000);
}

} // namespace tessaria
