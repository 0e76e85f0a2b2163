#pragma once
// Gains and blends of the WSOLA renderer. The exact cases (0 and 1) keep samples
// untouched; other gains compute in f64 and store f32.

#include "resample/stretch_source.h"

namespace resample {

inline float apply_gain(float g, float x) noexcept {
  if (g == 0.0f) return 0.0f;
  if (g == 1.0f) return x;
  return static_cast<float>(static_cast<double>(g) * static_cast<double>(x));
}

inline StereoFrame gain_frame(StereoFrame f, float g) noexcept {
  return {apply_gain(g, f.left), apply_gain(g, f.right)};
}

// a toward b by g.
inline float blend(float a, float b, float g) noexcept {
  if (g == 0.0f) return a;
  if (g == 1.0f) return b;
  const double gd = g;
  return static_cast<float>(gd * static_cast<double>(b) + (1.0 - gd) * static_cast<double>(a));
}

inline StereoFrame blend_frames(StereoFrame a, StereoFrame b, float g) noexcept {
  return {blend(a.left, b.left, g), blend(a.right, b.right, g)};
}

}  // namespace resample
