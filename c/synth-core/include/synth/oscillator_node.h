#pragma once
// The ordinary Oscillator node of one voice under its four clock laws (`ClockLaw`): the
// compact binary32 band-limited wave, the compensated kernel tuned in binary32, the kernel
// tuned in binary64 with a binary32 start phase, the kernel with the exact start phase. Built with
// the voice's node states; frames, note restarts and checkpoint copies run on the voice's audio
// thread and allocate nothing.

#include <array>
#include <cstdint>
#include <span>

#include "synth/clock_law.h"
#include "synth/compensated_oscillator.h"
#include "synth/fm64_source.h"
#include "synth/generation.h"
#include "synth/tuning_law.h"

namespace synth {

inline constexpr std::size_t kOscillatorInputs = 4;  // frequency, transpose, linear_fm, pulse_width
inline constexpr std::size_t kOscillatorParameters =
    5;  // ratio, transpose, fine, level, pulse width

// The kernel's tuning under the binary64-tuned laws (rate, step width, leak, pulse width), a
// function of the frame's operands alone, kept with those operands' bits: the frequency, transpose,
// linear FM and pulse width inputs, the ratio, transpose, fine tune and pulse width controls
// (widened) and the kernel's sample rate. Not seen before the first frame.
struct HeldKernelTuning {
  bool seen = false;
  std::array<std::uint64_t, 9> operands{};
  double rate = 0.0;
  double blep_width = 0.0;
  double leak = 0.0;
  double pulse_width = 0.5;
};

struct OscillatorState {
  ClockLaw law = ClockLaw::Ordinary;
  BandLimitedWave compact;       // Ordinary
  CompensatedOscillator kernel;  // the other laws
  TuningCache tuning;            // Ordinary and AccuratePhase
  Tuning64 tuning64;             // the binary64-tuned laws
  HeldKernelTuning held_tuning;  // the binary64-tuned laws in binary64 frames

  // [worker] The rate as an oscillator node takes it (48000 when not finite, else
  // 8000..1536000 Hz); 440 Hz (at most 0.45 x rate) until the first frame; waveform 0 sine,
  // 1 saw, 2 pulse, 3 triangle (others play a saw); the start phase (cycles) modulo 1,
  // non-finite as 0, with the triangle's integrator prepared for it. A value past the named
  // laws aborts.
  static OscillatorState make(float sample_rate, std::uint8_t waveform, double start_phase,
                              ClockLaw law) noexcept;

  // [audio thread] One frame: pulse width = parameter 4 + input 3 (0.5 when not finite,
  // 0.05..0.95), the tuned frequency (binary32 unless the law tunes in binary64),
  // one sample times "Level". Fewer than 4 inputs or 5 parameters abort.
  float process_frame(std::span<const float> inputs, std::span<const float> parameters) noexcept;
  // [audio thread] Note start with "Restart phase on note": the phase at `start_phase` as
  // at construction; the frequency stays.
  void restart(double start_phase) noexcept;
  // [audio thread] The whole state of a twin of the same law ("checkpoint oscillator phase
  // law").
  void copy_from_checkpoint(const OscillatorState& other) noexcept;
};

}  // namespace synth
