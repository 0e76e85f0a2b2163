/*
 * Draws the hardware look of a knob and of a vertical fader straight onto a painter, keeping no
 * state between calls. Both entry points first reject sizes or values that cannot be drawn, then
 * derive their measures from the face rectangle and paint from back to front, so the order of
 * calls is the layering. The knob goes scale, mark, value arc, cap; the fader goes ticks,
 * reference arrows, slot, shadows, cap. Positions run from 0 to 1, turned into angles by
 * knob_angle or into heights along the travel.
 */
#include "ostrel/studio/instrument/faces.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/colour.h"
#include "ui/shapes.h"
#include "ui/style.h"

namespace ostrel::studio {
namespace {

ui::Vec2 polar(ui::Vec2 c, float angle, float radius) {
  return c + ui::Vec2{std::cos(angle), std::sin(angle)} * radius;
}

// A segment along the radius at position p, from q - 0.44 L to q + 0.56 L.
void radial(const ui::Painter& painter, ui::Vec2 c, float p, float q, float length,
            ui::Stroke stroke) {
  // The stroke sits slightly outward of q: a length of 5 reaches 2.2 inside and 2.8 outside.
  const float a = knob_angle(p);
  painter.line_segment(polar(c, a, q - 0.44f * length), polar(c, a, q + 0.56f * length), stroke);
}

bool finite_rect(const ui::Rect& r) {
  return r.is_finite();
}

ui::Color32 black_at(std::uint8_t a) {
  return ui::Color32::from_rgba_premultiplied(0, 0, 0, a);
}

}  // namespace

void paint_knob_arc(const KnobArc& arc, float width, float fade) {
  const ui::Color32 colour = scale_color(arc.accent, fade);
  // Written as !(width > 0) so that a NaN width is rejected along with zero and negative ones.
  if (!arc.painter || !(width > 0.0f) || colour == ui::Color32::transparent()) return;
  std::vector<ui::Vec2> points;
  points.reserve(49);
  for (int i = 0; i <= 48; ++i) {
    // Interpolating from one end to the other works in either direction, so a value below its
    // reference needs no swap. The 48 steps give 49 points, both ends included.
    const float p = arc.from + (arc.to - arc.from) * static_cast<float>(i) / 48.0f;
    points.push_back(polar(arc.centre, knob_angle(p), arc.radius));
  }
  arc.painter->polyline(std::move(points), ui::Stroke{width, colour});
}

void paint_hardware_knob(const ui::Painter& painter, const ControlFace& face, CapStyle style,
                         const FaceColours& colours, bool tick_scale, float mark_position) {
  const float l = std::min(face.rect.width(), face.rect.height());
  if (!std::isfinite(face.value) || !finite_rect(face.rect) || !std::isfinite(l) || l < 16.0f) return;
  const ui::Vec2 c = face.rect.center();
  const float o = l / 2.0f - 2.0f;
  float t, q;
  if (tick_scale) {
    // The cap keeps 62% of the outer radius on small knobs, where a fixed 9 unit margin would eat
    // too much of it. With l = 60, o is 28, t is max(19, 17.36) = 19 and the scale radius q is
    // 24.85.
    t = std::max(o - 9.0f, 0.62f * o);
    q = t + 0.65f * (o - t);
    const int n = l < 58.0f ? 12 : 30;
    // Both tick counts divide by 6, so there are seven major ticks at either size.
    const int major_every = n / 6;
    for (int i = 0; i <= n; ++i) {
      const bool major = i % major_every == 0;
      radial(painter, c, static_cast<float>(i) / static_cast<float>(n), q, major ? 5.0f : 2.0f,
             ui::Stroke{major ? 1.45f : 0.84f, scale_color(colours.scale, major ? 0.88f : 0.56f)});
    }
  } else {
    t = 0.61f * o;
    q = t + 0.65f * (o - t);
    const ui::Color32 dot = scale_color(colours.scale, 0.82f);
    for (int i = 0; i <= 10; ++i) {
      const float radius = i % 5 == 0 ? 1.35f : 0.84f;
      painter.circle(polar(c, knob_angle(static_cast<float>(i) / 10.0f), q), radius, dot, ui::Stroke{});
    }
  }
  if (tick_scale || face.reference) {
    // The reference is dereferenced only when tick_scale is false, and the enclosing test then
    // guarantees that it is set.
    const float mark = tick_scale ? mark_position : *face.reference;
    if (std::isfinite(mark))
      radial(painter, c, mark, q, o > 25.0f ? 7.0f : 4.0f, ui::Stroke{1.85f, colours.accent});
  }
  // Without a reference the arc starts at 0. A NaN reference makes the comparison below false, so
  // no arc is drawn.
  const float from = face.reference.value_or(0.0f);
  if (face.active && std::fabs(from - face.value) > 0.001f) {
    // The arc runs about midway between the cap's edge t and the scale radius q, so neither covers
    // it.
    const KnobArc arc{&painter, colours.accent, c, t + 0.49f * (q - t), from, face.value};
    paint_knob_arc(arc, 3.6f, 0.22f);  // the glow
    paint_knob_arc(arc, 1.2f, 1.0f);
  }
  const float a = knob_angle(face.value);
  paint_knob_cap(painter, c.x, c.y, t, style, std::cos(a), std::sin(a), colours.accent);
}

void paint_hardware_fader(const FaderGeometry& g, const ui::Painter& painter,
                          const ControlFace& face, const FaceColours& colours) {
  const float cap_min = std::min(g.cap_width, g.cap_height);
  // cap_min is tested as !(> 0), and each size is tested for being finite, because all later
  // coordinates are built from them.
  if (!std::isfinite(face.value) || !finite_rect(face.rect) || !std::isfinite(g.travel) ||
      g.travel < 8.0f || !std::isfinite(g.cap_width) || !std::isfinite(g.cap_height) ||
      !(cap_min > 0.0f) || !face.rect.is_positive())
    return;
  // Fewer than 3 ticks become 2 intervals (3 ticks); more than 40 intervals are capped.
  const int n = g.ticks < 3 ? 2 : std::min<int>(g.ticks, 40);
  const ui::Vec2 c = face.rect.center();
  const float d = std::min(0.38f * face.rect.width(), 26.0f);
  for (int u = 0; u <= n; ++u) {
    // Screen y grows downwards, so u = 0 is the bottom of the travel and u = n the top.
    const float y = c.y + (0.5f - static_cast<float>(u) / static_cast<float>(n)) * g.travel;
    // The u == n test keeps the top tick long when n is odd: with n = 5 the long ones are 0, 2, 4
    // and 5.
    const bool major = u % 2 == 0 || u == n;
    const float half = (major ? 0.89f : 0.69f) * d;
    painter.line_segment({c.x - half, y}, {c.x + half, y},
                         ui::Stroke{1.0f, scale_color(colours.scale, major ? 0.64f : 0.27f)});
  }
  if (face.reference && std::isfinite(*face.reference)) {
    const float yr = c.y + (0.5f - *face.reference) * g.travel;
    for (float s : {-1.0f, 1.0f})
      painter.polygon({{c.x + s * (d + 1.0f), yr - 2.2f}, {c.x + s * (d + 1.0f), yr + 2.2f},
                       {c.x + 0.74f * s * d, yr}},
                      colours.accent, ui::Stroke{});
  }
  // The slot extends one unit past the travel at both ends.
  const float half_slot = (g.travel + 2.0f) / 2.0f;
  const ui::Rect slot{{c.x - 2.5f, c.y - half_slot}, {c.x + 2.5f, c.y + half_slot}};
  painter.rect_filled(slot.translate({0.0f, 0.65f}).expand(1.0f), ui::CornerRadius{},
                      scale_color(colours.scale, 0.24f));
  painter.rect_filled(slot, ui::CornerRadius{}, rgb_hex(0x070E13));

  // Clamping keeps the cap's centre on the travel even if the value overshoots. With a travel of
  // 100, a value of 0.75 puts it 25 above the centre.
  const float yc = c.y + (0.5f - std::clamp(face.value, 0.0f, 1.0f)) * g.travel;
  const ui::Rect cap{{c.x - g.cap_width / 2.0f, yc - g.cap_height / 2.0f},
                     {c.x + g.cap_width / 2.0f, yc + g.cap_height / 2.0f}};
  struct Drop {
    float dy, grow;
    std::uint8_t alpha;
  };
  // Largest and faintest first, so the overlapping layers darken towards the cap.
  for (const Drop& s : {Drop{3.0f, 2.0f, 45}, Drop{2.0f, 1.0f, 100}, Drop{1.0f, 0.8f, 220}})
    painter.rect_filled(cap.translate({0.0f, s.dy}).expand(s.grow), ui::CornerRadius::same(1.0f),
                        black_at(s.alpha));
  const GradientStop body[] = {{0.0f, rgb_hex(0xFFFFED)}, {0.16f, rgb_hex(0x989DA0)},
                               {0.36f, rgb_hex(0x575E63)}, {0.76f, rgb_hex(0xFAFBF3)},
                               {0.88f, rgb_hex(0xD5D7D3)}, {1.0f, rgb_hex(0x777974)}};
  paint_gradient_rect(painter, cap, false, body);
  for (float s : {-1.0f, 1.0f})
    for (float k : {0.57f, 0.77f}) {
      const float y = yc + s * k * (g.cap_height / 2.0f);
      painter.line_segment({cap.min.x + 2.0f, y}, {cap.max.x - 2.0f, y}, ui::Stroke{0.8f, black_at(120)});
      painter.line_segment({cap.min.x + 2.0f, y + 0.6f}, {cap.max.x - 2.0f, y + 0.6f},
                           ui::Stroke{0.6f, ui::Color32::from_rgba_premultiplied(118, 118, 118, 118)});
    }
  // The wider dark line goes first and remains as an edge around the index line.
  painter.line_segment({cap.min.x, yc}, {cap.max.x, yc}, ui::Stroke{3.2f, rgb_hex(0x11191E)});
  const ui::Color32 index = face.active ? mix(colours.accent, ui::Color32::white(), 0.56f) : colours.accent;
  painter.line_segment({cap.min.x, yc}, {cap.max.x, yc}, ui::Stroke{1.6f, index});
}

}  // namespace ostrel::studio
