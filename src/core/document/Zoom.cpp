/*
 * Converts between wheel movement, scale box text and window size on one side and the view scale
 * on the other, keeping no state between calls. Scales are factors where 1.0 means 100%, but
 * parsed text comes back as whole percent.
 */
#include "document/Zoom.h"

#include "raster/Rounding.h"

#include <algorithm>
#include <cctype>

namespace tessaria {

float WheelStep(float scale, bool awayFromUser)
{
    return awayFromUser ? std::max(kWheelMinScale, scale / 1.1f) : std::min(kMaxScale, scale * 1.1f);
}

std::string ScaleText(float scale) { return std::to_string(RoundEven(double(scale) * 100.0)) + "%"; }

std::optional<int> ParseScaleText(const std::string& text, bool* empty)
{
    std::string s;
    for (char c : text)
        if (c != '%' && c != ' ')
            s += c;
    if (empty)
        *empty = s.empty();
    if (s.empty())
        return std::nullopt;
    // Not a whole number: counts as -1, which is out of range.
    long long v = 0;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size())
        return std::nullopt;
    for (; i < s.size(); ++i) {
        // The size test runs before the multiplication, so v never passes 1000000009, however many
        // digits are typed.
        if (!std::isdigit(static_cast<unsigned char>(s[i])) || v > 100000000)
            return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    if (s[0] == '-')
        v = -v;
    if (v < 1 || v > 2000)
        return std::nullopt;
    return static_cast<int>(v);
}

std::optional<float> FitToWindowScale(int cw, int ch, int vw, int vh)
{
    if (cw <= 0 || ch <= 0 || vw <= 0 || vh <= 0)
        return std::nullopt;
    float scale;
    // The tighter side decides: a 2000x1000 canvas in a 1000x800 area compares 2.0 with 1.25, so
    // width gives 0.5, returned as about 0.4545.
    if (float(cw) / float(ch) >= float(vw) / float(vh))
        scale = float(vw) / float(cw);
    else
        scale = float(vh) / float(ch);
    return scale / 1.1f;
}

} // namespace tessaria
