#pragma once
// The small illustrations drawn inside the controls of eighteen parameters (a filter
// bump, a compressor curve, an envelope, a stereo image), painted with the toolkit's
// painter into a box, and the point generators other views use for their curves.
//
// Positions inside a glyph box are normalised: x = x0 + u (x1 - x0), y = y0 + v (y1 -
// y0), v = 0 at the top edge. A colour factor f turns every channel of the glyph colour,
// alpha included, into channel * f + 0.5, truncated and clamped to 0..255.
//
// [ui thread] for the painters; the data routines and generators run on any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fx/mixbus/patch.h"
#include "ui/geometry.h"

namespace ui {
class Painter;
}

namespace nattle::views {

struct GlyphCanvas {
  const ui::Painter* painter = nullptr;
  ui::Rect box;       // the glyph box, points
  ui::Color32 color;  // premultiplied
};

enum class GlyphKind : std::uint8_t {
  BandResponse,
  CompressionMix,
  Ratio,
  Saturation,
  TimeConstant,
  Width,
  Balance,
  StereoLink,
};

// What a glyph shows, per kind (samples missing from a list read as 0):
// - band response: a, b, c hold 49 vertical positions (the curve at the current value
//   and the two curves bounding the background family), marker the marker's u;
// - compression mix: a holds 49 envelope amplitudes, b the same after the compressor;
// - ratio: a holds 49 input levels, b their static compression curve, marker 0.38;
// - saturation: a and b hold 64 input and output samples of the transfer;
// - time constant: time (the current value), reference_time (the range's top) and
//   flag 1 for a rising curve (Attack), 0 for a falling one;
// - width, balance, stereo link: nothing; the control's normalised value is drawn.
struct ParameterGlyph {
  GlyphKind kind = GlyphKind::BandResponse;
  std::uint8_t flag = 0;
  std::vector<float> a, b, c;
  float marker = 0.0f;
  float time = 0.0f;
  float reference_time = 1.0f;
};

// The glyph colour at factor f. [any thread]
ui::Color32 glyph_color(ui::Color32 color, float factor) noexcept;

// The glyph box of a control: w = clamp(min(W - 14, 1.46 H), 22, 130),
// h = max(min(H - 13, 0.68 w), 14), centred horizontally, its centre 3 points above the
// control's. [any thread]
ui::Rect glyph_box(ui::Rect control) noexcept;

// The main curve of a glyph and the thin background curves of its family.
enum class HeroSource : std::uint8_t { Band, Ratio, Saturation, TimeConstant };
enum class FamilySource : std::uint8_t { BandRange, RatioRange, SaturationStack, TimeFamily };

// The marker: a disc of radius 5 at factor 0.22 under one of radius 2.65 in full colour.
void paint_glyph_dot(const GlyphCanvas& canvas, float u, float v);
// The main curve of n points as a glow band fading towards the box bottom and both
// ends, a soft stroke and a sharp stroke.
void paint_hero_curve(const GlyphCanvas& canvas, const ParameterGlyph& glyph, HeroSource source,
                      std::size_t n);
// One background curve of the family at blend b: an open polyline of n points, `width`
// wide, at colour factor `factor`; nothing when the width is 0 or less or the colour is
// fully transparent.
void paint_family_curve(const GlyphCanvas& canvas, const ParameterGlyph& glyph, FamilySource source,
                        float b, std::size_t n, float width, float factor);
// The mirrored waveform of the compression mix from 49 amplitudes before and after.
void paint_envelope_glyph(const GlyphCanvas& canvas, std::span<const float> before,
                          std::span<const float> after);
// Seventeen tilted loops whose size follows the width value (0..1).
void paint_width_glyph(const GlyphCanvas& canvas, float value);
// A gauge with a blurred needle at the balance value (0..1).
void paint_balance_glyph(const GlyphCanvas& canvas, float value);
// Two bundles of sine waves that fan out as the link value (0..1) loosens.
void paint_link_glyph(const GlyphCanvas& canvas, float value);
// A whole glyph in the combination its kind demands; `value` is the control's
// normalised value. A band or ratio marker whose index near(48 marker) lies outside
// 0..48 is a broken invariant.
void paint_glyph(const GlyphCanvas& canvas, const ParameterGlyph& glyph, float value);

// The hero and family points in box coordinates (u, v), as the painters draw them.
ui::Vec2 hero_point(const ParameterGlyph& glyph, HeroSource source, std::size_t i,
                    std::size_t n) noexcept;
ui::Vec2 family_point(const ParameterGlyph& glyph, FamilySource source, float b, std::size_t i,
                      std::size_t n) noexcept;

// The largest absolute sample of both lists, at least 0.001; NaN samples are passed
// over. [any thread]
float glyph_peak(std::span<const float> a, std::span<const float> b) noexcept;
// Each amplitude through the Dynamics stage's static curve. [any thread]
std::array<float, 49> compressed_envelope(std::span<const float, 49> amplitudes,
                                          const fx::mixbus::Patch& patch) noexcept;
// Normalised levels (28 dB across, the threshold at 0.38) through the static curve.
// [any thread]
std::array<float, 49> static_compression_curve(std::span<const float, 49> levels,
                                               float threshold_db,
                                               const fx::mixbus::Patch& patch) noexcept;

// Point generators, each one point per index.
// The knob track for indices 0..36: angle (1.5 fraction i / 36 - 1.25) pi around the
// centre; fraction 1 gives the 270-degree track from the lower left over the top.
std::vector<ui::Vec2> knob_arc_points(ui::Vec2 centre, float radius, float fraction);
// The section plate's wave for indices first..last: u = i / 56,
// v = 0.56 + 0.28 a + 0.086 sin(1.4 a + 14 i / 56).
std::vector<ui::Vec2> plate_wave_points(ui::Rect box, float amount, std::size_t first,
                                        std::size_t last);
// The fold view's spectrum for bins start, start + step, .. up to 240: 241 band powers
// smoothed by 29 kernel weights, as dB (10 log10(value / 15)) in the window hi..lo.
// A step of 0 counts as 1.
std::vector<ui::Vec2> fold_spectrum_points(ui::Rect box, std::span<const float, 241> powers,
                                           std::span<const float, 29> kernel, float hi_db,
                                           float lo_db, std::size_t start, std::size_t step);
// The midpoints of two point lists, as long as the shorter.
std::vector<ui::Vec2> midpoint_points(std::span<const ui::Vec2> p, std::span<const ui::Vec2> q);

}  // namespace nattle::views
