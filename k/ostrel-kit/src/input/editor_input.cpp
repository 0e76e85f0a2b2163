#include "ostrel/input/editor_input.h"

#include <cmath>

#include "base/utf8.h"
#include "ui/context.h"

namespace ostrel {
namespace {

// How far past a track's end a press still counts as on the track, points.
constexpr float kTrackEndSlack = 6.0f;

// Wheel distance per doubling of the zoom, in the wheel's points.
constexpr float kPointsPerZoomDoubling = 180.0f;

float zoom_unit_scale(ui::WheelUnit unit) {
  switch (unit) {
    case ui::WheelUnit::point:
      return 1.0f;
    case ui::WheelUnit::line:
      return 36.0f;
    case ui::WheelUnit::page:
      return 180.0f;
  }
  return 1.0f;
}

float wheel_zoom_of(const ui::InputState& input) {
  float factor = 1.0f;
  for (const ui::Event& e : input.events) {
    if (e.kind == ui::EventKind::wheel && (e.modifiers.ctrl || e.modifiers.command)) {
      // Single precision throughout, in this order: scale, divide, raise.
      const float scaled = zoom_unit_scale(e.wheel_unit) * e.delta.y;
      const float step = std::exp2(scaled / kPointsPerZoomDoubling);
      // A delta that is not finite would leave the timeline at no usable zoom.
      if (std::isfinite(step)) factor *= step;
    } else if (e.kind == ui::EventKind::zoom) {
      // Like the toolkit's own zoom: a factor that is not finite and positive never counts.
      if (std::isfinite(e.zoom) && e.zoom > 0.0f) factor *= e.zoom;
    }
  }
  return factor;
}

}  // namespace

bool press_beyond_track_end(const ui::Context& ctx, float track_start_x, float track_length) {
  const std::optional<ui::Vec2> origin = ctx.input().pointer.press_origin;
  if (!origin) return false;
  const float end = track_start_x + track_length + kTrackEndSlack;
  return origin->x > end;  // false whenever either side is NaN
}

std::optional<std::string> first_dropped_file_path(const ui::Context& ctx) {
  for (const std::string& path : ctx.input().dropped_files)
    if (!path.empty()) return base::utf8_lossy(path);
  return std::nullopt;
}

TimelineZoomInput timeline_zoom_input(const ui::Context& ctx) {
  const ui::InputState& input = ctx.input();
  TimelineZoomInput out;
  out.hover_present = input.pointer.pos.has_value();
  out.hover_x = input.pointer.pos ? input.pointer.pos->x : 0.0f;
  out.zoom_delta = input.zoom_delta();
  out.wheel_zoom = wheel_zoom_of(input);
  out.scroll = input.scroll_delta;
  out.modifiers = input.modifiers;
  out.primary_down = input.pointer.is_down(ui::PointerButton::primary);
  return out;
}

bool only_pointer_motion_events(const ui::Context& ctx) {
  return ctx.input().is_pointer_motion_only();
}

}  // namespace ostrel
