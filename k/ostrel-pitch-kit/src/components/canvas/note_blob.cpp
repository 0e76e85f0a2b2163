/*
 * Builds and paints the body of one note, a band that follows the sung curve around the note's
 * pitch and swells with its loudness. note_blob_shape samples the note at evenly spaced points and
 * returns matching centre, upper and lower lines; paint_note_blob fills between them and adds
 * strands, outline and handles. The frames must be sorted by time, since frames_from, frames_until
 * and curve_pitch all search them by bisection.
 */
#include "ostrel/pitch/canvas/note_blob.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "ostrel/pitch/canvas/numeric.h"

namespace ostrel::pitch {
namespace {

float finite_or(float v, float fallback) {
  return std::isfinite(v) ? v : fallback;
}

// The corrected curve's pitch at t from the frames of the note's window, or none where
// neither neighbouring frame is voiced.
std::optional<float> curve_pitch(std::span<const PitchFrame> window, double t) {
  // Finds the first frame at or after t, so prev is strictly earlier. Either may be missing at the
  // ends of the window.
  const auto it = std::lower_bound(window.begin(), window.end(), t,
                                   [](const PitchFrame& f, double v) { return f.time < v; });
  const std::size_t k = static_cast<std::size_t>(it - window.begin());
  const PitchFrame* prev = k > 0 ? &window[k - 1] : nullptr;
  const PitchFrame* next = k < window.size() ? &window[k] : nullptr;
  const bool pv = prev && prev->voiced;
  const bool nv = next && next->voiced;
  if (pv && nv) {
    const double gap = next->time - prev->time;
    // A gap of 0.12 s or more is a break in the curve: hold the last value.
    if (next->time > prev->time + 1e-6 && gap < 0.12) {
      // Linear between the two frames: 60 at 1.00 s and 62 at 1.04 s give 60.5 at 1.01 s. The 1e-6
      // test above keeps frames at the same time from causing a division by zero.
      const float f = static_cast<float>(clamp_value((t - prev->time) / gap, 0.0, 1.0));
      return prev->pitch + f * (next->pitch - prev->pitch);
    }
    return prev->pitch;
  }
  if (pv) return prev->pitch;
  if (nv) return next->pitch;
  return std::nullopt;
}

}  // namespace

// Index of the first frame no earlier than 15 ms before t. With frames_until it forms a half-open
// range slightly wider than the note, so that points at the note's edges can still find a
// neighbour on both sides.
std::size_t frames_from(std::span<const PitchFrame> frames, double t) {
  const double limit = t - 0.015;
  return static_cast<std::size_t>(
      std::lower_bound(frames.begin(), frames.end(), limit,
                       [](const PitchFrame& f, double v) { return f.time < v; }) -
      frames.begin());
}

// Index one past the last frame no later than 15 ms after t.
std::size_t frames_until(std::span<const PitchFrame> frames, double t) {
  const double limit = t + 0.015;
  return static_cast<std::size_t>(
      std::upper_bound(frames.begin(), frames.end(), limit,
                       [](double v, const PitchFrame& f) { return v < f.time; }) -
      frames.begin());
}

NoteBlobShape note_blob_shape(const CanvasLayout& layout, const NoteBlobInput& in) {
  NoteBlobShape s;
  const float row = layout.row_height;
  const float x0 = in.rect.min.x;
  const float w = std::fmax(finite_or(in.rect.max.x - x0, 8.0f), 8.0f);
  // About one point per 4 of width: 100 wide gives 25. The minimum of 10 also keeps the divisions
  // by n - 1 here and the n - 2 index in paint_note_blob valid.
  const std::size_t n =
      static_cast<std::size_t>(clamp_value(base::saturating_round<std::int32_t>(w / 4.0f), 10, 64));
  const float y0 = layout.y_of(in.pitch);
  // A note of zero or negative length still gets a small positive duration.
  const double d = std::fmax(in.end - in.start, 1e-4);

  // Loudness factor for the thickness: a level of 0.5 gives 0.82, and a level that is not finite
  // counts as 0.04.
  const float a =
      clamp_value(std::fmin(finite_or(in.level, 0.04f), 1.2f) * 0.48f + 0.58f, 0.45f, 1.22f);
  // Gain factor, softer than true amplitude: 0 gives 1, 12 would give about 3.16 and is held at
  // 1.65, and -24 would give 0.1 and is raised to 0.16.
  const float b = clamp_value(
      std::pow(10.0f, clamp_value(finite_or(in.gain, 0.0f), -24.0f, 12.0f) / 24.0f), 0.16f, 1.65f);
  const float thick = clamp_value(row * 0.6f * a * b, 2.4f, row * 1.06f);
  const float wiggle =
      std::fmin(clamp_value(finite_or(in.vibrato, 1.0f), 0.0f, 2.0f) * 0.35f, 0.72f);

  std::span<const PitchFrame> window;
  if (!in.frames.empty()) {
    const std::size_t from = frames_from(in.frames, in.start);
    const std::size_t until = frames_until(in.frames, in.end);
    // If no frame falls in range the window stays empty, curve_pitch finds nothing and the centre
    // line is flat.
    if (until > from) window = in.frames.subspan(from, until - from);
  }

  s.centre.reserve(n);
  s.upper.reserve(n);
  s.lower.reserve(n);
  s.base_y = y0;
  s.width = w;
  const std::size_t levels = in.levels.size();
  for (std::size_t i = 0; i < n; ++i) {
    const float c = static_cast<float>(i) / static_cast<float>(n - 1);
    const float x = x0 + c * w;
    const double t = in.start + static_cast<double>(c) * d;
    float yc = y0;
    if (const std::optional<float> m = curve_pitch(window, t)) {
      // The curve's offset is held to 0.45 of a row before scaling, so with rows of 20 and a
      // vibrato of 1 the centre moves at most 9 times 0.35, or 3.15 points.
      const float dy = clamp_value(layout.y_of(*m + in.shift) - y0, -0.45f * row, 0.45f * row);
      // The comparison with itself fails only for NaN, which leaves the centre on the note's
      // pitch.
      if (dy == dy) yc = y0 + wiggle * dy;
    }
    float e = 0.72f;
    if (levels == 1) {
      e = clamp_value(finite_or(in.levels[0], 0.16f), 0.16f, 1.0f);
    } else if (levels >= 2) {
      // Spreads the levels evenly over the note and blends neighbours: with three levels, c = 0.25
      // gives p = 0.5, halfway between the first two. Both indices are capped so the last point
      // stays in the list.
      const float p = std::fmin(c, 1.0f) * static_cast<float>(levels - 1);
      const std::size_t i0 = std::min(static_cast<std::size_t>(std::floor(p)), levels - 1);
      const std::size_t i1 = std::min(i0 + 1, levels - 1);
      const float l0 = clamp_value(finite_or(in.levels[i0], 0.14f), 0.14f, 1.0f);
      const float l1 = clamp_value(finite_or(in.levels[i1], 0.14f), 0.14f, 1.0f);
      e = l0 + (l1 - l0) * (p - std::floor(p));
    }
    // Rises over the first 8 percent of the note and falls over the last 10 percent.
    const float ramp =
        std::fmin(1.0f, c / 0.08f) * std::fmin(1.0f, std::fmax((1.0f - c) / 0.1f, 0.0f));
    // The floor of 0.38 leaves the ends blunt instead of tapering to a point.
    const float tau = std::fmin(std::fmax(std::pow(ramp, 0.36f), 0.38f), 1.0f);
    // This is half the body's height, since it is applied both above and below the centre.
    const float h = std::fmax(tau * thick * (0.66f * e + 0.34f), 2.2f);
    s.centre.push_back({x, yc});
    s.upper.push_back({x, yc - h});
    s.lower.push_back({x, yc + h});
  }
  return s;
}

// Paints back to front: glow, body, strands, outline, then the pitch line and grips, so the
// handles stay visible over the body.
void paint_note_blob(const ui::Painter& painter, const CanvasLayout& layout,
                     const NoteBlobInput& in) {
  const NoteBlobShape s = note_blob_shape(layout, in);
  const std::size_t n = s.centre.size();
  const bool dark = in.dark;
  const float x0 = in.rect.min.x;
  const float x1 = in.rect.max.x;
  const float w = s.width;
  const float row = layout.row_height;

  if (in.selected) {
    const ui::Color32 glow = at_percent(in.body_colour, dark ? 32.0f : 22.0f);
    for (std::size_t j = 0; j + 1 < n; ++j) {
      painter.polygon({s.upper[j] + ui::Vec2{0, -2.5f}, s.upper[j + 1] + ui::Vec2{0, -2.5f},
                       s.lower[j + 1] + ui::Vec2{0, 2.5f}, s.lower[j] + ui::Vec2{0, 2.5f}},
                      glow, {});
    }
  }
  float v = dark ? 60.0f : 52.0f;
  // Selected wins over playing, and playing over hovered.
  if (in.selected)
    v = dark ? 82.0f : 72.0f;
  else if (in.playing)
    v = dark ? 76.0f : 66.0f;
  else if (in.hovered)
    v = dark ? 70.0f : 60.0f;
  const ui::Color32 fill = at_percent(in.body_colour, v);
  for (std::size_t j = 0; j + 1 < n; ++j)
    painter.polygon({s.upper[j], s.upper[j + 1], s.lower[j + 1], s.lower[j]}, fill, {});

  // Strands: their pattern depends only on the index and the pitch, so it stays put
  // from frame to frame.
  const int strands = clamp_value(base::saturating_floor<int>(w / 2.5f), 3, 180);
  const ui::Color32 strand_colour =
      dark ? at_percent(in.texture_colour, in.selected ? 62.0f : 44.0f)
           : ui::Color32::from_rgba_unmultiplied(255, 255, 255, in.selected ? 165 : 125);
  for (int k = 0; k < strands; ++k) {
    const float u = (static_cast<float>(k) + 0.5f) / static_cast<float>(strands);
    const float x = x0 + u * w;
    const float q = u * static_cast<float>(n - 1);
    // Capped at n - 2 so that j + 1 is still a valid point when q reaches the far end.
    const std::size_t j = std::min(static_cast<std::size_t>(std::floor(q)), n - 2);
    const float f = q - std::floor(q);
    auto lerp = [f](float a, float b) { return a + (b - a) * f; };
    const float yc = lerp(s.centre[j].y, s.centre[j + 1].y);
    const float yu = lerp(s.upper[j].y, s.upper[j + 1].y);
    const float yl = lerp(s.lower[j].y, s.lower[j + 1].y);
    // The factor 0.48 of the full height is 0.96 of the half height. As the factors below do not
    // exceed 1, the strands end just inside the body.
    const float sz = std::fmax(0.48f * (yl - yu), 1.8f);
    const float kf = static_cast<float>(k);
    const float top = yc - sz * (0.52f + 0.48f * std::fabs(std::sin(1.73f * kf + in.pitch)));
    const float bottom =
        yc + sz * (0.48f + 0.52f * std::fabs(std::cos(0.5f * in.pitch + 2.11f * kf)));
    painter.line_segment({x, top}, {x, bottom}, {1.1f, strand_colour});
  }

  std::vector<ui::Vec2> outline;
  outline.reserve(2 * n + 1);
  // Runs along the top from left to right and back along the bottom, then repeats the first point
  // to close the loop.
  outline.insert(outline.end(), s.upper.begin(), s.upper.end());
  outline.insert(outline.end(), s.lower.rbegin(), s.lower.rend());
  outline.push_back(s.upper[0]);
  ui::Stroke stroke;
  if (in.selected) {
    stroke = {1.65f, dark ? rgb(255, 250, 240) : rgb(15, 23, 42)};
  } else {
    const ui::Color32 c = at_percent(in.outline_colour, in.hovered || in.playing ? 95.0f : 80.0f);
    // A fully transparent colour gets zero width.
    stroke = {c.is_transparent() ? 0.0f : 1.15f, c};
  }
  painter.polyline(std::move(outline), stroke);

  if (in.selected || in.hovered) {
    const ui::Color32 line =
        dark ? ui::Color32::from_rgba_unmultiplied(255, 250, 240, in.selected ? 115 : 68)
             : ui::Color32::from_rgba_unmultiplied(24, 24, 30, in.selected ? 95 : 55);
    // Marks the note's own pitch, not the wavering centre line.
    painter.line_segment({x0 + 3.0f, s.base_y}, {x1 - 3.0f, s.base_y}, {0.85f, line});
    // Narrower notes get no grips, as the two would crowd together.
    if (x1 - x0 >= 24.0f) {
      // Half the grip's length: a row of 20 gives 10.8 times 1.15, or 12.42, halved to 6.21.
      const float g = clamp_value(std::fmax(row * 0.54f, 9.0f) * 1.15f, 7.0f, 16.0f) / 2.0f;
      const ui::Color32 grip =
          at_percent(dark ? rgb(248, 250, 252) : rgb(15, 23, 42), in.selected ? 85.0f : 45.0f);
      painter.line_segment({x0 + 1.5f, s.base_y - g}, {x0 + 1.5f, s.base_y + g}, {2.0f, grip});
      painter.line_segment({x1 - 1.5f, s.base_y - g}, {x1 - 1.5f, s.base_y + g}, {2.0f, grip});
    }
  }
}

}  // namespace ostrel::pitch
