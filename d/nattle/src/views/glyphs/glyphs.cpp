/*
 * Computes and paints the line pictures shown on controls, and a few point lists for other
 * drawings. Curves are worked out in unit coordinates, u to the right and v downwards, and mapped
 * into the canvas box just before they reach the painter. paint_glyph chooses by kind: the sampled
 * kinds lay down a family of faint curves, then a bright hero curve, then in some cases a dot, and
 * this order decides what covers what. No state is kept between calls, and the two compression
 * helpers also supply the samples that the face builders store.
 */
#include "nattle/views/glyphs.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "base/invariant.h"
#include "fx/mixbus/stereo_stages.h"
#include "ui/frame_output.h"
#include "ui/painter.h"
#include "ui/shapes.h"

namespace nattle::views {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Clamp with NaN written out as the lower bound.
float clamped(float x, float lo, float hi) noexcept {
  if (!(x >= lo)) return lo;
  return x > hi ? hi : x;
}

// Reading past the end gives 0, so a face with short or empty curves still draws without leaving
// the span.
float sample(std::span<const float> values, std::size_t i) noexcept {
  return i < values.size() ? values[i] : 0.0f;
}

// Runs from 0 to exactly 1 over n points; a single point sits at 0 instead of dividing by zero.
float step_fraction(std::size_t i, std::size_t n) noexcept {
  return n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
}

ui::Vec2 at(const GlyphCanvas& canvas, ui::Vec2 uv) noexcept {
  const ui::Rect& r = canvas.box;
  return {r.min.x + uv.x * (r.max.x - r.min.x), r.min.y + uv.y * (r.max.y - r.min.y)};
}

// Takes the points by value because it maps them to screen positions in place. The negated width
// test also rejects NaN.
void stroke(const GlyphCanvas& canvas, std::vector<ui::Vec2> uv, float width, float factor) {
  const ui::Color32 color = glyph_color(canvas.color, factor);
  if (!(width > 0.0f) || color.is_transparent()) return;
  for (ui::Vec2& p : uv) p = at(canvas, p);
  canvas.painter->polyline(std::move(uv), ui::Stroke{width, color});
}

void segment(const GlyphCanvas& canvas, ui::Vec2 a, ui::Vec2 b, float width, float factor) {
  const ui::Color32 color = glyph_color(canvas.color, factor);
  if (!(width > 0.0f) || color.is_transparent()) return;
  canvas.painter->line_segment(at(canvas, a), at(canvas, b), ui::Stroke{width, color});
}

// The centre is in unit coordinates but the radius is in screen units, so a dot stays round and
// keeps its size in a box of any shape.
void disc(const GlyphCanvas& canvas, ui::Vec2 uv, float radius, float factor) {
  const ui::Color32 color = glyph_color(canvas.color, factor);
  if (color.is_transparent()) return;
  canvas.painter->circle(at(canvas, uv), radius, color, ui::Stroke{});
}

float smoothstep(float t) noexcept {
  return t * t * (3.0f - 2.0f * t);
}

// The time-constant curve's envelope at t for the time ratio T / R; a ratio that is not
// positive reads as the shortest time.
float time_envelope(float t, float ratio) noexcept {
  const float r = ratio > 1e-6f ? ratio : 1e-6f;
  return std::exp(-2.7f * t * t / r);
}

// Both branches stay within 0.11 to 0.89 for an envelope of 0 to 1 and are mirror images about
// 0.5.
float time_v(float e, bool rising) noexcept {
  return rising ? 0.11f + 0.78f * (1.0f - e) : 0.11f + 0.78f * e;
}

float time_ratio(const ParameterGlyph& g) noexcept {
  return g.time / g.reference_time;
}

// near(48 marker), halves away from zero; outside 0..48 the glyph model is broken.
std::size_t marker_index(float marker) {
  const float index = std::round(48.0f * marker);
  // Written as a negation so that NaN fails too; converting NaN or a negative number to an index
  // would be undefined. The ratio marker 0.38 gives 18.24, so index 18.
  if (!(index >= 0.0f && index <= 48.0f)) {
    base::fail_invariant("glyph marker index outside 0..48");
  }
  return static_cast<std::size_t>(index);
}

}  // namespace

// Scales alpha along with the three colour channels, so a factor of 0 gives full transparency.
// Adding 0.5 before truncating rounds to the nearest step: 255 * 0.22 + 0.5 = 56.6 becomes 56. The
// clamp comes before the cast because an out-of-range float cannot be converted to a byte.
ui::Color32 glyph_color(ui::Color32 color, float factor) noexcept {
  auto channel = [factor](std::uint8_t c) {
    const float x = static_cast<float>(c) * factor + 0.5f;
    return static_cast<std::uint8_t>(clamped(std::trunc(x), 0.0f, 255.0f));
  };
  return {channel(color.r), channel(color.g), channel(color.b), channel(color.a)};
}

// Fits the picture inside the control with margins and lifts it by 3. A 100 by 60 control gives w
// = min(86, 87.6) = 86 and h = min(47, 58.5) = 47. The lower limits of 22 by 14 win on tiny
// controls, where the box may then reach outside the control.
ui::Rect glyph_box(ui::Rect control) noexcept {
  const float W = control.width(), H = control.height();
  const float w = clamped(std::fmin(W - 14.0f, 1.46f * H), 22.0f, 130.0f);
  const float h = std::fmax(std::fmin(H - 13.0f, 0.68f * w), 14.0f);
  const ui::Vec2 c = control.center();
  const float cy = c.y - 3.0f;
  return {{c.x - 0.5f * w, cy - 0.5f * h}, {c.x + 0.5f * w, cy + 0.5f * h}};
}

// The starting value of 0.001 keeps callers from dividing by zero on silent or empty curves. A NaN
// sample fails the comparison and is passed over.
float glyph_peak(std::span<const float> a, std::span<const float> b) noexcept {
  float peak = 0.001f;
  for (std::span<const float> list : {a, b}) {
    for (float x : list) {
      const float m = std::fabs(x);
      if (m > peak) peak = m;
    }
  }
  return peak;
}

// Converts each amplitude to decibels, applies the compressor's transfer and converts back.
// Amplitudes must be above zero for a finite logarithm; 0.04 is about -28 dB.
std::array<float, 49> compressed_envelope(std::span<const float, 49> amplitudes,
                                          const fx::mixbus::Patch& patch) noexcept {
  std::array<float, 49> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float db = fx::mixbus::compressor_transfer_db(patch, 20.0f * std::log10(amplitudes[i]));
    out[i] = std::pow(10.0f, db / 20.0f);
  }
  return out;
}

std::array<float, 49> static_compression_curve(std::span<const float, 49> levels,
                                               float threshold_db,
                                               const fx::mixbus::Patch& patch) noexcept {
  std::array<float, 49> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float a = levels[i];
    // One unit of the picture stands for 28 dB with the threshold at 0.38, so inputs of 0 to 1
    // cover 10.64 dB below it to 17.36 dB above.
    const float b = threshold_db + 28.0f * (a - 0.38f);
    const float y = fx::mixbus::compressor_transfer_db(patch, b);
    // Moves the input level down by the gain reduction in the same scale: at a = 1, a reduction of
    // 7 dB gives 1 - 0.25 = 0.75. Large reductions stop at 0.
    const float level = a - (b - y) / 28.0f;
    out[i] = level > 0.0f ? level : 0.0f;
  }
  return out;
}

// Band samples are already vertical positions and pass through unchanged. The other sources hold
// levels or times, which are scaled and flipped here so that a larger level sits higher.
ui::Vec2 hero_point(const ParameterGlyph& g, HeroSource source, std::size_t i,
                    std::size_t n) noexcept {
  const float t = step_fraction(i, n);
  switch (source) {
    case HeroSource::Band:
      return {t, sample(g.a, i)};
    case HeroSource::Ratio:
      return {0.02f + 0.96f * t, 0.93f - 0.87f * sample(g.b, i)};
    case HeroSource::Saturation:
      // This equals layer 12 of the saturation stack in family_point, where f = 1 gives the same
      // 0.61 baseline. paint_glyph draws layers 0 to 11 and leaves the front one to the hero, so
      // the two formulas must agree.
      return {0.9f * t, 0.61f - 0.37f * sample(g.b, i) / glyph_peak(g.a, g.b)};
    case HeroSource::TimeConstant:
      return {t, time_v(time_envelope(t, time_ratio(g)), g.flag == 1)};
  }
  return {t, 0.0f};
}

// The meaning of b depends on the source: a blend from 0 to 1 for band and ratio, a layer number
// out of 12 for saturation, and the time ratio itself for the time family.
ui::Vec2 family_point(const ParameterGlyph& g, FamilySource source, float b, std::size_t i,
                      std::size_t n) noexcept {
  const float t = step_fraction(i, n);
  switch (source) {
    case FamilySource::BandRange:
      return {t, b * sample(g.c, i) + (1.0f - b) * sample(g.b, i)};
    case FamilySource::RatioRange:
      return {0.02f + 0.96f * t,
              0.93f - 0.87f * (b * sample(g.b, i) + (1.0f - b) * sample(g.a, i))};
    case FamilySource::SaturationStack: {
      const float f = b / 12.0f;
      const float mixed = f * sample(g.b, i) + (1.0f - f) * sample(g.a, i);
      // Layers further back shift right and up: f = 0 starts at u = 0.1 around v = 0.39, f = 1 at
      // u = 0 around v = 0.61. Sharing one peak keeps input and output at the same scale.
      return {0.9f * t + 0.1f * (1.0f - f),
              (f - 0.5f) * 0.22f + 0.5f - 0.37f * mixed / glyph_peak(g.a, g.b)};
    }
    case FamilySource::TimeFamily:
      return {t, time_v(time_envelope(t, b), g.flag == 1)};
  }
  return {t, 0.0f};
}

void paint_glyph_dot(const GlyphCanvas& canvas, float u, float v) {
  disc(canvas, {u, v}, 5.0f, 0.22f);
  disc(canvas, {u, v}, 2.65f, 1.0f);
}

// Paints from back to front: the glow mesh, a wide faint stroke, then the sharp line. The early
// return for n = 0 also protects n - 1 below from wrapping around.
void paint_hero_curve(const GlyphCanvas& canvas, const ParameterGlyph& glyph, HeroSource source,
                      std::size_t n) {
  if (canvas.color.is_transparent() || n == 0) return;
  std::vector<ui::Vec2> uv(n);
  for (std::size_t i = 0; i < n; ++i) uv[i] = hero_point(glyph, source, i, n);

  // The glow band: the curve over a copy 0.48 lower (at most the bottom edge), fading to
  // transparent downwards and over the outer ninth at both ends.
  auto mesh = std::make_shared<ui::Mesh>();
  mesh->vertices.reserve(2 * n);
  mesh->indices.reserve(6 * (n - 1));
  for (std::size_t i = 0; i < n; ++i) {
    const float u = uv[i].x;
    // The factor 9 reaches full strength at u = 1/9 from an edge; halfway there, at u = 1/18,
    // smoothstep gives 0.5.
    const float s = smoothstep(clamped(9.0f * std::fmin(u, 1.0f - u), 0.0f, 1.0f));
    const float lower = std::fmin(uv[i].y + 0.48f, 1.0f);
    mesh->vertices.push_back({at(canvas, uv[i]), {0, 0}, glyph_color(canvas.color, 0.22f * s)});
    mesh->vertices.push_back({at(canvas, {u, lower}), {0, 0}, ui::Color32::transparent()});
    // Point i owns vertex 2i on the curve and 2i + 1 below it. From the second point on, two
    // triangles close the strip to the previous pair: i = 1 adds 0, 1, 2 and 1, 2, 3.
    if (i >= 1) {
      const auto k = static_cast<std::uint32_t>(2 * i);
      mesh->indices.insert(mesh->indices.end(), {k - 2, k - 1, k, k - 1, k, k + 1});
    }
  }
  canvas.painter->add(ui::MeshShape{std::move(mesh)});
  stroke(canvas, uv, 5.0f, 0.09f);
  stroke(canvas, std::move(uv), 1.65f, 1.0f);
}

void paint_family_curve(const GlyphCanvas& canvas, const ParameterGlyph& glyph, FamilySource source,
                        float b, std::size_t n, float width, float factor) {
  std::vector<ui::Vec2> uv(n);
  for (std::size_t i = 0; i < n; ++i) uv[i] = family_point(glyph, source, b, i, n);
  stroke(canvas, std::move(uv), width, factor);
}

// Draws the envelope mirrored about the middle line. Nine curves blend from before (c = 0, drawn
// stronger) to after (c = 8), and the bright outline then covers the last of them.
void paint_envelope_glyph(const GlyphCanvas& canvas, std::span<const float> before,
                          std::span<const float> after) {
  constexpr std::size_t kPoints = 49;
  for (float s : {-1.0f, 1.0f}) {
    for (int c = 0; c <= 8; ++c) {
      const float t = static_cast<float>(c) / 8.0f;
      std::vector<ui::Vec2> uv(kPoints);
      for (std::size_t i = 0; i < kPoints; ++i) {
        const float level = t * sample(after, i) + (1.0f - t) * sample(before, i);
        uv[i] = {static_cast<float>(i) / 48.0f, 0.5f + 0.45f * s * level};
      }
      stroke(canvas, std::move(uv), 1.0f, c == 0 ? 0.45f : 0.25f);
    }
    std::vector<ui::Vec2> hero(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) {
      hero[i] = {static_cast<float>(i) / 48.0f, 0.5f + 0.45f * s * sample(after, i)};
    }
    stroke(canvas, std::move(hero), 1.6f, 1.0f);
  }
}

void paint_width_glyph(const GlyphCanvas& canvas, float value) {
  // The square root opens the shape quickly at low values: 0.25 already gives half the spread. At
  // 0 the rings collapse onto the vertical centre line.
  const float r = std::sqrt(clamped(value, 0.0f, 1.0f));
  for (int k = 0; k <= 16; ++k) {
    // Seventeen loops turn from -0.425 pi to +0.425 pi; the two outermost and the middle one are
    // drawn stronger.
    const float a = (static_cast<float>(k) / 16.0f - 0.5f) * 0.85f * kPi;
    std::vector<ui::Vec2> uv(64);
    for (std::size_t j = 0; j < uv.size(); ++j) {
      // The last point repeats the first: theta runs a full turn over 63 steps.
      const float theta = j == 63 ? 0.0f : 2.0f * kPi * static_cast<float>(j) / 63.0f;
      const float st = std::sin(theta), ct = std::cos(theta);
      uv[j] = {0.5f + (0.24f * st * std::cos(a) + ct * std::sin(a)) * 0.48f * r *
                          (1.0f - 0.3f * st * st),
               0.5f + 0.44f * (-0.16f * ct * std::sin(a) + (0.45f * std::cos(a) + 0.55f) * st)};
    }
    stroke(canvas, std::move(uv), 1.1f, k == 0 || k == 8 || k == 16 ? 0.9f : 0.35f);
  }
}

// Six arcs share the pivot (0.5, 0.95) and span 0.38 pi to either side. The needle uses the same
// angle formula with a radius of 1, so its tip moves just outside the last arc at 0.98.
void paint_balance_glyph(const GlyphCanvas& canvas, float value) {
  const float v = clamped(value, 0.0f, 1.0f);
  for (int k = 0; k <= 5; ++k) {
    const float rho = 0.28f + 0.14f * static_cast<float>(k);
    std::vector<ui::Vec2> uv(36);
    for (std::size_t j = 0; j < uv.size(); ++j) {
      const float phi = (static_cast<float>(j) / 35.0f - 0.5f) * 0.76f * kPi;
      uv[j] = {0.5f + 0.5f * rho * std::sin(phi), 0.95f - 0.83f * rho * std::cos(phi)};
    }
    stroke(canvas, std::move(uv), 1.0f, 0.24f);
  }
  auto tip = [](float p) {
    const float alpha = (p - 0.5f) * 0.76f * kPi;
    return ui::Vec2{0.5f + 0.5f * std::sin(alpha), 0.95f - 0.83f * std::cos(alpha)};
  };
  // Seventeen overlapping needles blur the pointer over 0.12 to each side, fading from 0.98 at the
  // centre to about 0.07. Near the ends the clamp stacks the outer ones on the limit instead of
  // letting them swing past it.
  for (int m = -8; m <= 8; ++m) {
    const float p = clamped(v + 0.015f * static_cast<float>(m), 0.0f, 1.0f);
    segment(canvas, {0.5f, 0.95f}, tip(p), 1.5f, 0.98f - 7.6f * 0.015f * std::abs(m));
  }
  const ui::Vec2 end = tip(v);
  paint_glyph_dot(canvas, end.x, end.y);
}

void paint_link_glyph(const GlyphCanvas& canvas, float value) {
  const float v = clamped(value, 0.0f, 1.0f);
  for (float s : {-1.0f, 1.0f}) {
    for (int k = 0; k <= 6; ++k) {
      const float share = static_cast<float>(k) / 6.0f;
      // At v = 1 the phase vanishes and both bundles of waves run in step. At v = 0 the outermost
      // pair is 2 * 0.94 = 1.88 radians apart, and inner waves shift less.
      const float phase = s * (1.0f - v) * 0.94f * share;
      std::vector<ui::Vec2> uv(64);
      for (std::size_t j = 0; j < uv.size(); ++j) {
        const float t = static_cast<float>(j) / 63.0f;
        uv[j] = {t, 0.5f + s * (0.08f + 0.1f * share) + 0.23f * std::sin(2.0f * kPi * t + phase)};
      }
      stroke(canvas, std::move(uv), 1.03f, k == 6 ? 0.94f : 0.26f);
    }
  }
}

void paint_glyph(const GlyphCanvas& canvas, const ParameterGlyph& glyph, float value) {
  switch (glyph.kind) {
    case GlyphKind::BandResponse: {
      // Checked before painting starts, so a broken marker is reported ahead of any drawing.
      const std::size_t index = marker_index(glyph.marker);
      for (int k = 0; k <= 12; ++k) {
        paint_family_curve(canvas, glyph, FamilySource::BandRange, static_cast<float>(k) / 12.0f,
                           49, 1.0f, k == 0 || k == 12 ? 0.29f : 0.18f);
      }
      paint_hero_curve(canvas, glyph, HeroSource::Band, 49);
      paint_glyph_dot(canvas, glyph.marker, sample(glyph.a, index));
      return;
    }
    case GlyphKind::CompressionMix:
      paint_envelope_glyph(canvas, glyph.a, glyph.b);
      return;
    case GlyphKind::Ratio: {
      const std::size_t index = marker_index(glyph.marker);
      for (int k = 0; k <= 8; ++k) {
        paint_family_curve(canvas, glyph, FamilySource::RatioRange, 0.125f * static_cast<float>(k),
                           49, 1.0f, 0.21f);
      }
      paint_hero_curve(canvas, glyph, HeroSource::Ratio, 49);
      // The dot repeats the mapping of the ratio hero curve, so it must follow changes there. Its
      // height comes from the sample nearest the marker.
      paint_glyph_dot(canvas, 0.02f + 0.96f * glyph.marker, 0.93f - 0.87f * sample(glyph.b, index));
      return;
    }
    case GlyphKind::Saturation:
      for (int b = 0; b <= 11; ++b) {
        const auto fb = static_cast<float>(b);
        paint_family_curve(canvas, glyph, FamilySource::SaturationStack, fb, 64, 1.06f,
                           0.21f + 0.014f * fb);
      }
      paint_hero_curve(canvas, glyph, HeroSource::Saturation, 64);
      return;
    case GlyphKind::TimeConstant: {
      // Nine ratios in quarter-decade steps, from 0.01 to 1, as a fixed backdrop for the control's
      // own time.
      for (int j = -8; j <= 0; ++j) {
        paint_family_curve(canvas, glyph, FamilySource::TimeFamily,
                           std::pow(10.0f, static_cast<float>(j) / 4.0f), 48, 1.0f, 0.23f);
      }
      paint_hero_curve(canvas, glyph, HeroSource::TimeConstant, 64);
      const float ratio = time_ratio(glyph);
      // Where the hero's envelope reaches e^-1.
      const float u = std::sqrt((ratio > 1e-6f ? ratio : 1e-6f) / 2.7f);
      paint_glyph_dot(canvas, u, time_v(std::exp(-1.0f), glyph.flag == 1));
      return;
    }
    case GlyphKind::Width:
      paint_width_glyph(canvas, value);
      return;
    case GlyphKind::Balance:
      paint_balance_glyph(canvas, value);
      return;
    case GlyphKind::StereoLink:
      paint_link_glyph(canvas, value);
      return;
  }
}

// Starts at the lower left, as y points down, and sweeps up to 270 degrees clockwise; a fraction
// of 0.5 ends at the top. A fraction of 0 returns 37 copies of the start point.
std::vector<ui::Vec2> knob_arc_points(ui::Vec2 centre, float radius, float fraction) {
  std::vector<ui::Vec2> points(37);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const float angle = (1.5f * fraction * static_cast<float>(i) / 36.0f - 1.25f) * kPi;
    points[i] = {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
  }
  return points;
}

// Returns the points first to last, both included, on a grid of 56 steps across the box, so pieces
// that share an end index join up. A larger amount lowers the wave and shifts its phase.
std::vector<ui::Vec2> plate_wave_points(ui::Rect box, float amount, std::size_t first,
                                        std::size_t last) {
  std::vector<ui::Vec2> points;
  if (last < first) return points;
  points.reserve(last - first + 1);
  for (std::size_t i = first; i <= last; ++i) {
    const float u = static_cast<float>(i) / 56.0f;
    const float v = 0.56f + 0.28f * amount + 0.086f * std::sin(1.4f * amount + 14.0f * u);
    points.push_back({box.min.x + u * box.width(), box.min.y + v * box.height()});
  }
  return points;
}

std::vector<ui::Vec2> fold_spectrum_points(ui::Rect box, std::span<const float, 241> powers,
                                           std::span<const float, 29> kernel, float hi_db,
                                           float lo_db, std::size_t start, std::size_t step) {
  std::vector<ui::Vec2> points;
  // A step of 0 would loop forever, so it counts as 1.
  const std::size_t stride = step == 0 ? 1 : step;
  for (std::size_t b = start; b <= 240; b += stride) {
    float value = 0.0f;
    for (std::size_t t = 0; t < kernel.size(); ++t) {
      // Centres the 29 weights on bin b and repeats the edge bins beyond both ends. At b = 0 the
      // first 15 weights fall on bin 0. The index is signed because it starts at -14 there.
      const long j = static_cast<long>(b) - 14 + static_cast<long>(t);
      value += kernel[t] * powers[static_cast<std::size_t>(j < 0 ? 0 : (j > 240 ? 240 : j))];
    }
    // A zero sum gives minus infinity, which the clamp below puts on the bottom edge; NaN ends
    // there as well.
    const float d = 10.0f * std::log10(value / 15.0f);
    const float u = static_cast<float>(b) / 240.0f;
    points.push_back(
        {box.min.x + u * box.width(),
         box.max.y - box.height() * clamped((d - lo_db) / (hi_db - lo_db), 0.0f, 1.0f)});
  }
  return points;
}

// Pairs points by position and drops the tail of the longer list.
std::vector<ui::Vec2> midpoint_points(std::span<const ui::Vec2> p, std::span<const ui::Vec2> q) {
  const std::size_t n = p.size() < q.size() ? p.size() : q.size();
  std::vector<ui::Vec2> points(n);
  for (std::size_t i = 0; i < n; ++i) points[i] = {(p[i].x + q[i].x) / 2, (p[i].y + q[i].y) / 2};
  return points;
}

}  // namespace nattle::views
