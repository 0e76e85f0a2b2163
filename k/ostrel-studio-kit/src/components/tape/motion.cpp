/*
 * Keeps each deck's motion between frames and turns a tape position into a pack's size and angle.
 * reel_motion reads the state stored under the deck's id, advances it while active, writes it back
 * and asks for the next repaint; reel_pack keeps no state.
 */
#include "ostrel/studio/tape/motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ostrel/animation/transition.h"
#include "ostrel/state/kit_memory.h"
#include "ui/context.h"

namespace ostrel::studio {
namespace {

constexpr double kStopRepaintingAfter = 11.0;  // s without activity
// After a long gap between frames the reels move on by this much instead of jumping.
constexpr double kMaxStep = 0.08;              // s of motion per frame at most

}  // namespace

ReelMotionFrame reel_motion(ui::Context& ctx, ui::Id deck_id, bool active, bool reduced_motion,
                            bool caption_wanted, std::chrono::duration<double> frame_interval) {
  const ui::InputState& input = ctx.input();
  const double now = input.time;
  // The toolkit has no minimised state of its own: a viewport that is painted is shown.
  const bool running = active && std::isfinite(now);
  const bool moving = running && !reduced_motion;

  ReelMotionFrame out;
  out.caption_opacity = animate_bool(ctx, deck_id.with("caption"), active && caption_wanted, 0.2f,
                                     Easing::Smoothstep, !running || reduced_motion);

  const ui::Id key = deck_id.with("reel-motion");
  ReelMotion m = state::read_or<ReelMotion>(ctx, key, ReelMotion{now, now, 0.0, 0.0, false});
  // After a pause, or if the clock ran backwards, time and speed restart but position stays, so
  // the reels resume where they stopped.
  if (!m.running || m.last > now) {
    m.last = m.since = now;
    m.speed = 0.0;
  }
  bool animating = false;
  if (moving) {
    const double dt = std::min(std::max(now - m.last, 0.0), kMaxStep);
    if (caption_wanted && input.pointer.moved) m.since = now;
    const double idle = now - m.since;
    double speed = 0.0;
    if (idle < kStopRepaintingAfter) {
      // Full speed until 7 s idle, then a smooth fall to zero at 10.5 s; at 8.75 s, k is 0.5 and
      // the target is halved.
      const double k = std::clamp((10.5 - idle) / 3.5, 0.0, 1.0);
      const double target = (0.93 + 0.55 * out.caption_opacity) * k * k * (3.0 - 2.0 * k);
      speed = m.speed + (1.0 - std::exp(-5.2 * dt)) * (target - m.speed);
      m.position += dt * (m.speed + speed) / 2.0;
    }
    m = {now, m.since, m.position, speed, true};
    animating = now - m.since < kStopRepaintingAfter;
  } else {
    m.running = false;
  }
  state::write(ctx, key, m);
  if (animating) ctx.request_repaint_after(static_cast<double>(input.dt) + frame_interval.count());
  out.position = m.position;
  return out;
}

ReelPack reel_pack(double position_s, std::optional<double> duration_s, bool supply) {
  double p = std::isfinite(position_s) ? std::max(position_s, 0.0) : 0.0;
  double radius = 0.69856995;
  double e = 1.3971399357258385;
  if (duration_s && std::isfinite(*duration_s) && *duration_s > 0.0) {
    p = std::min(p, *duration_s);
    const double fill = supply ? 1.0 - p / *duration_s : p / *duration_s;
    // The squared radius grows linearly with fill, from 0.36 empty to 0.92 full.
    radius = std::sqrt(0.7168 * fill + 0.1296);
    // Sum of present and starting radius, which makes the angle below keep the pack edge at
    // constant speed.
    e = radius + (supply ? 0.92 : 0.36);
  }
  constexpr double kTurn = 2.0 * std::numbers::pi;
  double angle = std::fmod(-2.0 * p / 0.7 / e, kTurn);
  if (angle < 0.0) angle += kTurn;
  // Adding a turn to a tiny negative angle can round to a full turn.
  if (angle >= kTurn) angle = 0.0;
  return {static_cast<float>(radius), static_cast<float>(angle)};
}

}  // namespace ostrel::studio
