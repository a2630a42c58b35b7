// The rules of the view's zoom: wheel steps, the scale box's text, and "Fit To Window".
#pragma once
#include <optional>
#include <string>

namespace tessaria {

inline constexpr float kWheelMinScale = 0.02f;
inline constexpr float kMaxScale = 20.0f;

// One wheel step: away from the user divides by 1.1 (not below 0.02), towards multiplies
// (not above 20).
float WheelStep(float scale, bool awayFromUser);
// The scale box's text for a scale: round(scale x 100) followed by "%".
std::string ScaleText(float scale);
// The scale box's text to a percentage: "%" and spaces removed; empty gives nothing; a
// value from 1 to 2000 is accepted; anything else (0, letters, 5000) gives nothing.
// `empty` tells the caller that the text was empty (which does nothing at all).
std::optional<int> ParseScaleText(const std::string& text, bool* empty = nullptr);
// The scale that fits a canvas into a client area with a 1.1 margin; nothing for an empty canvas.
std::optional<float> FitToWindowScale(int canvasWidth, int canvasHeight, int clientWidth, int clientHeight);

} // namespace tessaria
