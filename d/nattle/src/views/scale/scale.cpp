/*
 * Turns curves sampled at kScalePoints grid points, and levels in decibels, into positions for
 * drawing. Curve values are first smoothed over their neighbours, then joined by a cubic that does
 * not overshoot, and cut into short straight segments. The polyline and the lookup at a given x
 * share the same sub-step grid, so a marker placed by the lookup sits on the drawn line. Tone
 * responses skip the smoothing and map each grid point straight into their box.
 */
#include "nattle/views/scale.h"

#include <cmath>

#include "fx/mixbus/tone_stage.h"
#include "nattle/service/spectrum/spectrum_analysis.h"

namespace nattle::views {
namespace {

constexpr long kLast = static_cast<long>(kScalePoints) - 1;

// Clamp to 0..1 with NaN written out as 0.
float unit(float x) noexcept {
  if (!(x > 0.0f)) return 0.0f;
  return x < 1.0f ? x : 1.0f;
}

long clamp_index(long j) noexcept {
  return j < 0 ? 0 : (j > kLast ? kLast : j);
}

// The weights add up to 1 (0.22 + 0.22 + 0.56), so a flat curve keeps its level. At either end the
// missing neighbour is replaced by the end point itself.
float smoothed(ScaleCurve c, long j) noexcept {
  j = clamp_index(j);
  return 0.22f * (c[clamp_index(j - 1)] + c[clamp_index(j + 1)]) + 0.56f * c[j];
}

// Polyline sub-steps per grid interval for a box width; a width that is not a number
// takes the fewest.
long sub_steps(float width) noexcept {
  // A width of 700 gives ceil(2.92) = 3 steps. Both limits are tested before the cast, so an
  // infinite width never reaches the conversion to long.
  const float k = std::ceil(width / 240.0f);
  if (!(k > 2.0f)) return 2;
  return k < 5.0f ? static_cast<long>(k) : 5;
}

// The smoothed value at polyline index j of k sub-steps per interval.
float value_at_step(ScaleCurve curve, long j, long k) noexcept {
  return smoothed_curve_value(curve, static_cast<std::size_t>(j / k),
                              static_cast<float>(j % k) / static_cast<float>(k));
}

ui::Vec2 response_point(const ResponseBox& box, std::size_t i, float db) noexcept {
  // The box spans 20 dB: from +3 down to -17, or from +10 down to -10. Values beyond that land
  // outside the box, as nothing clamps them here.
  const float top_db = box.top_level ? 3.0f : 10.0f;
  return {box.left + (box.right - box.left) * static_cast<float>(i) / kLast,
          box.top + (box.bottom - box.top) * (top_db - db) / 20.0f};
}

}  // namespace

float smoothed_curve_value(ScaleCurve curve, std::size_t i, float x) noexcept {
  // Very large indices are caught before the cast to long, which might not hold them.
  const long at = i > kScalePoints ? kLast : clamp_index(static_cast<long>(i));
  const float p0 = smoothed(curve, at);
  const float p1 = smoothed(curve, at + 1);
  const float d = p1 - p0;
  const float dl = p0 - smoothed(curve, at - 1);
  const float dr = smoothed(curve, at + 2) - p1;
  // The slope is the harmonic mean of the two neighbouring differences, for example 1.5 for 1 and
  // 3. It is 0 where they differ in sign or one is 0, which keeps the cubic from overshooting at
  // peaks and also avoids dividing by zero.
  const float m0 = d * dl > 0.0f ? 2.0f * dl * d / (d + dl) : 0.0f;
  const float m1 = d * dr > 0.0f ? 2.0f * d * dr / (dr + d) : 0.0f;
  const float e = x * x * (3.0f - 2.0f * x);
  return (1.0f - e) * p0 + e * p1 + x * (1.0f - x) * ((1.0f - x) * m0 - x * m1);
}

float curve_value_at(const ScaleBox& box, ScaleCurve curve, float x) noexcept {
  const long k = sub_steps(box.x1 - box.x0);
  const float t = unit((x - box.x0) / (box.x1 - box.x0));
  const float p = static_cast<float>(kLast * k) * t;
  const long j0 = static_cast<long>(std::floor(p));
  // At the right edge p is exactly kLast * k, so both indices meet on the last point.
  const long j1 = j0 + 1 < kLast * k ? j0 + 1 : kLast * k;
  const float a = value_at_step(curve, j0, k);
  const float b = value_at_step(curve, j1, k);
  return a + (b - a) * (p - std::trunc(p));
}

std::vector<ui::Vec2> curve_polyline(const ScaleBox& box, ScaleCurve curve) {
  const long k = sub_steps(box.x1 - box.x0);
  const long steps = kLast * k;
  std::vector<ui::Vec2> points;
  points.reserve(static_cast<std::size_t>(steps) + 1);
  for (long j = 0; j <= steps; ++j) {
    const float value = value_at_step(curve, j, k);
    points.push_back(
        {box.x0 + (box.x1 - box.x0) * static_cast<float>(j) / static_cast<float>(steps),
         box.y1 - (box.y1 - box.y0) * unit((value - box.lo) / (box.hi - box.lo))});
  }
  return points;
}

std::array<ui::Vec2, kScalePoints> tone_response_points(const ResponseBox& box,
                                                        const fx::mixbus::Patch& patch,
                                                        float rate) noexcept {
  std::array<float, kScalePoints> db{};
  // The array goes in holding frequencies and is read as decibels after the call.
  for (std::size_t i = 0; i < kScalePoints; ++i) db[i] = static_cast<float>(curve_frequency_hz(i));
  fx::mixbus::tone_response_db(patch, rate, db);
  return response_db_points(box, db);
}

std::array<ui::Vec2, kScalePoints> response_db_points(const ResponseBox& box,
                                                      ScaleCurve db) noexcept {
  std::array<ui::Vec2, kScalePoints> points{};
  for (std::size_t i = 0; i < kScalePoints; ++i) points[i] = response_point(box, i, db[i]);
  return points;
}

std::pair<float, float> level_fraction_pair(std::pair<float, float> levels_db) noexcept {
  // -48 dB gives 0, -12 dB gives 0.75 and 0 dB gives 1; levels outside that range are clamped.
  return {unit(levels_db.first / 48.0f + 1.0f), unit(levels_db.second / 48.0f + 1.0f)};
}

}  // namespace nattle::views
