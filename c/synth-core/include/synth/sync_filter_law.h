#pragma once
// The band-limited output of a sync oscillator: each frame's exact waveform (sync resets
// included) is integrated against a short spline kernel, a triangle two frames wide
// (Linear) or the cubic B-spline four frames wide (Cubic), and the contributions that
// fall into later frames are carried in the state.

#include <array>
#include <optional>
#include <variant>

#include "synth/sync_phase_law.h"
#include "synth/sync_wave_laws.h"
#include "synth/waveform.h"

namespace synth {

// The four pieces of the uniform cubic B-spline on [0, 1], coefficients of 1, t, t^2, t^3.
extern const CubicKernels cubic_spline_pieces;

// The previous frame (none before the first), with the width and offset it used.
struct LinearLawState {
  std::optional<SyncStepReport> previous;
  double previous_width = 0.0;
  double previous_offset = 0.0;
};

// Three carried taps per rendered waveform, tap-major over Sine, Saw, Pulse, Triangle
// (the single-waveform oscillator uses the first of each group of four).
struct CubicLawState {
  std::array<double, 12> taps{};
  bool started = false;
};

using SyncLawState = std::variant<LinearLawState, CubicLawState>;

struct SyncOscillatorState {
  SyncLawState law = LinearLawState{};
  SyncPhaseState phase;
  Waveform waveform = Waveform::Saw;
};

struct MultiWaveLawState {
  SyncLawState law = LinearLawState{};
  SyncPhaseState phase;

  // [audio thread] Checkpoint restore; the twin must use the same construction, else
  // abort ("internal error: entered unreachable code: checkpoint construction law").
  static void copy_from(MultiWaveLawState& live, const MultiWaveLawState& twin) noexcept;
};

struct SyncFrameInput {
  double pulse_width = 0.5;   // cleaned to [0.05, 0.95], NaN 0.5
  double phase_offset = 0.0;  // cycles, wrapped into [0, 1)
  SyncSettings settings;      // passed through to the phase law
};

struct SyncFrameResult {
  SyncStepReport step;
  double value = 0.0;  // filtered, within [-1, 1]
  double naive = 0.0;  // the waveform at the frame's phase, unfiltered
};

struct MultiWaveFrameResult {
  SyncStepReport step;
  std::array<double, 4> values{};  // Sine, Saw, Pulse, Triangle
  std::array<double, 4> naive{};
};

// The waveform of the phase law's segments as the wave laws read them.
SyncSegments sync_segments_of(const SyncStepReport& step) noexcept;

// [audio thread] One frame of the single-waveform / the multi-wave sync oscillator.
SyncFrameResult sync_law_step(SyncOscillatorState& state, const SyncFrameInput& input,
                              const SyncStepInput& frequencies) noexcept;
MultiWaveFrameResult multi_wave_law_step(MultiWaveLawState& state, const SyncFrameInput& input,
                                         const SyncStepInput& frequencies) noexcept;

// The Linear construction's value for one waveform: the previous frame's integral
// against the rising half of the triangle plus this frame's against the falling half
// (half the frame's shape value when there is no previous frame), clamped to [-1, 1].
// width and offset as cleaned by the frame. [audio thread]
double linear_law_value(const LinearLawState& state, double width, double offset,
                        const SyncStepReport& step, Waveform waveform) noexcept;
inline double sync_wave_difference(const LinearLawState& state, double width, double offset,
                                   const SyncStepReport& step, Waveform waveform) noexcept {
  return linear_law_value(state, width, offset, step, waveform);
}

}  // namespace synth
