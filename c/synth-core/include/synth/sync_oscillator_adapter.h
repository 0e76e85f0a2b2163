#pragma once
// The sync oscillator node of one voice: a leading oscillator whose cycles (or an external
// clock) synchronise a following one, free, hard, reverse or soft, band-limited by the
// construction's sync law. Built with the voice's node states; frames, note restarts and
// checkpoint copies run on the voice's audio thread and allocate nothing.

#include <cstdint>
#include <span>

#include "synth/event_node_adapters.h"
#include "synth/node_conventions.h"
#include "synth/sync_filter_law.h"

namespace synth {

inline constexpr std::size_t kSyncInputs = 12;
inline constexpr std::size_t kSyncParameters = 15;
inline constexpr std::size_t kSyncOutputs = 9;

// A node start phase: not finite counts as 0, the remainder after division by 1, plus 1
// when negative, 0 when not below 1.
double node_start_phase(double value) noexcept;

// The last clamped semitone value's bits and its ratio; all ones never equals a real value.
struct SemitoneCache {
  std::uint32_t bits = 0xFFFFFFFFu;
  float ratio = 0.0f;
  // 2^(s / 12), computed again only when s's bits change.
  float ratio_of(float semitones) noexcept;
};

class SyncAdapter {
 public:
  // [worker] The rate as an oscillator node takes it; the leading phase starts at
  // parameter 5, the following at parameter 10; the direct law (the linear kernel) when
  // `direct_law`, else the filtered law (the cubic B-spline); waveform 0 sine, 1 saw, 2
  // pulse, 3 triangle (others play a saw); `external_sync` cabled when input 8 is bound.
  SyncAdapter(float sample_rate, std::span<const float> parameters, bool direct_law,
              std::uint8_t waveform, InputBindings bindings) noexcept;

  // [audio thread] Inputs: frequency, transpose, linear_fm, pulse_width,
  // following_transpose, following_linear_fm, sync_phase_offset, sync_strength_offset,
  // external_sync, external_sync_fraction, phase_modulation, reset. Outputs: audio, raw,
  // leading_phase, following_phase, cycle, cycle_fraction, sync, sync_fraction, polarity.
  // Fewer than 12 inputs, 15 parameters or 9 outputs abort.
  void process_frame(std::span<const float> inputs, std::span<const float> parameters,
                     std::span<float> outputs) noexcept;
  // [audio thread] Note start: with "Restart both phases on note" (parameter 6) both
  // phases restart, both edges go low and the next frame runs free.
  void restart(std::span<const float> parameters) noexcept;
  // [audio thread] The twin's mutable state; the construction laws must agree ("checkpoint
  // construction law").
  void restore_checkpoint(const SyncAdapter& checkpoint) noexcept;
  // [audio thread] A new program's cables: which inputs are bound, as at construction;
  // an uncabled external_sync is low; the rest of the state stays.
  void rebind(InputBindings bindings) noexcept;

  const SyncOscillatorState& kernel() const noexcept { return kernel_; }
  float sample_rate() const noexcept { return sample_rate_; }
  bool fresh() const noexcept { return fresh_; }
  bool restart_pending() const noexcept { return restart_pending_; }

 private:
  void restart_phases(std::span<const float> parameters) noexcept;

  SyncOscillatorState kernel_;
  float sample_rate_ = 48000.0f;
  bool fresh_ = true;
  SemitoneCache leading_pitch_;
  SemitoneCache following_pitch_;
  bool external_sync_connected_ = false;
  GateEdge external_;
  GateEdge reset_;
  bool restart_pending_ = false;
};

}  // namespace synth
