#include "ostrel/studio/piano_roll/content.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <limits>

#include "base/saturate.h"
#include "ostrel/primitives/color.h"
#include "ostrel/studio/colour.h"
#include "ostrel/studio/piano_roll/bend.h"
#include "ostrel/studio/piano_roll/ruler.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/shapes.h"

namespace ostrel::studio {
namespace {

constexpr ui::Color32 rgb(std::uint32_t hex) {
  return ui::Color32::from_rgb(static_cast<std::uint8_t>(hex >> 16),
                               static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex));
}
constexpr ui::Color32 premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                    std::uint8_t a) {
  return ui::Color32::from_rgba_premultiplied(r, g, b, a);
}

bool is_black_key(int pitch) {
  switch (pitch % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
      return true;
    default:
      return false;
  }
}

double beat_seconds(double tempo_bpm) {
  return 60.0 / roll_tempo(tempo_bpm);
}

void vertical_line(const ui::Painter& p, float x, const ui::Rect& grid, float width,
                   ui::Color32 c) {
  p.line_segment({x, grid.min.y}, {x, grid.max.y}, {width, c});
}

// The tick range k of lines at origin + k × step within the view (indices saturate).
std::pair<std::int64_t, std::int64_t> tick_range(const RollGeometry& g, double origin,
                                                 double step) {
  return {
      base::saturating_ceil<std::int64_t>((g.view_start - origin) / step - 1e-9),
      base::saturating_floor<std::int64_t>((g.view_start + g.view_span - origin) / step + 1e-9)};
}

// At most this many lines per loop: a broken step can never spin the frame.
constexpr std::int64_t kMaxLines = 1 << 16;

}  // namespace

std::string note_name(std::uint8_t pitch) {
  static constexpr const char* kNames[] = {"C",  "C♯", "D",  "D♯", "E",  "F",
                                           "F♯", "G",  "G♯", "A",  "A♯", "B"};
  return std::string(kNames[pitch % 12]) + std::to_string(static_cast<int>(pitch) / 12 - 1);
}

void paint_grid_background(const ui::Painter& painter, const Theme& theme,
                           const RollGeometry& geometry, std::optional<std::uint8_t> hover_pitch,
                           const PianoRollState& state, bool guide, double guide_time) {
  const bool dark = theme.dark;
  const ui::Color32 black_row = dark ? rgb(0x06080C) : rgb(0xE9EEF5);
  const ui::Color32 row_line = dark ? rgb(0x1C222E) : rgb(0xD6DDE8);
  const ui::Color32 octave_line = fade_linear(theme.accent, dark ? 0.26f : 0.36f);
  const ui::Color32 beat_line = dark ? rgb(0x2A3242) : rgb(0xBAC4D4);
  const ui::Color32 bar_line = fade_linear(theme.accent, dark ? 0.34f : 0.42f);
  const ui::Color32 hover_row = fade_linear(theme.accent, 0.11f);
  const ui::Color32 guide_line = fade_linear(theme.accent, 0.55f);
  const ui::Rect& grid = geometry.grid_rect;
  const ui::Rect clip = painter.clip_rect();

  if (const auto rows = geometry.pitch_rows(clip.min.y, clip.max.y)) {
    for (int p = rows->first; p <= rows->second; ++p) {
      const float top = geometry.row_top(static_cast<std::uint8_t>(p));
      const ui::Rect row{{grid.min.x, top}, {grid.max.x, top + geometry.row_height}};
      if (is_black_key(p)) painter.rect_filled(row, {}, black_row);
      if (hover_pitch && *hover_pitch == p) painter.rect_filled(row, {}, hover_row);
      const float y = row.max.y - 0.5f;
      painter.line_segment({grid.min.x, y}, {grid.max.x, y},
                           {1.0f, p % 12 == 0 ? octave_line : row_line});
    }
  }

  const auto step = snap_step(state.snap, state.tempo_bpm);
  const double width = grid.width();
  if (step && *step * width / geometry.view_span >= 5.0) {
    const double beat = beat_seconds(state.tempo_bpm);
    const double origin = geometry.beat_origin;
    auto [k0, k1] = tick_range(geometry, origin, *step);
    for (std::int64_t k = k0; k <= k1 && k - k0 < kMaxLines; ++k) {
      const double t = static_cast<double>(k) * *step + origin;
      const double beats = (t - origin) / beat;
      if (std::abs(beats - std::round(beats)) > 1e-8)
        vertical_line(painter, geometry.x_of(t), grid, 1.0f, row_line);
    }
    auto [b0, b1] = tick_range(geometry, origin, beat);
    for (std::int64_t k = b0; k <= b1 && k - b0 < kMaxLines; ++k) {
      const bool bar = ((k % 4) + 4) % 4 == 0;
      vertical_line(painter, geometry.x_of(static_cast<double>(k) * beat + origin), grid,
                    bar ? 1.1f : 1.0f, bar ? bar_line : beat_line);
    }
  } else {
    const bool beats =
        (geometry.beat_origin > 0.0 && state.snap != SnapGrid::Off) || state.show_beats;
    time_grid(beats, geometry, state.tempo_bpm, state.snap).for_each_tick([&](double t) {
      vertical_line(painter, geometry.x_of(t), grid, 1.0f, row_line);
    });
  }

  if (guide && geometry.view_start <= guide_time &&
      guide_time <= geometry.view_start + geometry.view_span)
    vertical_line(painter, geometry.x_of(guide_time), grid, 1.2f, guide_line);
}

void paint_note(const ui::Painter& outer, const Theme& theme, const RollGeometry& geometry,
                const NoteDraw& d) {
  const ui::Painter painter = outer.with_clip_rect(geometry.grid_rect);
  const ui::Rect clip = painter.clip_rect();
  const ui::Rect r = note_rect(geometry, d.pitch, d.start, d.end);
  if (!r.intersects(clip)) return;
  const bool dark = theme.dark;
  const ui::Color32 h = d.velocity_colors ? velocity_colour(d.velocity, dark) : theme.accent;
  const bool lit = d.selected || d.playing;

  if (lit && !d.dragging)
    painter.rect_filled(r.expand(1.5f), {}, fade_linear(h, d.selected ? 0.28f : 0.2f));

  ui::Color32 fill;
  if (!d.velocity_colors) {
    const float v = static_cast<float>(d.velocity) / 127.0f;
    float g = 0.0f;
    if (d.dragging)
      g = 0.34f;
    else if (dark)
      g = lit ? 0.84f : 0.45f + 0.2f * v;
    else
      g = lit ? 0.48f : 0.2f + 0.17f * v;
    fill = mix(theme.surface, h, g);
  } else {
    fill = d.playing && !d.dragging ? mix(h, ui::Color32::white(), 0.24f) : h;
  }

  ui::Stroke outline;
  if (d.selected || d.dragging)
    outline = {1.5f, dark ? ui::Color32::white() : rgb(0x0F172A)};
  else if (d.playing)
    outline = {1.0f, premultiplied(0xE6, 0xE6, 0xE6, 0xE6)};
  else
    outline = {1.0f, dark ? fade_linear(mix(h, ui::Color32::white(), 0.35f), 0.92f)
                          : scale_color(h, 0.75f)};
  const float opacity = d.dragging ? 0.55f : (d.velocity_colors && d.selected ? 0.92f : 0.84f);
  painter.rect(r, {}, fade_linear(fill, opacity), outline, ui::StrokeKind::inside);

  const float width = r.width();
  if (clip.min.x <= r.min.x && r.min.x <= clip.max.x && width >= 5.0f) {
    const float pixel = 1.0f / painter.ctx().pixels_per_point();
    painter.rect_filled({r.min, {r.min.x + pixel, r.max.y}}, {}, theme.background);
  }
  bool bent = false;
  if (width >= 10.0f)
    bent = paint_bend_curve(painter, geometry, r, d.bend, d.bend_start + d.bend_offset,
                            d.bend_steps, theme.text);
  if (d.editable && width >= 14.0f && r.height() >= 6.0f) {
    const float inset = std::max(r.height() * 0.22f, 1.5f);
    const ui::Color32 grip =
        dark ? premultiplied(0x6E, 0x6E, 0x6E, 0x6E) : premultiplied(0, 0, 0, 0x64);
    for (float x : {r.min.x + 3.0f, r.max.x - 3.0f})
      if (clip.min.x <= x && x <= clip.max.x)
        painter.line_segment({x, r.min.y + inset}, {x, r.max.y - inset}, {1.0f, grip});
  }
  const float visible_left = std::max(r.min.x, clip.min.x);
  const float visible_right = std::min(r.max.x, clip.max.x);
  if (visible_right - visible_left > 34.0f && geometry.row_height >= 13.0f) {
    ui::Color32 ink;
    if (d.velocity_colors) {
      const float luma = 0.299f * fill.r + 0.587f * fill.g + 0.114f * fill.b;
      ink = luma > 142.0f ? rgb(0x0C1018) : rgb(0xF8FAFF);
    } else {
      ink = dark ? scale_color(rgb(0xF5F9FF), 0.94f) : rgb(0x0F172A);
    }
    const std::string label = note_name(d.pitch);
    const ui::FontId font{10.0f, std::string(ui::kProportionalFamily)};
    const ui::GalleyPtr galley =
        painter.ctx().layout_text(label, font, ink, std::numeric_limits<float>::infinity());
    if (galley && !label.empty()) {
      const ui::Vec2 pos{visible_left + 6.0f, r.center().y - galley->size.y * 0.5f};
      if (bent) {
        const ui::Rect text{pos, pos + galley->size};
        const ui::Rect plate =
            ui::Rect{{text.min.x - 1.5f, text.min.y}, {text.max.x + 1.5f, text.max.y}}.intersect(
                r.shrink(1.5f));
        if (plate.is_positive()) painter.rect_filled(plate, {}, fill);
      }
      painter.galley(pos, galley);
    }
  }
}

void paint_notes(const NotesFrame& frame, const ui::Painter& painter, const Theme& theme,
                 const RollGeometry& geometry, const std::optional<DensePlan>& plan,
                 const GestureOutcome& outcome) {
  const ui::Rect& grid = geometry.grid_rect;
  NoteRegion region = geometry.region_of(painter.clip_rect().intersect(grid));
  const double dt = outcome.group_time_delta;
  if (outcome.group_preview == 0 || outcome.group_preview == 1) {
    // Notes dragged into view come from outside it.
    region.from = std::min(region.from, region.from - dt);
    region.to = std::max(region.to, region.to - dt);
    if (outcome.group_preview == 0 && region.low <= region.high) {
      const int low = std::clamp(static_cast<int>(region.low) - outcome.group_pitch_delta, 0, 127);
      const int high =
          std::clamp(static_cast<int>(region.high) - outcome.group_pitch_delta, 0, 127);
      region.low = static_cast<std::uint8_t>(std::min<int>(region.low, low));
      region.high = static_cast<std::uint8_t>(std::max<int>(region.high, high));
    }
  }
  std::optional<RollOverview> overview;
  if (plan) overview.emplace(*plan, painter, geometry);
  const bool marquee = outcome.marquee_mode != 2;
  auto draw_of = [&](const RollNote& n) {
    NoteDraw d;
    d.bend = n.bend;
    d.start = n.start;
    d.end = n.end;
    d.bend_start = n.start;
    d.pitch = n.pitch;
    d.velocity = n.velocity;
    d.bend_steps = frame.bend_steps;
    d.editable = frame.editable;
    d.velocity_colors = frame.velocity_colors;
    return d;
  };
  frame.notes.for_each_in(region, [&](const RollNote& n) {
    if (outcome.ghost && n.id == outcome.ghost_note) return;
    const bool selected = frame.selection.contains(n.id);
    const bool highlighted = marquee ? (selected && outcome.marquee_mode == 1) ||
                                           note_in_marquee(n, geometry, plan, outcome.marquee_rect)
                                     : selected;
    NoteDraw d = draw_of(n);
    d.selected = highlighted;
    if (highlighted && outcome.group_preview == 0) {
      d.start += dt;
      d.end += dt;
      d.pitch = static_cast<std::uint8_t>(std::clamp(n.pitch + outcome.group_pitch_delta, 0, 127));
      d.bend_offset = dt;
      d.dragging = true;
    } else if (highlighted && outcome.group_preview == 1) {
      (outcome.group_edge == 1 ? d.end : d.start) += dt;
      d.dragging = true;
    } else {
      d.playing = frame.playhead > 0.0 && n.start <= frame.playhead && frame.playhead <= n.end;
    }
    if (overview && overview->add(d)) return;
    paint_note(painter, theme, geometry, d);
  });
  if (overview) overview->finish(geometry, theme, frame.velocity_colors);

  if (outcome.ghost) {
    if (const auto n = frame.notes.find(outcome.ghost_note)) {
      NoteDraw d = draw_of(*n);
      d.start = outcome.ghost_start;
      d.end = outcome.ghost_end;
      d.pitch = outcome.ghost_pitch;
      d.bend_offset = outcome.ghost_delta;
      d.selected = d.dragging = true;
      paint_note(painter, theme, geometry, d);
    }
  }
  const ui::Painter on_grid = painter.with_clip_rect(grid);
  if (outcome.grip_edge != 2) {
    const ui::Rect& g = outcome.grip_rect;
    const float x = outcome.grip_edge == 1 ? g.max.x - 1.0f : g.min.x + 1.0f;
    on_grid.line_segment({x, g.min.y}, {x, g.max.y}, {2.0f, theme.text});
  }
  if (marquee)
    on_grid.rect(outcome.marquee_rect, {}, fade_linear(theme.accent, 0.16f), {1.0f, theme.accent},
                 ui::StrokeKind::inside);
  if (outcome.draw_preview) {
    NoteDraw d;
    d.start = d.bend_start = outcome.preview_start;
    d.end = outcome.preview_end;
    d.pitch = outcome.preview_pitch;
    d.velocity = 96;
    d.selected = d.dragging = true;
    d.editable = frame.editable;
    d.velocity_colors = frame.velocity_colors;
    paint_note(painter, theme, geometry, d);
  }
  if (geometry.view_start <= frame.playhead &&
      frame.playhead <= geometry.view_start + geometry.view_span) {
    const float x = geometry.x_of(frame.playhead);
    vertical_line(on_grid, x, grid, 4.0f, fade_linear(theme.accent, 0.22f));
    vertical_line(on_grid, x, grid, 1.5f, theme.accent);
  }
}

void paint_keys(const ui::Painter& painter, const Theme& theme, const RollGeometry& geometry,
                std::optional<std::uint8_t> hover_pitch, const NoteSource& notes, double playhead) {
  std::bitset<128> sounding;
  if (playhead > 0.0)
    notes.for_each_in({playhead, playhead, 0, 127}, [&](const RollNote& n) {
      if (n.start <= playhead && playhead <= n.end) sounding.set(n.pitch & 127);
    });
  const ui::Rect& keys = geometry.keys_rect;
  const ui::Painter p = painter.with_clip_rect(keys);
  p.rect_filled(keys, {}, theme.dark ? rgb(0x10131A) : rgb(0xDCE2EC));
  const float left = keys.min.x;
  const float right = keys.max.x;
  const ui::Rect clip = p.clip_rect();
  if (const auto rows = geometry.pitch_rows(clip.min.y, clip.max.y)) {
    for (int pitch = rows->first; pitch <= rows->second; ++pitch) {
      const float top = geometry.row_top(static_cast<std::uint8_t>(pitch));
      const float bottom = top + geometry.row_height;
      const bool pressed =
          (hover_pitch && *hover_pitch == pitch) || sounding.test(static_cast<std::size_t>(pitch));
      if (is_black_key(pitch)) {
        p.rect_filled({{left, top}, {right - 1.0f, bottom}}, {},
                      premultiplied(0xD0, 0xD5, 0xDC, 0xEB));
        const float key_right = left + 0.64f * (right - left);
        p.rect_filled({{left, top}, {key_right, bottom}}, ui::CornerRadius::same(1.0f),
                      pressed ? theme.accent : rgb(0x161A23));
        p.line_segment({left + 1.0f, top + 1.0f}, {key_right - 1.0f, top + 1.0f},
                       {1.0f, premultiplied(0x1C, 0x1C, 0x1C, 0x1C)});
      } else {
        p.rect_filled({{left, top}, {right - 1.0f, bottom - 0.5f}}, {},
                      pressed ? mix(theme.accent, ui::Color32::white(), 0.35f) : rgb(0xE2E7EF));
        p.line_segment({left, bottom}, {right, bottom}, {0.8f, rgb(0xA8B0BE)});
        if (pitch % 12 == 0 && geometry.row_height >= 9.0f) {
          const float size = std::clamp(0.62f * geometry.row_height, 8.5f, 11.0f);
          p.text({right - 4.0f, (top + bottom) * 0.5f}, {ui::Align::max, ui::Align::center},
                 note_name(static_cast<std::uint8_t>(pitch)),
                 ui::FontId{size, std::string(ui::kProportionalFamily)}, rgb(0x242A36));
        }
      }
    }
  }
  p.line_segment({right, keys.min.y}, {right, keys.max.y}, {1.2f, rgb(0x303746)});
}

}  // namespace ostrel::studio
