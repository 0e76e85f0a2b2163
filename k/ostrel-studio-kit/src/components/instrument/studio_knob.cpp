/*
 * Paints a complete knob control: title, dial, readout and focus frame. paint_studio_knob lays
 * these out from top to bottom, turns value and origin into angles and forms the lit range between
 * them. It then hands the dial to one of three painters: a caller's face, tick_look when a knob
 * colour is given, or step_look otherwise. Both built-in looks draw their tracks and lit ranges
 * with paint_arc. Nothing is kept between calls; hover, drag and focus come in as arguments.
 */
#include "ostrel/studio/instrument/studio_knob.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/primitives/surface.h"
#include "ostrel/primitives/text.h"
#include "ostrel/studio/analysis/fitted_text.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/instrument/caps.h"
#include "ui/fonts.h"
#include "ui/shapes.h"
#include "ui/style.h"

namespace ostrel::studio {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// The sweep covers 270 degrees. As y grows downwards, it starts at the lower left, passes the top
// at -0.5 pi and ends at the lower right.
constexpr float kSweepStart = -1.25f * kPi;
constexpr float kSweepEnd = 0.25f * kPi;

ui::Vec2 polar(ui::Vec2 c, float angle, float radius) {
  return c + ui::Vec2{std::cos(angle), std::sin(angle)} * radius;
}

void radial(const ui::Painter& p, ui::Vec2 c, float angle, float r0, float r1, ui::Stroke s) {
  p.line_segment(polar(c, angle, r0), polar(c, angle, r1), s);
}

void disc(const ui::Painter& p, ui::Vec2 c, float r, ui::Color32 fill) {
  p.circle(c, r, fill, ui::Stroke{});
}

// A span of angles to light up, with start not above end. The 0.02 radian margin lights a tick
// lying exactly on a boundary despite rounding.
struct Range {
  float start = 0.0f, end = 0.0f;
  bool shown = false;
  bool lights(float angle) const { return shown && angle >= start - 0.02f && angle <= end + 0.02f; }
};

// Draws the flat dial with a coloured range. Diameters from 58 up get 24 intervals, longer ticks
// and a glow; smaller ones get a reduced version.
void tick_look(const ui::Painter& p, ui::Vec2 c, float d, float r, const Theme& theme,
               ui::Color32 k, bool hl, const Range& range, float theta_v, bool show_origin,
               float theta_o) {
  const ui::Color32 lit = hl ? mix_colors(k, theme.text, 0.24f) : k;
  const ui::Color32 pointer = hl ? mix_colors(k, theme.text, 0.24f) : theme.text;
  const bool large = d >= 58.0f;
  const int n = large ? 24 : 12;
  for (int i = 0; i <= n; ++i) {
    // n / 4 is 6 or 3, which puts majors at both ends and at each quarter.
    const bool major = i % (n / 4) == 0;
    if (!large && !major) continue;  // a small dial draws only its five majors
    const float a = knob_angle(static_cast<float>(i) / static_cast<float>(n));
    float len;
    ui::Color32 colour;
    if (range.lights(a)) {
      colour = scale_color(lit, 0.84f);
      len = !large ? 1.4f : major ? 3.6f : 1.8f;
    } else if (major) {
      colour = theme.text_muted;
      len = large ? 3.6f : 1.4f;
    } else {
      colour = theme.border;
      len = 1.8f;
    }
    // All ticks share the outer end r + 0.7 and grow inwards, so their outer edge stays an even
    // circle.
    radial(p, c, a, r + 0.7f - len, r + 0.7f, ui::Stroke{1.0f, colour});
  }
  const float tw = std::clamp(0.045f * d, 2.2f, 4.2f);
  // The lower bounds keep track and disc visible on tiny dials. For d = 60, r is 28, tw 2.7, rt 22
  // and rd 17.05.
  const float rt = std::max(r - (large ? 6.0f : 2.0f), 8.0f);
  paint_arc(p, c.x, c.y, rt, kSweepStart, kSweepEnd, tw, mix_colors(theme.border, theme.text_muted, 0.15f));
  const float rd = std::max(rt - tw - 2.25f, 4.0f);
  disc(p, c, rd, mix_colors(theme.surface, theme.raised, hl ? 1.0f : 0.54f));
  p.circle(c, rd, ui::Color32::transparent(),
           ui::Stroke{1.0f, hl ? mix_colors(theme.border, lit, 0.45f) : scale_color(theme.border, 0.58f)});
  if (range.shown) {
    // The wide faint glow must precede the range itself, or it would tint it.
    if (large)
      paint_arc(p, c.x, c.y, rt, range.start, range.end, tw + 5.0f, scale_color(lit, hl ? 0.15f : 0.075f));
    paint_arc(p, c.x, c.y, rt, range.start, range.end, tw, lit);
    // Discs at both ends round off the arc.
    disc(p, polar(c, range.start, rt), 0.48f * tw, lit);
    disc(p, polar(c, range.end, rt), 0.48f * tw, lit);
  }
  radial(p, c, theta_v, 0.28f * rd, rd - 1.0f, ui::Stroke{hl ? 2.7f : 2.0f, pointer});
  disc(p, polar(c, theta_v, 0.28f * rd), 1.0f, pointer);
  // Drawn last so that the origin stays visible on top of the lit range.
  if (show_origin) disc(p, polar(c, theta_o, rt), 1.2f, theme.text);
}

// Draws the raised dial, with its ticks outside the arc and separate tones for dark and light
// themes. It is not told about focus, which the caller marks with a frame.
void step_look(const ui::Painter& p, ui::Vec2 c, float r, const Theme& theme, bool hovered,
               bool dragged, const Range& range, float theta_v) {
  const bool dark = theme.dark;
  const float rs = std::max(r - 5.4f, 9.0f);
  const ui::Color32 lit = mix_colors(theme.accent_text, theme.accent, 0.35f);
  for (int i = 0; i <= 10; ++i) {
    const bool major = i % 5 == 0;
    // The last tick takes the sweep's end constant itself, so it lines up with the end of the
    // background arc.
    const float a = i == 10 ? kSweepEnd : knob_angle(static_cast<float>(i) / 10.0f);
    const ui::Color32 colour =
        range.lights(a) ? lit : fade_linear(theme.text_muted, major ? 0.65f : 0.38f);
    if (major) radial(p, c, a, r + 2.2f, r + 5.0f, ui::Stroke{1.3f, colour});
    else radial(p, c, a, r + 2.6f, r + 4.1f, ui::Stroke{1.0f, colour});
  }
  paint_arc(p, c.x, c.y, r, kSweepStart, kSweepEnd, 2.2f,
            mix_colors(theme.background, theme.border, dark ? 0.58f : 0.72f));
  const bool hl2 = hovered || dragged;
  const ui::Color32 arc =
      hl2 ? mix_colors(theme.accent, ui::Color32::white(), dark ? 0.16f : 0.08f) : theme.accent;
  if (range.shown) {
    paint_arc(p, c.x, c.y, r, range.start, range.end, 4.8f, with_alpha(arc, dark ? 44 : 24));
    paint_arc(p, c.x, c.y, r, range.start, range.end, 2.6f, arc);
  }
  disc(p, c, rs + 1.8f,
       dark ? ui::Color32::from_rgba_premultiplied(0, 0, 0, 125) : mix_colors(theme.surface, theme.border, 0.62f));
  // The shadow is shifted 1.8 down, and the body painted over it leaves only its lower edge
  // showing.
  disc(p, {c.x, c.y + 1.8f}, rs + 0.3f, ui::Color32::from_rgba_premultiplied(0, 0, 0, dark ? 105 : 34));
  ui::Color32 body = mix_colors(theme.raised, rgb_hex(dark ? 0x2E3442 : 0xE4E8EE), 0.55f);
  if (hl2) body = mix_colors(body, theme.accent_soft, 0.35f);
  // A corner radius of about half the square's side turns the square into a disc, which lets the
  // gradient and highlight helpers paint a round body.
  const ui::CornerRadius round = ui::CornerRadius::same(std::clamp(std::round(rs), 0.0f, 255.0f));
  const ui::Rect square{{c.x - rs, c.y - rs}, {c.x + rs, c.y + rs}};
  // Equal end colours make this a flat fill.
  paint_vertical_gradient(p, square, round, body, body);
  const std::uint8_t glint = dark ? 36 : 155;
  paint_inset_highlight(p, square, round, ui::Color32::from_rgba_premultiplied(glint, glint, glint, glint));
  // Dragging takes precedence over hovering.
  const ui::Color32 ring = dragged   ? theme.accent
                           : hovered ? mix_colors(body, theme.accent, 0.45f)
                                     : mix_colors(body, theme.border, dark ? 0.78f : 0.82f);
  p.circle(c, rs, ui::Color32::transparent(), ui::Stroke{1.1f, ring});
  // The inner ring is left out on small bodies; it needs a diameter of about 38.
  if (rs >= 11.5f)
    p.circle(c, 0.68f * rs, ui::Color32::transparent(),
             ui::Stroke{0.85f, dark ? ui::Color32::from_rgba_premultiplied(16, 16, 16, 16)
                                    : mix_colors(body, theme.border, 0.55f)});
  const ui::Color32 pointer = hl2 ? theme.accent : rgb_hex(dark ? 0xECF0F6 : 0x1C222C);
  radial(p, c, theta_v, 0.24f * rs, rs - 2.0f, ui::Stroke{2.1f, pointer});
  disc(p, polar(c, theta_v, rs - 2.0f), 1.45f, pointer);
}

}  // namespace

// The sweep is signed, so an arc may run either way. Sweeps under 0.01 radians, and NaN, draw
// nothing.
void paint_arc(const ui::Painter& painter, float cx, float cy, float radius, float start, float end,
               float width, ui::Color32 colour) {
  const float sweep = end - start;
  if (!(std::fabs(sweep) >= 0.01f) || !std::isfinite(radius)) return;
  // Segments follow the arc's length: radius 10 over the full 270 degrees gives 26, while radius
  // 20 would need 52 and is held at 42.
  const int n = static_cast<int>(std::clamp(std::ceil(0.55f * radius * std::fabs(sweep)), 6.0f, 42.0f));
  std::vector<ui::Vec2> points;
  points.reserve(static_cast<std::size_t>(n) + 1);
  for (int k = 0; k <= n; ++k)
    points.push_back(polar({cx, cy}, start + sweep * static_cast<float>(k) / static_cast<float>(n), radius));
  // An invisible arc is still added as a polyline, with an empty stroke.
  if (!(width > 0.0f) || colour == ui::Color32::transparent()) width = 0.0f, colour = {};
  painter.polyline(std::move(points), ui::Stroke{width, colour});
}

void paint_studio_knob(const ui::Painter& painter, ui::Rect rect, const Theme& theme,
                       std::string_view title, ui::Color32 title_colour, float title_band,
                       float diameter, float value, float origin, bool show_origin,
                       std::optional<ui::Color32> knob_colour, const KnobFace& face, bool hovered,
                       bool dragged, bool focused, std::string_view readout, float text_width,
                       bool title_wrap, std::string* full_title) {
  // The origin has to be finite only when it is shown; otherwise its angle is computed below but
  // never used.
  if (!rect.is_finite() || !std::isfinite(value) || !std::isfinite(diameter) ||
      !std::isfinite(title_band) || (show_origin && !std::isfinite(origin)))
    return;
  ui::Context& ctx = painter.ctx();
  const float d = diameter;
  const float cx = rect.center().x;
  // The dial hangs below the title band with a gap of 2: a band of 18 and a diameter of 60 put its
  // centre 50 below the top.
  const ui::Vec2 c{cx, rect.min.y + title_band + d / 2.0f + 2.0f};
  const float r = d / 2.0f - 2.0f;
  const float v = std::max(text_width, 0.0f);
  const bool tick = knob_colour.has_value();
  const bool hl = hovered || dragged || focused;

  if (!title.empty()) {
    const ui::FontId font{tick && text_width >= 86.0f ? 12.0f : 11.0f, std::string(ui::kProportionalFamily)};
    const LaidOutText text = layout_fitted_label(ctx, title, font, v, title_wrap);
    const ui::Painter clipped =
        painter.with_clip_rect({{cx - v / 2.0f, rect.min.y}, {cx + v / 2.0f, rect.max.y}});
    const ui::Vec2 centre{cx, rect.min.y + title_band / 2.0f - 1.0f};
    paint_laid_out_text(clipped, centre - text->size * 0.5f, text, title_colour);
    // Written only when the fitted text differs from the title, so the caller's string stays
    // untouched when the whole title was laid out.
    if (text->text != title && full_title) *full_title = std::string(title);
  }

  const float theta_v = knob_angle(value);
  const float theta_o = knob_angle(origin);
  Range range;
  if (show_origin) {
    // Sorting the two angles keeps start below end whichever side of the origin the value is on. A
    // span of 0.02 radians or less is not shown.
    range = {std::min(theta_v, theta_o), std::max(theta_v, theta_o), false};
    range.shown = range.end - range.start > 0.02f;
  } else {
    // Without an origin the range fills from the start of the sweep, and values up to 0.003 count
    // as empty.
    range = {kSweepStart, theta_v, value > 0.003f};
  }

  // A custom face wins even when a knob colour is set. It is clipped to the dial's band across the
  // full width and receives hover, drag and focus merged into one flag, with drag also given
  // separately.
  if (face) {
    const float w = rect.width();
    const ui::Rect face_rect{{cx - w / 2.0f, c.y - d / 2.0f}, {cx + w / 2.0f, c.y + d / 2.0f}};
    face(painter.with_clip_rect(face_rect),
         KnobFaceState{show_origin, origin, face_rect, value, hl, dragged});
  } else if (tick) {
    tick_look(painter, c, d, r, theme, *knob_colour, hl, range, theta_v, show_origin, theta_o);
  } else {
    step_look(painter, c, r, theme, hovered, dragged, range, theta_v);
  }

  if (!readout.empty()) {
    const float w = std::max(rect.width(), text_width);
    const ui::Painter clipped =
        painter.with_clip_rect({{cx - w / 2.0f, rect.min.y}, {cx + w / 2.0f, rect.max.y}});
    const ui::FontId font = tick ? ui::FontId{text_width < 84.0f ? 11.5f : 13.0f, std::string(ui::kProportionalFamily)}
                                 : ui::FontId{10.5f, std::string(ui::kMonospaceFamily)};
    ui::Color32 colour = theme.text;
    // The tick look also colours its readout on hover; the step look does so only while dragged.
    if (dragged) colour = tick ? *knob_colour : theme.accent_text;
    else if (tick && hovered) colour = *knob_colour;
    clipped.text({cx, rect.max.y - 7.0f}, ui::Align2::center_center(), readout, font, colour);
  }

  // The tick look already shows focus through its highlight, and a custom face gets it in its
  // state, so the frame is for the step look alone.
  if (!face && focused && !tick)
    painter.rect_stroke(rect.shrink(1.0f), ui::CornerRadius::same(6.0f), ui::Stroke{1.5f, theme.accent},
                        ui::StrokeKind::inside);
}

}  // namespace ostrel::studio
