#pragma once
// The smoothing of a modular voice's four performance controls (pitch bend, pressure,
// mod wheel, timbre): four raw targets, one binary32 bank of one-pole smoothers and
// three binary64 banks, all with a 5 ms time constant. Kept next to the voice's nodes.

#include <array>

namespace synth {

template <typename T>
struct OnePoleSmoother {
  T current = T(0);
  T target = T(0);
  T coefficient = T(1);
};

struct VoicePerformance {
  std::array<float, 4> raw_targets{};
  std::array<OnePoleSmoother<float>, 4> smoothers{};
  std::array<std::array<OnePoleSmoother<double>, 4>, 3> banks{};

  // [worker] Every value 0; the coefficients of a 5 ms time constant at the
  // rate (at least 1 Hz).
  explicit VoicePerformance(float sample_rate) noexcept;

  // [audio thread] At every voice reset the second and third binary64 banks clear; without
  // legato each finite raw target also becomes the current value and the target of its
  // binary32 smoother and of the first binary64 bank's.
  void note_start(bool legato) noexcept;
};

}  // namespace synth
