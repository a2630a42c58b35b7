// The one float-to-integer conversion and the byte clamp every pixel rule uses.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace tessaria {

// Nearest integer, ties to the even integer (2.5 -> 2, 3.5 -> 4). Values beyond the int
// range saturate at +-INT_MAX; NaN gives 0.
inline int RoundEven(double v)
{
    if (!(v == v))
        return 0;
    double r = std::nearbyint(v); // default rounding mode is to-nearest-even
    if (r >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= -static_cast<double>(std::numeric_limits<int>::max()))
        return -std::numeric_limits<int>::max(); // so that std::abs of the result is defined
    return static_cast<int>(r);
}

// 0 below 0, 255 above 255, else v.
inline constexpr int ClampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// round(x * y / 255) for x, y in 0..255, exactly (the quotient is never a tie).
inline constexpr uint32_t MulDiv255(uint32_t x, uint32_t y)
{
    uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

} // namespace tessaria
