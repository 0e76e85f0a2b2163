/*
 * Steps a pair of coupled phases, a leading one that can sync a following one, once per sample
 * frame over flat input and control arrays. The constructor picks the step law and seeds both
 * phases; each frame then resolves the external edge, the reset and the sync mode, derives both
 * frequencies, runs the kernel and writes eleven outputs. A note restart leaves a pending flag
 * that the next frame consumes.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "synth/event_node_adapters.h"
#include "synth/multi_wave_adapter.h"
#include "synth/numeric.h"
#include "synth/tuning_law.h"

namespace synth {
namespace {

double start_phase(float v) noexcept {
  return std::isfinite(v) ? wrap_phase(static_cast<double>(v)) : 0.0;
}

// Keeps the alternative that is in use but drops its history, so the law picked at construction
// survives every restart.
SyncLawState fresh_law(const SyncLawState& like) noexcept {
  if (std::holds_alternative<CubicLawState>(like)) return CubicLawState{};
  return LinearLawState{};
}

}  // namespace

MultiWaveAdapter::MultiWaveAdapter(float sample_rate, MultiWaveLaw law, std::span<const float> c,
                                   bool connected) noexcept
    : sample_rate_(sanitize_node_rate(sample_rate)), external_connected_(connected) {
  if (c.size() < kMultiWaveControls) invariant_failure(kControlStorageMismatch);
  kernel_.law = law == MultiWaveLaw::Accurate ? SyncLawState{CubicLawState{}}
                                              : SyncLawState{LinearLawState{}};
  kernel_.phase.sample_rate = sample_rate_;
  kernel_.phase.leading = CompensatedPhase::at_sample_rate(sample_rate_);
  kernel_.phase.following = CompensatedPhase::at_sample_rate(sample_rate_);
  // Seeding has to follow the at_sample_rate assignments, which replace both phase objects and
  // would discard it.
  kernel_.phase.following.reset_to(start_phase(c[5]));
  kernel_.phase.leading.reset_to(start_phase(c[10]));
}

// Reads c[10] unchecked, so callers verify the size of c first.
void MultiWaveAdapter::restart(std::span<const float> c) noexcept {
  kernel_.phase.following.reset_to(start_phase(c[5]));
  kernel_.phase.leading.reset_to(start_phase(c[10]));
  kernel_.phase.direction = 1;
  kernel_.law = fresh_law(kernel_.law);
}

void MultiWaveAdapter::process_frame(std::span<const float> in, std::span<const float> c,
                                     std::span<float> o) noexcept {
  if (in.size() < kMultiWaveInputs || c.size() < kMultiWaveControls ||
      o.size() < kMultiWaveOutputs) {
    invariant_failure(kControlStorageMismatch);
  }
  // 1. The external edge (a non-finite value clears the level).
  const bool external_edge = external_connected_ && external_.update(in[8]);
  // 2. Reset: both phases restart and this frame runs free, consuming its sync edges.
  SyncMode mode = static_cast<SyncMode>(std::min<std::uint8_t>(saturating_byte(c[11]), 3));
  if (reset_.update(in[11])) {
    restart(c);
    mode = SyncMode::Free;
  } else if (pending_) {
    mode = SyncMode::Free;
  }
  // Cleared on both branches, so a note forces Free mode for one frame only.
  pending_ = false;
  // 3. Kernel settings.
  SyncFrameInput frame;
  frame.pulse_width = static_cast<double>(in[3] + c[4]);
  // Dividing by 2 pi turns radians into cycles: a product of 3.14159 becomes an offset of about
  // 0.5.
  frame.phase_offset = static_cast<double>(c[14]) * in[10] / (2.0 * std::numbers::pi);
  frame.settings.reset_phase = static_cast<double>(in[6] + c[12]);
  frame.settings.soft_amount = static_cast<double>(in[7] + c[13]);
  frame.settings.mode = mode;
  // 4. Frequencies.
  SyncStepInput step;
  step.following_hz = TuningLaw::frequency(audible_tuning_, in.first(3), c.first(3));
  // c[9] is in cents and the rest in semitones: c[9] = 50, c[8] = 7 and no input give 7.5.
  const float s = clamp_keep_nan(c[9] / 100.0f + c[8] + in[4], -192.0f, 192.0f);
  cached_semitone_ratio(clock_tuning_.semitone_bits, clock_tuning_.multiplier, s);
  // in[5] is added after the pitch ratio, so transposition does not scale it.
  step.leading_hz = in[5] + in[0] * c[7] * clock_tuning_.multiplier;
  // 5. The sync source.
  select_sync_trigger(step, external_connected_, external_edge, in[9]);
  // 6. One frame of the kernel.
  const MultiWaveFrameResult r = multi_wave_law_step(kernel_, frame, step);
  // 7. Outputs.
  const float level = c[3];
  for (std::size_t i = 0; i < 4; ++i) o[i] = static_cast<float>(r.values[i]) * level;
  const bool synced = r.step.synchronised != 0 && mode != SyncMode::Free;
  o[4] = static_cast<float>(r.step.leading_after);
  o[5] = static_cast<float>(synced && r.step.sync_fraction == 0.0 ? r.step.position_after_sync
                                                                  : r.step.following_after);
  o[6] = r.step.leading_wrapped != 0 ? 1.0f : 0.0f;
  // A fraction of 0 can also be a real wrap position; o[6] tells the two apart.
  o[7] = r.step.leading_wrapped != 0 ? static_cast<float>(r.step.wrap_fraction) : 0.0f;
  o[8] = synced ? 1.0f : 0.0f;
  o[9] = synced ? static_cast<float>(r.step.sync_fraction) : 0.0f;
  o[10] = r.step.final_direction < 0 ? -1.0f : 1.0f;
}

void MultiWaveAdapter::restart_on_note(std::span<const float> c) noexcept {
  if (c.size() < kMultiWaveControls) invariant_failure(kControlStorageMismatch);
  if (!control_flag(c[6])) return;
  restart(c);
  // Forgetting both levels lets an input still held high count as a new edge in the next frame,
  // which pending_ keeps in Free mode.
  external_.previous = false;
  reset_.previous = false;
  pending_ = true;
}

}  // namespace synth
