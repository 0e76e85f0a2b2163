/*
 * Paints the backgrounds of panels and popups: shadows, outlines, scrims, gradients and glass,
 * plus the logic for closing a popup by clicking beside it. The painting functions check their
 * rectangle first and draw nothing when it is unusable. Later shapes lie over earlier ones, so the
 * order of calls within a function is part of the look. Apart from scrim_dismissed, which keeps a
 * flag in the context between frames, the functions here store nothing themselves.
 */
#include "ostrel/primitives/surface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/primitives/text.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "primitives/mesh_rows.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

using ui::Color32;

// Both tests are needed: an infinite rectangle can still count as positive.
bool paintable(ui::Rect r) {
  return r.is_finite() && r.is_positive();
}

// 0..1; NaN reads as 0.
float unit(float v) {
  return v > 0.0f ? std::min(v, 1.0f) : 0.0f;
}

// Clamps before converting, because casting a float outside the byte range is undefined. NaN fails
// the comparison and becomes 0.
std::uint8_t round_byte(float v) {
  const float r = std::round(v);
  return static_cast<std::uint8_t>(r > 0.0f ? std::min(r, 255.0f) : 0.0f);
}

// A radius as painting uses it: negative or non-finite counts as square.
float corner(float r) {
  return std::isfinite(r) && r > 0.0f ? r : 0.0f;
}

ui::CornerRadius same(std::uint8_t radius) {
  return ui::CornerRadius::same(static_cast<float>(radius));
}

Color32 unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return Color32::from_rgba_unmultiplied(r, g, b, a);
}

// How far the left or right edge of a rounded rectangle lies inside its bounding box
// at `d` points from the top or bottom edge, for a corner of radius r.
float corner_inset(float r, float d) {
  // The negated comparisons also send NaN to 0. For r = 10 the inset is 10 at d = 0, 2 at d = 4
  // (10 minus the root of 100 - 36), and 0 from d = 10 on.
  if (!(r > 0.2f) || !(d < r)) return 0.0f;
  const float k = r - d;
  return r - std::sqrt(std::max(r * r - k * k, 0.0f));
}

}  // namespace

std::optional<ui::ShadowShape> surface_shadow(ui::Rect rect, std::uint8_t radius, bool dark,
                                              float elevation) {
  const float e = unit(elevation);
  if (e <= 0.01f || !paintable(rect)) return std::nullopt;
  const float offset =
      std::clamp(std::round((dark ? 10.0f : 8.0f) * (0.5f + 0.5f * e)), -128.0f, 127.0f);
  const std::uint8_t alpha = round_byte((dark ? 96.0f : 24.0f) * e);
  ui::Shadow shadow{{0.0f, offset}, dark ? 28.0f : 24.0f, 0.0f, unmultiplied(0, 0, 0, alpha)};
  return ui::ShadowShape{rect, same(radius), shadow};
}

ui::Shadow elevation_shadow(bool dark, std::uint8_t level) {
  struct Level {
    std::uint8_t alpha;
    float offset;
    float blur;
  };
  static constexpr std::array<Level, 3> kLight = {{{13, 1, 3}, {12, 2, 10}, {36, 14, 36}}};
  static constexpr std::array<Level, 3> kDark = {{{64, 1, 4}, {72, 4, 14}, {168, 18, 44}}};
  // Levels above 2 use the strongest entry, so a too large level can't read past the table.
  const Level& l = (dark ? kDark : kLight)[std::min<std::uint8_t>(level, 2)];
  return {{0.0f, l.offset}, l.blur, 0.0f, unmultiplied(0, 0, 0, l.alpha)};
}

void paint_shadow(const ui::Painter& painter, ui::Rect rect, std::uint8_t radius,
                  const ui::Shadow& shadow) {
  // Written as negated "greater than" tests so that a NaN size is rejected too.
  if (!rect.is_finite() || !(rect.width() > 1.0f) || !(rect.height() > 1.0f)) return;
  if (shadow.color.a == 0) return;
  painter.shadow(rect, same(radius), shadow);
}

// Draws the outline only; the fill is up to the caller. A dark theme also gets a faint light line
// just inside the top edge.
void paint_surface(const ui::Painter& painter, ui::Rect rect, std::uint8_t radius,
                   const Theme& theme, float opacity) {
  const float o = unit(opacity);
  if (o <= 0.01f || !paintable(rect)) return;
  const Color32 outline =
      theme.dark ? mix_colors(theme.border, Color32::white(), 0.07f) : unmultiplied(15, 23, 42, 24);
  painter.rect_stroke(rect, same(radius),
                      {1.0f, with_alpha(outline, round_byte(static_cast<float>(outline.a) * o))});
  if (!theme.dark) return;
  // Holds the line clear of the rounded corners, by at least 10 points. With a radius of 12 it
  // appears only when the rectangle is wider than 32, which leaves it more than 8 points long.
  const float m = std::max(static_cast<float>(radius), 10.0f);
  if (rect.width() > 2.0f * m + 8.0f) {
    painter.line_segment({rect.min.x + m, rect.min.y + 1.0f}, {rect.max.x - m, rect.min.y + 1.0f},
                         {1.0f, unmultiplied(255, 255, 255, round_byte(16.0f * o))});
  }
}

void paint_scrim(const ui::Painter& painter, ui::Rect rect, std::uint8_t radius, bool dark,
                 float opacity) {
  // Opacity scales the alpha alone: a dark scrim at 0.5 has alpha 64.
  const float o = unit(opacity);
  if (o <= 0.002f || !rect.is_finite() || !(rect.width() > 2.0f) || !(rect.height() > 2.0f)) return;
  const Color32 fill = dark ? unmultiplied(8, 10, 14, round_byte(128.0f * o))
                            : unmultiplied(15, 20, 30, round_byte(52.0f * o));
  painter.rect_filled(rect, same(radius), fill);
}

void paint_drop_overlay(const ui::Painter& painter, ui::Rect rect, std::uint8_t radius, bool dark,
                        ui::Color32 accent, std::string_view text) {
  if (!rect.is_finite() || !(rect.width() > 2.0f) || !(rect.height() > 2.0f)) return;
  const Color32 scrim = dark ? unmultiplied(8, 10, 14, 150) : unmultiplied(240, 244, 250, 170);
  painter.rect_filled(rect, same(radius), scrim);
  // A thin wash of the accent goes over the scrim, and the border is stroked inside so that it
  // doesn't grow past the rectangle.
  painter.rect_filled(rect, same(radius), scale_color(accent, dark ? 0.10f : 0.07f));
  painter.rect_stroke(rect, same(radius), {2.0f, accent}, ui::StrokeKind::inside);
  if (text.empty()) return;
  // The plate goes under the text: its slot is taken first, filled once the text has
  // been laid out and measured.
  const ui::Painter::Slot plate = painter.reserve_slot();
  const Color32 ink = dark ? unmultiplied(240, 244, 250, 255) : unmultiplied(15, 20, 30, 255);
  const ui::Rect label = painter.text(rect.center(), ui::Align2::center_center(), text,
                                      ui::FontId{15.0f, "proportional"}, ink);
  const ui::Rect box{{label.min.x - 16.0f, label.min.y - 10.0f}, {label.max.x + 16.0f, label.max.y + 10.0f}};
  const Color32 fill = dark ? unmultiplied(22, 26, 34, 235) : unmultiplied(255, 255, 255, 240);
  painter.fill_slot(plate, ui::RectShape{box, same(10), fill, {1.0f, accent}});
}

// Returns true on the frame in which a click beside the content should close it. A press outside
// arms a flag stored under id, and a release outside then counts only if the flag is set. It
// therefore has to run on the frame of the press as well as that of the release. Pressing inside
// the content and dragging out doesn't close it, since that press stores false.
bool scrim_dismissed(ui::Context& ctx, ui::Id id, const ui::Response& scrim_response,
                     ui::Rect content_rect) {
  const ui::Id key = key_child(id, keys::kScrimArmed);
  const ui::PointerState& pointer = ctx.input().pointer;
  const bool pressed = pointer.button_pressed(ui::PointerButton::primary);
  const bool released = pointer.button_released(ui::PointerButton::primary);
  const std::optional<ui::Vec2> pos = pointer.pos;

  // A pointer without a position, or beyond the screen, is not outside in this sense and can't arm
  // or fire.
  const bool outside = pos && ctx.screen_rect().contains(*pos) && !content_rect.contains(*pos);
  bool allowed = true;
  if (pos) {
    // Only the scrim's own layer or the ones beneath it may start a click-away; a press
    // on another popup belongs to that popup.
    const ui::LayerId layer = ctx.layer_at(*pos);
    allowed = layer.order == ui::Order::background || layer.order == ui::Order::middle ||
              layer == scrim_response.layer;
  }
  // Comes before the release is handled, so a press and release that arrive in the same frame
  // still work.
  if (pressed) state::write<bool>(ctx, key, outside && allowed);
  // The scrim's own click is accepted without the flag, unless the pointer is over the content.
  // Clearing the flag keeps a leftover press from closing the popup a second time.
  if (scrim_response.clicked() && !(pos && content_rect.contains(*pos))) {
    state::write<bool>(ctx, key, false);
    return true;
  }
  if (released) {
    const bool result = outside && state::read_or<bool>(ctx, key, false);
    // A release disarms whatever the outcome, so the next one needs a press of its own.
    state::write<bool>(ctx, key, false);
    return result;
  }
  return false;
}

ui::Rect modal_content_rect(const ui::Context& ctx) {
  const ui::Rect s = ctx.screen_rect();
  // Margins are a tenth of the screen, up to 12 and 8 points: 800 by 600 gets the full 12 and 8,
  // and a width of 60 gets 6.
  const float mx = std::clamp(0.1f * s.width(), 0.0f, 12.0f);
  const float my = std::clamp(0.1f * s.height(), 0.0f, 8.0f);
  const float left = s.min.x + mx;
  const float top = s.min.y + my;
  // The 32-point minimum wins over the right and bottom margins, so the result is never inverted
  // or empty on a tiny screen.
  return {{left, top}, {std::max(s.max.x - mx, left + 32.0f), std::max(s.max.y - my, top + 32.0f)}};
}

void paint_inset_highlight(const ui::Painter& painter, ui::Rect rect, ui::CornerRadius radii,
                           Color32 colour) {
  if (colour.a == 0 || !rect.is_finite() || !(rect.width() > 4.0f) || !(rect.height() > 3.0f))
    return;
  // The line starts after the corner's curve, or 2 points in when the corner is square; a line of
  // 2 points or less is left out.
  const float x0 = rect.min.x + std::max(corner(radii.nw), 2.0f);
  const float x1 = rect.max.x - std::max(corner(radii.ne), 2.0f);
  if (!(x1 - x0 > 2.0f)) return;
  const auto alpha = std::max<std::uint8_t>(round_byte(static_cast<float>(colour.a) * 0.55f), 1);
  painter.line_segment({x0, rect.min.y + 1.0f}, {x1, rect.min.y + 1.0f},
                       {1.0f, with_alpha(colour, alpha)});
}

// Fills a rounded rectangle with a vertical blend by stacking rows of two vertices, one on each
// side. The rounding comes from moving those vertices inwards, so enough rows are needed along the
// corners for the arcs to look smooth.
void paint_vertical_gradient(const ui::Painter& painter, ui::Rect rect, ui::CornerRadius radii,
                             Color32 top, Color32 bottom) {
  if (!rect.is_finite() || !(rect.width() > 0.5f) || !(rect.height() > 0.5f)) return;
  // No radius may exceed half the shorter side, or opposite corners would overlap.
  const float half = std::max(0.5f * std::min(rect.width(), rect.height()), 0.0f);
  const ui::CornerRadius r{std::min(corner(radii.nw), half), std::min(corner(radii.ne), half),
                           std::min(corner(radii.sw), half), std::min(corner(radii.se), half)};
  if (top == bottom) {
    painter.rect_filled(rect, r, top);
    return;
  }
  // One set of rows serves both corners of an end, so it has to cover the taller of the two.
  const float rt = std::max(r.nw, r.ne);
  const float rb = std::max(r.sw, r.se);
  const float y0 = rect.min.y;
  const float y1 = rect.max.y;
  constexpr float kQuarter = std::numbers::pi_v<float> / 2.0f;

  // Rows dense along the corner arcs, 31 between them, sorted, near-duplicates dropped.
  std::vector<float> ys;
  ys.reserve(9 + 31 + 9);
  if (rt > 0.5f) {
    // Equal steps of angle, not height, crowd the rows near the edge, where the outline moves
    // sideways fastest. For a radius of 16 the first step is about 0.3 and the last about 3.1.
    for (int j = 0; j <= 8; ++j)
      ys.push_back(y0 + (1.0f - std::cos(static_cast<float>(j) / 8.0f * kQuarter)) * rt);
  } else {
    ys.push_back(y0);
  }
  const float e = std::min(y0 + rt, (y0 + y1) * 0.5f);
  const float f = std::max(y1 - rb, e);
  if (f - e > 1.0f) {
    // The straight part needs rows too: colour is linear between two rows, while the blend below
    // is a curve. Both ends are left out because the corner rows supply them.
    for (int j = 1; j <= 31; ++j) ys.push_back(e + (f - e) * static_cast<float>(j) / 32.0f);
  }
  if (rb > 0.5f) {
    for (int j = 0; j <= 8; ++j)
      ys.push_back(y1 - (1.0f - std::sin(static_cast<float>(j) / 8.0f * kQuarter)) * rb);
  } else {
    ys.push_back(y1);
  }
  std::sort(ys.begin(), ys.end());
  std::vector<float> rows;
  rows.reserve(ys.size());
  // Closer rows would only add slivers; 0.05 is the smallest step kept.
  for (float y : ys)
    if (rows.empty() || y - rows.back() >= 0.05f) rows.push_back(y);
  if (rows.size() < 2) {
    painter.rect_filled(rect, ui::CornerRadius{}, top);
    return;
  }

  const float height = rect.height();
  const float cx = rect.center().x;
  // Blends the stored bytes directly, which is why the result is put together as a premultiplied
  // colour.
  auto channel = [](std::uint8_t a, std::uint8_t b, float s) {
    return round_byte(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * s);
  };
  // Two columns mean exactly two vertices before each end_row, left then right; RowMesh works out
  // the row number from the vertex count.
  detail::RowMesh mesh(2, static_cast<std::uint32_t>(rows.size()));
  for (float y : rows) {
    const float from_top = y - y0;
    const float from_bottom = y1 - y;
    // Takes the larger inset of the top and bottom corner on this side; away from a corner its
    // inset is 0.
    const float left_inset =
        std::max(corner_inset(r.nw, from_top), corner_inset(r.sw, from_bottom));
    const float right_inset =
        std::max(corner_inset(r.ne, from_top), corner_inset(r.se, from_bottom));
    // The left edge stops at the centre and the right edge never passes the left, so a row can
    // shrink to a point but not turn over.
    const float lx = std::min(rect.min.x + left_inset, cx);
    const float rx = std::max(rect.max.x - right_inset, lx);
    float s = std::clamp(from_top / height, 0.0f, 1.0f);
    // Eases the blend at both ends: a quarter of the way down gives about 0.16, and the middle
    // stays at 0.5.
    s = s * s * (3.0f - 2.0f * s);
    const Color32 c =
        Color32::from_rgba_premultiplied(channel(top.r, bottom.r, s), channel(top.g, bottom.g, s),
                                         channel(top.b, bottom.b, s), channel(top.a, bottom.a, s));
    mesh.vertex({lx, y}, c);
    mesh.vertex({rx, y}, c);
    mesh.end_row();
  }
  mesh.paint(painter);
}

// Builds the glass look from the back: a mostly opaque base, a weak tint fading downwards, a
// tinted border and a light line under the top edge. A caption adds a raised pill in the centre,
// drawn over the finished panel.
void paint_glass_panel(const ui::Painter& painter, ui::Rect rect, std::uint8_t radius, bool dark,
                       Color32 tint, std::string_view caption) {
  if (!paintable(rect)) return;
  const ui::CornerRadius corners = same(radius);
  painter.rect_filled(rect, corners,
                      dark ? unmultiplied(11, 13, 18, 172) : unmultiplied(242, 245, 250, 188));
  paint_vertical_gradient(painter, rect, corners, with_alpha(tint, dark ? 28 : 20),
                          with_alpha(tint, dark ? 8 : 6));
  painter.rect_stroke(rect, corners, {1.0f, with_alpha(tint, dark ? 110 : 130)});
  paint_inset_highlight(painter, rect, corners, unmultiplied(255, 255, 255, dark ? 26 : 120));
  if (caption.empty()) return;

  const LaidOutText text = layout_single_line(
      painter.ctx(), caption, ui::FontId{15.0f, std::string(ui::kProportionalFamily)});
  // If the layout yields nothing the size counts as zero, and the pill shrinks to its padding of
  // 40 by 22. Text of 100 by 18 gives a pill of 140 by 40.
  const ui::Vec2 text_size = text ? text->size : ui::Vec2{};
  const ui::Vec2 pill_size = text_size + ui::Vec2{40.0f, 22.0f};
  const ui::Rect pill = ui::Rect::from_min_size(rect.center() - pill_size * 0.5f, pill_size);
  constexpr float kPillRadius = 12.0f;
  paint_shadow(painter, pill, static_cast<std::uint8_t>(kPillRadius), elevation_shadow(dark, 2));
  const ui::CornerRadius pill_corners = ui::CornerRadius::same(kPillRadius);
  painter.rect_filled(pill, pill_corners,
                      dark ? unmultiplied(28, 32, 42, 242) : unmultiplied(255, 255, 255, 248));
  painter.rect_stroke(pill, pill_corners, {1.0f, with_alpha(tint, dark ? 125 : 145)});
  // Only the two top radii affect this line, so the bottom ones can be zero.
  paint_inset_highlight(painter, pill, {kPillRadius, kPillRadius, 0.0f, 0.0f},
                        unmultiplied(255, 255, 255, dark ? 24 : 150));
  paint_laid_out_text(painter, pill.center() - text_size * 0.5f, text,
                      dark ? Color32::from_rgb(236, 240, 248) : Color32::from_rgb(24, 28, 36));
}

ui::Response divider(ui::Ui& ui, const Theme& theme) {
  const float available = ui.available_size().x;
  // An unbounded layout reports no finite width; the divider then takes 1 point instead of asking
  // for an infinite one.
  const float width = std::isfinite(available) ? std::max(available, 1.0f) : 1.0f;
  // Space is taken even when the line isn't painted, so the layout stays the same whether or not
  // it is visible.
  const ui::Response response = ui.allocate_response({width, 1.0f}, ui::Sense::hover());
  if (ui.is_visible() && paintable(response.rect))
    ui.painter().rect_filled(response.rect, ui::CornerRadius{}, theme.border);
  return response;
}

}  // namespace ostrel
