/*
 * Paints a fader with ticks, groove and metal cap, and separately a handle for a slider. Both only
 * draw: they read hover and drag from the response but change no value. paint_fader maps t to a
 * position between the two ends and builds the picture from back to front, with the cap last.
 * Input that is not finite or leaves too little width is dropped before anything is painted.
 */
#include "ostrel/primitives/fader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "ostrel/primitives/color.h"
#include "ostrel/primitives/surface.h"
#include "ostrel/theme/theme.h"
#include "primitives/mesh_rows.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

using ui::Color32;

constexpr Color32 kInk = Color32::from_rgb(9, 13, 17);  // groove, rim and slot

// The metal face of the cap: grey level at each horizontal fraction.
struct MetalStop {
  float at;
  std::uint8_t grey;
};
// Each stop becomes one mesh column, so the fractions must rise from 0 to 1. Between stops the
// grey is interpolated.
constexpr std::array<MetalStop, 8> kMetal{{{0.0f, 104},
                                           {0.13f, 240},
                                           {0.22f, 214},
                                           {0.43f, 125},
                                           {0.52f, 85},
                                           {0.68f, 167},
                                           {0.86f, 238},
                                           {1.0f, 86}}};

// Rounds to the nearest integer before clamping: 0.51 * 255 = 130.05 gives 130, and 0.29 * 255 =
// 73.95 gives 74.
std::uint8_t byte_of(float v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

void vertical_line(const ui::Painter& painter, float x, float y0, float y1, float width,
                   Color32 colour) {
  painter.line_segment({x, y0}, {x, y1}, {width, colour});
}

void paint_ticks(const ui::Painter& painter, float a, float b, float c, bool wide, bool dark,
                 FaderColours colours) {
  const int n = wide ? 40 : 20;
  // Both scales get five major ticks: at 0, 10, 20, 30 and 40, or at 0, 5, 10, 15 and 20.
  const int major_every = wide ? 10 : 5;
  const std::uint8_t r = dark ? 219 : 9, g = dark ? 218 : 13, bl = dark ? 201 : 17;
  const Color32 even = Color32::from_rgba_unmultiplied(r, g, bl, byte_of(0.51f * 255.0f));
  const Color32 odd = Color32::from_rgba_unmultiplied(r, g, bl, byte_of(0.29f * 255.0f));
  for (int i = 0; i <= n; ++i) {
    const float f = static_cast<float>(i) / static_cast<float>(n);
    const float x = a + (b - a) * f;
    float reach = 0.0f, width = 1.0f;
    Color32 colour;
    if (i % major_every == 0) {
      reach = 10.5f;
      width = 1.5f;
      // A major tick takes the colour of its own place on the scale, so the row blends from start
      // to end.
      colour = mix_colors(colours.start, colours.end, f);
    } else {
      reach = i % 2 == 0 ? 8.0f : 6.1f;
      colour = i % 2 == 0 ? even : odd;
    }
    // The ticks begin 3 points from the centre, which leaves the 5-point groove, 2.5 to each side,
    // uncovered.
    vertical_line(painter, x, c - reach, c - 3.0f, width, colour);
    vertical_line(painter, x, c + 3.0f, c + reach, width, colour);
  }
}

void paint_cap(const ui::Painter& painter, float radius, float p, float c, bool active,
               Color32 indicator) {
  // An active cap grows in height only, from 22 to 24 points, so its horizontal position reads the
  // same.
  const float m = active ? 12.0f : 11.0f;
  const ui::Rect cap{{p - 5.5f, c - m}, {p + 5.5f, c + m}};
  const ui::CornerRadius corners = ui::CornerRadius::same(radius);
  painter.rect_filled(cap.translate({1.0f, 1.5f}).expand(1.0f), corners,
                      Color32::from_rgba_unmultiplied(0, 0, 0, 168));
  painter.rect_filled(cap.expand(0.6f), corners, kInk);

  // Two rows with one vertex per stop. Both use the same x for a stop, which keeps the metal bands
  // vertical.
  detail::RowMesh metal(static_cast<std::uint32_t>(kMetal.size()), 2);
  for (const MetalStop& s : kMetal)
    metal.vertex({cap.min.x + s.at * cap.width(), cap.min.y + 0.5f},
                 Color32::from_rgb(s.grey, s.grey, s.grey));
  metal.end_row();
  for (const MetalStop& s : kMetal) {
    // The lower edge has 75 percent of the grey, 240 becoming 180, and is partly transparent, so
    // the dark rim beneath darkens it further.
    const std::uint8_t shade = byte_of(static_cast<float>(s.grey) * 0.75f);
    metal.vertex({cap.min.x + s.at * cap.width(), cap.max.y - 0.5f},
                 Color32::from_rgba_unmultiplied(shade, shade, shade, 191));
  }
  metal.end_row();
  metal.paint(painter);

  // Leaves a slot 3.6 points wide in the 11-point cap, and the indicator line runs down its
  // middle.
  painter.rect_filled({{cap.min.x + 3.7f, cap.min.y}, {cap.max.x - 3.7f, cap.max.y}}, {}, kInk);
  vertical_line(painter, p, cap.min.y + 1.0f, cap.max.y - 1.0f, 1.4f, indicator);
}

}  // namespace

void paint_fader(ui::Ui& ui, ui::Rect rect, FaderColours colours, float t,
                 const ui::Response& response) {
  // The margin of 6 points makes room for half the cap, 5.5 points, at either end.
  const float a = rect.min.x + 6.0f;
  const float b = rect.max.x - 6.0f;
  // t is tested before the clamp because std::clamp would let NaN through. A rectangle no wider
  // than 12 points has no travel left and is skipped.
  if (!std::isfinite(t) || !rect.is_finite() || !(b > a)) return;
  t = std::clamp(t, 0.0f, 1.0f);
  const bool dark = Theme::for_ui(ui).dark;
  const ui::Painter painter = ui.painter().with_clip_rect(rect);
  const float c = rect.center().y;

  paint_ticks(painter, a, b, c, !(rect.width() < 190.0f), dark, colours);

  // Drawn one point lower than the groove, so only a thin light edge shows beneath it. It must
  // come first.
  painter.line_segment({a - 2.0f, c + 1.0f}, {b + 2.0f, c + 1.0f},
                       {5.0f, Color32::from_rgba_unmultiplied(255, 255, 255, 70)});
  painter.line_segment({a - 2.0f, c}, {b + 2.0f, c}, {5.0f, kInk});
  // With a rectangle from 0 to 212, a is 6 and b is 206, so t = 0.25 puts the cap at 56.
  const float p = a + t * (b - a);
  // The coloured lines run outwards from the cap; at t = 0 the left one has no length, at t = 1
  // the right one.
  painter.line_segment({p, c}, {a, c}, {1.3f, scale_color(colours.start, 0.68f)});
  painter.line_segment({p, c}, {b, c}, {1.3f, scale_color(colours.end, 0.68f)});

  // Keyboard focus counts as active here, whereas paint_slider_handle looks at hover and drag
  // alone.
  const bool active = response.hovered || response.dragged || response.has_focus;
  paint_cap(painter, rounded_radius(ui, 1.0f), p, c, active,
            active ? Color32::white() : mix_colors(colours.start, colours.end, t));
}

void paint_slider_handle(const ui::Painter& painter, const Theme& theme, ui::Rect rect, float y,
                         float x, const ui::Response& response) {
  // The width test also protects the clamp below, whose lower bound must not exceed its upper one.
  // Written with a negation, it refuses NaN too.
  if (!rect.is_finite() || !(rect.width() >= 18.0f) || !std::isfinite(x) || !std::isfinite(y))
    return;
  // Keeps the 18-point handle inside the rectangle: from 0 to 100, an x of 97 becomes 91. y is
  // used as given.
  const float cx = std::clamp(x, rect.min.x + 9.0f, rect.max.x - 9.0f);
  const ui::Rect handle{{cx - 9.0f, y - 8.5f}, {cx + 9.0f, y + 8.5f}};
  const bool dragged = response.dragged;
  const bool hovered = response.hovered;
  const bool hot = hovered || dragged;
  const bool dark = theme.dark;

  const Color32 fill =
      dark ? mix_colors(theme.raised, theme.hover, hot ? 0.85f : 0.55f) : theme.raised;
  // Dragging is tested before hovering, since both can be true at once; the centre line below
  // follows the same order.
  const Color32 outline = dragged   ? theme.accent
                          : hovered ? fade_linear(theme.accent, 0.82f)
                                    : mix_colors(fill, theme.border, 0.8f);
  constexpr float kRadius = 3.0f;
  const ui::CornerRadius corners = ui::CornerRadius::same(kRadius);

  paint_shadow(painter, handle, static_cast<std::uint8_t>(kRadius), elevation_shadow(dark, 0));
  painter.rect_filled(handle, corners, fill);
  const ui::Vec2 mid = handle.center();
  painter.rect_filled({{mid.x - 3.5f, mid.y - 7.0f}, {mid.x + 3.5f, mid.y + 7.0f}},
                      ui::CornerRadius::same(1.5f),
                      Color32::from_rgba_unmultiplied(0, 0, 0, dark ? 52 : 18));
  const Color32 grip = dark ? Color32::from_rgba_unmultiplied(255, 255, 255, 26)
                            : Color32::from_rgba_unmultiplied(0, 0, 0, 28);
  // One grip line on each side of the recess, which reaches 3.5 points from the middle.
  for (float gx : {cx - 5.0f, cx + 5.0f})
    vertical_line(painter, gx, handle.min.y + 3.0f, handle.max.y - 3.0f, 1.0f, grip);
  paint_inset_highlight(painter, handle, corners,
                        Color32::from_rgba_unmultiplied(255, 255, 255, dark ? 28 : 120));
  // The stroke lies inside the edge, so the outline does not make the handle larger.
  painter.rect_stroke(handle, corners, {1.0f, outline}, ui::StrokeKind::inside);

  Color32 centre_line;
  if (dragged)
    centre_line = theme.accent;
  else if (hovered)
    centre_line = dark ? mix_colors(theme.accent, Color32::white(), 0.35f) : theme.accent;
  else
    centre_line = dark ? Color32::from_rgba_unmultiplied(245, 248, 252, 235) : theme.text;
  // Painted last, so that neither the recess nor the highlight covers the mark of the exact
  // position.
  vertical_line(painter, cx, handle.min.y + 2.0f, handle.max.y - 2.0f, 1.8f, centre_line);
}

}  // namespace ostrel
