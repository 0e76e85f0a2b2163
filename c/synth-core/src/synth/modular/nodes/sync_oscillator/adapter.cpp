/*
 * Runs a pair of oscillators, one leading and one following, through a shared kernel, a frame at a
 * time. Each frame settles the gate edges first, then the sync mode, then both frequencies, and
 * only then takes one step of the law and writes nine outputs. The law is chosen at construction
 * and kept for the adapter's life: restarts renew its state without changing its type, and a
 * checkpoint built with the other law is refused.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "synth/numeric.h"
#include "synth/sync_oscillator_adapter.h"

namespace synth {
namespace {

SyncLawState fresh_law(bool direct) noexcept {
  if (direct) return LinearLawState{};
  return CubicLawState{};
}

}  // namespace

// Wraps any value into one cycle: 2.5 gives 0.5 and -0.25 gives 0.75. A tiny negative such as
// -1e-20 rounds to exactly 1.0 after the addition, which the last line turns into 0 so the result
// stays below 1.
double node_start_phase(double value) noexcept {
  if (!std::isfinite(value)) return 0.0;
  double r = std::fmod(value, 1.0);
  if (r < 0.0) r += 1.0;
  return r < 1.0 ? r : 0.0;
}

float SemitoneCache::ratio_of(float s) noexcept {
  return cached_semitone_ratio(bits, ratio, s);
}

SyncAdapter::SyncAdapter(float sample_rate, std::span<const float> p, bool direct_law,
                         std::uint8_t waveform, InputBindings bindings) noexcept
    : sample_rate_(sanitize_node_rate(sample_rate)) {
  rebind(bindings);
  if (p.size() < kSyncParameters)
    invariant_failure("sync oscillator: parameter index out of range");
  // Must come before restart_phases, which reads the held alternative to decide which law to
  // renew.
  kernel_.law = fresh_law(direct_law);
  kernel_.waveform = waveform <= 3 ? static_cast<Waveform>(waveform) : Waveform::Saw;
  kernel_.phase.sample_rate = sample_rate_;
  kernel_.phase.leading = CompensatedPhase::at_sample_rate(sample_rate_);
  kernel_.phase.following = CompensatedPhase::at_sample_rate(sample_rate_);
  restart_phases(p);
}

void SyncAdapter::rebind(InputBindings bindings) noexcept {
  // A bindings list too short to reach input 8 counts as uncabled.
  external_sync_connected_ = 8 < bindings.size() && bindings[8];
  // An uncabled input is low: a cable that comes later rises on its first high frame.
  if (!external_sync_connected_) external_ = GateEdge{};
}

// Reads p[5] and p[10] unchecked; each caller has compared p with kSyncParameters beforehand.
void SyncAdapter::restart_phases(std::span<const float> p) noexcept {
  kernel_.phase.leading.reset_to(node_start_phase(p[5]));
  kernel_.phase.following.reset_to(node_start_phase(p[10]));
  kernel_.phase.direction = 1;
  kernel_.law = fresh_law(std::holds_alternative<LinearLawState>(kernel_.law));
  fresh_ = true;
}

void SyncAdapter::process_frame(std::span<const float> in, std::span<const float> p,
                                std::span<float> o) noexcept {
  if (in.size() < kSyncInputs || p.size() < kSyncParameters || o.size() < kSyncOutputs) {
    invariant_failure("sync oscillator: index out of range");
  }
  // 1. The external edge; an uncabled input stays low whatever it carries.
  const bool external_edge = external_sync_connected_ && external_.update(in[8]);
  // 2.-3. The reset edge restarts both phases; this frame then runs free.
  const bool pending = restart_pending_;
  restart_pending_ = false;
  // The reset detector is updated on every frame, including a pending one, so that its history
  // follows the input.
  const bool reset = reset_.update(in[11]);
  if (reset) restart_phases(p);
  // 4. The sync mode.
  SyncMode mode = SyncMode::Free;
  if (!reset && !pending) {
    // The control saturates to a byte and is then capped at 3, so an oversized value selects mode
    // 3 and not an invalid enumerator.
    mode = static_cast<SyncMode>(std::min<std::uint8_t>(saturating_byte(p[11]), 3));
  }
  // 5. Frame controls, each term widened before adding.
  SyncFrameInput frame;
  frame.pulse_width = static_cast<double>(in[3]) + static_cast<double>(p[4]);
  // Dividing by two pi turns radians into cycles: a depth of 1 and an input of pi shift the phase
  // by 0.5.
  frame.phase_offset =
      static_cast<double>(p[14]) * static_cast<double>(in[10]) / (2.0 * std::numbers::pi);
  frame.settings.reset_phase = static_cast<double>(in[6]) + static_cast<double>(p[12]);
  frame.settings.soft_amount = static_cast<double>(in[7]) + static_cast<double>(p[13]);
  frame.settings.mode = mode;
  // 6.-7. Both frequencies in binary32.
  const float lead_s = clamp_keep_nan(p[2] / 100.0f + p[1] + in[1], -192.0f, 192.0f);
  const float leading_hz = leading_pitch_.ratio_of(lead_s) * (p[0] * in[0]) + in[2];
  const float follow_s = clamp_keep_nan(p[9] / 100.0f + p[8] + in[4], -192.0f, 192.0f);
  const float following_hz = (in[0] * p[7]) * following_pitch_.ratio_of(follow_s) + in[5];
  // 8. The clock.
  SyncStepInput step;
  step.leading_hz = leading_hz;
  step.following_hz = following_hz;
  select_sync_trigger(step, external_sync_connected_, external_edge, in[9]);
  // 9. One step of the law.
  const SyncFrameResult r = sync_law_step(kernel_, frame, step);
  fresh_ = false;
  // 10. Outputs.
  const bool synced = r.step.synchronised != 0 && mode != SyncMode::Free;
  o[0] = static_cast<float>(static_cast<double>(p[3]) * r.value);
  o[1] = static_cast<float>(r.naive);
  o[2] = static_cast<float>(r.step.leading_after);
  o[3] = static_cast<float>(synced && r.step.sync_fraction == 0.0 ? r.step.position_after_sync
                                                                  : r.step.following_after);
  o[4] = static_cast<float>(static_cast<std::int64_t>(r.step.leading_wrapped));
  o[5] = r.step.leading_wrapped != 0 ? static_cast<float>(r.step.wrap_fraction) : 0.0f;
  o[6] = synced ? 1.0f : 0.0f;
  o[7] = synced ? static_cast<float>(r.step.sync_fraction) : 0.0f;
  o[8] = r.step.final_direction < 0 ? -1.0f : 1.0f;
}

void SyncAdapter::restart(std::span<const float> p) noexcept {
  if (p.size() < kSyncParameters) invariant_failure("sync oscillator: index out of range");
  // With the flag off, a restart leaves phases, edge histories and pending state untouched.
  if (!control_flag(p[6])) return;
  restart_phases(p);
  // Forgetting the gate levels means that an input still held high counts as a new edge on the
  // next frame.
  external_.previous = false;
  reset_.previous = false;
  restart_pending_ = true;
}

void SyncAdapter::restore_checkpoint(const SyncAdapter& c) noexcept {
  if (kernel_.law.index() != c.kernel_.law.index()) {
    invariant_failure("internal error: entered unreachable code: checkpoint construction law");
  }
  // The cable state is copied with the rest, so a rebind made after the checkpoint was taken is
  // undone.
  kernel_ = c.kernel_;
  sample_rate_ = c.sample_rate_;
  fresh_ = c.fresh_;
  leading_pitch_ = c.leading_pitch_;
  following_pitch_ = c.following_pitch_;
  external_sync_connected_ = c.external_sync_connected_;
  external_ = c.external_;
  reset_ = c.reset_;
  restart_pending_ = c.restart_pending_;
}

}  // namespace synth
