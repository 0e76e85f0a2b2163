/*
 * Turns the pointer response of a fader track into a new value, or nullopt when the value should
 * stay. A click off the cap jumps to the pointer, while a drag either follows the pointer or
 * nudges the value by the movement. Two entries in the toolkit memory, keyed under the response
 * id, carry the grip and the relative flag from one frame of a drag to the next.
 */
#include "nattle/views/scrub.h"

#include <algorithm>
#include <cmath>

#include "nattle/views/memory_keys.h"
#include "ostrel/state/kit_memory.h"
#include "ui/context.h"
#include "ui/response.h"

namespace nattle::views {
namespace {

using ostrel::studio::FaderTrack;

constexpr double kFine = 0.1;

// Length of the track and the pointer's distance from its start, along the track.
struct Along {
  double length = 0.0;
  double distance = 0.0;
};

// Vertical tracks are measured upward from the bottom, as screen y grows downward: with min.y 10,
// max.y 110 and a pointer at 85, length is 100 and distance 25.
Along along(const FaderTrack& t, ui::Vec2 p) {
  if (t.orientation == FaderTrack::kVertical)
    return {static_cast<double>(t.track.max.y) - t.track.min.y,
            static_cast<double>(t.track.max.y) - p.y};
  return {static_cast<double>(t.track.max.x) - t.track.min.x,
          static_cast<double>(p.x) - t.track.min.x};
}

std::optional<float> absolute(const FaderTrack& t, const ValueRange& range, ui::Vec2 p,
                              double grip) {
  // The grip is added to the distance so that a cap taken off-centre does not jump on the first
  // frame.
  const Along a = along(t, p);
  return range.from_normalized(std::clamp((grip + a.distance) / a.length, 0.0, 1.0));
}

std::optional<float> relative(const FaderTrack& t, const ValueRange& range, const ui::Response& r,
                              bool shift, float value) {
  const double dx = r.drag_delta.x;
  const double dy = r.drag_delta.y;
  // With Shift on a horizontal track, upward movement also raises the value: dx 10 and dy -5 give
  // (10 + 5) * 0.1 = 1.5 points.
  double delta = 0.0;
  if (t.orientation == FaderTrack::kVertical)
    delta = shift ? -dy * kFine : -dy;
  else
    delta = shift ? (dx - dy) * kFine : dx;
  // Just the length is used here, so the point passed to along() does not matter.
  return range.nudge(value, delta / along(t, {}).length);
}

}  // namespace

std::optional<float> scrub_track(const FaderTrack& track, ui::Context& ctx, const ui::Response& r,
                                 const ValueRange& range, float value) {
  if (!r.interact_pointer_pos) return std::nullopt;
  const ui::Vec2 p = *r.interact_pointer_pos;
  if (std::isnan(p.x) || std::isnan(p.y)) return std::nullopt;
  if (r.clicked_primary && !r.key_activated) {
    // A click on the cap itself leaves the value alone.
    if (track.cap_hit(p, range.normalize(value))) return std::nullopt;
    return absolute(track, range, p, 0.0);
  }
  if (!r.dragged_by(ui::PointerButton::primary)) return std::nullopt;
  const bool shift = ctx.input().modifiers.shift;
  const bool is_relative = memory_latch_flag(ctx, r.id.with(keys::kScrubRelative), r, shift);
  const ui::Id grip_key = r.id.with(keys::kScrubGrip);
  // Written at the start of each drag, with 0 when the press missed the cap, so that no grip from
  // an earlier drag is left over.
  if (r.drag_started) {
    const ui::Vec2 press = ctx.input().pointer.press_origin.value_or(p);
    ostrel::state::write<float>(ctx, grip_key,
                                track.cap_hit(press, range.normalize(value)).value_or(0.0f));
  }
  if (!is_relative)
    return absolute(track, range, p, ostrel::state::read_or<float>(ctx, grip_key, 0.0f));
  return relative(track, range, r, shift, value);
}

}  // namespace nattle::views
