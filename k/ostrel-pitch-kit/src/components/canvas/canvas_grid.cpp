/*
 * Paints the canvas's backdrop and the marks that belong to no single note. paint_canvas_grid
 * stacks background, pitch rows, spectrum, range band and time lines in that order, so each layer
 * lies over the earlier ones. The playhead, the warp markers and the empty hint are separate
 * calls, placed in the stack by whoever calls them. All positions come from the `CanvasLayout`,
 * the visible part from the painter's clip rectangle, and no state is kept between frames.
 */
#include "ostrel/pitch/canvas/canvas_grid.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/saturate.h"
#include "ostrel/pitch/canvas/numeric.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/text.h"

namespace ostrel::pitch {
namespace {

using ui::Color32;

Color32 unmul(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return Color32::from_rgba_unmultiplied(r, g, b, a);
}

// Lines and ticks never exceed about 18 for finite inputs; the limit only keeps a
// window that is not finite from looping.
constexpr std::int64_t kMaxTimeLines = 256;

}  // namespace

// Takes the smallest listed step that gives no more than one line per 90 points, aiming at 3 to 16
// lines. At 900 points the target is 10, so a span of 8 s needs at least 0.8 s and gets 1 s. Spans
// that would need more than 60 s still get 60.
double time_grid_step(double span, float note_width) {
  const double target = clamp_value(static_cast<double>(note_width) / 90.0, 3.0, 16.0);
  const double least = span / target;
  for (double s : {0.05, 0.1, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0})
    if (s >= least) return s;
  return 60.0;
}

namespace {

// The pitch rows: scale rows lit (the tonic tinted), the others dimmed, the pointer's
// row marked, octave lines heavier.
void paint_rows(const ui::Painter& painter, const CanvasLayout& l, const Theme& theme,
                const GridInput& in) {
  const bool dark = theme.dark;
  const ui::Rect clip = painter.clip_rect();
  if (clip.min.x > l.full.max.x || l.notes.min.x > clip.max.x) return;
  // Rounds to the nearest row, saturating instead of overflowing on a huge pitch. The 0 used
  // without a pointer is never shown, as the mark below also tests pointer_pitch.
  const std::int32_t pointer_row =
      in.pointer_pitch ? base::saturating_round<std::int32_t>(*in.pointer_pitch) : 0;
  const float rh = l.row_height;
  for (std::int32_t p = l.lowest; p <= l.highest; ++p) {
    // Rows run downwards from the highest pitch: with 72 on top and 20-point rows, pitch 70 starts
    // 40 points down.
    const float top = l.notes.min.y + static_cast<float>(l.highest - p) * rh;
    const float bottom = top + rh;
    if (bottom < clip.min.y || top > clip.max.y) continue;
    const ui::Rect row{{l.notes.min.x, top}, {l.full.max.x, bottom}};
    // The pitch class: 60 gives 0 (C), 69 gives 9 (A).
    const int c = static_cast<int>(p % 12);
    if (in.scale.contains(c)) {
      const Color32 fill = is_black_key(c) ? (dark ? rgb(20, 22, 29) : rgb(245, 247, 252))
                                           : (dark ? rgb(24, 27, 34) : rgb(255, 255, 255));
      painter.rect_filled(row, {}, fill);
      if (c == in.scale.tonic)
        painter.rect_filled(row, {}, dark ? unmul(232, 132, 62, 11) : unmul(204, 88, 24, 10));
    } else {
      painter.rect_filled(row, {}, dark ? rgb(14, 16, 21) : rgb(234, 237, 244));
    }
    if (in.pointer_pitch && p == pointer_row) {
      painter.rect_filled(row, {}, dark ? unmul(255, 255, 255, 10) : unmul(15, 23, 42, 10));
      const float mid = (top + bottom) / 2.0f;
      painter.line_segment({l.notes.min.x, mid}, {l.full.max.x, mid},
                           {0.75f, dark ? unmul(255, 245, 235, 34) : unmul(15, 23, 42, 32)});
    }
    // The line sits at the bottom of its row, so the heavier one under C separates it from the B
    // below, where the octave changes.
    const ui::Stroke line = c == 0
                                ? ui::Stroke{1.0f, at_percent(theme.border, dark ? 85.0f : 95.0f)}
                                : ui::Stroke{0.6f, at_percent(theme.border, dark ? 34.0f : 45.0f)};
    painter.line_segment({l.notes.min.x, bottom}, {l.full.max.x, bottom}, line);
  }
}

// Spectral overlay: the first frame of each column group, energy above 0.14 only.
void paint_spectrum(const ui::Painter& painter, const CanvasLayout& l, const Theme& theme,
                    const SpectrumGrid& sg) {
  // Relies on paint_canvas_grid's checks: at least one frame, two bins and enough values, or the
  // divisions and the indexing below would go wrong.
  const bool dark = theme.dark;
  const ui::Rect clip = painter.clip_rect();
  const float width = l.notes.width();
  // Aims at one column per 6 points. 600 points give 100 columns; 1050 frames then make a stride
  // of 10 and 105 groups, since the stride rounds down and the group count rounds up.
  const auto n = static_cast<std::uint32_t>(
      clamp_value(std::ceil(static_cast<double>(width) / 6.0), 24.0, 180.0));
  const std::uint32_t stride = std::max<std::uint32_t>(sg.frames / n, 1);
  const std::uint32_t groups = (sg.frames + stride - 1) / stride;
  const double dt = std::fmax(sg.end - sg.start, 1e-6) / static_cast<double>(sg.frames);
  const float h = clamp_value(0.52f * l.row_height, 3.0f, 12.0f) / 2.0f;
  const Color32 base = dark ? rgb(129, 140, 248) : rgb(79, 70, 229);
  const float strength = dark ? 38.0f : 24.0f;
  for (std::uint32_t g = 0; g < groups; ++g) {
    const std::size_t k = static_cast<std::size_t>(g) * stride;
    const double t0 = sg.start + static_cast<double>(k) * dt;
    const double t1 = std::fmin(t0 + static_cast<double>(stride) * dt, sg.end);
    float x0 = l.x_of(t0);
    // Keeps a column at least 1.5 points wide when zoomed out. It uses the unclipped x0, so it
    // must come before x0 is cut off at the key column.
    const float x1 = std::fmax(l.x_of(t1), x0 + 1.5f);
    if (x1 < l.notes.min.x || x0 > l.full.max.x) continue;
    x0 = std::fmax(x0, l.notes.min.x);
    for (std::uint32_t j = 0; j < sg.bins; ++j) {
      // Values are stored frame after frame, with the bins of one frame side by side.
      const float v = sg.values[k * sg.bins + j];
      // Written as a negation so that NaN is skipped as well.
      if (!(v >= 0.14f)) continue;
      // Bins are spaced evenly in Hz, the first at low_hz and the last exactly at high_hz.
      const float f = sg.low_hz + static_cast<float>(j) / static_cast<float>(sg.bins - 1) *
                                      (sg.high_hz - sg.low_hz);
      if (!(f > 0.0f) || !std::isfinite(f)) continue;
      // Hz to MIDI pitch: 440 gives 69, 880 gives 81.
      const float m = 12.0f * std::log2(f / 440.0f) + 69.0f;
      const float y = l.y_of(m);
      // The 12-point margin exceeds the largest half height of 6, so a bar only partly in view is
      // still painted.
      if (y < clip.min.y - 12.0f || y > clip.max.y + 12.0f) continue;
      // Opacity grows with the energy above 0.12: a value of 0.62 gives half strength, about 19 of
      // 255 in the dark theme and 12 in the light one.
      const float a = clamp_value(v - 0.12f, 0.0f, 1.0f);
      const auto alpha = static_cast<std::uint8_t>(clamp_value(strength * a, 0.0f, 255.0f));
      const Color32 fill = Color32::from_rgba_unmultiplied(base.r, base.g, base.b, alpha);
      painter.rect_filled({{x0, y - h}, {x1, y + h}}, {}, fill);
    }
  }
}

// Time lines on the grid's step, with lighter half steps.
void paint_time_lines(const ui::Painter& painter, const CanvasLayout& l, const Theme& theme) {
  const bool dark = theme.dark;
  const double step = time_grid_step(l.span, l.notes.width());
  // Rounds outwards to whole steps: a window from 3.2 to 11.2 s at a 1 s step runs from 3 to 12.
  // The line helper drops whatever falls outside the note area.
  const std::int64_t k0 = base::saturating_floor<std::int64_t>(l.start / step);
  const std::int64_t k1 = base::saturating_ceil<std::int64_t>((l.start + l.span) / step);
  if (k1 < k0 || k1 - k0 > kMaxTimeLines) return;
  const ui::Stroke major{0.8f, at_percent(theme.border, dark ? 48.0f : 58.0f)};
  const ui::Stroke half{0.6f, at_percent(theme.border, dark ? 22.0f : 28.0f)};
  auto line = [&](double t, ui::Stroke s) {
    const float x = l.x_of(t);
    if (l.notes.min.x <= x && x <= l.full.max.x)
      painter.line_segment({x, l.notes.min.y}, {x, l.notes.max.y}, s);
  };
  for (std::int64_t k = k0; k <= k1; ++k) {
    // Multiplying the index, rather than adding up steps, keeps rounding errors from accumulating.
    const double t = static_cast<double>(k) * step;
    if (t < 0.0) continue;
    line(t, major);
    line(t + step / 2.0, half);
  }
}

}  // namespace

void paint_canvas_grid(const ui::Painter& painter, const CanvasLayout& l, const Theme& theme,
                       const GridInput& in) {
  const bool dark = theme.dark;
  painter.rect_filled(l.full, {}, dark ? rgb(17, 19, 24) : rgb(245, 246, 250));
  paint_rows(painter, l, theme, in);
  const SpectrumGrid* sg = in.spectrum;
  // Dividing the size by the bin count, instead of multiplying frames by bins, cannot overflow;
  // the bins test before it also rules out a division by zero.
  if (in.show_spectrum && sg && sg->frames > 0 && sg->bins >= 2 &&
      sg->values.size() / sg->bins >= sg->frames)
    paint_spectrum(painter, l, theme, *sg);
  // Range band.
  if (in.range && in.range->hi > in.range->lo + 0.01) {
    // Clamping both ends shows just the visible part of a range. One wholly off to a side
    // collapses to zero width and fails the 1-point test below.
    const float xa = clamp_value(l.x_of(in.range->lo), l.notes.min.x, l.full.max.x);
    const float xb = clamp_value(l.x_of(in.range->hi), l.notes.min.x, l.full.max.x);
    if (xb > xa + 1.0f)
      painter.rect_filled({{xa, l.notes.min.y}, {xb, l.notes.max.y}}, {},
                          at_percent(rgb(232, 142, 66), dark ? 5.0f : 4.0f));
  }
  paint_time_lines(painter, l, theme);
}

void paint_playhead(const ui::Painter& painter, const CanvasLayout& l, const Theme& theme,
                    double playhead) {
  const float x = l.x_of(playhead);
  // The negated test also rejects a NaN position.
  if (!(x >= l.notes.min.x && x <= l.full.max.x)) return;
  const Color32 c = theme.dark ? rgb(241, 245, 249) : rgb(30, 41, 59);
  // A wide faint line first, then the thin solid one on top of it as the core of the glow.
  painter.line_segment({x, l.notes.min.y}, {x, l.notes.max.y}, {4.0f, at_percent(c, 16.0f)});
  painter.line_segment({x, l.notes.min.y}, {x, l.notes.max.y}, {1.5f, c});
}

void paint_warp_markers(const ui::Painter& painter, const CanvasLayout& l, const Theme& theme,
                        std::span<const CanvasWarpMarker> markers,
                        const std::optional<DragPreview>& drag, std::uint8_t tool) {
  if (markers.empty()) return;
  const Color32 colour = theme.dark ? rgb(251, 191, 36) : rgb(217, 119, 6);
  // Measured from the clip's top rather than the note area's, so the marker row stays in view when
  // the canvas is scrolled vertically.
  const float c = painter.clip_rect().min.y + 10.0f;
  const DragPreview::Marker* live = drag ? drag->get<DragPreview::Marker>() : nullptr;
  const bool warp_tool = tool == 7;
  const Color32 bg = theme.background;
  // A fully transparent theme background gives no usable outline colour, so the outline width
  // becomes 0.
  const float outline = bg.r == 0 && bg.g == 0 && bg.b == 0 && bg.a == 0 ? 0.0f : 1.0f;
  for (const CanvasWarpMarker& m : markers) {
    const bool dragged = live && live->id == m.id;
    // The dragged marker follows the drag's own time, whatever time the list holds for it.
    const float x = l.x_of(dragged ? live->time : m.time);
    if (!(x >= l.notes.min.x && x <= l.full.max.x)) continue;
    const bool emphasised = warp_tool || dragged;
    // Starts 5 points below the diamond's centre, so the stem does not run up through its
    // translucent fill.
    painter.line_segment({x, c + 5.0f}, {x, l.notes.max.y},
                         {1.0f, at_percent(colour, emphasised ? 45.0f : 22.0f)});
    const float s = emphasised ? 5.5f : 4.2f;
    painter.polygon({{x, c - s}, {x + s, c}, {x, c + s}, {x - s, c}},
                    at_percent(colour, emphasised ? 92.0f : 65.0f), {outline, bg});
  }
}

void paint_empty_hint(const ui::Painter& painter, const CanvasLayout& l, const Theme& theme,
                      std::string_view text) {
  const float width = l.notes.width();
  const ui::GalleyPtr galley =
      painter.ctx().layout_text(text, ui::FontId{12.5f, std::string(ui::kProportionalFamily)},
                                theme.text_muted, std::fmax(width - 60.0f, 160.0f));
  const float tw = galley ? galley->size.x : 0.0f;
  const float th = galley ? galley->size.y : 0.0f;
  const ui::Rect clip = painter.clip_rect();
  // Centred across the note area but vertically on the clip, so the hint stays in the middle of
  // what is visible.
  const ui::Vec2 centre{(l.notes.min.x + l.notes.max.x) / 2.0f, (clip.min.y + clip.max.y) / 2.0f};
  // Leaves 14 points beside the text and 9 above and below, at least 34 high and never wider than
  // the note area less 24: a 200-point text gets a 228-point box.
  const float hw = std::fmin(width - 24.0f, tw + 28.0f) / 2.0f;
  const float hh = std::fmax(th + 18.0f, 34.0f) / 2.0f;
  painter.rect({{centre.x - hw, centre.y - hh}, {centre.x + hw, centre.y + hh}},
               ui::CornerRadius::same(8.0f),
               theme.dark ? unmul(21, 23, 30, 224) : unmul(255, 255, 255, 236),
               {1.0f, theme.border}, ui::StrokeKind::inside);
  if (galley && !galley->rows.empty())
    painter.galley({centre.x - tw / 2.0f, centre.y - th / 2.0f}, galley);
}

}  // namespace ostrel::pitch
