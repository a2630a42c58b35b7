// A whole-number setting as every place that shows or checks it knows it: the caption its dialog
// shows, its range and its default, written once. Dialogs, the command line's checks and help,
// and the settings structs' defaults all read it.
#pragma once
#include <algorithm>

namespace tessaria {

struct TIntSetting {
    const char* Caption;
    int Minimum, Maximum, Default;
    constexpr bool Holds(int v) const { return v >= Minimum && v <= Maximum; }
    constexpr int Clamp(int v) const { return std::clamp(v, Minimum, Maximum); }
};

} // namespace tessaria
