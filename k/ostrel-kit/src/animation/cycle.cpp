/*
 * Turns the time since a stored start into a repeating phase from 0 to 1 and requests the next
 * repaint.
 */
#include "ostrel/animation/cycle.h"

#include <cmath>

#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ui/context.h"

namespace ostrel {

float cycle(float period, ui::Context& ctx, ui::Id id, bool reduced_motion, bool enabled) {
  const ui::Id key = key_child(id, keys::kCycle);
  if (!enabled || reduced_motion || !std::isnormal(period) || period < 0.0f) {
    // Dropping the stored start lets a re-enabled cycle begin afresh.
    state::remove<double>(ctx, key);
    return 0.0f;
  }
  const double now = ctx.input().time;
  if (!std::isfinite(now)) return 0.0f;
  const double start = state::start_time(ctx, key, now);
  ctx.request_repaint_after(0.016);
  const double p = static_cast<double>(period);
  // With period 2, a time 5 seconds after the start gives 1 / 2 = 0.5.
  double r = std::fmod(now - start, p);
  if (r < 0.0) r += p;
  return static_cast<float>(r / p);
}

}  // namespace ostrel
