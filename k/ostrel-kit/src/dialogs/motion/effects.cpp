// Hover smoothing, the shake of an invalid entry and the copy confirmation.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ostrel/dialogs/motion.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"

namespace ostrel {

float dialog_hover(ui::Context& ctx, ui::Id dialog_id, bool hovered) {
  const float target = hovered ? 1.0f : 0.0f;
  if (Theme::for_ctx(ctx).reduced_motion) return target;
  const ui::Id key = key_child(dialog_id, keys::kDialogHover);
  const double now = motion_time(ctx);
  const TimedValue last = state::read_or<TimedValue>(ctx, key, TimedValue{now, target});
  const double dt = std::clamp(now - last.time, 0.0, 0.08);
  const double rate = hovered ? 18.0 : 13.0;
  const float k = static_cast<float>(std::exp(-rate * dt));
  float v = last.value + (target - last.value) * (1.0f - k);
  if (std::abs(target - v) < 0.004f) v = target;
  state::write(ctx, key, TimedValue{now, v});
  if (std::abs(target - v) >= 0.004f) ctx.request_repaint();
  return v;
}

float smooth_value(ui::Context& ctx, ui::Id id, float target, float rate) {
  const float t = std::isfinite(target) ? target : 0.0f;
  if (Theme::for_ctx(ctx).reduced_motion) return t;
  const ui::Id key = key_child(id, keys::kDialogSmooth);
  const double now = motion_time(ctx);
  const TimedValue last = state::read_or<TimedValue>(ctx, key, TimedValue{now, t});
  const double dt = std::clamp(now - last.time, 0.0, 0.1);
  const double k = rate >= 1.0f ? static_cast<double>(rate) : 1.0;  // NaN too
  float v = last.value + (t - last.value) * static_cast<float>(1.0 - std::exp(-k * dt));
  if (std::abs(t - v) < 0.0015f) v = t;
  state::write(ctx, key, TimedValue{now, v});
  if (std::abs(t - v) >= 0.0015f) ctx.request_repaint();
  return v;
}

void start_shake(ui::Context& ctx, ui::Id dialog_id) {
  state::write<double>(ctx, key_child(dialog_id, keys::kDialogShake), motion_time(ctx));
  ctx.request_repaint();
}

float shake_offset(ui::Context& ctx, ui::Id dialog_id) {
  if (Theme::for_ctx(ctx).reduced_motion) return 0.0f;
  const auto start = state::read<double>(ctx, key_child(dialog_id, keys::kDialogShake));
  if (!start) return 0.0f;
  const double t = std::max(motion_time(ctx) - *start, 0.0);
  if (t >= 0.32) return 0.0f;
  ctx.request_repaint();
  return static_cast<float>(7.5 * std::exp(-8.5 * t) * std::sin(2.0 * std::numbers::pi * 4.5 * t));
}

void trigger_copy_feedback(ui::Context& ctx, ui::Id dialog_id) {
  state::write<double>(ctx, key_child(dialog_id, keys::kDialogCopyStart), motion_time(ctx));
  ctx.request_repaint();
}

namespace {
// Seconds since the last copy confirmation, none without one.
std::optional<double> since_copy(ui::Context& ctx, ui::Id dialog_id) {
  const auto t0 = state::read<double>(ctx, key_child(dialog_id, keys::kDialogCopyStart));
  if (!t0) return std::nullopt;
  return motion_time(ctx) - *t0;
}
}  // namespace

bool copy_feedback_active(ui::Context& ctx, ui::Id dialog_id) {
  const auto e = since_copy(ctx, dialog_id);
  if (!e || !(*e >= 0.0 && *e < 1.8)) return false;
  ctx.request_repaint();
  return true;
}

std::optional<float> copy_flash(ui::Context& ctx, ui::Id dialog_id) {
  if (Theme::for_ctx(ctx).reduced_motion) return std::nullopt;
  const auto e = since_copy(ctx, dialog_id);
  if (!e || !(*e >= 0.0 && *e < 0.46)) return std::nullopt;
  ctx.request_repaint();
  return static_cast<float>(*e / 0.46);
}

}  // namespace ostrel
