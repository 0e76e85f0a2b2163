// The enter and entrance timelines of modals and sheets.

#include <algorithm>
#include <cmath>
#include <limits>

#include "ostrel/dialogs/motion.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"

namespace ostrel {
namespace {

// The start time kept across consecutive passes: one stored in the pass before (or
// this one) stays; otherwise the timeline starts now.
double consecutive_start(ui::Context& ctx, ui::Id key, double now) {
  const std::uint64_t pass = ctx.cumulative_pass_nr();
  double start = now;
  if (const auto stored = state::read<PassStampedValue>(ctx, key)) {
    const std::uint64_t next =
        stored->pass == std::numeric_limits<std::uint64_t>::max() ? stored->pass : stored->pass + 1;
    if (next >= pass) start = stored->value;
  }
  state::write(ctx, key, PassStampedValue{start, pass});
  return start;
}

double unit(double v) {
  return std::clamp(v, 0.0, 1.0);
}

float ease_out_cubic(double t, double duration) {
  const double p = 1.0 - unit(t / duration);
  return static_cast<float>(1.0 - p * p * p);
}

// A critically damped spring over x = rate * fraction, normalised by its value at the
// end so that it reaches exactly 1 there.
float spring(double x, double end_value) {
  return static_cast<float>(unit((1.0 - std::exp(-x) * (1.0 + x)) / end_value));
}

}  // namespace

double motion_time(const ui::Context& ctx) {
  const double now = ctx.input().time;
  return std::isfinite(now) && now > 0.0 ? now : 0.0;
}

ModalEnterMotion modal_chrome_enter_motion(ui::Context& ctx, ui::Id modal_id, bool skip) {
  if (skip || Theme::for_ctx(ctx).reduced_motion) return {};
  const double now = motion_time(ctx);
  const double t =
      std::max(now - consecutive_start(ctx, key_child(modal_id, keys::kModalEnter), now), 0.0);
  if (t < 0.22) ctx.request_repaint();
  ModalEnterMotion m;
  m.backdrop = ease_out_cubic(t, 0.17);
  m.content = ease_out_cubic(t, 0.13);
  // 1 - 9 e^-8: the raw spring at its end.
  m.progress = spring(8.0 * unit(t / 0.22), 0.99698085);
  m.offset = (1.0f - m.progress) * 12.0f;
  return m;
}

DialogMotion dialog_entrance_motion(ui::Context& ctx, ui::Id dialog_id, bool skip) {
  if (skip || Theme::for_ctx(ctx).reduced_motion) return {};
  const double now = motion_time(ctx);
  const double t =
      std::max(now - consecutive_start(ctx, key_child(dialog_id, keys::kDialogEntrance), now), 0.0);
  DialogMotion m;
  m.backdrop = ease_out_cubic(t, 0.17);
  m.content = ease_out_cubic(t, 0.13);
  const double p = unit(t / 0.23);
  // 1 - 8.5 e^-7.5: the raw spring at its end.
  m.progress = p <= 0.0 ? 0.0f : p >= 1.0 ? 1.0f : spring(7.5 * p, 0.9952988);
  m.offset = (1.0f - m.progress) * 12.0f;
  m.elapsed = static_cast<float>(t);
  // Settled once its frames end, so that what waits for the entrance (Escape) can act.
  m.settled = t >= 0.348;
  if (!m.settled) ctx.request_repaint();
  return m;
}

}  // namespace ostrel
