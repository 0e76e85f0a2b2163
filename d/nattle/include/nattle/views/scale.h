#pragma once
// The frequency scale of the response and spectrum displays: 20 Hz to 20 kHz
// logarithmically across a box, curves carried as 241 values on it (point i at
// u = i / 240). Turns such a curve into a smooth polyline, reads it under a screen
// position, samples the Tone response on the scale and maps levels to positions.

#include <array>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "fx/mixbus/patch.h"
#include "ui/geometry.h"

namespace nattle::views {

inline constexpr std::size_t kScalePoints = 241;
using ScaleCurve = std::span<const float, kScalePoints>;

// A box (points) with the value at its top edge (hi) and at its bottom edge (lo).
struct ScaleBox {
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  float hi = 0.0f, lo = 0.0f;
};

// A box (points) showing a 20 dB window whose top is +3 dB with the top-level flag set
// and +10 dB otherwise.
struct ResponseBox {
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  bool top_level = false;
};

// The curve smoothed by (0.22, 0.56, 0.22) and interpolated between grid points i and
// i + 1 (x in 0..1) by a cubic whose tangents are harmonic-mean limited, so it passes
// through the smoothed points and never overshoots them. [any thread]
float smoothed_curve_value(ScaleCurve curve, std::size_t i, float x) noexcept;

// The smoothed value under screen position x (unclamped; left of the box the first
// point, right of it the last). [any thread]
float curve_value_at(const ScaleBox& box, ScaleCurve curve, float x) noexcept;

// The smoothed curve across the box, 240 k + 1 points with k = clamp(ceil(width / 240),
// 2, 5), values outside hi..lo held at the edges. Allocates. [ui thread]
std::vector<ui::Vec2> curve_polyline(const ScaleBox& box, ScaleCurve curve);

// The Tone stage's response for `patch` at `rate` on the 241 grid points; positions
// are not clamped to the box. [ui thread]
std::array<ui::Vec2, kScalePoints> tone_response_points(const ResponseBox& box,
                                                        const fx::mixbus::Patch& patch,
                                                        float rate) noexcept;
// The same mapping for 241 given dB values. [any thread]
std::array<ui::Vec2, kScalePoints> response_db_points(const ResponseBox& box,
                                                      ScaleCurve db) noexcept;

// Each level (dB) as clamp(level / 48 + 1, 0, 1): -48 dB at 0, 0 dB at 1. [any thread]
std::pair<float, float> level_fraction_pair(std::pair<float, float> levels_db) noexcept;

}  // namespace nattle::views
