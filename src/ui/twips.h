// Twips: the window model's unit of geometry (1440 per inch), and its conversion to pixels.
//
// Window models keep left/top/width/height in twips, as the settings store does; the views
// convert with the screen's logical DPI (pixels = twips * dpi / 1440). Results are rounded
// to the nearest unit so that a round trip at a whole-number ratio (15 twips per pixel at
// 96 dpi) gives back the value it started from.
#pragma once

#include <cmath>

namespace vexo::ui {

inline constexpr double kTwipsPerInch = 1440.0;

inline int TwipsToPixels(double twips, double dpi) {
  return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

inline int PixelsToTwips(double pixels, double dpi) {
  return static_cast<int>(std::lround(pixels * kTwipsPerInch / dpi));
}

}  // namespace vexo::ui
