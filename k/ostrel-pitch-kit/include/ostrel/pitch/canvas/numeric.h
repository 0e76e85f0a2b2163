#pragma once
// The small arithmetic every canvas layer shares: one clamp that is defined for every
// input, and the colour fade the canvas palettes are written in.
//
// [any thread] Pure functions.

#include <cstdint>

#include "ui/geometry.h"

namespace ostrel::pitch {

// v limited to lo..hi. Unlike std::clamp it is defined when lo > hi (the upper bound
// wins) and for NaN (a NaN value stays NaN; a NaN bound limits nothing).
template <class T>
constexpr T clamp_value(T v, T lo, T hi) {
  if (v != v) return v;
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

// Colour X at p %: all four premultiplied channels times p / 100, each rounded by adding
// 0.5, limited to 0..255 and truncated (NaN counts as 0).
ui::Color32 at_percent(ui::Color32 colour, float percent);

// An opaque colour from a straight rgb triple.
constexpr ui::Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return ui::Color32::from_rgb(r, g, b);
}

// Red, green and blue each round(a + (b - a) x t) for t limited to 0..1; alpha 255.
ui::Color32 lerp_opaque_colour(ui::Color32 a, ui::Color32 b, float t);

}  // namespace ostrel::pitch
