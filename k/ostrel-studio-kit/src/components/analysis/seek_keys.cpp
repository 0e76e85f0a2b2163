/*
 * Helpers for controls operated by keyboard and pointer: seeking with the arrow, Home and End
 * keys, hit tests for a fader grip and for rectangles, a decibel scale, and a thin value strip.
 * The strip is placed by layout, and its mode then decides how contains, paint and hover treat the
 * stored rectangle.
 */
#include "ostrel/studio/analysis/seek_keys.h"

#include <algorithm>
#include <cmath>

#include "ostrel/primitives/color.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

// The step of an arrow press, or nothing for a modifier combination left to others.
std::optional<std::uint64_t> arrow_step(const ui::Modifiers& m) {
  if (m.command_held() || m.mac_cmd) return std::nullopt;
  // Has to come before the single-modifier tests, or Alt with Shift would count as Alt alone and
  // step by 1.
  if (m.alt && m.shift) return std::nullopt;
  if (m.alt) return 1;
  if (m.shift) return 1000;
  return 10;
}

}  // namespace

// Returns the new position if at least one key was handled, even when it equals the old one, and
// nothing otherwise. The widget must be enabled, react to clicks or drags, and hold the focus,
// which a primary click or drag requests.
std::optional<std::uint64_t> seek_by_keys(const ui::Response& response, ui::Ui& ui,
                                          std::uint64_t position, std::uint64_t duration) {
  if (!response.enabled || !(response.sense.click || response.sense.drag)) return std::nullopt;
  ui::Context& ctx = ui.ctx();
  if (response.clicked_primary || response.dragged_by(ui::PointerButton::primary) ||
      response.drag_started_by(ui::PointerButton::primary))
    response.request_focus();
  if (!ctx.has_focus(response.id)) return std::nullopt;

  const Theme theme = Theme::for_ui(ui);
  ui.painter().rect_stroke(response.rect, ui::CornerRadius::same(rounded_radius(ui, 9.0f)),
                           ui::Stroke{1.0f, theme.accent_text}, ui::StrokeKind::inside);
  ui::EventFilter filter;
  filter.horizontal_arrows = true;
  ctx.set_focus_lock_filter(response.id, filter);

  // Clamping first keeps duration - p from wrapping below zero in the unsigned arithmetic further
  // down.
  std::uint64_t p = std::min(position, duration);
  bool handled = false;
  auto& events = ctx.input_mut().events;
  // The predicate both moves p and removes the key press from the shared input, so code that reads
  // the events later does not see it. Several presses in one frame add up. Returning false leaves
  // an event in place.
  std::erase_if(events, [&](const ui::Event& e) {
    if (e.kind != ui::EventKind::key || !e.pressed) return false;
    const ui::Modifiers& m = e.modifiers;
    switch (e.key) {
      case ui::Key::arrow_left:
      case ui::Key::arrow_right: {
        const auto step = arrow_step(m);
        if (!step) return false;
        // Comparing before subtracting avoids unsigned wrap: from 7, a step of 10 gives 0. To the
        // right, 95 of 100 plus 10 gives 100.
        if (e.key == ui::Key::arrow_left)
          p = p > *step ? p - *step : 0;
        else
          p = duration - p > *step ? p + *step : duration;  // never past the end, never wraps
        break;
      }
      case ui::Key::home:
      case ui::Key::end:
        if (!m.is_none()) return false;
        p = e.key == ui::Key::home ? 0 : duration;
        break;
      default:
        return false;
    }
    handled = true;
    return true;
  });
  if (!handled) return std::nullopt;
  return p;
}

// Handles orientation 1, where value 0 is the bottom of the track and 1 the top. On a track from y
// = 100 to 300, value 0.25 centres the grip at 250, so y = 254 returns an offset of 4. The offset
// is filled in even when the grip is missed.
GripHit grip_hit(const std::optional<ScrubGeometry>& geometry, float x, float y, float value) {
  if (!geometry || geometry->orientation != 1) return {};
  const ui::Rect& t = geometry->track;
  const float cy = t.max.y - value * (t.max.y - t.min.y);
  const float cx = (t.min.x + t.max.x) * 0.5f;
  const float hw = geometry->grip_width * 0.5f;
  const float hh = geometry->grip_height * 0.5f;
  const bool hit =
      geometry->grip_height > 0.0f && cx - hw <= x && x <= cx + hw && cy - hh <= y && y <= cy + hh;
  return {hit, y - cy};
}

ValueStrip ValueStrip::layout(float left, float top, float right, float offset, float row_height,
                              ValueStripHeader header) {
  ValueStrip strip;
  strip.header = header;
  const float span = right - left;
  const float mid = (left + right) * 0.5f;
  const float a = offset;
  const float b = row_height;
  if (header.mode == static_cast<std::uint32_t>(ValueStripMode::Line)) {
    // A NaN length means the full span less 4. The minimum of 8 is applied last, so it wins even
    // over a narrower span.
    float length = std::isnan(header.length) ? span - 4.0f : std::min(header.length, span - 4.0f);
    length = std::max(length, 8.0f);
    const float cy = top + a + b - 1.5f;
    strip.rect = {{mid - length * 0.5f, cy - 0.5f}, {mid + length * 0.5f, cy + 0.5f}};
  } else if (header.mode == static_cast<std::uint32_t>(ValueStripMode::Box)) {
    const float w = std::min(span, 57.0f);
    const float h = std::isnan(header.length) ? b : std::min(b, header.length);
    // The box is centred 2 units below the middle of the row. Modes other than Line and Box leave
    // the rectangle as constructed.
    const float cy = top + a + b * 0.5f + 2.0f;
    strip.rect = {{mid - w * 0.5f, cy - h * 0.5f}, {mid + w * 0.5f, cy + h * 0.5f}};
  }
  return strip;
}

bool ValueStrip::contains(float x, float y) const {
  float dy = 0.0f;
  // The painted line is 1 unit high, so 8 units on either side give a target 17 high. A box gets
  // half of hit_height on either side, but at least 8.
  if (header.mode == static_cast<std::uint32_t>(ValueStripMode::Line))
    dy = 8.0f;
  else if (header.mode == static_cast<std::uint32_t>(ValueStripMode::Box))
    dy = std::max(header.hit_height * 0.5f, 8.0f);
  else
    return false;
  return rect.min.x - 5.0f <= x && x <= rect.max.x + 5.0f && rect.min.y - dy <= y &&
         y <= rect.max.y + dy;
}

void ValueStrip::paint(ui::Ui& ui, float value, bool has_origin, float origin, ui::Color32 colour,
                       bool active) const {
  if (header.mode != static_cast<std::uint32_t>(ValueStripMode::Line) || !rect.is_finite()) return;
  const Theme t = Theme::for_ui(ui);
  const ui::Painter painter = ui.painter();
  const float l0 = rect.min.x;
  const float r0 = rect.max.x;
  const float cy = rect.center().y;
  auto position = [&](float f) { return l0 + f * (r0 - l0); };
  painter.line_segment({l0, cy}, {r0, cy}, {1.0f, t.border});
  if (has_origin) {
    const float x = position(origin);
    painter.line_segment({x, cy - 2.5f}, {x, cy + 2.5f}, {1.0f, t.text_muted});
  }
  // The bar runs from the origin, or from the left end without one, to the value in either
  // direction. On a strip from 100 to 200, origin 0.5 and value 0.2 fill 120 to 150.
  const float xa = position(has_origin ? origin : 0.0f);
  const float xb = position(value);
  painter.line_segment({std::min(xa, xb), cy}, {std::max(xa, xb), cy}, {1.5f, colour});
  float knob = 2.35f;
  if (active) {
    painter.circle({xb, cy}, 7.0f, scale_color(colour, 0.16f), {});
    knob = 3.25f;
  }
  painter.circle({xb, cy}, knob, colour, {});
}

// Tells whether the pointer lies within the strip's padded area; during a drag, leaving that area
// gives false.
bool ValueStrip::hover(ui::Ui& ui, const ui::Response& response) const {
  ui::Context& ctx = ui.ctx();
  std::optional<ui::Vec2> pos;
  if (response.dragged) {
    pos = ctx.input().pointer.pos;
    if (!pos || !contains(pos->x, pos->y)) return false;
  } else {
    // The hover position lies in the widget's layer, which may be panned or zoomed.
    pos = ctx.pointer_hover_pos();
    if (pos) pos = ctx.layer_transform(response.layer).invert(*pos);
    if (!pos || !contains(pos->x, pos->y)) return false;
    // Inside the strip but without the widget being hovered, the answer is still true, but the
    // cursor is left alone.
    if (!response.hovered) return true;
  }
  ctx.set_cursor_icon(header.mode == static_cast<std::uint32_t>(ValueStripMode::Box)
                          ? ui::CursorIcon::resize_vertical
                          : ui::CursorIcon::resize_horizontal);
  return true;
}

// 0 dB maps to the top edge, -42 to the middle, and -84 or less to the bottom.
float db_to_y_84(ui::Rect rect, float level_db) {
  return rect.max.y -
         std::clamp((level_db + 84.0f) / 84.0f, 0.0f, 1.0f) * (rect.max.y - rect.min.y);
}

// Edges count as inside, while a rectangle without width or height never matches.
bool rect_hit_if(ui::Rect rect, float x, float y, bool enabled) {
  return rect.min.x < rect.max.x && rect.min.y < rect.max.y && enabled && rect.min.x <= x &&
         x <= rect.max.x && rect.min.y <= y && y <= rect.max.y;
}

}  // namespace ostrel::studio
