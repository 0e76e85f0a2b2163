/*
 * Turns stereo frames into an energy-weighted histogram of stereo direction, smooths it over time
 * and draws it as a two-sided fan or a half-ellipse. The update step builds one histogram each for
 * the primary and secondary frames and keeps three blocks of kAngleBins floats in state.values:
 * smoothed primary, decaying primary peaks, smoothed secondary. The painters read that state
 * without changing it, so new frames show up once update has run. Bin 48 is the centre, and bins 0
 * and 96 stand for the same direction.
 */
#include "ostrel/studio/analysis/stereo_angle.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/colour.h"
#include "ui/shapes.h"

namespace ostrel::studio {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// The weights add up to 3.94 rather than 1, but the middle one is 1, so energy that lies in a
// single bin gives that bin a value of 1 after normalising.
constexpr std::array<float, 9> kKernel{0.05f, 0.16f, 0.45f, 0.81f, 1.0f,
                                       0.81f, 0.45f, 0.16f, 0.05f};

// Display level of a histogram value: a log curve that lifts small energies.
float level(float v, float g) {
  // The negated test also sends NaN to 0. With g = 220, a value of 0.01 gives sqrt(1.163 / 5.398),
  // about 0.46, and a value of 1 gives 1.
  if (!(v > 0.0f)) return 0.0f;
  return std::min(1.0f, std::sqrt(std::log1p(g * v) / std::log1p(g)));
}

// Bin 0 is -90 degrees, bin 48 is 0 and bin 96 is +90, so neighbouring bins are 1.875 degrees
// apart.
float bin_angle(int k) {
  return (static_cast<float>(k) / 96.0f - 0.5f) * kPi;
}

// Distance from the centre bin as a position for angle_ramp_colour: 0 at bin 48, 0.5 at bins 24
// and 72, 1 at both ends.
float bin_ramp_x(int k) {
  return std::abs(static_cast<float>(k) / 48.0f - 1.0f);
}

void join(std::vector<std::uint32_t>& idx, std::uint32_t pi, std::uint32_t ci, std::uint32_t co,
          std::uint32_t po) {
  for (std::uint32_t i : {pi, ci, co, pi, co, po}) idx.push_back(i);
}

void follow(float* smoothed, const AngleHistogram& h, float rise, float fall) {
  for (int k = 0; k < kAngleBins; ++k) {
    const float old = smoothed[k];
    // The factor is the share of the old gap that survives, so 0 jumps straight to the histogram.
    // With old 0.2, target 0.6 and rise 0.25 the result is 0.6 - 0.4 * 0.25 = 0.5.
    smoothed[k] = h[k] + (old - h[k]) * (old < h[k] ? rise : fall);
  }
}

}  // namespace

// Equal channels give 0, left alone -0.5, right alone 0.5, and exactly opposite channels -1 or 1.
// Silent and non-finite frames have no direction and give nothing.
std::optional<float> stereo_angle(StereoFrame frame) {
  if (!std::isfinite(frame.left) || !std::isfinite(frame.right)) return std::nullopt;
  const float m = (frame.left + frame.right) * 0.5f;
  const float s = (frame.right - frame.left) * 0.5f;
  if (!(m * m + s * s > 1e-12f)) return std::nullopt;
  // Negating s together with m folds negative m onto the positive side, so (0.3, 0.1) and (-0.3,
  // -0.1) give the same angle.
  return std::atan2(m < 0.0f ? -s : s, std::abs(m)) * 2.0f / kPi;
}

AngleHistogram angle_histogram(std::span<const StereoFrame> frames) {
  std::array<float, kAngleBins> bins{};
  float sum = 0.0f;
  const std::size_t n = std::min<std::size_t>(frames.size(), kAngleMaxFrames);
  for (std::size_t f = 0; f < n; ++f) {
    const std::optional<float> a = stereo_angle(frames[f]);
    if (!a) continue;
    const float m = (frames[f].left + frames[f].right) * 0.5f;
    const float s = (frames[f].right - frames[f].left) * 0.5f;
    // Fractional bin position from 0 to 96. An angle of 0.255 gives 60.24, so bin 60 takes 76% of
    // the weight and bin 61 takes 24%.
    const float e = (*a + 1.0f) * 0.5f * 96.0f;
    const int i = static_cast<int>(std::floor(e));
    const float frac = e - static_cast<float>(i);
    // The cap limits how far one very loud frame can outweigh the others.
    const float w = std::min(m * m + s * s, 64.0f);
    bins[std::clamp(i, 0, 96)] += (1.0f - frac) * w;
    // At angle 1, i is 96 and frac is 0; clamping to 95 before adding 1 keeps the index inside the
    // array.
    bins[std::clamp(i, 0, 95) + 1] += frac * w;
    sum += w;
  }
  bins[0] += bins[96];  // both ends are the same out-of-phase direction

  AngleHistogram out{};
  // The lower bound avoids dividing by zero when no frame had a direction; the output is then zero
  // throughout.
  const float norm = std::max(sum, 1e-8f);
  for (int k = 0; k < kAngleBins; ++k) {
    float acc = 0.0f;
    // Smoothing wraps around the ends, which needs bin 96 folded into bin 0 first. The extra + 96
    // handles negative remainders: k = 0, j = 0 reads bin 92. Bin 96 reads the same inputs as bin
    // 0, so both ends come out equal.
    for (int j = 0; j < 9; ++j) acc += kKernel[j] * bins[((k + j - 4) % 96 + 96) % 96];
    out[k] = acc / norm;
  }
  return out;
}

ui::Color32 angle_ramp_colour(const AngleRamp& ramp, float x) {
  if (x <= 0.5f) return mix(ramp[0], ramp[1], 2.0f * x);
  // The second half climbs faster than the first: ramp[2] is reached at x = 0.833 and held from
  // there to 1.
  return mix(ramp[1], ramp[2], std::min(3.0f * (x - 0.5f), 1.0f));
}

void StereoAngleState::update(StereoAngleState& state, std::span<const StereoFrame> secondary,
                              std::span<const StereoFrame> primary, float dt) {
  dt = std::isfinite(dt) ? std::clamp(dt, 0.0f, 1.0f) : 0.0f;
  float* v = state.values.data();
  // Without a stored peak, or with a zero time step, the three factors stay 0: the curves jump to
  // the new histograms and the peaks restart at the current values.
  const bool has_peak = std::any_of(v + kAngleBins, v + 2 * kAngleBins,
                                    [](float p) { return p >= 1e-9f; });
  float rise = 0.0f, fall = 0.0f, hold = 0.0f;
  if (has_peak && dt != 0.0f) {
    rise = std::exp(-dt / 0.028f);
    fall = std::exp(-dt / 0.205f);
    hold = std::exp(-dt / 0.66f);
  }
  follow(v, angle_histogram(primary), rise, fall);
  follow(v + 2 * kAngleBins, angle_histogram(secondary), rise, fall);
  // Must run after the primary block is updated. It keeps each peak at or above the current value,
  // which paint_angle_arc relies on to place its peak row outside the level row.
  for (int k = 0; k < kAngleBins; ++k)
    v[kAngleBins + k] = std::max(v[k], v[kAngleBins + k] * hold);
}

void paint_angle_fan(const StereoAngleState& state, const ui::Painter& painter, ui::Rect rect,
                     const AngleRamp& ramp) {
  const float r = std::min(rect.width(), rect.height()) * 0.5f - 2.0f;
  const float* v = state.values.data();
  if (!rect.is_finite() || !(r >= 45.0f) ||
      std::none_of(v + kAngleBins, v + 2 * kAngleBins, [](float p) { return p >= 1e-9f; }))
    return;
  const ui::Painter p = painter.with_clip_rect(rect);
  const ui::Vec2 c = rect.center();
  auto mesh = std::make_shared<ui::Mesh>();
  mesh->vertices.reserve(2 * kAngleBins * 4);
  mesh->indices.reserve(2 * (kAngleBins - 1) * 18);
  constexpr float kRadius[4] = {0.0f, 0.74f, 0.91f, 0.995f};
  // Screen y grows downwards, so s = 1 draws the upper half with bin 48 pointing straight up, and
  // s = -1 mirrors it through the centre.
  for (float s : {-1.0f, 1.0f}) {
    for (int k = 0; k < kAngleBins; ++k) {
      const float o = bin_angle(k);
      const ui::Vec2 d{std::sin(o) * r * s, -std::cos(o) * r * s};
      const ui::Color32 col = angle_ramp_colour(ramp, std::abs(2.0f * o / kPi));
      const float f_level = level(v[k], 220.0f);
      const float p_level = level(v[kAngleBins + k], 220.0f);
      const float opacity[4] = {0.016f * f_level, 0.046f * f_level,
                                (0.17f + 0.14f * f_level) * f_level, 0.86f * f_level};
      const auto base = static_cast<std::uint32_t>(mesh->vertices.size());
      for (int q = 0; q < 4; ++q)
        mesh->vertices.push_back({c + d * kRadius[q], {}, scale_color(col, opacity[q])});
      // Skipping bin 0 keeps the end of the first half from being joined to the start of the
      // second.
      if (k > 0)
        for (std::uint32_t q = 0; q < 3; ++q) join(mesh->indices, base - 4 + q, base + q, base + q + 1, base - 4 + q + 1);
      if (f_level > 0.02f)
        p.line_segment(c + d * (0.985f - 0.19f * f_level), c + d * 0.99f,
                       ui::Stroke{1.6f, scale_color(col, 0.2f + 0.76f * f_level)});
      if (p_level > 0.06f)
        p.circle(c + d * (0.985f - 0.19f * p_level), 1.0f, scale_color(col, 0.58f * p_level),
                 ui::Stroke{});
    }
  }
  p.add(ui::MeshShape{std::move(mesh)});
}

void paint_angle_arc(const StereoAngleState& state, const ui::Painter& painter, ui::Rect rect,
                     ui::Color32 grid, ui::Color32 secondary, const AngleRamp& ramp) {
  if (!rect.is_finite() || !(rect.width() >= 16.0f) || !(rect.height() >= 10.0f)) return;
  const ui::Painter p = painter.with_clip_rect(rect.expand(2.0f));
  const float cx = rect.center().x;
  const float half_w = rect.width() * 0.5f;
  const float h = rect.height();
  const float base_y = rect.max.y;
  // Maps a bin and a fraction f to a point between the middle of the bottom edge (f = 0) and the
  // half-ellipse that fills rect (f = 1).
  const auto point = [&](int k, float f) {
    const float o = bin_angle(k);
    return ui::Vec2{cx + half_w * std::sin(o) * f, base_y - h * std::cos(o) * f};
  };
  const auto curve = [&](auto radius_of) {
    std::vector<ui::Vec2> pts(kAngleBins);
    for (int k = 0; k < kAngleBins; ++k) pts[k] = point(k, radius_of(k));
    return pts;
  };
  for (float radius : {0.34f, 0.67f, 1.0f})
    p.polyline(curve([&](int) { return radius; }),
               ui::Stroke{1.0f, radius < 1.0f ? scale_color(grid, 0.52f) : grid});
  // Steps of two bins are 3.75 degrees: full spokes fall every 45 degrees, longer ticks every 15.
  for (int k = 0; k <= 96; k += 2) {
    const bool major = k % 24 == 0;
    const float from = major ? 0.0f : (k % 8 == 0 ? 0.9f : 0.96f);
    p.line_segment(point(k, from), point(k, 1.0f),
                   ui::Stroke{1.0f, scale_color(grid, major ? 0.94f : 0.72f)});
  }
  const float* v = state.values.data();
  const float* sec = v + 2 * kAngleBins;
  if (std::any_of(sec, sec + kAngleBins, [](float x) { return x > 1e-6f; }))
    p.polyline(curve([&](int k) { return level(sec[k], 420.0f); }),
               ui::Stroke{1.0f, scale_color(secondary, 0.63f)});

  auto mesh = std::make_shared<ui::Mesh>();
  mesh->vertices.reserve(kAngleBins * 5);
  mesh->indices.reserve((kAngleBins - 1) * 18);
  for (int k = 0; k < kAngleBins; ++k) {
    const ui::Color32 col = angle_ramp_colour(ramp, bin_ramp_x(k));
    const float f_level = level(v[k], 420.0f);
    const float p_level = level(v[kAngleBins + k], 420.0f);
    // Rows 2 and 3 share a radius but not an opacity, giving a hard edge between the level fill
    // and the fainter peak band. The quad between them would have no area, so the joins below skip
    // it.
    const float radius[5] = {0.0f, 0.72f * f_level, f_level, f_level, p_level};
    const float opacity[5] = {0.025f, 0.2f, 0.78f, 0.14f, 0.015f};
    const auto base = static_cast<std::uint32_t>(mesh->vertices.size());
    for (int q = 0; q < 5; ++q)
      mesh->vertices.push_back({point(k, radius[q]), {}, scale_color(col, opacity[q])});
    if (k > 0)
      for (std::uint32_t q : {0u, 1u, 3u}) join(mesh->indices, base - 5 + q, base + q, base + q + 1, base - 5 + q + 1);
    if (k % 2 == 0 && f_level > 0.03f)
      p.line_segment(point(k, 0.0f), point(k, f_level), ui::Stroke{1.0f, scale_color(col, 0.21f)});
  }
  p.add(ui::MeshShape{std::move(mesh)});

  for (int k = 1; k < kAngleBins; ++k) {
    const float f0 = level(v[k - 1], 420.0f);
    const float f1 = level(v[k], 420.0f);
    // A segment is dropped when both of its ends are near zero, so the flanks of a lobe still run
    // down to the base.
    if (f0 < 0.015f && f1 < 0.015f) continue;
    const ui::Color32 col = angle_ramp_colour(ramp, bin_ramp_x(k));
    p.line_segment(point(k - 1, f0), point(k, f1), ui::Stroke{4.0f, scale_color(col, 0.18f)});
    p.line_segment(point(k - 1, f0), point(k, f1), ui::Stroke{1.3f, col});
  }
  p.line_segment({cx - 3.0f, base_y}, {cx + 3.0f, base_y}, ui::Stroke{2.0f, ramp[0]});
}

}  // namespace ostrel::studio
