#pragma once
// The multi-wave oscillator node: sine, saw, pulse and triangle on one audible phase that
// follows a separate sync clock (free, hard, reverse or soft sync to the clock's wrap or
// to an external edge), band-limited by the sync filter law. Built with the voice; frames
// and note starts run on its audio thread and allocate nothing.

#include <cstdint>
#include <span>

#include "synth/node_conventions.h"
#include "synth/sync_filter_law.h"

namespace synth {

// Compact: the linear (triangle kernel) law; accurate: the cubic B-spline law.
enum class MultiWaveLaw : std::uint8_t { Compact = 0, Accurate = 1 };

inline constexpr std::size_t kMultiWaveInputs = 12;
inline constexpr std::size_t kMultiWaveControls = 15;
inline constexpr std::size_t kMultiWaveOutputs = 11;

class MultiWaveAdapter {
 public:
  // [worker] Both phases at their note start phases (controls 5 and 10, modulo 1,
  // non-finite 0); all levels low.
  MultiWaveAdapter(float sample_rate, MultiWaveLaw law, std::span<const float> controls,
                   bool external_sync_connected) noexcept;

  // [audio thread] 12 inputs, 15 controls, 11 outputs at least, else a broken invariant.
  // Outputs: sine, saw, pulse, triangle, sync_clock_phase, audible_phase, cycle,
  // cycle_fraction, sync, sync_fraction, polarity.
  void process_frame(std::span<const float> inputs, std::span<const float> controls,
                     std::span<float> outputs) noexcept;
  // [audio thread] With "Restart audible and sync phases on note" set.
  void restart_on_note(std::span<const float> controls) noexcept;
  // [audio thread] A new program's cables: whether external_sync is bound; an uncabled
  // input is low, so a cable that comes later rises on its first high frame.
  void rebind(bool external_sync_connected) noexcept {
    external_connected_ = external_sync_connected;
    if (!external_connected_) external_ = GateEdge{};
  }

  const MultiWaveLawState& kernel() const noexcept { return kernel_; }
  bool pending() const noexcept { return pending_; }

 private:
  void restart(std::span<const float> controls) noexcept;

  MultiWaveLawState kernel_;
  float sample_rate_ = 48000.0f;
  TuningCache audible_tuning_;
  TuningCache clock_tuning_;
  bool external_connected_ = false;
  GateEdge external_;
  GateEdge reset_;
  bool pending_ = false;
};

}  // namespace synth
