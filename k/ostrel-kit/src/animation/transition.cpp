/*
 * Moves a value smoothly towards a target that callers pass again on every frame. The running
 * transition is kept in the context under a key derived from the id; each call compares the
 * request with it, samples it at the current time, and asks for a repaint while it is still
 * moving.
 */
#include "ostrel/animation/transition.h"

#include <algorithm>
#include <cmath>

#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"

namespace ostrel {
namespace {

float ease(Easing curve, float p) {
  p = std::isfinite(p) ? std::clamp(p, 0.0f, 1.0f) : 0.0f;
  switch (curve) {
    case Easing::Linear:
      return p;
    case Easing::EaseOutCubic: {
      const float q = 1.0f - p;
      return 1.0f - q * q * q;
    }
    default:
      return p * p * (3.0f - 2.0f * p);
  }
}

}  // namespace

TransitionState::Sample TransitionState::at(double t) const {
  float d = duration;
  // Shortens partial moves: going from 0.25 to 0 with duration 0.2 takes 0.05. Distances above 1
  // don't lengthen it.
  if (scale_by_distance != 0) d *= std::min(std::fabs(to - from), 1.0f);
  if (to == from || d == 0.0f) return {to, false};
  float p = static_cast<float>((t - start) / static_cast<double>(d));
  p = std::isfinite(p) ? std::clamp(p, 0.0f, 1.0f) : 0.0f;
  // A hair short of the end counts as arrived, so rounding never keeps repaints going.
  if (p < 0.99999997f) {
    const float e = ease(curve, p);
    return {to * e + from * (1.0f - e), true};
  }
  return {to, false};
}

float animate_value(ui::Context& ctx, ui::Id id, float target, float duration, Easing curve,
                    bool instant, bool scale_by_distance) {
  if (!std::isfinite(target)) target = 0.0f;
  if (!std::isfinite(duration) || duration < 0.0f) duration = 0.0f;
  double now = ctx.input().time;
  if (!std::isfinite(now)) now = 0.0;
  const std::uint8_t flag = scale_by_distance ? 1 : 0;

  const ui::Id key = key_child(id, keys::kTransition);
  // With nothing stored, the transition starts at its own target, so the first call returns the
  // target without moving.
  const TransitionState old = state::read<TransitionState>(ctx, key).value_or(
      TransitionState{now, target, target, duration, curve, flag, 0});
  TransitionState next = old;
  if (duration == 0.0f || instant || old.start > now) {
    // Motion off, or a clock that ran backwards: the value is where it should be.
    next = {now, target, target, duration, curve, flag, old.carried};
  } else if (old.to == target && old.duration == duration && old.curve == curve &&
             old.scale_by_distance == flag) {
    // Same request as before: the running transition keeps its start.
  } else {
    // A changed request starts from the value on show now, so a reversal halfway doesn't jump.
    next = {now, old.at(now).value, target, duration, curve, flag, old.carried};
  }
  state::write(ctx, key, next);
  const TransitionState::Sample s = next.at(now);
  if (s.moving) ctx.request_repaint();
  return s.value;
}

float animate_bool(ui::Context& ctx, ui::Id id, bool on, float duration, Easing curve,
                   bool instant) {
  return animate_value(ctx, id, on ? 1.0f : 0.0f, duration, curve, instant, true);
}

float animate_bool_themed(const Theme& theme, ui::Context& ctx, ui::Id id, bool on, float duration,
                          Easing curve) {
  return animate_bool(ctx, id, on, duration, curve, theme.reduced_motion);
}

}  // namespace ostrel
